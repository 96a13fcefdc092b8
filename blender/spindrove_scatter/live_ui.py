"""The live scatter's operators (make one, draw a new seed, apply) and its panel in the 3D
view's sidebar, tab Spindrove."""

import bpy
import numpy as np

from . import live, live_nodes
from .values import new_seed


def scatter_of(context):
    obj = context.object
    return obj if live.is_scatter(obj) else None


class OBJECT_OT_spindrove_scatter(bpy.types.Operator):
    """Make a live scatter standing on the active mesh object: copies of a part, instanced on
    points that are placed again whenever a parameter, the target or the part changes"""

    bl_idname = "object.spindrove_scatter"
    bl_label = "Spindrove Scatter"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        target = context.active_object
        return (context.mode == "OBJECT" and target is not None and target.type == "MESH"
                and not live.is_scatter(target))

    def execute(self, context):
        target = context.active_object
        # The part: another selected mesh object, if there is one; else chosen in the panel.
        part = next((o for o in context.selected_objects
                     if o != target and o.type == "MESH" and not live.is_scatter(o)), None)
        obj = bpy.data.objects.new("Spindrove scatter", bpy.data.meshes.new("Spindrove scatter"))
        (target.users_collection or [context.scene.collection])[0].objects.link(obj)
        obj.parent = target
        modifier = obj.modifiers.new(live.MODIFIER, "NODES")
        modifier.node_group = live_nodes.node_group()
        settings = obj.spindrove_scatter
        # Set before is_scatter, so that no update places the copies on the way.
        settings.target, settings.part, settings.seed = target, part, new_seed()
        live_nodes.set_input(modifier, "Part", part)
        settings.is_scatter = True
        live.place(obj, force=True)
        for other in context.selected_objects:
            other.select_set(False)
        obj.select_set(True)
        context.view_layer.objects.active = obj
        if part is None:
            self.report({"INFO"}, "Spindrove scatter: choose a Part in the sidebar's Spindrove tab")
        return {"FINISHED"}


class OBJECT_OT_spindrove_scatter_new_seed(bpy.types.Operator):
    """Draw a new seed for the active scatter and place its copies again"""

    bl_idname = "object.spindrove_scatter_new_seed"
    bl_label = "New Seed"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        return scatter_of(context) is not None

    def execute(self, context):
        scatter_of(context).spindrove_scatter.seed = new_seed()
        return {"FINISHED"}


class OBJECT_OT_spindrove_scatter_apply(bpy.types.Operator):
    """Make the active scatter's copies real geometry (Realize Instances, then Apply): it stops
    being live"""

    bl_idname = "object.spindrove_scatter_apply"
    bl_label = "Apply Scatter"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        return context.mode == "OBJECT" and scatter_of(context) is not None

    def execute(self, context):
        obj = scatter_of(context)
        live.pending.pop(obj.name, None)
        live.place(obj)
        modifier = obj.modifiers.get(live.MODIFIER)
        if modifier is None or modifier.node_group is None:
            self.report({"ERROR"}, "Spindrove scatter: its modifier '%s' is gone" % live.MODIFIER)
            return {"CANCELLED"}
        live_nodes.set_input(modifier, "Realize", True)
        live_nodes.set_input(modifier, "Viewport Share", 1.0)
        obj.update_tag()
        with context.temp_override(object=obj, active_object=obj):
            bpy.ops.object.modifier_apply(modifier=modifier.name)
        uv_maps_back(obj.data, obj.spindrove_scatter.part)
        copies = obj.spindrove_scatter.copies_placed
        obj.spindrove_scatter.is_scatter = False
        self.report({"INFO"}, "Spindrove scatter: %d copies made real" % copies)
        return {"FINISHED"}


def uv_maps_back(mesh, part):
    """The part's UV maps made UV maps again in mesh: Blender 3.4's Geometry Nodes hand them on
    as generic 2D vectors on the face corners, which Apply keeps as they are."""
    if part is None or part.type != "MESH":
        return
    for name in part.data.uv_layers.keys():
        attribute = mesh.attributes.get(name)
        if name in mesh.uv_layers or attribute is None or attribute.data_type != "FLOAT2" \
                or attribute.domain != "CORNER":
            continue
        uv = np.empty(2 * len(attribute.data), dtype=np.float32)
        attribute.data.foreach_get("vector", uv)
        mesh.attributes.remove(attribute)
        mesh.uv_layers.new(name=name, do_init=False).data.foreach_set("uv", uv)


class VIEW3D_PT_spindrove_scatter(bpy.types.Panel):
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Spindrove"
    bl_label = "Spindrove Scatter"

    def draw(self, context):
        layout = self.layout
        obj = scatter_of(context)
        if obj is None:
            layout.operator(OBJECT_OT_spindrove_scatter.bl_idname, icon="PARTICLES")
            self.draw_scatters_on(context.object)
            return
        settings = obj.spindrove_scatter
        layout.use_property_split = True
        layout.use_property_decorate = False
        layout.prop(settings, "target")
        layout.prop(settings, "part")
        layout.prop(settings, "fill")
        row = layout.row()
        row.enabled = not settings.fill
        row.prop(settings, "copies")
        layout.prop(settings, "min_distance")
        layout.prop(settings, "rotate")
        column = layout.column(align=True)
        column.prop(settings, "scale", index=0, text="Scale Min")
        column.prop(settings, "scale", index=1, text="Max")
        for name in ("align", "up", "anchor"):
            layout.prop(settings, name)
        row = layout.row(align=True)
        row.prop(settings, "seed")
        row.operator(OBJECT_OT_spindrove_scatter_new_seed.bl_idname, text="", icon="FILE_REFRESH")
        layout.prop(settings, "display_percentage")
        layout.label(text="%d copies" % settings.copies_placed)
        if settings.status:
            layout.label(text=settings.status, icon="ERROR")
        if settings.notices:
            layout.label(text=settings.notices, icon="INFO")
        layout.operator(OBJECT_OT_spindrove_scatter_apply.bl_idname, icon="CHECKMARK")

    def draw_scatters_on(self, target):
        """The scatters standing on target, if any."""
        if target is None:
            return
        standing = [o for o in bpy.data.objects
                    if live.is_scatter(o) and o.spindrove_scatter.target == target]
        if standing:
            box = self.layout.box()
            box.label(text="Scatters on %s:" % target.name)
            for obj in standing:
                box.label(text="%s, %d copies" % (obj.name, obj.spindrove_scatter.copies_placed),
                          icon="OUTLINER_OB_POINTCLOUD")


def draw_menu_entry(self, context):
    self.layout.separator()
    self.layout.operator(OBJECT_OT_spindrove_scatter.bl_idname)


CLASSES = (OBJECT_OT_spindrove_scatter, OBJECT_OT_spindrove_scatter_new_seed,
           OBJECT_OT_spindrove_scatter_apply, VIEW3D_PT_spindrove_scatter)


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.VIEW3D_MT_object.append(draw_menu_entry)


def unregister():
    bpy.types.VIEW3D_MT_object.remove(draw_menu_entry)
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
