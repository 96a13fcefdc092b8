#!/usr/bin/env python3
"""spindrove against Blender, side by side in one run, on the same models and the same jobs.

    bench/scatter_vs_blender.py [--build DIR] [--work DIR] [--jobs LIST] [SCATTER_BENCH]

  --build DIR    where the native build is (default build/native): cli/spindrove,
                 bench/scatter_bench and bench/preview_bench are taken from there
  --work DIR     where the models and outputs are written (default: a new folder in /tmp); the
                 100-million-vertex job needs about 25 GB free there. Everything written is
                 removed at the end.
  --jobs LIST    some of first,large,huge,engine,preview, comma-separated (default: all)
  SCATTER_BENCH  the engine benchmark, if not the one in --build

It builds these models with bench/make_models.py (vertex and face lines only):

  sphere.obj  a UV sphere of 25 rings x 40 segments, 1,000 vertices, 960 quads (no poles)
  large.obj   a UV sphere of 1,000 rings x 2,000 segments, 2,000,000 vertices, 1,998,000 quads
  grid.obj    a flat 100 x 100 grid, 10,000 vertices, 9,801 quads

and runs, printing one block per job with our time, the peer's, their ratio and the target:

  first    spindrove scatters 1,000 copies of sphere.obj (--rotate 90,90,90 --range 10,10,10
           --seed 1), end to end as a process, against Blender's geometry-nodes evaluation of
           the same scatter alone (target: 3 times faster), Blender's evaluation plus its OBJ
           export; for reference, spindrove writing to /dev/null, and cat of our output into
           a new file, without and with fsync.
  large    spindrove reads and writes large.obj (--copies 0) against Blender's OBJ import plus
           export of it, both timed inside Blender (target: 3 times faster); our peak memory
           (target: at most twice the file's size).
  huge     9,999 copies of grid.obj (100,000,000 vertices with the model's own, the most the
           tool makes), against cat of the file it made into a new file (target: within 4
           times), and that cat with fsync for reference.
  engine   scatter_bench's direct run (no files) against the geometry-nodes evaluation on the
           1,000-vertex grid of scatter_bench.cpp, and the direct run of 10,000 copies of a
           10,000-vertex grid with its peak memory.
  preview  preview_bench once, its lines as they are (target: a 1,000,000-vertex scene in at
           most 1 s).

Blender (Debian package `blender`) runs headless, started once and given one job at a time
over a pipe, so that its runs alternate with ours; it times its own work with
time.perf_counter, so its start-up is not counted. Without Blender the peer's lines say so and
our figures are still measured. The machine is shared: every time is the median of several
runs, and each block ends with the load average.
"""
import argparse
import collections
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from blender_peer import Peer

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS = ("first", "large", "huge", "engine", "preview")
ROUNDS = {"first": 7, "large": 3, "huge": 3, "engine": 5}  # timed runs of each side

# The Blender side. It builds the scatter tree once (Mesh Line of points at one place, Set
# Position with a random offset, Instance on Points of a model with a random rotation, Realize
# Instances), then answers one command a line on standard input with one "PEER" line:
#   scatter MODEL COPIES REACH ANGLE SEED [OBJ]  evaluate the tree (and export it to OBJ)
#   roundtrip IN.obj OUT.obj                     import IN.obj and export it again
BLENDER_JOB = r"""
import bpy, sys, time

def read_obj(path):
    vertices, faces = [], []
    with open(path) as text:
        for line in text:
            words = line.split()
            if words and words[0] == "v":
                vertices.append(tuple(float(word) for word in words[1:4]))
            elif words and words[0] == "f":
                faces.append(tuple(int(word.split("/")[0]) - 1 for word in words[1:]))
    return vertices, faces

def grid_model():
    # scatter_bench.cpp's BuildGridModel: 25 x 40 vertices one unit apart, a quad in every cell.
    wide, deep = 25, 40
    vertices = [(c * 1.0, r * 1.0, ((r * c) % 997) / 1000.0)
                for r in range(deep) for c in range(wide)]
    faces = [(r * wide + c, r * wide + c + 1, (r + 1) * wide + c + 1, (r + 1) * wide + c)
             for r in range(deep - 1) for c in range(wide - 1)]
    return vertices, faces

def new_object(name, vertices, faces):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    return bpy.data.objects.new(name, mesh)

# The default scene's cube, camera and light would be exported with the scatter.
for thing in list(bpy.data.objects):
    bpy.data.objects.remove(thing)
models = {"grid": new_object("grid", *grid_model()),
          "sphere": new_object("sphere", *read_obj(sys.argv[sys.argv.index("--") + 1]))}

scatter = bpy.data.objects.new("scatter", bpy.data.meshes.new("scatter"))
bpy.context.scene.collection.objects.link(scatter)
tree = bpy.data.node_groups.new("scatter", "GeometryNodeTree")
tree.outputs.new("NodeSocketGeometry", "Geometry")
scatter.modifiers.new("scatter", "NODES").node_group = tree
node = tree.nodes.new
link = tree.links.new

line = node("GeometryNodeMeshLine")
line.inputs["Offset"].default_value = (0.0, 0.0, 0.0)  # every point at the origin, then moved
offset = node("FunctionNodeRandomValue")
offset.data_type = "FLOAT_VECTOR"
place = node("GeometryNodeSetPosition")
link(line.outputs["Mesh"], place.inputs["Geometry"])
link(offset.outputs[0], place.inputs["Offset"])
info = node("GeometryNodeObjectInfo")
turn = node("FunctionNodeRandomValue")
turn.data_type = "FLOAT_VECTOR"
instance = node("GeometryNodeInstanceOnPoints")
link(place.outputs["Geometry"], instance.inputs["Points"])
link(info.outputs["Geometry"], instance.inputs["Instance"])
link(turn.outputs[0], instance.inputs["Rotation"])
realize = node("GeometryNodeRealizeInstances")
link(instance.outputs["Instances"], realize.inputs["Geometry"])
link(realize.outputs["Geometry"], node("NodeGroupOutput").inputs[0])

# Vertex and face lines only, as spindrove writes them.
PLAIN = dict(export_uv=False, export_normals=False, export_materials=False)

def run_scatter(model, copies, reach, angle, seed, path=None):
    info.inputs["Object"].default_value = models[model]
    line.inputs["Count"].default_value = int(copies)
    reach, angle = float(reach), float(angle)
    offset.inputs[0].default_value = (-reach, -reach, -reach)
    offset.inputs[1].default_value = (reach, reach, reach)
    turn.inputs[0].default_value = (-angle, -angle, -angle)
    turn.inputs[1].default_value = (angle, angle, angle)
    offset.inputs["Seed"].default_value = int(seed)
    turn.inputs["Seed"].default_value = int(seed) + 1
    start, cpu = time.perf_counter(), time.process_time()  # the latter of all threads
    if path:  # the exporter evaluates the tree itself
        bpy.ops.wm.obj_export(filepath=path, apply_modifiers=True, **PLAIN)
    result = scatter.evaluated_get(bpy.context.evaluated_depsgraph_get()).data
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    return "seconds=%.6f cpu=%.6f vertices=%d faces=%d" % (
        seconds, cpu, len(result.vertices), len(result.polygons))

def roundtrip(source, target):
    for thing in bpy.context.scene.objects:
        thing.select_set(False)
    start, cpu = time.perf_counter(), time.process_time()
    bpy.ops.wm.obj_import(filepath=source)
    read = time.perf_counter()
    bpy.ops.wm.obj_export(filepath=target, export_selected_objects=True, **PLAIN)
    done, cpu = time.perf_counter(), time.process_time() - cpu
    imported = list(bpy.context.selected_objects)
    vertices = sum(len(thing.data.vertices) for thing in imported)
    faces = sum(len(thing.data.polygons) for thing in imported)
    for thing in imported:
        mesh = thing.data
        bpy.data.objects.remove(thing)
        bpy.data.meshes.remove(mesh)
    return "import=%.6f export=%.6f cpu=%.6f vertices=%d faces=%d" % (
        read - start, done - read, cpu, vertices, faces)

print("PEER ready", flush=True)
for command in sys.stdin:
    words = command.split()
    if words[0] == "scatter":
        print("PEER " + run_scatter(*words[1:]), flush=True)
    elif words[0] == "roundtrip":
        print("PEER " + roundtrip(*words[1:]), flush=True)
"""



def write_model(kind, first, second, path):
    # In a child process, so that this one stays small: a child starts with its parent's
    # resident pages counted in its peak memory.
    subprocess.run([sys.executable, os.path.join(HERE, "make_models.py"), kind, str(first),
                    str(second), path], check=True)


Run = collections.namedtuple("Run", "seconds cpu peak")


def run_tool(command, output):
    """Runs one command as a fresh process, its output file removed first (so that it is made
    new, as cat's is). Returns its wall time and CPU time (all threads) in seconds and its peak
    resident memory in bytes: wait4 gives the rusage of that child alone (it counts at least
    this script's own resident size, about 20 MB)."""
    remove(output)
    os.sync()  # the last run's writes go to disk now, not during this one
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(command), process.stderr.read().decode()))
    process.stderr.close()
    return Run(seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024)


def cat_seconds(source, target, flush=False):
    """The time to write source's bytes into a new file on the same disk: cat SOURCE > TARGET,
    and with flush the time until they are on the disk too (spindrove flushes a file it writes
    before it renames it into place, cat does not)."""
    remove(target)
    os.sync()
    start = time.perf_counter()
    with open(target, "wb") as out:
        subprocess.run(["cat", source], stdout=out, check=True)
        if flush:
            os.fsync(out.fileno())
    return time.perf_counter() - start


def remove(path):
    if os.path.exists(path):
        os.unlink(path)


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def runs(values, scale=1.0):
    """The single runs, three significant digits or whole numbers."""
    return ",".join("%.0f" % v if v >= 100 else "%.3g" % v for v in (x * scale for x in values))


def verdict(ok):
    return "target met" if ok else "target NOT met"


def peer_line(peer, label, seconds, detail=""):
    if peer.missing:
        print("  %-40s not measured: %s" % (label, peer.missing))
    else:
        print("  %-40s %9.1f ms  %s" % (label, seconds * 1e3, detail))


def first_job(tools, peer, work, sphere):
    out, copy = os.path.join(work, "first.obj"), os.path.join(work, "first-copy.obj")
    exported = os.path.join(work, "first-blender.obj")
    command = [tools["spindrove"], sphere, "-o", out, "--copies", "1000", "--rotate", "90,90,90",
               "--range", "10,10,10", "--seed", "1"]
    # Blender's side of the same job: offsets within +-5 (a range of 10 is a box 10 wide) and
    # turns within +-90 degrees about each axis.
    scatter = ["scatter", "sphere", 1000, 5.0, 1.5707963267948966]
    run_tool(command, out)  # once untimed each: binaries and model in the page cache
    peer.ask(*scatter, 0)
    unwritten = command[:3] + ["/dev/null"] + command[4:]  # the same without the file
    ours, nowhere, cats, flushed, evaluations, exports = [], [], [], [], [], []
    for round in range(ROUNDS["first"]):
        nowhere.append(run_tool(unwritten, out).seconds)
        ours.append(run_tool(command, out))
        cats.append(cat_seconds(out, copy))
        flushed.append(cat_seconds(out, copy, flush=True))
        evaluation = peer.ask(*scatter, 2 * round + 1)
        export = peer.ask(*scatter, 2 * round + 2, exported)
        if evaluation and export:
            evaluations.append(evaluation)
            exports.append(export["seconds"])
            made = "%d vertices, %d faces" % (evaluation["vertices"], evaluation["faces"])
    size = os.path.getsize(out)
    ours_s = statistics.median(run.seconds for run in ours)
    ours_cpu = statistics.median(run.cpu for run in ours)
    cat_s = statistics.median(cats)
    print("First job: 1,000 copies of a 1,000-vertex UV sphere (25 x 40, 960 quads), "
          "--rotate 90,90,90 --range 10,10,10")
    print("  %-40s %9.1f ms  (CPU %.0f ms; %.1f MB written; runs %s ms)"
          % ("spindrove, end to end", ours_s * 1e3, ours_cpu * 1e3, size / 1e6,
             runs([run.seconds for run in ours], 1e3)))
    print("  %-40s %9.1f ms  (runs %s ms)" % ("spindrove, output to /dev/null",
                                              statistics.median(nowhere) * 1e3,
                                              runs(nowhere, 1e3)))
    print("  %-40s %9.1f ms  (runs %s ms)" % ("cat of that output into a new file",
                                              cat_s * 1e3, runs(cats, 1e3)))
    print("  %-40s %9.1f ms  (runs %s ms)" % ("the same cat, then fsync",
                                              statistics.median(flushed) * 1e3,
                                              runs(flushed, 1e3)))
    print("  %-40s %9.1f x" % ("spindrove / cat", ours_s / cat_s))
    if evaluations:
        evaluation_s = statistics.median(answer["seconds"] for answer in evaluations)
        evaluation_cpu = statistics.median(answer["cpu"] for answer in evaluations)
        export_s = statistics.median(exports)
        peer_line(peer, "Blender %s geometry nodes, evaluation" % peer.version, evaluation_s,
                  "(CPU %.0f ms; %s; runs %s ms)" % (
                      evaluation_cpu * 1e3, made,
                      runs([answer["seconds"] for answer in evaluations], 1e3)))
        peer_line(peer, "Blender evaluation + OBJ export", export_s,
                  "(%.1f MB; runs %s ms)" % (os.path.getsize(exported) / 1e6, runs(exports, 1e3)))
        ratio = evaluation_s / ours_s
        print("  %-40s %9.1f x   %s (at least 3 x)" % ("Blender evaluation / spindrove", ratio,
                                                       verdict(ratio >= 3)))
        print("  %-40s %9.1f x" % ("Blender evaluation + export / spindrove", export_s / ours_s))
        print("  %-40s %9.1f x" % ("the same in CPU time: evaluation / ours",
                                   evaluation_cpu / ours_cpu))
    else:
        peer_line(peer, "Blender", 0)
        print("  %-40s not measured (target: at least 3 x)" % "Blender evaluation / spindrove")
    print("  " + load())
    for path in (out, copy, exported):
        remove(path)


def large_job(tools, peer, work, large):
    out, exported = os.path.join(work, "large-out.obj"), os.path.join(work, "large-blender.obj")
    command = [tools["spindrove"], large, "-o", out, "--copies", "0", "--seed", "1"]
    size = os.path.getsize(large)
    run_tool(command, out)
    ours, answers = [], []
    for round in range(ROUNDS["large"]):
        ours.append(run_tool(command, out))
        answer = peer.ask("roundtrip", large, exported)
        remove(exported)
        if answer:
            answers.append(answer)
            made = "%d vertices, %d faces" % (answer["vertices"], answer["faces"])
    ours_s = statistics.median(run.seconds for run in ours)
    peak = max(run.peak for run in ours)
    print("Large OBJ read and written back: a UV sphere of 1,000 x 2,000 (2,000,000 vertices, "
          "1,998,000 quads), %.1f MB, --copies 0" % (size / 1e6))
    print("  %-40s %9.1f ms  (CPU %.0f ms; %.0f MB/s of the file; runs %s ms)"
          % ("spindrove, end to end", ours_s * 1e3,
             statistics.median(run.cpu for run in ours) * 1e3, size / 1e6 / ours_s,
             runs([run.seconds for run in ours], 1e3)))
    print("  %-40s %9.1f MB  (%.2f x the file)   %s (at most 2 x)"
          % ("spindrove peak memory (resident)", peak / 1e6, peak / size,
             verdict(peak <= 2 * size)))
    if answers:
        imports = [answer["import"] for answer in answers]
        exports = [answer["export"] for answer in answers]
        peer_line(peer, "Blender %s OBJ import" % peer.version, statistics.median(imports),
                  "(%s; runs %s ms)" % (made, runs(imports, 1e3)))
        peer_line(peer, "Blender OBJ export", statistics.median(exports),
                  "(runs %s ms)" % runs(exports, 1e3))
        both = statistics.median(a + b for a, b in zip(imports, exports))
        peer_line(peer, "Blender import + export", both, "(CPU %.0f ms; %.0f MB/s of the file)"
                  % (statistics.median(answer["cpu"] for answer in answers) * 1e3,
                     size / 1e6 / both))
        ratio = both / ours_s
        print("  %-40s %9.1f x   %s (at least 3 x)" % ("Blender import + export / spindrove",
                                                       ratio, verdict(ratio >= 3)))
    else:
        peer_line(peer, "Blender", 0)
        print("  %-40s not measured (target: at least 3 x)"
              % "Blender import + export / spindrove")
    print("  " + load())
    remove(out)


def huge_job(tools, work, grid):
    out, copy = os.path.join(work, "huge.obj"), os.path.join(work, "huge-copy.obj")
    print("100,000,000 vertices out: 9,999 copies of a 100 x 100 grid of quads (10,000 "
          "vertices, 9,801 quads), --rotate 179,179,179 --range 200,200,200")
    free = shutil.disk_usage(work).free
    if free < 25e9:  # the output and its copy, about 8 GB each, and a margin
        print("  not run: %.1f GB free in %s, 25 GB needed" % (free / 1e9, work))
        return
    command = [tools["spindrove"], grid, "-o", out, "--copies", "9999", "--rotate",
               "179,179,179", "--range", "200,200,200", "--seed", "1"]
    ours, cats, flushed = [], [], []
    for round in range(ROUNDS["huge"]):
        remove(copy)  # its pages go before ours are made
        ours.append(run_tool(command, out))
        cats.append(cat_seconds(out, copy))
        flushed.append(cat_seconds(out, copy, flush=True))
    size = os.path.getsize(out)
    ours_s, cat_s = statistics.median(run.seconds for run in ours), statistics.median(cats)
    print("  %-40s %9.2f s   (CPU %.1f s; %.2f GB written, %.0f MB/s; peak memory %.0f MB; "
          "runs %s s)" % ("spindrove, end to end", ours_s,
                          statistics.median(run.cpu for run in ours), size / 1e9,
                          size / 1e6 / ours_s, max(run.peak for run in ours) / 1e6,
                          runs([run.seconds for run in ours])))
    print("  %-40s %9.2f s   (%.0f MB/s; runs %s s)" % ("cat of that output into a new file",
                                                      cat_s, size / 1e6 / cat_s, runs(cats)))
    flushed_s = statistics.median(flushed)
    print("  %-40s %9.2f s   (%.0f MB/s; runs %s s)" % ("the same cat, then fsync", flushed_s,
                                                      size / 1e6 / flushed_s, runs(flushed)))
    ratio = ours_s / cat_s
    print("  %-40s %9.1f x   %s (within 4 x)" % ("spindrove / cat", ratio, verdict(ratio <= 4)))
    print("  " + load())
    remove(out)
    remove(copy)


def bench_results(bench, pattern):
    """scatter_bench's results by name, without the suffixes that Google Benchmark adds."""
    done = subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                          capture_output=True, text=True, check=True)
    return {b["name"].split("/min_time")[0].split("/iterations")[0]: b
            for b in json.loads(done.stdout)["benchmarks"]}


def bench_seconds(result):
    scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[result["time_unit"]]
    return result["real_time"] * scale


def engine_job(tools, peer):
    # The tree of scatter_bench's job: turns within +-pi, offsets within +-100 units.
    scatter = ["scatter", "grid", 1000, 100.0, 3.141592653589793]
    peer.ask(*scatter, 0)
    ours, theirs = [], []
    for round in range(ROUNDS["engine"]):
        small = bench_results(tools["scatter_bench"], "BM_DirectRun/1000/0")["BM_DirectRun/1000/0"]
        ours.append(bench_seconds(small))
        answer = peer.ask(*scatter, round + 1)
        if answer:
            theirs.append(answer["seconds"])
            made = "%d vertices, %d faces" % (answer["vertices"], answer["faces"])
    ours_s = statistics.median(ours)
    print("Engine alone, no files: 1,000 copies of a 1,000-vertex grid (%d vertices, %d faces)"
          % (small["vertices"], small["faces"]))
    print("  %-40s %9.1f ms  (runs %s ms)" % ("spindrove direct run (scatter_bench)",
                                              ours_s * 1e3, runs(ours, 1e3)))
    if theirs:
        theirs_s = statistics.median(theirs)
        peer_line(peer, "Blender %s geometry nodes" % peer.version, theirs_s,
                  "(%s; runs %s ms)" % (made, runs(theirs, 1e3)))
        print("  %-40s %9.1f x" % ("Blender / spindrove", theirs_s / ours_s))
    else:
        peer_line(peer, "Blender", 0)
    large = bench_results(tools["scatter_bench"], "BM_DirectRun/10000/0")["BM_DirectRun/10000/0"]
    print("Engine alone, no files: 10,000 copies of a 10,000-vertex grid (%d vertices, %d faces)"
          % (large["vertices"], large["faces"]))
    print("  %-40s %9.2f s   (peak memory %.0f MB)" % ("spindrove direct run (scatter_bench)",
                                                      bench_seconds(large), large["peak_MB"]))
    print("  " + load())


def preview_job(tools, work):
    report = os.path.join(work, "preview.json")
    done = subprocess.run([tools["preview_bench"], "--benchmark_out=" + report,
                           "--benchmark_out_format=json"], capture_output=True, text=True,
                          check=True)
    print("Preview (preview_bench, once):")
    for line in done.stdout.splitlines():
        if line.startswith("BM_"):
            print("  " + line)
    with open(report) as text:
        results = json.load(text)["benchmarks"]
    for result in results:
        if result.get("vertices", 0) >= 1e6:
            seconds = bench_seconds(result)
            print("  %-40s %9.2f s   %s (at most 1 s)" % (result["name"].split("/manual")[0],
                                                         seconds, verdict(seconds <= 1)))
    print("  " + load())
    remove(report)


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    arguments.add_argument("--build", default="build/native")
    arguments.add_argument("--work", default=None)
    arguments.add_argument("--jobs", default=",".join(JOBS))
    arguments.add_argument("scatter_bench", nargs="?")
    options = arguments.parse_args()
    jobs = options.jobs.split(",")
    unknown = set(jobs) - set(JOBS)
    if unknown:
        arguments.error("unknown jobs: " + ", ".join(sorted(unknown)))
    tools = {"spindrove": os.path.join(options.build, "cli/spindrove"),
             "scatter_bench": options.scatter_bench or
             os.path.join(options.build, "bench/scatter_bench"),
             "preview_bench": os.path.join(options.build, "bench/preview_bench")}
    work = tempfile.mkdtemp(prefix="spindrove-bench-", dir=options.work)
    print("%d cores, %s, %s" % (os.cpu_count(), load(), time.strftime("%Y-%m-%d %H:%M")))
    peer = None
    try:
        sphere = os.path.join(work, "sphere.obj")
        write_model("sphere", 25, 40, sphere)
        if "first" in jobs or "engine" in jobs or "large" in jobs:
            peer = Peer(BLENDER_JOB, sphere, work)
            if peer.missing:
                print("Blender peer: " + peer.missing)
        if "first" in jobs:
            first_job(tools, peer, work, sphere)
        if "large" in jobs:
            large = os.path.join(work, "large.obj")
            write_model("sphere", 1000, 2000, large)
            large_job(tools, peer, work, large)
            remove(large)
        if "huge" in jobs:
            grid = os.path.join(work, "grid.obj")
            write_model("grid", 100, 100, grid)
            huge_job(tools, work, grid)
        if "engine" in jobs:
            engine_job(tools, peer)
        if "preview" in jobs:
            preview_job(tools, work)
    finally:
        if peer:
            peer.close()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
