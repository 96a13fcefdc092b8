"""spindrove.place against the spindrove tool built beside it: the same numbers for the same
model and seed, the tool's messages for bad values, and how arrays are taken."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import spindrove

TOOL = os.environ.get("SPINDROVE_TOOL", "spindrove")

# A small part, off the origin, and a surface of two triangles under it.
PART = np.array([[0.5, 0.25, 1.0], [1.5, 0.25, 1.0], [1.0, 1.125, 1.5],
                 [1.0, 0.5, 2.0], [0.75, 0.75, 1.25]])
SURFACE = np.array([[-4.0, -3.0, 0.0], [4.0, -3.0, 0.0], [4.0, 3.0, 0.5], [-4.0, 3.0, 0.5]])
FACES = np.array([[0, 1, 2], [0, 2, 3]])


def write_model(path, with_surface):
    """The part (and the surface) as an OBJ model, vertices in the arrays' order."""
    lines = ["v %r %r %r" % tuple(p) for p in PART]
    if with_surface:
        lines += ["v %r %r %r" % tuple(p) for p in SURFACE]
        lines += ["f %d %d %d" % tuple(f + 1 + len(PART)) for f in FACES]
    path.write_text("\n".join(lines) + "\n")


def tool_copies(tmp_path, with_surface, *options):
    """The copies' vertices the tool adds to the model, in the order it writes them."""
    model, output = tmp_path / "model.obj", tmp_path / "result.obj"
    write_model(model, with_surface)
    subprocess.run([TOOL, str(model), "-o", str(output), *options], check=True,
                   capture_output=True)
    vertices = [list(map(float, line.split()[1:4]))
                for line in output.read_text().splitlines() if line.startswith("v ")]
    return np.array(vertices[len(PART) + (len(SURFACE) if with_surface else 0):])


SAME_AS_TOOL = [
    # (place's arguments, the tool's options), the part's vertices 0, 1, 3 and 4 selected
    (dict(copies=7, rotate=(30, 20, 10), range=(3, 2, 1), seed=42),
     ["--copies", "7", "--rotate", "30,20,10", "--range", "3,2,1", "--seed", "42"]),
    (dict(copies=5, rotate=45, reference=(10, -2, 3), seed=4294967295, unit_scale=250),
     ["--copies", "5", "--rotate", "45", "--reference", "10,-2,3", "--seed", "4294967295",
      "--unit-scale", "250"]),
    (dict(copies=6, rotate=15, scale=(0.5, 2), seed=9),
     ["--copies", "6", "--rotate", "15", "--scale", "0.5,2", "--seed", "9"]),
]


@pytest.mark.parametrize("arguments, options", SAME_AS_TOOL)
def test_box_placement_gives_the_tools_numbers(tmp_path, arguments, options):
    result = spindrove.place(PART, [0, 1, 3, 4], **arguments)
    expected = tool_copies(tmp_path, False, "--select", "0,1,3,4", *options)
    assert result.positions.shape == expected.shape
    np.testing.assert_array_equal(result.positions, expected)
    assert result.seed == arguments["seed"]


SURFACE_CASES = [
    (dict(copies=8, rotate=(0, 0, 90), seed=3), ["--copies", "8", "--rotate", "0,0,90",
                                                "--seed", "3"]),
    (dict(copies="fill", min_distance=1.5, scale=(0.75, 1.25), anchor="centre", up="y",
          seed=11),
     ["--copies", "fill", "--min-distance", "1.5", "--scale", "0.75,1.25", "--anchor",
      "centre", "--up", "y", "--seed", "11"]),
]


@pytest.mark.parametrize("arguments, options", SURFACE_CASES)
def test_surface_placement_gives_the_tools_numbers(tmp_path, arguments, options):
    result = spindrove.place(PART, [0, 1, 3, 4], on=(SURFACE, FACES), **arguments)
    expected = tool_copies(tmp_path, True, "--select", "0,1,3,4", "--on", "5-8", *options)
    assert len(result.matrices) > 1
    np.testing.assert_array_equal(result.positions, expected)


def test_matrices_take_each_source_vertex_to_its_copy():
    for on in (None, (SURFACE, FACES)):
        result = spindrove.place(PART, [0, 2, 4], copies=4, rotate=60, scale=(0.5, 2), seed=5,
                                 on=on)
        source = np.hstack([PART[[0, 2, 4]], np.ones((3, 1))])
        made = np.einsum("cij,vj->cvi", result.matrices, source)[:, :, :3].reshape(-1, 3)
        # The run rounds the source to the internal grid (half a unit an axis, scaled with the
        # copy) and the copy's vertices again (half a unit).
        grid = (1 + 2 * result.scales.max()) / result.unit_scale
        np.testing.assert_allclose(made, result.positions, rtol=0, atol=grid)
        assert result.anchors.shape == (4, 3) and result.scales.shape == (4,)
        assert np.all((result.scales >= 0.5) & (result.scales <= 2))


BAD_VALUES = [
    # (place's arguments, the error, its message): each argument checked as the Python value it
    # is, named with its value as Python writes it; nothing of the command line or the dialog.
    (dict(rotate=200), ValueError, "rotate=200: a rotation limit is 0 to 179 degrees"),
    (dict(rotate=(0, 0, 180)), ValueError,
     "rotate=(0, 0, 180): a rotation limit is 0 to 179 degrees"),
    (dict(rotate=10.5), ValueError,
     "rotate=10.5: not a whole number of degrees (the placements turn in whole degrees)"),
    (dict(rotate=(30, 20)), ValueError, "rotate=(30, 20): expected one number or three (x, y, z)"),
    (dict(rotate="30"), TypeError, "rotate: expected one number or three (x, y, z), got str"),
    (dict(copies=-1), ValueError, "copies=-1: the number of copies is 0 to 100,000,000"),
    (dict(copies=2**64), ValueError,
     "copies=18446744073709551616: the number of copies is 0 to 100,000,000"),
    (dict(copies=2.5), ValueError, "copies=2.5: not a whole number of copies"),
    (dict(copies="ten"), ValueError, "copies='ten': expected a whole number or 'fill'"),
    (dict(copies=True), TypeError, "copies: expected a whole number or 'fill', got bool"),
    (dict(copies="fill"), ValueError,
     "copies='fill': needs on: only copies placed on a surface take it"),
    (dict(copies=50_000_000), ValueError,
     "copies=50000000: the result would have 100000005 vertices, more than the 100000000 this "
     "tool makes"),
    (dict(range=(1, 2)), ValueError, "range=(1, 2): expected one number or three (x, y, z)"),
    (dict(range=-1), ValueError, "range=-1: a range is 0 or more"),
    (dict(range=float("nan")), ValueError, "range=nan: not a finite number"),
    (dict(reference=(1, 2)), ValueError, "reference=(1, 2): expected three numbers (x, y, z)"),
    (dict(reference=(1e300, 0, 0)), ValueError,
     "reference=(1e+300, 0, 0): the copies would reach 1e+300 displayed units from the origin, "
     "too far for any unit scale from 0.000000001 to 1000000000"),
    (dict(unit_scale="big"), ValueError, "unit_scale='big': expected 'auto' or a positive number"),
    (dict(unit_scale=1e9, reference=(1.5, 0, 0)), ValueError,
     "unit_scale=1000000000.0: the copies could reach 2500000005 internal units from the origin "
     "and wrap around the 32-bit range; choose a smaller one or leave it out"),
    (dict(unit_scale=1e8, range=(1, 2, 100)), ValueError,
     "range=(1, 2, 100): beyond the 32-bit internal range at unit scale 100000000.0 (at most "
     "21.47483647)"),
    (dict(unit_scale=2e9), ValueError,
     "unit_scale=2000000000.0: vertex 1 of positions lies beyond the 32-bit internal range at "
     "this scale; choose a smaller one, or leave it out"),
    (dict(on=(SURFACE * 1000, FACES), unit_scale=1e6), ValueError,
     "unit_scale=1000000.0: vertex 0 of on lies beyond the 32-bit internal range at this scale; "
     "choose a smaller one, or leave it out"),
    (dict(seed=2**32), ValueError, "seed=4294967296: a seed is 0 to 4,294,967,295"),
    (dict(seed=True), TypeError, "seed: expected a whole number, got bool"),
    (dict(min_distance=1), ValueError,
     "min_distance=1: needs on: only copies placed on a surface take it"),
    (dict(on=(SURFACE, FACES), min_distance=1e-5, unit_scale=1000), ValueError,
     "min_distance=1e-05: under one internal unit at unit scale 1000"),
    (dict(scale=(2, 1)), ValueError, "scale=(2, 1): the factors need 0 < min <= max <= 1000"),
    (dict(on=(SURFACE, FACES), range=2), ValueError,
     "range=2: means nothing with on: the copies stand on the surface"),
    (dict(on=(SURFACE, FACES), copies="fill"), ValueError,
     "copies='fill': needs min_distance D above 0: fill places copies until no more fit D apart"),
    (dict(up="x"), ValueError, "up='x': needs on: only copies placed on a surface take it"),
    (dict(on=(SURFACE, FACES), up="w"), ValueError,
     "up='w': expected one of 'x', 'y', 'z', '-x', '-y', '-z'"),
    (dict(on=(SURFACE, FACES), align=1), TypeError, "align: expected a str, got int"),
    (dict(on=(SURFACE, FACES[:0])), ValueError,
     "on: picks no face (lines and points are not surfaces)"),
    (dict(on=(SURFACE, [[0, 1, 7]])), ValueError,
     "on: face 0 names vertex 7, not one of its 4 vertices"),
    (dict(on=(SURFACE, FACES, FACES)), TypeError, "on: expected a (vertices, faces) pair"),
]


@pytest.mark.parametrize("arguments, error, message", BAD_VALUES)
def test_bad_values_are_refused_in_pythons_terms(arguments, error, message):
    with pytest.raises(error) as raised:
        spindrove.place(PART, [0, 1], **arguments)
    assert str(raised.value) == message
    assert "--" not in message and "dialog" not in message


@pytest.mark.parametrize("positions, on, message", [
    ([[0, 0, 0], [1, np.nan, 0]], None, "positions: vertex 1 is not a finite number (nan)"),
    ([[np.inf, 0, 0]], None, "positions: vertex 0 is not a finite number (inf)"),
    (PART, (np.vstack([SURFACE, [[0, 0, -np.inf]]]), FACES),
     "on: vertex 4 is not a finite number (-inf)"),
    (np.zeros((0, 3)), None, "positions: the array is empty; give at least one vertex to copy"),
])
def test_coordinates_that_are_not_numbers_and_empty_positions_are_named(positions, on, message):
    with pytest.raises(ValueError) as raised:
        spindrove.place(positions, [], on=on, copies=1, seed=1)
    assert str(raised.value) == message


def test_notices_are_warnings_a_pipeline_can_filter():
    with pytest.warns(spindrove.SpindroveWarning) as caught:
        result = spindrove.place(PART, [0, 1], on=(SURFACE, FACES), min_distance=4, copies=10,
                                 seed=1)
    placed = len(result.matrices)
    assert [str(w.message) for w in caught] == [
        "only %d copies fit on the faces of on at min_distance 4; placing %d of the 10 asked "
        "for" % (placed, placed)]
    assert caught[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error", spindrove.SpindroveWarning)
        with pytest.raises(spindrove.SpindroveWarning, match="nothing is selected"):
            spindrove.place(PART, [], copies=3, seed=1)


def test_a_mask_and_indices_select_the_same_vertices():
    mask = np.array([True, False, True, True, False])
    by_mask = spindrove.place(PART, mask, copies=3, rotate=20, seed=8)
    by_index = spindrove.place(PART, np.array([3, 0, 2], dtype=np.uint16), copies=3, rotate=20,
                               seed=8)
    np.testing.assert_array_equal(by_mask.positions, by_index.positions)
    assert by_mask.positions.shape == (9, 3)


@pytest.mark.parametrize("selected, error", [
    ([1, 2, 1], ValueError),                     # a vertex twice
    ([0, 5], ValueError),                        # beyond the positions
    ([-1], ValueError),
    ([0.0, 1.0], TypeError),                     # not indices
    (np.ones(4, dtype=bool), TypeError),         # a mask of the wrong length
    (np.zeros((2, 2), dtype=int), TypeError),
])
def test_bad_selections_are_refused(selected, error):
    with pytest.raises(error):
        spindrove.place(PART, selected, copies=2, seed=1)


def test_positions_of_any_safe_dtype_or_layout_give_the_same_numbers():
    grid = np.array([[0, 0, 0], [2, 0, 0], [0, 2, 1], [1, 1, 3]])
    expected = spindrove.place(grid.astype(np.float64), [0, 1, 3], copies=4, rotate=30, seed=2)
    wide = np.zeros((4, 7), dtype=np.float32)
    wide[:, 2:5] = grid
    for positions in (grid.astype(np.int32), grid.astype(np.float32), grid.tolist(),
                      np.asfortranarray(grid.astype(np.float64)), wide[:, 2:5]):
        result = spindrove.place(positions, [0, 1, 3], copies=4, rotate=30, seed=2)
        np.testing.assert_array_equal(result.positions, expected.positions)


@pytest.mark.parametrize("positions", [
    np.zeros((4, 2)),                            # not x, y, z
    np.zeros(12),
    np.zeros((4, 3), dtype=np.complex128),       # no safe cast to float64
    np.array([["a", "b", "c"]] * 4),
])
def test_unusable_positions_raise_type_error(positions):
    with pytest.raises(TypeError):
        spindrove.place(positions, [0], copies=2, seed=1)


def test_a_seed_left_out_is_drawn_and_reported():
    first = spindrove.place(PART, [0, 1], copies=3, rotate=90)
    again = spindrove.place(PART, [0, 1], copies=3, rotate=90, seed=first.seed)
    np.testing.assert_array_equal(first.positions, again.positions)
    assert first.unit_scale > 0


def test_the_module_has_a_version_and_documentation():
    assert spindrove.__version__.count(".") >= 1
    assert "seed" in spindrove.place.__doc__


def integer_layouts():
    """Every integer dtype NumPy has, in both byte orders where it has two, each also as a view
    that skips every other item."""
    layouts = []
    for code in "bBhHiIlLqQ":
        dtype = np.dtype(code)
        orders = "<>" if dtype.itemsize > 1 else "|"
        for order in orders:
            for strided in (False, True):
                layouts.append(pytest.param(dtype.newbyteorder(order), strided,
                                            id="%s%s%s" % (order, code, "-view" if strided else "")))
    return layouts


def as_layout(values, dtype, strided):
    """values (int64) in dtype, contiguous or as a view of every other item of a larger array."""
    if not strided:
        return np.asarray(values).astype(dtype)
    wide = np.zeros((2 * len(values),) + np.shape(values)[1:], dtype=dtype)
    wide[::2] = values
    return wide[::2]


# A part of 100,000 vertices, and a surface named by 100,002 indices (33,334 triangles).
MANY = 100_000
MANY_PART = np.random.default_rng(3).uniform(-1, 1, (MANY, 3)).round(4)


@pytest.mark.parametrize("dtype, strided", integer_layouts())
def test_selected_indices_of_any_integer_dtype_and_layout_select_the_same(dtype, strided):
    # As many distinct vertices as the dtype can name, up to all 100,000, in a shuffled order.
    count = min(MANY, int(np.iinfo(dtype).max) + 1)
    picked = np.random.default_rng(4).permutation(count)
    selected = as_layout(picked, dtype, strided)
    assert selected.dtype == dtype and selected.flags.c_contiguous != strided
    result = spindrove.place(MANY_PART, selected, copies=1, rotate=30, seed=6)
    expected = spindrove.place(MANY_PART, np.sort(picked).astype(np.int64), copies=1, rotate=30,
                               seed=6)
    np.testing.assert_array_equal(result.positions, expected.positions)


def many_triangles(dtype):
    """A grid surface of vertices that dtype can name (at most 128), and 33,334 triangles of it
    (100,002 indices) as int64."""
    side = 8 if np.iinfo(dtype).max >= 127 else 2
    xs, ys = np.meshgrid(np.arange(side), np.arange(side))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(side * side)]).astype(float)
    cells = [(y * side + x, y * side + x + 1, (y + 1) * side + x + 1)
             for y in range(side - 1) for x in range(side - 1)]
    faces = np.array([cells[k % len(cells)] for k in range(33_334)], dtype=np.int64)
    return vertices, faces


@pytest.mark.parametrize("dtype, strided", integer_layouts())
def test_on_faces_of_any_integer_dtype_and_layout_give_the_same_copies(dtype, strided):
    vertices, faces = many_triangles(dtype)
    on = (vertices, as_layout(faces, dtype, strided))
    assert on[1].dtype == dtype and on[1].flags.c_contiguous != strided
    result = spindrove.place(PART, [0, 2], on=on, copies=50, seed=12)
    expected = spindrove.place(PART, [0, 2], on=(vertices, faces), copies=50, seed=12)
    np.testing.assert_array_equal(result.anchors, expected.anchors)
    np.testing.assert_array_equal(result.positions, expected.positions)


@pytest.mark.parametrize("bad, quoted", [
    (np.array([2**64 - 1], dtype=np.uint64), "18446744073709551615"),
    (np.array([2**63], dtype=np.uint64), "9223372036854775808"),
    (np.array([-2**63], dtype=np.int64), "-9223372036854775808"),
    (np.array([65535], dtype=">u2"), "65535"),
])
def test_an_index_beyond_the_vertices_is_quoted_as_the_number_given(bad, quoted):
    with pytest.raises(ValueError) as raised:
        spindrove.place(PART, bad, copies=1, seed=1)
    assert str(raised.value) == "selected: index %s is not a vertex of positions (0 to 4)" % quoted
    faces = np.array([[0, 1, 2]], dtype=bad.dtype)
    faces[0, 1] = bad[0]
    with pytest.raises(ValueError) as raised:
        spindrove.place(PART, [0], on=(SURFACE, faces), copies=1, seed=1)
    assert str(raised.value) == "on: face 0 names vertex %s, not one of its 4 vertices" % quoted
