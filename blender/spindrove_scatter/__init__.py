"""Spindrove scatter: copies turned and placed at random by Spindrove's engine (the Python module
spindrove). In Object Mode, a live scatter of instances standing on a target object; in Edit
Mode, copies of the selected vertices added to the mesh, as the plug-in does in its host."""

bl_info = {
    "name": "Spindrove scatter",
    "author": "Spindrove",
    "version": (0, 220),
    "blender": (3, 4, 0),
    "location": "3D Viewport > Object > Spindrove Scatter, Sidebar > Spindrove; "
    "Edit Mode > Mesh > Spindrove scatter",
    "description": "Scatters copies of a part on a surface, live, or of the selected vertices",
    "category": "Object",
}

import bpy

from . import live, live_ui
from .operator import MESH_OT_spindrove_scatter


def draw_menu_entry(self, context):
    self.layout.separator()
    self.layout.operator(MESH_OT_spindrove_scatter.bl_idname)


def register():
    bpy.utils.register_class(MESH_OT_spindrove_scatter)
    bpy.types.VIEW3D_MT_edit_mesh.append(draw_menu_entry)
    live.register()
    live_ui.register()


def unregister():
    live_ui.unregister()
    live.unregister()
    bpy.types.VIEW3D_MT_edit_mesh.remove(draw_menu_entry)
    bpy.utils.unregister_class(MESH_OT_spindrove_scatter)
