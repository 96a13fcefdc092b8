"""The Spindrove scatter add-on in headless Blender: a run's copies (counts, positions against
spindrove.place and the spindrove tool, UVs, colours, materials and smoothing carried, the
selection afterwards), one undo, bad values refused without a change, and copies standing on
another object. Run as

    blender -b --factory-startup --python-exit-code 1 --python test_addon.py -- ADDONS TOOL WORK

with the spindrove module on PYTHONPATH; ADDONS is the folder holding spindrove_scatter, TOOL
the spindrove tool, WORK a scratch folder."""

import math
import os
import subprocess
import sys
import traceback
import types

import bmesh
import bpy
import numpy as np

ADDONS, TOOL, WORK = sys.argv[sys.argv.index("--") + 1 :]
# The tool carries its own sanitizer runtime in a sanitized build: not the one preloaded here.
TOOL_ENVIRONMENT = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
sys.path.insert(0, ADDONS)
import spindrove  # noqa: E402
import spindrove_scatter  # noqa: E402

CUBE = [(x, y, z) for z in (0.75, 1.75) for y in (0.25, 1.25) for x in (0.5, 1.5)]
CUBE_FACES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
# A quad beside the cube and a triangle joining them: not selected, so not copied.
QUAD = [(3.0, 0.0, 0.0), (4.0, 0.0, 0.0), (4.0, 1.0, 0.0), (3.0, 1.0, 0.0)]
OTHER_FACES = [(8, 9, 10, 11), (1, 8, 11)]
SELECTED = list(range(len(CUBE)))
# The operator's properties at their defaults: Blender remembers a run's properties for the next.
DEFAULTS = dict(copies=10, fill=False, rotate=(0, 0, 0), range=(1, 1, 1), reference=(0, 0, 0),
                seed="0", random_seed=False, unit_scale="auto", on="", min_distance=0,
                scale=(1, 1), align="default", up="z", anchor="default")


def make_scene(mirrored=False):
    """Object Part: the cube (faces in two materials, some smooth, two UV layers, a colour
    attribute, a vertex group) and the quad and triangle, moved, turned and scaled (mirrored: by a negative
    scale); object Ground, a plane subdivided by a modifier, level in the world below it. Part
    is left in Edit Mode with the cube selected."""
    if bpy.context.object and bpy.context.object.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials):
        for item in list(collection):
            collection.remove(item)
    mesh = bpy.data.meshes.new("Part")
    mesh.from_pydata(CUBE + QUAD, [], CUBE_FACES + OTHER_FACES)
    for name in ("Red", "Blue"):
        mesh.materials.append(bpy.data.materials.new(name))
    for face in mesh.polygons:
        face.material_index = face.index % 2
        face.use_smooth = face.index % 3 == 0
    for layer, step in (("UVMap", 0.03), ("Detail", 0.07)):
        uvs = mesh.uv_layers.new(name=layer)
        for i, loop in enumerate(uvs.data):
            loop.uv = (i * step, (i % 4) * 0.2)
    colours = mesh.color_attributes.new("Col", "FLOAT_COLOR", "POINT")
    for v, item in enumerate(colours.data):
        item.color = (v / 12, 0.5, 1 - v / 12, 1)
    # Custom normals pointing out of the cube's centre, as a rounded cube's would.
    mesh.use_auto_smooth = True
    centre = np.mean(CUBE, axis=0)
    mesh.normals_split_custom_set([(np.array(mesh.vertices[loop.vertex_index].co) - centre)
                                   .tolist() for loop in mesh.loops])
    part = bpy.data.objects.new("Part", mesh)
    weights = part.vertex_groups.new(name="Weights")
    for v in range(len(CUBE)):  # a weight of its own for each corner
        weights.add([v], (v + 1) / 10, "REPLACE")
    part.location, part.rotation_euler = (1, 2, 0.5), (0.3, 0.1, 0.6)
    part.scale = (1.5, 1, -2 if mirrored else 2)
    ground_mesh = bpy.data.meshes.new("Ground")
    ground_mesh.from_pydata([(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)], [],
                            [(0, 1, 2, 3)])
    ground = bpy.data.objects.new("Ground", ground_mesh)
    ground.location, ground.rotation_euler, ground.scale = (2, 1, -1), (0, 0, 0.4), (3, 2.5, 1)
    ground.modifiers.new("Subdivide", "SUBSURF").subdivision_type = "SIMPLE"
    for obj in (part, ground):
        bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = part
    bpy.ops.object.mode_set(mode="EDIT")
    bm = edit_mesh()
    for v in bm.verts:
        v.select = v.index in SELECTED
    bm.select_flush(False)
    bmesh.update_edit_mesh(mesh)
    bpy.ops.ed.undo_push(message="scene made")


def edit_mesh():
    bm = bmesh.from_edit_mesh(bpy.data.objects["Part"].data)
    for elements in (bm.verts, bm.edges, bm.faces):
        elements.ensure_lookup_table()
    return bm


def state():
    """What a refused run or an undo must leave as it was: positions, faces, selection."""
    bm = edit_mesh()
    return (np.array([v.co[:] for v in bm.verts]), [[v.index for v in f.verts] for f in bm.faces],
            [v.select for v in bm.verts], [f.select for f in bm.faces])


def assert_same_state(before, after):
    np.testing.assert_array_equal(before[0], after[0])
    assert before[1:] == after[1:], "faces or selection changed"


def ground_in_part_space():
    """Ground's evaluated triangles with its vertices in Part's own space, facing up."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    ground = bpy.data.objects["Ground"].evaluated_get(depsgraph)
    mesh = ground.to_mesh()
    mesh.calc_loop_triangles()
    to_part = np.array(bpy.data.objects["Part"].matrix_world.inverted() @ ground.matrix_world)
    vertices = np.array([v.co[:] for v in mesh.vertices]) @ to_part[:3, :3].T + to_part[:3, 3]
    tris = np.array([t.vertices[:] for t in mesh.loop_triangles])
    ground.to_mesh_clear()
    # Through a mirror the winding turns over: reversed, it faces up again.
    return vertices, tris[:, ::-1] if np.linalg.det(to_part[:3, :3]) < 0 else tris


def own_faces_not_selected():
    """Part's triangles of its faces not wholly selected (the quad and the triangle), over all
    its vertices: Part as the surface for its own selection."""
    bm = edit_mesh()
    tris = [[loop.vert.index for loop in tri] for tri in bm.calc_loop_triangles()
            if not all(v.select for v in tri[0].face.verts)]
    return np.array([v.co[:] for v in bm.verts]), np.array(tris)


def surface_named(on):
    return {"": lambda: None, "Ground": ground_in_part_space, "Part": own_faces_not_selected}[on]()


def tool_copies(positions, surface, arguments, seed):
    """The copies' vertices the spindrove tool adds to Part's vertices (and the surface's
    triangles after them) written as OBJ, for the same arguments and seed."""
    model, output = os.path.join(WORK, "part.obj"), os.path.join(WORK, "result.obj")
    lines = ["v %r %r %r" % tuple(p) for p in positions]
    options = ["--select", "0-%d" % (len(SELECTED) - 1), "--seed", str(seed)]
    if surface is not None:
        lines += ["v %r %r %r" % tuple(p) for p in surface[0]]
        lines += ["f %d %d %d" % tuple(t + 1 + len(positions)) for t in surface[1]]
        options += ["--on", "%d-%d" % (len(positions), len(positions) + len(surface[0]) - 1)]
    for name, value in arguments.items():
        text = ",".join(map(str, value)) if isinstance(value, tuple) else str(value)
        options += ["--" + name.replace("_", "-"), text]
    with open(model, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([TOOL, model, "-o", output, *options], check=True, capture_output=True,
                   env=TOOL_ENVIRONMENT)
    with open(output) as f:
        made = [list(map(float, line.split()[1:4])) for line in f if line.startswith("v ")]
    return np.array(made[len(positions) + (0 if surface is None else len(surface[0])) :])


def scatter(**properties):
    """Runs the operator as the panel would, with an undo step, from the default properties."""
    return bpy.ops.mesh.spindrove_scatter("EXEC_DEFAULT", True, **dict(DEFAULTS, **properties))


def operator_properties(arguments, on):
    """The operator's properties for place's arguments: copies='fill' is the Fill checkbox,
    rotate is in radians, the seed is text, and no seed means New Seed."""
    properties = dict(arguments, on=on)
    if properties.get("copies") == "fill":
        properties["copies"], properties["fill"] = 0, True
    if "rotate" in properties:
        properties["rotate"] = [math.radians(a) for a in properties["rotate"]]
    if "seed" in properties:
        properties["seed"] = str(properties["seed"])
    else:
        properties["random_seed"] = True
    return properties


def check_carried(bm, first_vertex, first_face, copies):
    """Each copy's faces have the cube's corners, UVs, colours, material and smoothing."""
    uv_layers = [bm.loops.layers.uv[name] for name in ("UVMap", "Detail")]
    colour = bm.verts.layers.float_color["Col"]
    weights = bm.verts.layers.deform.active
    count = len(SELECTED)
    for c in range(copies):
        for f, source in enumerate(bm.faces[: len(CUBE_FACES)]):
            face = bm.faces[first_face + c * len(CUBE_FACES) + f]
            assert (face.material_index, face.smooth) == (source.material_index, source.smooth)
            for loop, original in zip(face.loops, source.loops):
                assert loop.vert.index == first_vertex + c * count + original.vert.index
                for uv in uv_layers:
                    assert loop[uv].uv == original[uv].uv, "UV not carried"
                assert loop.vert[colour] == original.vert[colour], "colour not carried"
                assert dict(loop.vert[weights]) == dict(original.vert[weights]), "weight lost"


def check_selection(bm, counts):
    """Selected: the elements after the first counts (vertices, edges, faces), and no other."""
    for elements, first in zip((bm.verts, bm.edges, bm.faces), counts):
        selected = [e.index for e in elements if e.select]
        assert selected == list(range(first, len(elements))), "selection is not the copies"


def transformed(matrix, points):
    matrix = np.array(matrix)
    return points @ matrix[:3, :3].T + matrix[:3, 3]


def check_on_ground(positions, anchors):
    """In the world, the anchors lie on Ground and every copy stands on its level (z = -1),
    touching it from above."""
    part, ground = bpy.data.objects["Part"], bpy.data.objects["Ground"]
    on_ground = transformed(ground.matrix_world.inverted() @ part.matrix_world, anchors)
    np.testing.assert_allclose(on_ground[:, 2], 0, atol=1e-5)
    assert np.all(np.abs(on_ground[:, :2]) <= 1 + 1e-5), on_ground
    world = transformed(part.matrix_world, positions).reshape(len(anchors), len(SELECTED), 3)
    np.testing.assert_allclose(world[:, :, 2].min(axis=1), -1, atol=1e-5)


def check_on_own_faces(anchors):
    """Each anchor lies on the quad (z = 0) or the triangle joining it to the cube."""
    on_quad = (np.abs(anchors[:, 2]) < 1e-6) & np.all((anchors[:, :2] >= (3, 0)) &
                                                       (anchors[:, :2] <= (4, 1)), axis=1)
    a, b, c = np.array(CUBE[1]), np.array(QUAD[0]), np.array(QUAD[3])
    normal = np.cross(b - a, c - a)
    on_triangle = np.abs((anchors - a) @ normal) < 1e-6 * np.linalg.norm(normal)
    assert np.all(on_quad | on_triangle), anchors


CASES = [
    # (name, place's arguments (no seed: a random one), the surface object, Part mirrored)
    ("box", dict(copies=5, rotate=(30, 20, 10), range=(3, 2, 1), reference=(0.5, 0, 0.25),
                 scale=(0.5, 2), seed=42), "", False),
    ("box with a random seed", dict(copies=3, rotate=(90, 0, 45)), "", False),
    ("on Ground from a mirrored Part", dict(copies=6, rotate=(0, 0, 179), seed=4294967295),
     "Ground", True),
    ("on Ground, fill", dict(copies="fill", min_distance=1.25, scale=(0.5, 0.75), seed=9),
     "Ground", False),
    ("on Part's own faces", dict(copies=4, anchor="centre", seed=3), "Part", False),
]


def test_runs():
    for name, arguments, on, mirrored in CASES:
        make_scene(mirrored)
        before = state()
        bm = edit_mesh()
        counts = len(bm.verts), len(bm.edges), len(bm.faces)
        surface = surface_named(on)
        scatter(**operator_properties(arguments, on))
        shown = bpy.context.window_manager.operator_properties_last("mesh.spindrove_scatter")
        seed = int(shown.seed)
        assert seed == arguments.get("seed", seed), name
        expected = spindrove.place(before[0], SELECTED, on=surface,
                                   **dict(arguments, seed=seed))
        copies = len(expected.matrices)
        assert copies > 1, name
        bm = edit_mesh()
        assert (len(bm.verts), len(bm.edges), len(bm.faces)) == (
            counts[0] + copies * 8, counts[1] + copies * 12, counts[2] + copies * 6), name
        made = np.array([v.co[:] for v in bm.verts[counts[0] :]])
        np.testing.assert_allclose(made, expected.positions, rtol=0, atol=1e-6, err_msg=name)
        tool = tool_copies(before[0], surface, {k: v for k, v in arguments.items() if k != "seed"},
                           seed)
        np.testing.assert_allclose(made, tool, rtol=0, atol=1e-6, err_msg=name)
        check_carried(bm, counts[0], counts[2], copies)
        check_selection(bm, counts)
        if on == "Ground":
            check_on_ground(made, expected.anchors)
        if on == "Part":
            check_on_own_faces(expected.anchors)
        bpy.ops.ed.undo()
        assert_same_state(before, state())


BAD_VALUES = [
    # (the operator's properties, what the one line names)
    (dict(seed="abc"), "Seed 'abc': not a whole number from 0 to 4294967295"),
    (dict(seed="4294967296"), "Seed '4294967296'"),
    (dict(unit_scale="big"), "Unit Scale 'big': expected auto or a positive number"),
    (dict(unit_scale="-2"), "Unit Scale -2.0: expected 'auto' or a positive number"),
    (dict(copies=50_000_000), "Copies 50000000: the result would have"),
    (dict(on="Nowhere"), "On 'Nowhere'"),
    (dict(fill=True, on="Ground"), "Fill needs a Min Distance above 0"),
    (dict(scale=(2, 1)), "Scale: Min 2.0 is above Max 1.0"),
]


def test_bad_values_are_refused_without_a_change():
    make_scene()
    before = state()
    for properties, named in BAD_VALUES:
        try:
            scatter(**properties)
        except RuntimeError as refused:
            message = str(refused).strip()
            assert message.startswith("Error: Spindrove scatter: " + named), message
            assert "\n" not in message
        else:
            raise AssertionError("not refused: %r" % properties)
        assert_same_state(before, state())


def made_vertices(counts):
    return np.array([v.co[:] for v in edit_mesh().verts[counts:]])


def test_only_the_fields_in_force_count():
    """A surface run ignores Range and Reference; clearing On then runs the box with the surface's
    fields (Fill, Min Distance, Align, Up, Anchor) still set, and ignores them."""
    make_scene()
    before = state()
    surface = dict(copies=4, fill=True, min_distance=1.25, align="none", up="y", anchor="centre",
                   seed="8", on="Ground")
    scatter(**surface, range=(2, 2, 2), reference=(1, 0, 0))
    expected = spindrove.place(before[0], SELECTED, on=ground_in_part_space(), copies="fill",
                               min_distance=1.25, align="none", up="y", anchor="centre", seed=8)
    np.testing.assert_allclose(made_vertices(len(before[0])), expected.positions, atol=1e-6)
    bpy.ops.ed.undo()
    scatter(**dict(surface, on=""))
    expected = spindrove.place(before[0], SELECTED, copies=4, seed=8)
    np.testing.assert_allclose(made_vertices(len(before[0])), expected.positions, atol=1e-6)


class Recorder:
    """A stand-in for a panel's layout that records the properties drawn, by name."""

    def __init__(self, names):
        self.names, self.shown = names, []
        self.use_property_split = self.use_property_decorate = self.enabled = True

    def prop(self, data, name, **options):
        assert name in self.names, "no property %r" % name
        self.shown.append(name)

    def row(self, **options):
        return self

    column = row

    def label(self, **options):
        pass


def test_the_panel_shows_the_fields_in_force():
    operator = spindrove_scatter.MESH_OT_spindrove_scatter
    names = set(operator.__annotations__)
    box = ["on", "copies", "rotate", "scale", "scale", "range", "reference", "seed",
           "random_seed", "unit_scale"]
    surface = ["on", "fill", "copies", "min_distance", "rotate", "scale", "scale", "align", "up",
               "anchor", "seed", "random_seed", "unit_scale"]
    for on, expected in (("", box), ("Ground", surface)):
        shown = Recorder(names)
        panel = types.SimpleNamespace(layout=shown, **dict(DEFAULTS, on=on, fill=True))
        operator.draw(panel, bpy.context)
        assert shown.shown == expected, (on, shown.shown)


def test_angles_are_whole_degrees():
    """Rotate holds angles; the copies turn by the nearest whole degrees, halves away from 0."""
    make_scene()
    before = state()
    scatter(copies=3, rotate=[math.radians(a) for a in (30.4, 12.5, 179)], seed="2")
    expected = spindrove.place(before[0], SELECTED, copies=3, rotate=(30, 13, 179), seed=2)
    np.testing.assert_allclose(made_vertices(len(before[0])), expected.positions, atol=1e-6)


def test_nothing_selected_is_refused():
    make_scene()
    bpy.ops.mesh.select_all(action="DESELECT")
    before = state()
    try:
        scatter()
        raise AssertionError("ran with nothing selected")
    except RuntimeError as refused:
        assert "nothing is selected" in str(refused)
    assert_same_state(before, state())


def test_a_missing_module_is_named():
    make_scene()
    before = state()
    found, sys.modules["spindrove"] = sys.modules["spindrove"], None  # import spindrove fails
    try:
        scatter()
        raise AssertionError("ran without the module")
    except RuntimeError as refused:
        assert "the Python module spindrove does not load" in str(refused), str(refused)
        assert "scripts/blender_addon.sh" in str(refused)
    finally:
        sys.modules["spindrove"] = found
    assert_same_state(before, state())


def test_custom_normals_turn_with_their_copy():
    make_scene()
    scatter(copies=3, rotate=[math.radians(a) for a in (60, 30, 90)], seed="5")
    bpy.ops.object.mode_set(mode="OBJECT")
    mesh = bpy.data.objects["Part"].data
    mesh.calc_normals_split()
    normals = np.array([loop.normal[:] for loop in mesh.loops])
    source = [i for f in mesh.polygons[: len(CUBE_FACES)] for i in f.loop_indices]
    first = mesh.polygons[len(CUBE_FACES) + len(OTHER_FACES)].loop_start
    turns = spindrove.place(np.array([v.co[:] for v in mesh.vertices[: len(CUBE + QUAD)]]),
                            SELECTED, copies=3, rotate=(60, 30, 90), seed=5).matrices[:, :3, :3]
    assert np.abs(normals[source] - normals[source][0]).max() > 0.5  # not all alike
    for c, turn in enumerate(turns):
        made = normals[first + c * len(source) : first + (c + 1) * len(source)]
        np.testing.assert_allclose(made, normals[source] @ turn.T, atol=1e-4)


def main():
    spindrove_scatter.register()
    failed = 0
    for test in (test_runs, test_bad_values_are_refused_without_a_change,
                 test_only_the_fields_in_force_count, test_the_panel_shows_the_fields_in_force,
                 test_angles_are_whole_degrees,
                 test_nothing_selected_is_refused, test_a_missing_module_is_named,
                 test_custom_normals_turn_with_their_copy):
        try:
            test()
            print("passed:", test.__name__)
        except Exception:
            failed += 1
            print("FAILED:", test.__name__)
            traceback.print_exc()
    sys.exit(1 if failed else 0)


main()
