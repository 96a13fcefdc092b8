"""Spindrove scatter: copies of the selected vertices of a mesh in Edit Mode, turned and placed
at random by Spindrove's engine (the Python module spindrove), as the plug-in does in its host."""

bl_info = {
    "name": "Spindrove scatter",
    "author": "Spindrove",
    "version": (0, 210),
    "blender": (3, 4, 0),
    "location": "3D Viewport > Edit Mode > Mesh > Spindrove scatter",
    "description": "Scatters copies of the selected vertices, turned and placed at random",
    "category": "Mesh",
}

import bpy

from .operator import MESH_OT_spindrove_scatter


def draw_menu_entry(self, context):
    self.layout.separator()
    self.layout.operator(MESH_OT_spindrove_scatter.bl_idname)


def register():
    bpy.utils.register_class(MESH_OT_spindrove_scatter)
    bpy.types.VIEW3D_MT_edit_mesh.append(draw_menu_entry)


def unregister():
    bpy.types.VIEW3D_MT_edit_mesh.remove(draw_menu_entry)
    bpy.utils.unregister_class(MESH_OT_spindrove_scatter)
