"""Finds the spindrove module: the copy the add-on's zip carries beside this file, else one on
Python's path."""

import os
import sys


def load_spindrove():
    """The spindrove module; ImportError saying what to install when it does not load."""
    beside = os.path.isdir(os.path.join(os.path.dirname(__file__), "spindrove"))
    try:
        if beside:
            from . import spindrove  # the copy scripts/blender_addon.sh puts in the zip
        else:
            import spindrove
        return spindrove
    except ImportError as failed:
        version = "%d.%d" % sys.version_info[:2]
        raise ImportError(
            "the Python module spindrove does not load in Blender's Python %s (%s): install "
            "the add-on zip made by scripts/blender_addon.sh, or build the module for Python %s"
            % (version, str(failed)[:60], version)
        ) from None
