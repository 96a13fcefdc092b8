"""The add-on's zip installed and enabled in headless Blender: the operators, their menu entries
and the sidebar panel are there, and a run uses the module the zip carries. Run by addon_zip.sh as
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
menu = bpy.types.VIEW3D_MT_object._dyn_ui_initialize()
assert spindrove_scatter.live_ui.draw_menu_entry in menu, "no Object menu entry"
assert hasattr(bpy.types, "VIEW3D_PT_spindrove_scatter"), "no sidebar panel"

bpy.ops.mesh.primitive_cube_add()
bpy.ops.object.mode_set(mode="EDIT")
bpy.ops.mesh.select_all(action="SELECT")
bpy.ops.mesh.spindrove_scatter(copies=3, seed="1")
assert len(bmesh.from_edit_mesh(bpy.context.object.data).verts) == 8 * 4
bpy.ops.object.mode_set(mode="OBJECT")
cube = bpy.context.object
bpy.ops.mesh.primitive_plane_add(size=10)
cube.select_set(True)
bpy.ops.object.spindrove_scatter()
scatter = bpy.context.object.spindrove_scatter
assert scatter.part == cube and scatter.copies_placed == 100, (scatter.status, scatter.part)
module = sys.modules["spindrove_scatter.spindrove"]
assert module.__file__.startswith(os.path.dirname(spindrove_scatter.__file__)), module.__file__
assert "spindrove" not in sys.modules, "a spindrove module on the path was used"
print("the zip's add-on ran on its own module")
