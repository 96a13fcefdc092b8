"""The live scatter in headless Blender: the scatter object's evaluated instances against
spindrove.place and against the spindrove tool run on the scene exported in world space; placing
again on a parameter change and on an edit of the target (not on a move); several scatters on
one target; the viewport share; Apply and its undo. Run as

    blender -b --factory-startup --python-exit-code 1 --python test_live.py -- ADDONS TOOL WORK

with the spindrove module on PYTHONPATH; ADDONS is the folder holding spindrove_scatter, TOOL
the spindrove tool, WORK a scratch folder."""

import json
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
from spindrove_scatter import live  # noqa: E402

# Blender's geometry is float32; the scene stays within a few units so that 1e-6 holds.
TOLERANCE = 1e-6


def make_scene():
    """Ground: a bumpy 12 x 12-quad grid, scaled unevenly, turned and moved; Rock: a small lumpy
    ball in two materials with a UV layer, scaled unevenly, turned, standing elsewhere. Both
    selected, Ground active, as for Object > Spindrove Scatter."""
    if bpy.context.object and bpy.context.object.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials):
        for item in list(collection):
            collection.remove(item)
    bm = bmesh.new()
    bmesh.ops.create_grid(bm, x_segments=12, y_segments=12, size=1.5)
    for v in bm.verts:
        v.co.z = 0.2 * math.sin(3 * v.co.x) * math.cos(2 * v.co.y)
    ground = object_of(bm, "Ground")
    ground.location, ground.rotation_euler, ground.scale = (0.3, -0.2, 0.1), (0.15, -0.1, 0.5), \
        (1.3, 0.8, 1.1)
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=1, radius=0.12)
    for k, v in enumerate(bm.verts):
        v.co *= 1 + 0.1 * math.sin(7 * k)
    rock = object_of(bm, "Rock")
    for name in ("Stone", "Moss"):
        rock.data.materials.append(bpy.data.materials.new(name))
    for face in rock.data.polygons:
        face.material_index = face.index % 2
    rock.data.uv_layers.new(name="UVMap")
    rock.location, rock.rotation_euler, rock.scale = (-2, 1.5, 0.4), (0.4, 0.2, -0.3), \
        (1, 1.5, 0.8)
    for obj in (ground, rock):
        bpy.context.scene.collection.objects.link(obj)
        obj.select_set(True)
    bpy.context.view_layer.objects.active = ground
    bpy.context.view_layer.update()
    bpy.ops.ed.undo_push(message="scene made")


def object_of(bm, name):
    mesh = bpy.data.meshes.new(name)
    bm.to_mesh(mesh)
    bm.free()
    return bpy.data.objects.new(name, mesh)


def make_scatter(**settings):
    """Object > Spindrove Scatter on the scene's Ground with Rock, then the settings given."""
    bpy.ops.object.spindrove_scatter("EXEC_DEFAULT", True)  # with its undo step
    obj = bpy.context.object
    for name, value in settings.items():
        setattr(obj.spindrove_scatter, name, value)
    bpy.ops.ed.undo_push(message="settings")  # as the panel pushes one for each change
    return obj


def world(obj, depsgraph):
    return np.array(obj.evaluated_get(depsgraph).matrix_world)


def world_surface(depsgraph):
    """Ground's evaluated triangles in the world, facing as they face there."""
    ground = bpy.data.objects["Ground"].evaluated_get(depsgraph)
    mesh = ground.to_mesh()
    mesh.calc_loop_triangles()
    matrix = np.array(ground.matrix_world)
    vertices = np.array([v.co[:] for v in mesh.vertices]) @ matrix[:3, :3].T + matrix[:3, 3]
    tris = np.array([t.vertices[:] for t in mesh.loop_triangles])
    ground.to_mesh_clear()
    return vertices, tris[:, ::-1] if np.linalg.det(matrix[:3, :3]) < 0 else tris


def rock_in_world(depsgraph):
    rock = bpy.data.objects["Rock"]
    matrix = world(rock, depsgraph)
    return np.array([v.co[:] for v in rock.data.vertices]) @ matrix[:3, :3].T + matrix[:3, 3]


def expected(obj):
    """place()'s result for the scatter's settings on the scene as it is."""
    settings = obj.spindrove_scatter
    depsgraph = bpy.context.evaluated_depsgraph_get()
    part = rock_in_world(depsgraph)
    arguments = dict(copies="fill" if settings.fill else settings.copies,
                     rotate=tuple(round(math.degrees(a)) for a in settings.rotate),
                     seed=int(settings.seed), align=settings.align, up=settings.up,
                     anchor=settings.anchor, scale=tuple(float(np.float32(s)) for s in
                                                         settings.scale))
    if settings.min_distance:
        arguments["min_distance"] = float(str(np.float32(settings.min_distance)))
    return spindrove.place(part, np.arange(len(part)), on=world_surface(depsgraph), **arguments)


def instances(obj):
    """(count, 4, 4) world matrices of obj's evaluated instances, in the points' order."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    made = [np.array(i.matrix_world) for i in depsgraph.object_instances
            if i.is_instance and i.parent is not None and i.parent.original == obj]
    for i in depsgraph.object_instances:
        if i.is_instance and i.parent is not None and i.parent.original == obj:
            assert i.object.original == bpy.data.objects["Rock"], i.object.name
    return np.array(made).reshape(-1, 4, 4)


AXES = {"x": (1, 0, 0), "y": (0, 1, 0), "z": (0, 0, 1)}


def anchors_of(obj, matrices):
    """Where each instance's copy puts the Rock's pivot: its centre, or (Anchor = Base) its
    lowest point along Up below the centre."""
    settings = obj.spindrove_scatter
    depsgraph = bpy.context.evaluated_depsgraph_get()
    part = rock_in_world(depsgraph)
    pivot = part.mean(axis=0)
    if settings.anchor == "base":
        up = np.array(AXES[settings.up[-1]]) * (-1 if settings.up[0] == "-" else 1)
        pivot = pivot + up * ((part - pivot) @ up).min()
    to_copy = matrices @ np.linalg.inv(world(bpy.data.objects["Rock"], depsgraph))
    return to_copy[:, :3, :3] @ pivot + to_copy[:, :3, 3]


def check_matches(obj, result):
    made = instances(obj)
    assert len(made) == len(result.matrices) > 3, (len(made), len(result.matrices))
    rock = world(bpy.data.objects["Rock"], bpy.context.evaluated_depsgraph_get())
    np.testing.assert_allclose(made, result.matrices @ rock, rtol=0, atol=TOLERANCE)
    np.testing.assert_allclose(anchors_of(obj, made), result.anchors, rtol=0, atol=TOLERANCE)
    assert obj.spindrove_scatter.copies_placed == len(made)


SETTINGS = [
    dict(copies=40, rotate=(0, 0, math.radians(179)), scale=(0.5, 1.5), seed="4294967295"),
    dict(fill=True, min_distance=0.4, rotate=[math.radians(a) for a in (10, 20, 30)],
         align="none", seed="7"),
    dict(copies=25, min_distance=0.3, anchor="centre", up="-y", seed="12"),
]


def test_instances_are_the_placed_copies():
    """On a scaled and turned target, with a scaled and turned part: instances, matrices and
    anchors as place() gives them in the world."""
    for settings in SETTINGS:
        make_scene()
        obj = make_scatter(**settings)
        assert obj.name.startswith("Spindrove scatter") and obj.parent.name == "Ground"
        assert obj.spindrove_scatter.status == "", obj.spindrove_scatter.status
        check_matches(obj, expected(obj))
        points = obj.data
        assert {a.name for a in points.attributes} >= {"rotation", "scale", "variant"}
        assert len(points.vertices) == len(points.attributes["variant"].data)


def tool_anchors(obj):
    """The spindrove tool's anchors for the scatter's settings, on the scene written as OBJ in
    world space by this test (Rock's vertices, then Ground's triangles)."""
    settings = obj.spindrove_scatter
    depsgraph = bpy.context.evaluated_depsgraph_get()
    part, (ground, tris) = rock_in_world(depsgraph), world_surface(depsgraph)
    model = os.path.join(WORK, "scene.obj")
    with open(model, "w") as f:
        f.writelines("v %r %r %r\n" % tuple(p) for p in np.vstack([part, ground]))
        f.writelines("f %d %d %d\n" % tuple(t + 1 + len(part)) for t in tris)
    transforms = os.path.join(WORK, "transforms.json")
    command = [TOOL, model, "-o", os.path.join(WORK, "out.obj"), "--transforms", transforms,
               "--select", "0-%d" % (len(part) - 1),
               "--on", "%d-%d" % (len(part), len(part) + len(ground) - 1),
               "--seed", settings.seed, "--align", settings.align, "--up", settings.up,
               "--anchor", settings.anchor, "--rotate",
               ",".join(str(round(math.degrees(a))) for a in settings.rotate),
               "--scale", ",".join(str(np.float32(s)) for s in settings.scale),
               "--copies", "fill" if settings.fill else str(settings.copies)]
    if settings.min_distance:
        command += ["--min-distance", str(np.float32(settings.min_distance))]
    subprocess.run(command, check=True, capture_output=True,
                   env=TOOL_ENVIRONMENT)
    with open(transforms) as f:
        return np.array([copy["anchor"] for copy in json.load(f)["copies"]])


def test_anchors_are_the_tools_in_world_space():
    for settings in SETTINGS[:2]:
        make_scene()
        obj = make_scatter(**settings)
        tool = tool_anchors(obj)
        made = anchors_of(obj, instances(obj))
        assert len(made) == len(tool)
        np.testing.assert_allclose(made, tool, rtol=0, atol=TOLERANCE)


def test_a_parameter_change_places_again():
    """Min Distance changed: placed again, with the same seed; one undo takes it back. New Seed
    draws another seed and places again."""
    make_scene()
    obj = make_scatter(**SETTINGS[0])
    before = instances(obj)
    seed = obj.spindrove_scatter.seed
    obj.spindrove_scatter.min_distance = 0.35
    bpy.ops.ed.undo_push(message="min distance")
    assert obj.spindrove_scatter.seed == seed, "the seed is fixed"
    check_matches(obj, expected(obj))
    assert len(instances(obj)) != len(before) or not np.allclose(instances(obj), before)
    name = obj.name
    bpy.ops.ed.undo()
    obj = bpy.data.objects[name]
    assert obj.spindrove_scatter.min_distance == 0
    np.testing.assert_array_equal(instances(obj), before)
    bpy.ops.ed.redo()
    obj = bpy.data.objects[name]
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.spindrove_scatter_new_seed()
    assert obj.spindrove_scatter.seed != seed
    check_matches(obj, expected(obj))


def raise_ground():
    """Lifts Ground's vertices with x > 0 (in its own space) by 0.25, as an edit would."""
    mesh = bpy.data.objects["Ground"].data
    co = np.empty(3 * len(mesh.vertices), dtype=np.float32)
    mesh.vertices.foreach_get("co", co)
    co = co.reshape(-1, 3)
    co[co[:, 0] > 0, 2] += 0.25
    mesh.vertices.foreach_set("co", co.ravel())
    mesh.update()


def test_an_edit_of_the_target_places_again():
    """An edit of Ground's mesh, a modifier added to it, Rock turned and scaled, Ground scaled:
    each marks the scatter, which is placed again once the edits pause (run here at once).
    Moving and turning Ground places nothing: the copies follow it."""
    make_scene()
    obj = make_scatter(**SETTINGS[1])
    rock, ground = bpy.data.objects["Rock"], bpy.data.objects["Ground"]
    for edit in (raise_ground, lambda: ground.modifiers.new("Bend", "SIMPLE_DEFORM"),
                 lambda: setattr(rock, "rotation_euler", (0.1, 0.5, 0.2)),
                 lambda: setattr(rock, "scale", (2, 1, 1.5)),
                 lambda: setattr(ground, "scale", (1.5, 1.2, 1))):
        edit()
        bpy.context.view_layer.update()
        assert obj.name in live.pending, "the edit was not seen"
        live.run_pending(everything=True)
        assert not live.pending
        check_matches(obj, expected(obj))
    before = instances(obj)
    old = np.array(ground.matrix_world)
    ground.location.x += 1
    ground.rotation_euler.z += 0.3
    rock.location.y -= 1
    bpy.context.view_layer.update()
    live.run_pending(everything=True)
    moved = np.array(ground.matrix_world) @ np.linalg.inv(old)
    np.testing.assert_allclose(instances(obj), moved @ before, rtol=0, atol=1e-5)


def test_an_edit_in_edit_mode_places_again():
    """Ground edited in Edit Mode: placed on the edited mesh. With the scatter in Edit Mode too
    (both were selected), its copies wait until it leaves."""
    for scatter_too in (False, True):
        make_scene()
        obj = make_scatter(**SETTINGS[1])
        name, ground = obj.name, bpy.data.objects["Ground"]
        obj.select_set(scatter_too)
        bpy.context.view_layer.objects.active = ground
        bpy.ops.object.mode_set(mode="EDIT")
        bm = bmesh.from_edit_mesh(ground.data)
        for v in bm.verts:
            v.co.z += 0.3 * max(v.co.x, 0)
        bmesh.update_edit_mesh(ground.data)
        bpy.context.view_layer.update()
        assert name in live.pending
        live.run_pending(everything=True)
        if scatter_too:
            assert "Edit Mode" in obj.spindrove_scatter.status, obj.spindrove_scatter.status
            bpy.ops.object.mode_set(mode="OBJECT")
            live.run_pending(everything=True)
        obj = bpy.data.objects[name]
        assert obj.spindrove_scatter.status == "", obj.spindrove_scatter.status
        check_matches(obj, expected(obj))
        if not scatter_too:
            bpy.ops.object.mode_set(mode="OBJECT")


def test_a_refused_value_keeps_the_copies():
    make_scene()
    obj = make_scatter(**SETTINGS[0])
    before = instances(obj)
    settings = obj.spindrove_scatter
    for name, value, message in (("seed", "abc", "Seed 'abc': not a whole number"),
                                 ("fill", True, "Fill needs a Min Distance above 0"),
                                 ("scale", (2, 1), "Scale: Min 2.0 is above Max 1.0")):
        kept = getattr(settings, name)
        kept = tuple(kept) if name == "scale" else kept
        setattr(settings, name, value)
        assert settings.status.startswith(message), settings.status
        np.testing.assert_array_equal(instances(obj), before)
        setattr(settings, name, kept)
        assert settings.status == "", settings.status
    settings.target = bpy.data.objects.new("Nothing", bpy.data.meshes.new("Nothing"))
    assert settings.status == "Target: 'Nothing' has no faces to stand the copies on"
    np.testing.assert_array_equal(instances(obj), before)
    assert obj.parent.name == "Ground"
    settings.target = bpy.data.objects["Ground"]
    assert settings.status == ""


def test_scatters_on_one_target_keep_their_own_settings():
    make_scene()
    first = make_scatter(**SETTINGS[0])
    bpy.context.view_layer.objects.active = bpy.data.objects["Ground"]
    bpy.data.objects["Rock"].select_set(True)
    second = make_scatter(**SETTINGS[2])
    assert first != second and first.parent == second.parent
    groups = [o.modifiers["Spindrove scatter"].node_group for o in (first, second)]
    assert groups[0] == groups[1], "each scatter built a node group of its own"
    assert [g.name for g in bpy.data.node_groups] == [groups[0].name]
    first.spindrove_scatter.copies = 30
    check_matches(first, expected(first))
    check_matches(second, expected(second))
    raise_ground()
    bpy.context.view_layer.update()
    assert {first.name, second.name} <= set(live.pending)
    live.run_pending(everything=True)
    check_matches(first, expected(first))
    check_matches(second, expected(second))


def test_the_viewport_shows_a_share():
    make_scene()
    obj = make_scatter(fill=True, min_distance=0.2, seed="3")
    every = instances(obj)
    obj.spindrove_scatter.display_percentage = 40
    shown = instances(obj)
    assert 0.25 * len(every) < len(shown) < 0.55 * len(every), (len(shown), len(every))
    assert all(np.any(np.all(np.abs(every - m) < 1e-9, axis=(1, 2))) for m in shown)
    obj.spindrove_scatter.display_percentage = 100
    assert len(instances(obj)) == len(every)


def test_apply_makes_real_geometry_in_one_undo_step():
    make_scene()
    obj = make_scatter(**dict(SETTINGS[0], display_percentage=30))
    result = expected(obj)
    name = obj.name
    bpy.ops.object.spindrove_scatter_apply("EXEC_DEFAULT", True)
    obj = bpy.data.objects[name]
    mesh = obj.data
    rock = bpy.data.objects["Rock"].data
    assert not obj.spindrove_scatter.is_scatter and not obj.modifiers
    assert len(mesh.vertices) == len(result.matrices) * len(rock.vertices)
    assert len(mesh.polygons) == len(result.matrices) * len(rock.polygons)
    assert [m.name for m in mesh.materials] == ["Stone", "Moss"], list(mesh.materials)
    assert "UVMap" in mesh.uv_layers
    made = np.array([v.co[:] for v in mesh.vertices]) @ np.array(obj.matrix_world)[:3, :3].T \
        + np.array(obj.matrix_world)[:3, 3]
    part = np.array([v.co[:] for v in rock.vertices])
    matrices = result.matrices @ world(bpy.data.objects["Rock"],
                                       bpy.context.evaluated_depsgraph_get())
    copies = np.einsum("cij,vj->cvi", matrices[:, :3, :3], part) + matrices[:, None, :3, 3]
    np.testing.assert_allclose(made, copies.reshape(-1, 3), rtol=0, atol=TOLERANCE)
    assert instances(obj).size == 0
    bpy.ops.ed.undo()
    obj = bpy.data.objects[name]
    assert obj.spindrove_scatter.is_scatter and obj.modifiers
    assert len(obj.data.vertices) == len(result.matrices)
    assert len(instances(obj)) < len(result.matrices)  # the viewport's share is back too


class Recorder:
    """A stand-in for the sidebar panel's layout that records what it draws: properties by
    name, operators by id, labels by text."""

    def __init__(self, names):
        self.names, self.shown = names, []
        self.use_property_split = self.use_property_decorate = self.enabled = True

    def prop(self, data, name, **options):
        assert name in self.names, "no property %r" % name
        self.shown.append(name)

    def operator(self, idname, **options):
        self.shown.append(idname)

    def label(self, text="", **options):
        self.shown.append(text)

    def row(self, **options):
        return self

    column = row

    def box(self):
        return self


def test_the_sidebar_panel():
    """With a scatter active: its parameters, New Seed, the count, Apply. With its target
    active: the button that makes a scatter, and the scatters standing on it."""
    from spindrove_scatter import live_ui

    make_scene()
    obj = make_scatter(**SETTINGS[0])
    names = set(live.SpindroveScatterSettings.__annotations__)
    panel = live_ui.VIEW3D_PT_spindrove_scatter
    shown = Recorder(names)
    panel.draw(types.SimpleNamespace(layout=shown), types.SimpleNamespace(object=obj))
    assert shown.shown == ["target", "part", "fill", "copies", "min_distance", "rotate", "scale",
                           "scale", "align", "up", "anchor", "seed",
                           "object.spindrove_scatter_new_seed", "display_percentage",
                           "40 copies", "object.spindrove_scatter_apply"], shown.shown
    shown = Recorder(names)
    on_target = types.SimpleNamespace(layout=shown)
    on_target.draw_scatters_on = lambda target: panel.draw_scatters_on(on_target, target)
    panel.draw(on_target, types.SimpleNamespace(object=bpy.data.objects["Ground"]))
    assert shown.shown == ["object.spindrove_scatter", "Scatters on Ground:",
                           "%s, 40 copies" % obj.name], shown.shown


def test_the_readme_example_runs():
    """The README's Blender example, run as written on an empty scene."""
    with open(os.path.join(ADDONS, "..", "README.md")) as f:
        blocks = f.read().split("```python\n")[1:]
    example = [b.split("```")[0] for b in blocks if b.startswith("import bpy\n")]
    assert len(example) == 1, "no Blender example in the README"
    make_scene()
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    exec(example[0], {})
    scatter = bpy.context.object.spindrove_scatter
    assert scatter.is_scatter and scatter.part.name == "Icosphere" and scatter.status == ""
    assert scatter.copies_placed > 100, scatter.copies_placed


def main():
    spindrove_scatter.register()
    failed = 0
    for test in (test_instances_are_the_placed_copies, test_anchors_are_the_tools_in_world_space,
                 test_a_parameter_change_places_again, test_an_edit_of_the_target_places_again,
                 test_an_edit_in_edit_mode_places_again,
                 test_a_refused_value_keeps_the_copies,
                 test_scatters_on_one_target_keep_their_own_settings,
                 test_the_viewport_shows_a_share,
                 test_apply_makes_real_geometry_in_one_undo_step, test_the_sidebar_panel,
                 test_the_readme_example_runs):
        try:
            test()
            print("passed:", test.__name__)
        except Exception:
            failed += 1
            print("FAILED:", test.__name__)
            traceback.print_exc()
    sys.exit(1 if failed else 0)


main()
