#!/usr/bin/env python3
"""Scatter at scale, side by side in one run: spindrove's direct run against Blender's geometry
nodes, both making 1,000 randomly placed and turned copies of the same 1,000-vertex grid model
(1,000,000 vertices), and spindrove alone making 10,000 copies of a 10,000-vertex grid
(100,000,000 vertices) with its time and peak memory.

    bench/scatter_vs_blender.py [PATH/TO/scatter_bench]   (default: build/native/bench/scatter_bench)

Blender (Debian package `blender`) runs headless when it is installed; without it the peer's
line says so and the rest still runs. In Blender the job is Mesh Line (1,000 points), Set
Position with a random offset, Instance on Points of the model with a random rotation, Realize
Instances; time.perf_counter is taken around the evaluation of that tree.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

COPIES = 1000
PEER_RUNS = 5  # timed evaluations after one untimed; the median is reported

# The model of scatter_bench.cpp's BuildGridModel (25 x 40 vertices one unit apart, a quad in
# every cell), in displayed units, and the tree that scatters it.
BLENDER_JOB = r"""
import bpy, math, statistics, sys, time

COPIES, RUNS = %(copies)d, %(runs)d
wide, deep = 25, 40
vertices = [(c * 1.0, r * 1.0, ((r * c) %% 997) / 1000.0) for r in range(deep) for c in range(wide)]
faces = [(r * wide + c, r * wide + c + 1, (r + 1) * wide + c + 1, (r + 1) * wide + c)
         for r in range(deep - 1) for c in range(wide - 1)]
mesh = bpy.data.meshes.new("model")
mesh.from_pydata(vertices, [], faces)
mesh.update()
model = bpy.data.objects.new("model", mesh)

scatter = bpy.data.objects.new("scatter", bpy.data.meshes.new("scatter"))
bpy.context.scene.collection.objects.link(scatter)
tree = bpy.data.node_groups.new("scatter", "GeometryNodeTree")
tree.outputs.new("NodeSocketGeometry", "Geometry")
scatter.modifiers.new("scatter", "NODES").node_group = tree
node = tree.nodes.new
link = tree.links.new

line = node("GeometryNodeMeshLine")
line.inputs["Count"].default_value = COPIES
offset = node("FunctionNodeRandomValue")
offset.data_type = "FLOAT_VECTOR"
offset.inputs[0].default_value = (-100.0, -100.0, -100.0)
offset.inputs[1].default_value = (100.0, 100.0, 100.0)
place = node("GeometryNodeSetPosition")
link(line.outputs["Mesh"], place.inputs["Geometry"])
link(offset.outputs[0], place.inputs["Offset"])
info = node("GeometryNodeObjectInfo")
info.inputs["Object"].default_value = model
turn = node("FunctionNodeRandomValue")
turn.data_type = "FLOAT_VECTOR"
turn.inputs[0].default_value = (-math.pi, -math.pi, -math.pi)
turn.inputs[1].default_value = (math.pi, math.pi, math.pi)
instance = node("GeometryNodeInstanceOnPoints")
link(place.outputs["Geometry"], instance.inputs["Points"])
link(info.outputs["Geometry"], instance.inputs["Instance"])
link(turn.outputs[0], instance.inputs["Rotation"])
realize = node("GeometryNodeRealizeInstances")
link(instance.outputs["Instances"], realize.inputs["Geometry"])
link(realize.outputs["Geometry"], node("NodeGroupOutput").inputs[0])

def evaluate(seed):
    offset.inputs["Seed"].default_value = seed
    turn.inputs["Seed"].default_value = seed + 1
    start = time.perf_counter()
    graph = bpy.context.evaluated_depsgraph_get()
    result = scatter.evaluated_get(graph).data
    seconds = time.perf_counter() - start
    return seconds, len(result.vertices), len(result.polygons)

evaluate(0)
times = []
for run in range(RUNS):
    seconds, made, polygons = evaluate(run + 1)
    times.append(seconds)
if made != COPIES * len(vertices):
    sys.exit("the tree made %%d vertices" %% made)
print("PEER seconds=%%.6f vertices=%%d faces=%%d runs=%%s" %% (
    statistics.median(times), made, polygons, ",".join("%%.4f" %% t for t in times)))
"""


def run_peer():
    """The peer's median time in seconds and a description, or None and why not."""
    blender = shutil.which("blender")
    if blender is None:
        return None, "blender not installed (apt-get install -y blender)"
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as job:
        job.write(BLENDER_JOB % {"copies": COPIES, "runs": PEER_RUNS})
    try:
        done = subprocess.run([blender, "-b", "--factory-startup", "--python-exit-code", "1",
                               "--python", job.name], capture_output=True, text=True)
    finally:
        os.unlink(job.name)
    found = re.search(r"^PEER seconds=(\S+) vertices=(\d+) faces=(\d+) runs=(\S+)",
                      done.stdout, re.M)
    if done.returncode != 0 or not found:
        return None, "blender failed:\n" + done.stdout[-2000:] + done.stderr[-2000:]
    version = re.search(r"^Blender (\S+)", done.stdout, re.M)
    return float(found.group(1)), "Blender %s, %s vertices, %s faces, runs %s s" % (
        version.group(1) if version else "?", found.group(2), found.group(3), found.group(4))


def run_ours(bench):
    """Our benchmarks' results by name."""
    done = subprocess.run([bench, "--benchmark_filter=BM_DirectRun/(1000/0|10000/0)",
                           "--benchmark_format=json"], capture_output=True, text=True, check=True)
    return {b["name"].split("/min_time")[0].split("/iterations")[0]: b
            for b in json.loads(done.stdout)["benchmarks"]}


def seconds(result):
    scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[result["time_unit"]]
    return result["real_time"] * scale


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/native/bench/scatter_bench"
    peer, about = run_peer()
    ours = run_ours(bench)
    small, large = ours["BM_DirectRun/1000/0"], ours["BM_DirectRun/10000/0"]
    print("1,000 copies of a 1,000-vertex model (%d vertices, %d faces):"
          % (small["vertices"], small["faces"]))
    print("  spindrove direct run  %8.1f ms" % (seconds(small) * 1e3))
    if peer is None:
        print("  Blender peer          not measured: " + about)
    else:
        print("  Blender peer          %8.1f ms  (%s)" % (peer * 1e3, about))
        print("  peer / ours           %8.1f x" % (peer / seconds(small)))
    print("10,000 copies of a 10,000-vertex model (%d vertices, %d faces):"
          % (large["vertices"], large["faces"]))
    print("  spindrove direct run  %8.2f s, peak memory %.0f MB"
          % (seconds(large), large["peak_MB"]))


if __name__ == "__main__":
    main()
