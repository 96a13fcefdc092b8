"""The add-on's zip installed and enabled in headless Blender: the operator and its menu entry
are there, and a run uses the module the zip carries. Run by addon_zip.sh as
    blender -b ... --python test_zip.py -- ZIP USER_SCRIPTS"""

import os
import sys

import bmesh
import bpy

ZIP, USER_SCRIPTS = sys.argv[sys.argv.index("--") + 1 :]

bpy.ops.preferences.addon_install(filepath=ZIP)
bpy.ops.preferences.addon_enable(module="spindrove_scatter")
import spindrove_scatter  # noqa: E402

installed = spindrove_scatter.__file__
assert installed.startswith(os.path.realpath(USER_SCRIPTS)), installed
menu = bpy.types.VIEW3D_MT_edit_mesh._dyn_ui_initialize()
assert spindrove_scatter.draw_menu_entry in menu, "no menu entry"

bpy.ops.mesh.primitive_cube_add()
bpy.ops.object.mode_set(mode="EDIT")
bpy.ops.mesh.select_all(action="SELECT")
bpy.ops.mesh.spindrove_scatter(copies=3, seed="1", random_seed=False)
assert len(bmesh.from_edit_mesh(bpy.context.object.data).verts) == 8 * 4
module = sys.modules["spindrove_scatter.spindrove"]
assert module.__file__.startswith(os.path.dirname(spindrove_scatter.__file__)), module.__file__
assert "spindrove" not in sys.modules, "a spindrove module on the path was used"
print("the zip's add-on ran on its own module")
