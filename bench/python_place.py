#!/usr/bin/env python3
"""spindrove.place against the spindrove tool's process on the same jobs, side by side in one
run, in processor time (user + system, every thread), and how soon Ctrl-C stops place().

    PYTHONPATH=build/native/python /usr/bin/python3 bench/python_place.py [--build DIR]
        [--runs N] [--work DIR]

  --build DIR  the native build (default build/native): cli/spindrove and bench/tool_steps
  --runs N     runs of each measurement, alternating (default 5); the least of each is reported
  --work DIR   where the models and outputs go (default: a new folder in /tmp, removed after)

The jobs:

  box      5,000 copies of a 1,000-vertex sphere (bench/make_models.py sphere 25 40), --rotate
           90 --range 50 --seed 7. Target: place() at least 2 times faster than the tool's
           whole process.
  surface  the 26-vertex ball of bench/surface_vs_blender.py, 0.04 across, as many times as fit
           0.05 apart (--copies fill --min-distance 0.05 --seed 7) on a terrain of 200 x 200
           quads, 20 x 20 units. Target: place() costs no more than the tool's process less its
           reading and writing.

Both are given the same vertices: the model file holds what place() is given, written with
repr, so the tool reads the same doubles. The tool's reading (loading and parsing the model)
and writing (formatting and writing the model, the copies' own making left out: place() makes
them too) are timed step by step in process by bench/tool_steps; their medians are taken from
the tool's least whole-process time.

  interrupt  place() on each job, SIGINT sent from another thread once the call is seen to run:
             the time from the signal to KeyboardInterrupt in the caller, the most of the runs.
             Target: within 0.2 s.
"""
import argparse
import math
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

import spindrove

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_models import sphere  # noqa: E402

RINGS, SEGMENTS = 4, 6


def ball():
    """The 26-vertex part of bench/surface_vs_blender.py, 0.04 across, and its faces."""
    points = [(0.0, 0.0, 0.0)]
    for ring in range(1, RINGS + 1):
        theta = math.pi * ring / (RINGS + 1)
        for k in range(SEGMENTS):
            phi = 2 * math.pi * k / SEGMENTS
            points.append((0.02 * math.sin(theta) * math.cos(phi),
                           0.02 * math.sin(theta) * math.sin(phi), 0.02 * (1 - math.cos(theta))))
    points.append((0.0, 0.0, 0.04))
    faces, top = [], len(points) - 1
    for k in range(SEGMENTS):
        faces.append((0, 1 + (k + 1) % SEGMENTS, 1 + k))
    for ring in range(RINGS - 1):
        for k in range(SEGMENTS):
            a = 1 + ring * SEGMENTS + k
            b = 1 + ring * SEGMENTS + (k + 1) % SEGMENTS
            faces.append((a, b, b + SEGMENTS, a + SEGMENTS))
    last = 1 + (RINGS - 1) * SEGMENTS
    for k in range(SEGMENTS):
        faces.append((top, last + k, last + (k + 1) % SEGMENTS))
    return np.array(points), faces


def terrain(quads=200, size=20.0):
    """(vertices, quads) of a hilly terrain of quads x quads cells, size units across."""
    side = np.arange(quads + 1) * (size / quads)
    xs, ys = np.meshgrid(side, side)
    zs = 0.5 * np.sin(xs * 0.7) * np.cos(ys * 0.5) + 0.3 * np.sin((xs + ys) * 2.1)
    vertices = np.column_stack([xs.ravel(), ys.ravel(), zs.ravel()])
    row = np.arange(quads)
    first = (row[:, None] * (quads + 1) + row[None, :]).ravel()
    cells = np.column_stack([first, first + 1, first + quads + 2, first + quads + 1])
    return vertices, cells


def write_obj(path, groups):
    """groups: (name, vertices, faces) with 0-based faces; every vertex written with repr."""
    with open(path, "w") as out:
        base = 1
        for name, vertices, faces in groups:
            if name:
                out.write("g %s\n" % name)
            out.writelines("v %r %r %r\n" % tuple(map(float, v)) for v in vertices)
            out.writelines("f %s\n" % " ".join(str(base + int(c)) for c in face)
                           for face in faces)
            base += len(vertices)


class Job:
    """One job: place()'s arguments and the tool's command line for the same model."""

    def __init__(self, name, positions, selected, arguments, model, options):
        self.name, self.positions, self.selected = name, positions, selected
        self.arguments, self.model, self.options = arguments, model, options

    def place(self):
        return spindrove.place(self.positions, self.selected, **self.arguments)


def make_jobs(work):
    part = np.array(sphere(25, 40)[0])
    box_model = os.path.join(work, "sphere.obj")
    write_obj(box_model, [("", part, [])])
    box = Job("box", part, np.arange(len(part)),
              dict(copies=5000, rotate=90, range=50, seed=7), box_model,
              ["--copies", "5000", "--rotate", "90", "--range", "50", "--seed", "7"])
    rock, rock_faces = ball()
    ground, ground_faces = terrain()
    surface_model = os.path.join(work, "terrain.obj")
    write_obj(surface_model, [("part", rock, rock_faces), ("terrain", ground, ground_faces)])
    triangles = np.vstack([ground_faces[:, [0, 1, 2]], ground_faces[:, [0, 2, 3]]])
    surface = Job("surface", rock, np.arange(len(rock)),
                  dict(on=(ground, triangles), copies="fill", min_distance=0.05, seed=7),
                  surface_model, ["--select", "g:part", "--on", "g:terrain", "--copies", "fill",
                                  "--min-distance", "0.05", "--seed", "7"])
    return [box, surface]


def processor(who):
    used = resource.getrusage(who)
    return used.ru_utime + used.ru_stime


def place_seconds(job):
    start = processor(resource.RUSAGE_SELF)
    result = job.place()
    spent = processor(resource.RUSAGE_SELF) - start
    copies = len(result.matrices)
    del result
    return spent, copies


def tool_seconds(tool, job, output):
    start = processor(resource.RUSAGE_CHILDREN)
    subprocess.run([tool, job.model, "-o", output] + job.options, check=True,
                   capture_output=True)
    return processor(resource.RUSAGE_CHILDREN) - start


def tool_steps(steps, job, output):
    """The tool's steps in process: {read, plan, copies, write: seconds}."""
    line = subprocess.run([steps, job.model, "-o", output] + job.options, check=True,
                          capture_output=True, text=True).stdout.split()
    return {line[k]: float(line[k + 1]) for k in range(0, len(line), 2)}


def interrupt_seconds(job):
    """The time from SIGINT, sent once place() is seen to run, to KeyboardInterrupt."""
    main = threading.main_thread().ident
    sent = []

    def interrupt_when_placing():
        while sys._current_frames()[main].f_code.co_name != "place":
            time.sleep(0.0005)
        time.sleep(0.05)  # well into the work
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=interrupt_when_placing)
    helper.start()
    try:
        job.place()
        caught = None
    except KeyboardInterrupt:
        caught = time.perf_counter()
    helper.join()
    return None if caught is None else caught - sent[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work")
    args = parser.parse_args()
    tool = os.path.join(args.build, "cli", "spindrove")
    steps = os.path.join(args.build, "bench", "tool_steps")
    work = args.work or tempfile.mkdtemp(prefix="python_place.")
    os.makedirs(work, exist_ok=True)
    try:
        jobs = make_jobs(work)
        output = os.path.join(work, "out.obj")
        print("load average %.1f, %d runs each, processor seconds (least of the runs)"
              % (os.getloadavg()[0], args.runs))
        for job in jobs:
            places, tools, measured = [], [], []
            for _ in range(args.runs):
                spent, copies = place_seconds(job)
                places.append(spent)
                tools.append(tool_seconds(tool, job, output))
                measured.append(tool_steps(steps, job, output))
            place, whole = min(places), min(tools)
            read = statistics.median(m["read"] for m in measured)
            write = statistics.median(m["write"] for m in measured)
            print("%-8s %d copies: place() %.3f s; tool %.3f s (reading %.3f, writing %.3f, "
                  "planning %.3f, copies %.3f)"
                  % (job.name, copies, place, whole, read, write,
                     statistics.median(m["plan"] for m in measured),
                     statistics.median(m["copies"] for m in measured)))
            if job.name == "box":
                print("         the tool's process / place(): %.2f (target at least 2)"
                      % (whole / place))
            else:
                print("         place() / (the tool less reading and writing, %.3f s): %.2f "
                      "(target at most 1)" % (whole - read - write, place / (whole - read - write)))
        for job in jobs:
            waits = [interrupt_seconds(job) for _ in range(args.runs)]
            shown = ", ".join("%.3f" % w if w is not None else "finished" for w in waits)
            print("interrupt %-8s KeyboardInterrupt after SIGINT: %s s (target within 0.2)"
                  % (job.name, shown))
    finally:
        if not args.work:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
