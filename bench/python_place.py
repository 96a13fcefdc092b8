"""spindrove.place against the same job through the tool's process: 1,000 copies of a
1,000-vertex part, the time per copied vertex of each (best of a few runs).

Usage: PYTHONPATH=build/native/python python3 bench/python_place.py build/native/cli/spindrove
"""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import spindrove


def best_of(runs, job):
    """The shortest wall time of runs calls of job, in seconds."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        job()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    tool = sys.argv[1]
    part = np.random.default_rng(1).uniform(-1, 1, (1000, 3)).round(3)
    made = 1000 * len(part)
    with tempfile.TemporaryDirectory() as folder:
        model = os.path.join(folder, "part.obj")
        with open(model, "w") as obj:
            obj.writelines("v %r %r %r\n" % tuple(p) for p in part)
        command = [tool, model, "-o", os.path.join(folder, "out.obj"), "--copies", "1000",
                   "--rotate", "90", "--range", "50", "--seed", "7"]
        module = best_of(5, lambda: spindrove.place(part, np.arange(len(part)), copies=1000,
                                                    rotate=90, range=50, seed=7))
        process = best_of(5, lambda: subprocess.run(command, check=True, capture_output=True))
    print("place:        %.1f ns a vertex (%.3f s)" % (module / made * 1e9, module))
    print("tool process: %.1f ns a vertex (%.3f s)" % (process / made * 1e9, process))


if __name__ == "__main__":
    main()
