"""spindrove.place against the spindrove tool built beside it: the same numbers for the same
model and seed, the tool's messages for bad values, and how arrays are taken."""

import os
import subprocess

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


def tool_error(tmp_path, *options):
    """The tool's one-line message for options, without its 'spindrove: ' prefix."""
    model = tmp_path / "model.obj"
    write_model(model, True)
    run = subprocess.run([TOOL, str(model), "-o", str(tmp_path / "out.obj"), *options],
                         capture_output=True, text=True)
    assert run.returncode == 2, run.stderr
    return run.stderr.strip().removeprefix("spindrove: ")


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
    (dict(rotate=200), ["--rotate", "200"]),
    (dict(copies=-1), ["--copies", "-1"]),
    (dict(copies="fill"), ["--copies", "fill"]),
    (dict(range=(1, 2)), ["--range", "1,2"]),
    (dict(unit_scale="big"), ["--unit-scale", "big"]),
    (dict(seed=2**32), ["--seed", "4294967296"]),
    (dict(min_distance=1), ["--min-distance", "1"]),
    (dict(scale=(2, 1)), ["--scale", "2,1"]),
    (dict(on=(SURFACE, FACES), range=2), ["--on", "5-8", "--range", "2"]),
]


@pytest.mark.parametrize("arguments, options", BAD_VALUES)
def test_bad_values_raise_the_tools_message_naming_the_argument(tmp_path, arguments, options):
    with pytest.raises(ValueError) as raised:
        spindrove.place(PART, [0, 1], **arguments)
    expected = tool_error(tmp_path, *options)
    for option in ("--min-distance", "--unit-scale", "--rotate", "--copies", "--range", "--seed",
                   "--scale", "--on"):
        expected = expected.replace(option, option[2:].replace("-", "_"))
    assert str(raised.value) == expected
    assert "--" not in str(raised.value)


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
