"""The Edit Mode operator against Blender's own duplicate, inside Blender, side by side: in each
round, 1,000 copies of a selected 32 x 32 grid (1,024 vertices) by Spindrove scatter, then
Blender's duplicate of the whole resulting mesh (the same million vertices), each timed as the
operator call (undo step included). Three rounds on a fresh scene each; the medians and their
ratio. Run as

    PYTHONPATH=build/native/python blender -b --factory-startup \\
        --python bench/blender_addon.py
"""

import math
import os
import statistics
import sys
import time

import bmesh
import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blender"))
import spindrove_scatter  # noqa: E402

ROUNDS = 3


def timed(run):
    """Seconds run takes, and the edit mesh's vertices after it."""
    start = time.perf_counter()
    run()
    seconds = time.perf_counter() - start
    return seconds, len(bmesh.from_edit_mesh(bpy.context.object.data).verts)


def one_round(seed):
    if bpy.context.object and bpy.context.object.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    bpy.ops.mesh.primitive_grid_add(x_subdivisions=31, y_subdivisions=31)
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    ours = timed(lambda: bpy.ops.mesh.spindrove_scatter(
        copies=1000, rotate=[math.radians(30)] * 3, range=(50, 50, 5), seed=str(seed)))
    bpy.ops.mesh.select_all(action="SELECT")
    theirs = timed(bpy.ops.mesh.duplicate)
    print("round %d: Spindrove scatter %.2f s (%d vertices after), Blender's duplicate %.2f s "
          "(%d vertices after)" % (seed, ours[0], ours[1], theirs[0], theirs[1]), flush=True)
    return ours[0], theirs[0]


def main():
    spindrove_scatter.register()
    rounds = [one_round(seed) for seed in range(1, ROUNDS + 1)]
    ours = statistics.median(r[0] for r in rounds)
    theirs = statistics.median(r[1] for r in rounds)
    print("Spindrove scatter, 1,000 copies of 1,024 vertices: %.2f s (median of %d)"
          % (ours, ROUNDS))
    print("Blender's duplicate of the resulting million vertices: %.2f s" % theirs)
    print("duplicate / Spindrove scatter: %.2f (target: at least 1, %s); load average %.2f %.2f "
          "%.2f" % (theirs / ours, "met" if theirs >= ours else "NOT met", *os.getloadavg()))


main()
