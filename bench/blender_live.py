"""The live scatter against Blender's own geometry nodes, inside one headless Blender, side by
side: on the terrain job of bench/surface_vs_blender.py (a 200 x 200-quad terrain of 100 x 100
units and its 26-vertex part, minimum distance 0.3, fill, scale 0.5 to 1.5, turns about Z within
179 degrees, aligned to the normal: about 80,000 copies).

  ours    a live Spindrove scatter on the terrain; timed: a new Seed typed in its panel (the
          update that places the copies again) and the evaluation of its instances, as the
          viewport asks for them. Of that, spindrove.place alone is reported too.
  theirs  a geometry-nodes object: Distribute Points on Faces (Poisson disk, distance 0.3,
          density 200 per square unit, so that it saturates) on the terrain, Instance on Points
          of the part with the rotation that node gives and a random scale from 0.5 to 1.5, no
          Realize; timed: a new seed and its evaluation.

Each side alternately, one warm-up and then ROUNDS rounds; the medians, CPU time
(time.process_time, all threads) and counts. Run as

    PYTHONPATH=build/native/python blender -b --factory-startup --python bench/blender_live.py
"""

import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "blender"))
import spindrove_scatter  # noqa: E402
from spindrove_scatter import live  # noqa: E402

ROUNDS = 5


def read_groups(path):
    """The model's groups as mesh objects (vertex, group and face lines)."""
    vertices, faces, group = [], {}, None
    with open(path) as text:
        for line in text:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                vertices.append(tuple(float(w) for w in words[1:4]))
            elif words[0] == "g":
                group = words[1]
            elif words[0] == "f":
                faces.setdefault(group, []).append([int(w) - 1 for w in words[1:]])
    objects = {}
    for name, group_faces in faces.items():
        used = sorted({v for face in group_faces for v in face})
        local = {v: k for k, v in enumerate(used)}
        mesh = bpy.data.meshes.new(name)
        mesh.from_pydata([vertices[v] for v in used], [],
                         [[local[v] for v in face] for face in group_faces])
        mesh.update()
        objects[name] = bpy.data.objects.new(name, mesh)
        bpy.context.scene.collection.objects.link(objects[name])
    return objects


def geometry_nodes(terrain, part):
    """Blender's own scatter of the job; returns (object, distribute node, scale node)."""
    obj = bpy.data.objects.new("nodes", bpy.data.meshes.new("nodes"))
    bpy.context.scene.collection.objects.link(obj)
    tree = bpy.data.node_groups.new("nodes", "GeometryNodeTree")
    tree.outputs.new("NodeSocketGeometry", "Geometry")
    obj.modifiers.new("nodes", "NODES").node_group = tree
    node, link = tree.nodes.new, tree.links.new
    ground = node("GeometryNodeObjectInfo")
    ground.inputs["Object"].default_value = terrain
    ground.transform_space = "RELATIVE"
    distribute = node("GeometryNodeDistributePointsOnFaces")
    distribute.distribute_method = "POISSON"
    distribute.inputs["Distance Min"].default_value = 0.3
    distribute.inputs["Density Max"].default_value = 200.0
    link(ground.outputs["Geometry"], distribute.inputs["Mesh"])
    piece = node("GeometryNodeObjectInfo")
    piece.inputs["Object"].default_value = part
    piece.inputs["As Instance"].default_value = True
    scale = node("FunctionNodeRandomValue")
    scale.data_type = "FLOAT"
    scale.inputs[2].default_value = 0.5  # the float Min and Max (the vector's come first)
    scale.inputs[3].default_value = 1.5
    instance = node("GeometryNodeInstanceOnPoints")
    link(distribute.outputs["Points"], instance.inputs["Points"])
    link(piece.outputs["Geometry"], instance.inputs["Instance"])
    link(distribute.outputs["Rotation"], instance.inputs["Rotation"])
    link(scale.outputs[1], instance.inputs["Scale"])
    link(instance.outputs["Instances"], node("NodeGroupOutput").inputs[0])
    return obj, distribute, scale


def instance_count(obj):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    return sum(1 for i in depsgraph.object_instances
               if i.is_instance and i.parent is not None and i.parent.original == obj)


def timed(change, obj):
    """Wall and CPU seconds of change() and the evaluation of obj that follows."""
    start, cpu = time.perf_counter(), time.process_time()
    change()
    obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
    return time.perf_counter() - start, time.process_time() - cpu


def main():
    spindrove_scatter.register()
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    with tempfile.TemporaryDirectory() as work:
        model = os.path.join(work, "terrain.obj")
        subprocess.run([sys.executable, os.path.join(HERE, "surface_vs_blender.py"), "--write",
                        "200", "100", model], check=True)
        objects = read_groups(model)
    terrain, part = objects["terrain"], objects["part"]

    nodes, distribute, random_scale = geometry_nodes(terrain, part)
    bpy.context.view_layer.objects.active = terrain
    terrain.select_set(True)
    part.select_set(True)
    bpy.ops.object.spindrove_scatter()
    ours = bpy.context.object
    settings = ours.spindrove_scatter
    for name, value in (("fill", True), ("min_distance", 0.3), ("scale", (0.5, 1.5)),
                        ("rotate", (0, 0, math.radians(179)))):
        setattr(settings, name, value)

    place = live.Job.place
    placing = []

    def timed_place(job, spindrove):  # spindrove.place alone, inside our update
        start = time.perf_counter()
        result = place(job, spindrove)
        placing.append(time.perf_counter() - start)
        return result

    live.Job.place = timed_place
    rows = []
    for seed in range(1, ROUNDS + 2):
        def new_seed():
            settings.seed = str(seed)

        def their_seed():
            distribute.inputs["Seed"].default_value = seed
            random_scale.inputs["Seed"].default_value = seed + 1

        row = (timed(new_seed, ours), timed(their_seed, nodes), settings.copies_placed,
               instance_count(nodes), placing[-1])
        print("seed %d: ours %.0f ms (CPU %.0f ms, place %.0f ms, %d copies), Blender %.0f ms "
              "(CPU %.0f ms, %d instances)" % (seed, row[0][0] * 1e3, row[0][1] * 1e3,
                                                row[4] * 1e3, row[2], row[1][0] * 1e3,
                                                row[1][1] * 1e3, row[3]), flush=True)
        if seed > 1:
            rows.append(row)
    assert instance_count(ours) == settings.copies_placed
    median = statistics.median
    ours_s, theirs_s = median(r[0][0] for r in rows), median(r[1][0] for r in rows)
    print("Live scatter, a new seed placed again and evaluated: %.0f ms (CPU %.0f ms; "
          "spindrove.place %.0f ms); copies %s" % (
              ours_s * 1e3, median(r[0][1] for r in rows) * 1e3, median(r[4] for r in rows) * 1e3,
              ",".join(str(r[2]) for r in rows)))
    print("Blender %s geometry nodes, Distribute (Poisson) + Instance on Points: %.0f ms (CPU "
          "%.0f ms); instances %s" % (bpy.app.version_string, theirs_s * 1e3,
                                      median(r[1][1] for r in rows) * 1e3,
                                      ",".join(str(r[3]) for r in rows)))
    print("Blender / ours: %.2f (target: at least 1, %s); load average %.2f %.2f %.2f" % (
        theirs_s / ours_s, "met" if theirs_s >= ours_s else "NOT met", *os.getloadavg()))


main()
