"""Spindrove's scatter engine on NumPy arrays: copies of selected vertices, turned and placed
at random, the same numbers as the spindrove command-line tool gives for the same seed."""

from ._spindrove import Placement, __version__, place, run

__all__ = ["Placement", "place", "run", "__version__"]
