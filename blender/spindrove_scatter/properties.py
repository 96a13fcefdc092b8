"""The properties the Edit Mode operator and the live scatter share, in Blender's types: made by
functions, as each class needs its own, the live scatter's with an update callback."""

import math

from bpy.props import FloatVectorProperty, StringProperty

LARGEST_TURN = math.radians(179)


def axes(where):
    """The items of an Up property: the part's axes, where says in which space."""
    return [(axis, axis.upper(), "The part's up axis is %s, %s" % (axis.upper(), where))
            for axis in ("x", "y", "z", "-x", "-y", "-z")]


def rotate_property(**update):
    """Angles from 0 to 179 degrees about X, Y and Z, stepping by one degree."""
    return FloatVectorProperty(
        name="Rotate",
        description="Each copy turned about X, Y and Z by a random angle within plus or minus "
        "these limits, in whole degrees (0 to 179)",
        size=3, min=0, max=LARGEST_TURN, step=100, precision=0, subtype="XYZ", unit="ROTATION",
        **update,
    )


def scale_property(also="", **update):
    """Min and Max of each copy's scale factor, above 0 and at most 1000."""
    return FloatVectorProperty(
        name="Scale",
        description="Each copy scaled by a random factor from the first value to the second "
        "(above 0, at most 1000)" + also,
        size=2, default=(1, 1), min=1e-6, max=1000, soft_min=0.01, soft_max=10, precision=3,
        **update,
    )


def seed_property(**update):
    """The seed as text: Blender's integers stop at 2^31 - 1."""
    return StringProperty(
        name="Seed",
        description="The random generator's seed, a whole number from 0 to 4294967295: the same "
        "seed gives the same copies",
        default="0", **update,
    )
