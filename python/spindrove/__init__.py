"""Spindrove's scatter engine on NumPy arrays: copies of selected vertices, turned and placed
at random, the same numbers as the spindrove command-line tool gives for the same seed."""

from ._spindrove import Placement, SpindroveWarning, __version__, place, run

__all__ = ["Placement", "SpindroveWarning", "place", "run", "__version__"]
