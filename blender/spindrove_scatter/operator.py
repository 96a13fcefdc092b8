"""The Edit Mode operator Spindrove scatter (bpy.ops.mesh.spindrove_scatter): its properties,
spindrove.place's arguments in Blender's types, its panel, and its run."""

import warnings

import bmesh
import bpy
from bpy.props import (
    BoolProperty,
    EnumProperty,
    FloatProperty,
    FloatVectorProperty,
    IntProperty,
    StringProperty,
)

from .engine import load_spindrove
from .mesh_copies import Part, add_copies, mesh_arrays, surface_in_local_space, \
    triangles_of_edit_mesh
from .properties import axes, rotate_property, scale_property, seed_property
from .values import (
    check_scale,
    decimal,
    in_panel_terms,
    new_seed,
    read_seed,
    read_unit_scale,
    whole_degrees,
)

DEFAULT = ("default", "Default",
           "The module's default: Normal and Base on a surface, else None and Centre")


def mesh_object_names(self, context, text):
    """The names of the mesh objects containing text, for the On field's search."""
    return [o.name for o in bpy.data.objects if o.type == "MESH" and text.lower() in o.name.lower()]


class MESH_OT_spindrove_scatter(bpy.types.Operator):
    """Scatter copies of the selected vertices and the faces they span, turned and placed at
    random"""

    bl_idname = "mesh.spindrove_scatter"
    bl_label = "Spindrove scatter"
    bl_options = {"REGISTER", "UNDO"}

    copies: IntProperty(
        name="Copies", description="How many copies to make", default=10, min=0,
        max=100_000_000, soft_max=1000,
    )
    fill: BoolProperty(
        name="Fill",
        description="As many copies as fit Min Distance apart on the surface, instead of Copies",
    )
    rotate: rotate_property()
    range: FloatVectorProperty(
        name="Range",
        description="The size of the box the copies' centres fall in, around Reference, in the "
        "mesh's own space",
        size=3, default=(1, 1, 1), min=0, subtype="XYZ_LENGTH", unit="LENGTH",
    )
    reference: FloatVectorProperty(
        name="Reference", description="The centre of the placement box, in the mesh's own space",
        size=3, subtype="TRANSLATION", unit="LENGTH",
    )
    seed: seed_property()
    random_seed: BoolProperty(
        name="New Seed",
        description="Draw a new seed for each run and show it in Seed; off, every change of the "
        "panel keeps the seed and so the layout",
        default=False,
    )
    unit_scale: StringProperty(
        name="Unit Scale",
        description="The engine's internal units per unit of the mesh (its precision), or auto "
        "to choose one from the mesh's size",
        default="auto",
    )
    on: StringProperty(
        name="On",
        description="Stand the copies on the surface of this mesh object (its modifiers "
        "applied); empty: place them in the box of Range and Reference",
        search=mesh_object_names,
    )
    min_distance: FloatProperty(
        name="Min Distance",
        description="On a surface: no two copies' anchors closer than this, in the mesh's own "
        "space",
        min=0, subtype="DISTANCE", unit="LENGTH",
    )
    scale: scale_property()
    align: EnumProperty(
        name="Align",
        description="On a surface: how each copy's up axis is turned",
        items=[DEFAULT, ("normal", "Normal", "The part's up axis turned onto the surface's normal"),
               ("none", "None", "Not turned to the surface")],
    )
    up: EnumProperty(
        name="Up", description="On a surface: the part's axis that points away from the surface",
        items=axes("in the mesh's own space"), default="z",
    )
    anchor: EnumProperty(
        name="Anchor",
        description="On a surface: the point of the selection that lands on the surface",
        items=[DEFAULT,
               ("centre", "Centre", "The selection's centre (the mean of its vertices)"),
               ("base", "Base", "The selection's lowest point along Up, below its centre")],
    )

    @classmethod
    def poll(cls, context):
        return context.mode == "EDIT_MESH" and context.edit_object is not None

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        layout.prop(self, "on", icon="OBJECT_DATA")
        surface = bool(self.on.strip())
        if surface:
            layout.prop(self, "fill")
        row = layout.row()
        row.enabled = not (surface and self.fill)
        row.prop(self, "copies")
        if surface:
            layout.prop(self, "min_distance")
        layout.prop(self, "rotate")
        column = layout.column(align=True)
        column.prop(self, "scale", index=0, text="Scale Min")
        column.prop(self, "scale", index=1, text="Max")
        if surface:
            for name in ("align", "up", "anchor"):
                layout.prop(self, name)
        else:
            layout.prop(self, "range")
            layout.prop(self, "reference")
        row = layout.row(align=True)
        row.prop(self, "seed")
        row.prop(self, "random_seed", text="", icon="FILE_REFRESH")
        layout.prop(self, "unit_scale")

    def place_arguments(self, surface):
        """spindrove.place's keyword arguments for the fields in force: the box's without a
        surface, the surface's with one; a field at its default leaves the module's default."""
        check_scale(self.scale)
        arguments = {
            "copies": self.copies,
            "rotate": whole_degrees(self.rotate),
            "seed": read_seed(self.seed),
            "unit_scale": read_unit_scale(self.unit_scale),
        }
        if tuple(self.scale) != (1, 1):
            arguments["scale"] = tuple(decimal(v) for v in self.scale)
        if surface is None:
            if tuple(self.range) != (1, 1, 1):
                arguments["range"] = tuple(decimal(v) for v in self.range)
            if any(self.reference):
                arguments["reference"] = tuple(decimal(v) for v in self.reference)
            return arguments
        if self.fill:
            if self.min_distance <= 0:
                raise ValueError("Fill needs a Min Distance above 0: it places copies until "
                                 "no more fit that far apart")
            arguments["copies"] = "fill"
        arguments.update(on=surface, up=self.up)
        if self.min_distance:
            arguments["min_distance"] = decimal(self.min_distance)
        for name in ("align", "anchor"):
            if getattr(self, name) != "default":
                arguments[name] = getattr(self, name)
        return arguments

    def surface(self, context, bm, positions):
        """The On object's surface in the edited mesh's space, or None when On is empty."""
        name = self.on.strip()
        if not name:
            return None
        target = bpy.data.objects.get(name)
        if target is None or target.type != "MESH":
            raise ValueError("On '%s': there is no mesh object of that name" % name[:60])
        edited = context.edit_object
        if target == edited:
            return positions, triangles_of_edit_mesh(bm)
        return surface_in_local_space(context.evaluated_depsgraph_get(), target, edited)

    def fail(self, message):
        self.report({"ERROR"}, "Spindrove scatter: %s" % message)
        return {"CANCELLED"}

    def execute(self, context):
        try:
            spindrove = load_spindrove()
        except ImportError as missing:
            return self.fail(str(missing))
        edited = context.edit_object
        if edited.data.total_vert_sel == 0:
            return self.fail("nothing is selected: select the vertices to copy")
        if self.random_seed:
            self.seed = new_seed()
        bm = bmesh.from_edit_mesh(edited.data)
        positions, selected = mesh_arrays(edited)
        try:
            arguments = self.place_arguments(self.surface(context, bm, positions))
            with warnings.catch_warnings(record=True) as notices:
                warnings.simplefilter("always")
                result = spindrove.place(positions, selected, **arguments)
        except (ValueError, TypeError) as refused:
            return self.fail(in_panel_terms(str(refused)))
        part = Part(bm)
        try:
            add_copies(bm, part, result.positions)
        finally:
            part.free()
        bmesh.update_edit_mesh(edited.data, loop_triangles=True, destructive=True)
        for notice in notices:
            self.report({"WARNING"}, "Spindrove scatter: %s" % in_panel_terms(str(notice.message)))
        self.report({"INFO"}, "Spindrove scatter: %d copies of %d vertices, seed %d"
                    % (len(result.matrices), len(selected), result.seed))
        return {"FINISHED"}
