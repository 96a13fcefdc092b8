"""What the Edit Mode operator and the live scatter share: property values turned into
spindrove.place's arguments, and the module's messages put in the panel's words."""

import math
import random
import re

import numpy as np

SEED_LIMIT = 4294967295

# place's argument names as the panels label their properties.
LABELS = {
    "copies": "Copies",
    "rotate": "Rotate",
    "range": "Range",
    "reference": "Reference",
    "seed": "Seed",
    "unit_scale": "Unit Scale",
    "scale": "Scale",
    "on": "On",
    "min_distance": "Min Distance",
    "align": "Align",
    "up": "Up",
    "anchor": "Anchor",
    "positions": "the part's vertices",
    "selected": "the selection",
}


def in_panel_terms(message, labels=None):
    """The module's message with the argument names it quotes given as the panel's labels
    (LABELS, then labels over them): the name that opens it ("copies=-1: ..." becomes
    "Copies -1: ..."), and every name written with an underscore."""
    labels = dict(LABELS, **(labels or {}))
    first = re.match(r"[a-z_]+", message)
    if first and first.group() in labels and message[first.end() :][:1] in ("=", ":", " "):
        rest = message[first.end() :]
        message = labels[first.group()] + (" " + rest[1:] if rest[0] == "=" else rest)
    for name, label in labels.items():
        if "_" in name:
            message = re.sub(r"\b%s\b" % name, label, message)
    return message


def decimal(value):
    """A property's float as the float of its shortest decimal that reads back as the same
    float32, so that 0.1 typed in the panel reaches the engine as 0.1, not 0.10000000149."""
    return float(str(np.float32(value)))


def read_unit_scale(text):
    """What a Unit Scale field holds: 'auto', or a number; ValueError in the panel's words."""
    text = text.strip()
    if text == "auto":
        return text
    try:
        return float(text)
    except ValueError:
        shown = text if len(text) <= 24 else text[:21] + "..."
        raise ValueError("Unit Scale '%s': expected auto or a positive number" % shown) from None


def whole_degrees(angles):
    """Angle properties (radians) as the whole degrees the placements turn by, halves away from
    zero: the panel steps by one degree, and a typed 30.4 turns by 30."""
    return tuple(int(math.floor(math.degrees(a) + 0.5)) for a in angles)


def check_scale(scale):
    """ValueError in the panel's words when Scale's Min is above its Max."""
    if scale[0] > scale[1]:
        raise ValueError("Scale: Min %s is above Max %s" % (decimal(scale[0]), decimal(scale[1])))


def read_seed(text):
    """The seed a Seed field holds, 0 to 4294967295; ValueError in the panel's words."""
    text = text.strip()
    if not text.isdigit() or int(text) > SEED_LIMIT:
        shown = text if len(text) <= 24 else text[:21] + "..."
        raise ValueError("Seed '%s': not a whole number from 0 to %d" % (shown, SEED_LIMIT))
    return int(text)


def new_seed():
    """A seed drawn at random, as the Seed field shows it."""
    return str(random.SystemRandom().randint(0, SEED_LIMIT))
