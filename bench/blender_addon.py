"""The add-on's run against Blender's own duplicate, inside Blender: 1,000 copies of a selected
32 x 32 grid (1,024 vertices) by Spindrove scatter, then Blender's duplicate of the whole
resulting mesh (a million vertices), each timed once. Run as

    PYTHONPATH=build/native/python blender -b --factory-startup \\
        --python bench/blender_addon.py
"""

import os
import sys
import time

import bmesh
import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blender"))
import spindrove_scatter  # noqa: E402


def timed(what, run):
    start = time.perf_counter()
    run()
    vertices = len(bmesh.from_edit_mesh(bpy.context.object.data).verts)
    print("%s: %.2f s, %d vertices after" % (what, time.perf_counter() - start, vertices))


spindrove_scatter.register()
bpy.ops.mesh.primitive_grid_add(x_subdivisions=31, y_subdivisions=31)
bpy.ops.object.mode_set(mode="EDIT")
bpy.ops.mesh.select_all(action="SELECT")
timed("Spindrove scatter, 1,000 copies of 1,024 vertices",
      lambda: bpy.ops.mesh.spindrove_scatter(copies=1000, rotate=(30, 30, 30), range=(50, 50, 5),
                                             seed="1", random_seed=False))
bpy.ops.mesh.select_all(action="SELECT")
timed("Blender's duplicate of the whole mesh", bpy.ops.mesh.duplicate)
