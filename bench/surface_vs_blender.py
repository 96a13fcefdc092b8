#!/usr/bin/env python3
"""Copies on a surface: spindrove against Blender's geometry nodes, side by side in one run.

    bench/surface_vs_blender.py [--build DIR] [--work DIR] [--jobs LIST]

  --build DIR  where the native build is (default build/native): cli/spindrove is taken there
  --work DIR   where the models and outputs are written (default: a new folder in /tmp); the
               million job needs about 2.5 GB free there. Everything written is removed.
  --jobs LIST  some of surface,million, comma-separated (default: both)

The models (vertex, group and face lines only), written by this script in a child process:

  terrain.obj  a terrain of 200 x 200 quads, 100 x 100 units, hills up to about 3 units, under
               the group terrain; and beside it the part, a ball of 26 vertices (a pole, four
               rings of six, a pole) 0.2 across, under the group part
  large.obj    the same with 1,000 x 1,000 quads (2,000,000 triangles), 1,000 x 1,000 units

The jobs:

  surface  spindrove, end to end as a process: --select g:part --on g:terrain --min-distance
           0.3 --copies fill --scale 0.5,1.5 --rotate 0,0,179, against Blender's evaluation of
           the same scatter: Distribute Points on Faces (Poisson disk, minimum distance 0.3,
           density 200 per square unit, far beyond what 0.3 apart can hold, so that it saturates)
           on the terrain, Instance on Points of the part with the rotation that output gives
           (aligned to the normal) and a random scale from 0.5 to 1.5, Realize Instances. Both
           the median of 3 runs after one warm-up. Targets: ours at least 3 times faster, and at
           least as many copies.
  million  spindrove places 1,000,000 copies of the part at --min-distance 0.5 on the
           2,000,000-triangle terrain (--copies 1000000, written to a file): time and peak
           memory; Blender is not asked.

Blender (Debian package `blender`) runs headless, started once and given one job at a time
over a pipe; it times its own evaluation with time.perf_counter, so its start-up and the
reading of the model are not counted. Without Blender the peer's lines say so.
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from blender_peer import Peer

PART_RINGS, PART_SEGMENTS = 4, 6


def part():
    """The 26-vertex part and its faces (0-based), its lowest point on z = 0."""
    points = [(0.0, 0.0, 0.0)]
    for ring in range(1, PART_RINGS + 1):
        theta = math.pi * ring / (PART_RINGS + 1)
        for k in range(PART_SEGMENTS):
            phi = 2 * math.pi * k / PART_SEGMENTS
            points.append((0.1 * math.sin(theta) * math.cos(phi),
                           0.1 * math.sin(theta) * math.sin(phi), 0.1 * (1 - math.cos(theta))))
    points.append((0.0, 0.0, 0.2))
    faces, top = [], len(points) - 1
    for k in range(PART_SEGMENTS):
        faces.append((0, 1 + (k + 1) % PART_SEGMENTS, 1 + k))
    for ring in range(PART_RINGS - 1):
        for k in range(PART_SEGMENTS):
            a = 1 + ring * PART_SEGMENTS + k
            b = 1 + ring * PART_SEGMENTS + (k + 1) % PART_SEGMENTS
            faces.append((a, b, b + PART_SEGMENTS, a + PART_SEGMENTS))
    last = 1 + (PART_RINGS - 1) * PART_SEGMENTS
    for k in range(PART_SEGMENTS):
        faces.append((top, last + k, last + (k + 1) % PART_SEGMENTS))
    return points, faces


def write_terrain(quads, size, path):
    step = size / quads
    with open(path, "w") as out:
        out.write("g terrain\n")
        for j in range(quads + 1):
            y = j * step
            out.writelines("v %.4f %.4f %.4f\n" % (
                i * step, y, 1.5 * math.sin(i * step * 0.07) * math.cos(y * 0.05)
                + 0.8 * math.sin((i * step + y) * 0.21)) for i in range(quads + 1))
        for j in range(quads):
            out.writelines("f %d %d %d %d\n" % (
                j * (quads + 1) + i + 1, j * (quads + 1) + i + 2, (j + 1) * (quads + 1) + i + 2,
                (j + 1) * (quads + 1) + i + 1) for i in range(quads))
        points, faces = part()
        first = (quads + 1) ** 2 + 1
        out.write("g part\n")
        out.writelines("v %.4f %.4f %.4f\n" % (x - 2, y - 2, z) for x, y, z in points)
        out.writelines("f %s\n" % " ".join(str(first + c) for c in face) for face in faces)


# The Blender side: reads the terrain and the part from the model's lines, builds the tree once,
# then answers "scatter SEED" with one PEER line.
BLENDER_JOB = r"""
import bpy, sys, time

def read_groups(path):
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
    return objects

for thing in list(bpy.data.objects):
    bpy.data.objects.remove(thing)
objects = read_groups(sys.argv[sys.argv.index("--") + 1])

scatter = bpy.data.objects.new("scatter", bpy.data.meshes.new("scatter"))
bpy.context.scene.collection.objects.link(scatter)
tree = bpy.data.node_groups.new("scatter", "GeometryNodeTree")
tree.outputs.new("NodeSocketGeometry", "Geometry")
scatter.modifiers.new("scatter", "NODES").node_group = tree
node, link = tree.nodes.new, tree.links.new

terrain = node("GeometryNodeObjectInfo")
terrain.inputs["Object"].default_value = objects["terrain"]
terrain.transform_space = "RELATIVE"
distribute = node("GeometryNodeDistributePointsOnFaces")
distribute.distribute_method = "POISSON"
distribute.inputs["Distance Min"].default_value = 0.3
distribute.inputs["Density Max"].default_value = 200.0
link(terrain.outputs["Geometry"], distribute.inputs["Mesh"])
piece = node("GeometryNodeObjectInfo")
piece.inputs["Object"].default_value = objects["part"]
scale = node("FunctionNodeRandomValue")
scale.data_type = "FLOAT"
scale.inputs[2].default_value = 0.5  # the float Min and Max (the vector's come first)
scale.inputs[3].default_value = 1.5
instance = node("GeometryNodeInstanceOnPoints")
link(distribute.outputs["Points"], instance.inputs["Points"])
link(piece.outputs["Geometry"], instance.inputs["Instance"])
link(distribute.outputs["Rotation"], instance.inputs["Rotation"])
link(scale.outputs[1], instance.inputs["Scale"])
realize = node("GeometryNodeRealizeInstances")
link(instance.outputs["Instances"], realize.inputs["Geometry"])
link(realize.outputs["Geometry"], node("NodeGroupOutput").inputs[0])
part_vertices = len(objects["part"].data.vertices)

print("PEER ready", flush=True)
for command in sys.stdin:
    seed = int(command.split()[1])
    distribute.inputs["Seed"].default_value = seed
    scale.inputs["Seed"].default_value = seed + 1
    start, cpu = time.perf_counter(), time.process_time()  # the latter of all threads
    result = scatter.evaluated_get(bpy.context.evaluated_depsgraph_get()).data
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    print("PEER seconds=%.6f cpu=%.6f copies=%d" % (
        seconds, cpu, len(result.vertices) // part_vertices), flush=True)
"""



def run_tool(command):
    """One fresh process: wall seconds, CPU seconds (all threads), peak resident bytes, and the
    copies its summary line names."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    out, err = process.stdout.read().decode(), process.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(command), err))
    copies = int(re.search(r", (\d+) cop(?:y|ies) of ", out).group(1))
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, copies


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def surface_job(spindrove, work):
    model, out = os.path.join(work, "terrain.obj"), os.path.join(work, "surface.obj")
    subprocess.run([sys.executable, __file__, "--write", "200", "100", model], check=True)
    peer = Peer(BLENDER_JOB, model, work)
    ours, theirs = [], []
    for seed in range(4):  # the first of each is the warm-up
        command = [spindrove, model, "-o", out, "--select", "g:part", "--on", "g:terrain",
                   "--min-distance", "0.3", "--copies", "fill", "--scale", "0.5,1.5",
                   "--rotate", "0,0,179", "--seed", str(seed + 1)]
        run = run_tool(command)
        answer = peer.ask("scatter", seed + 1)
        if seed > 0:
            ours.append(run)
            if answer:
                theirs.append(answer)
    peer.close()
    ours_s = statistics.median(r[0] for r in ours)
    print("Surface job: 200 x 200-quad terrain of 100 x 100 units, a 26-vertex part, "
          "minimum distance 0.3, scale 0.5 to 1.5, aligned to the normal")
    print("  %-44s %8.1f ms  (CPU %.0f ms, peak %.0f MB; copies %s)" % (
        "spindrove, end to end (fill)", ours_s * 1e3,
        statistics.median(r[1] for r in ours) * 1e3, max(r[2] for r in ours) / 1e6,
        ",".join(str(r[3]) for r in ours)))
    if peer.missing:
        print("  %-44s not measured: %s" % ("Blender " + peer.version, peer.missing))
    else:
        blender_s = statistics.median(a["seconds"] for a in theirs)
        print("  %-44s %8.1f ms  (CPU %.0f ms; copies %s)" % (
            "Blender %s, evaluation alone" % peer.version, blender_s * 1e3,
            statistics.median(a["cpu"] for a in theirs) * 1e3,
            ",".join("%d" % a["copies"] for a in theirs)))
        more = min(r[3] for r in ours) >= max(a["copies"] for a in theirs)
        print("  ours %.2f x faster (target 3: %s); copies: %s" % (
            blender_s / ours_s, "met" if blender_s / ours_s >= 3 else "NOT met",
            "at least as many (target met)" if more else "fewer (target NOT met)"))
    print("  " + load())
    os.unlink(model)
    os.unlink(out)


def million_job(spindrove, work):
    model, out = os.path.join(work, "large.obj"), os.path.join(work, "million.obj")
    subprocess.run([sys.executable, __file__, "--write", "1000", "1000", model], check=True)
    command = [spindrove, model, "-o", out, "--select", "g:part", "--on", "g:terrain",
               "--min-distance", "0.5", "--copies", "1000000", "--scale", "0.5,1.5",
               "--rotate", "0,0,179", "--seed", "1"]
    seconds, cpu, peak, copies = run_tool(command)
    print("Million job: 1,000,000 copies of the part at minimum distance 0.5 on a terrain of "
          "2,000,000 triangles (%.0f MB in, %.0f MB out)" % (
              os.path.getsize(model) / 1e6, os.path.getsize(out) / 1e6))
    print("  %-44s %8.2f s   (CPU %.2f s, peak %.0f MB, %d copies)" % (
        "spindrove, end to end", seconds, cpu, peak / 1e6, copies))
    print("  " + load())
    os.unlink(model)
    os.unlink(out)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--write":
        return write_terrain(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4])
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--work")
    parser.add_argument("--jobs", default="surface,million")
    args = parser.parse_args()
    spindrove = os.path.abspath(os.path.join(args.build, "cli", "spindrove"))
    work = args.work or tempfile.mkdtemp(prefix="spindrove-surface-")
    for job in args.jobs.split(","):
        {"surface": surface_job, "million": million_job}[job](spindrove, work)
    if not args.work:
        shutil.rmtree(work)


main()
