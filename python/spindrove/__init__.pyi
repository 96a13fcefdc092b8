"""Type stubs of the spindrove module."""

import os
from typing import Dict, List, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

Number = Union[int, float]
Triple = Union[Number, Sequence[Number]]

class Placement:
    """The copies place() made, in displayed units."""

    @property
    def positions(self) -> npt.NDArray[np.float64]:
        """(copies * k, 3): the new vertices, copy by copy, in ascending vertex index."""
    @property
    def matrices(self) -> npt.NDArray[np.float64]:
        """(copies, 4, 4): matrices[c] @ (x, y, z, 1) is copy c's vertex of (x, y, z)."""
    @property
    def anchors(self) -> npt.NDArray[np.float64]:
        """(copies, 3): where each copy stands."""
    @property
    def scales(self) -> npt.NDArray[np.float64]:
        """(copies,): each copy's scale."""
    @property
    def seed(self) -> int:
        """The seed the run used."""
    @property
    def unit_scale(self) -> float:
        """Internal units per displayed unit, as given or chosen."""

def place(
    positions: npt.ArrayLike,
    selected: npt.ArrayLike,
    *,
    copies: Union[int, Literal["fill"]] = 10,
    rotate: Triple = 0,
    range: Optional[Triple] = None,
    reference: Optional[Sequence[Number]] = None,
    seed: Optional[int] = None,
    unit_scale: Union[Number, Literal["auto"]] = "auto",
    scale: Union[Number, Tuple[Number, Number]] = 1,
    on: Optional[Tuple[npt.ArrayLike, npt.ArrayLike]] = None,
    min_distance: Number = 0,
    align: Optional[Literal["normal", "none"]] = None,
    up: Literal["x", "y", "z", "-x", "-y", "-z"] = "z",
    anchor: Optional[Literal["centre", "center", "base"]] = None,
) -> Placement:
    """Scatters copies of the selected vertices, as the spindrove tool does.

    Bad values raise ValueError with the tool's message naming the argument; arrays of a dtype
    or shape that cannot be used safely raise TypeError.
    """

def run(
    model: Union[str, os.PathLike[str]],
    output: Union[str, os.PathLike[str]],
    **options: Union[str, Number, bool, None, Sequence[Number]],
) -> Dict[str, Union[int, float, List[str]]]:
    """Runs the spindrove tool on model, writing output, with the tool's options (underscores for
    dashes; True a bare flag, False or None left out).

    Returns vertices_before, vertices_after, copies, selected, seed, unit_scale and notices. Bad
    values or input raise ValueError with the tool's line naming the argument; a run that could
    not be completed raises RuntimeError. The signal mask and handlers are restored on return.
    """
