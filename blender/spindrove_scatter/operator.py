"""The operator Spindrove scatter (bpy.ops.mesh.spindrove_scatter): its properties, named as
spindrove.place's arguments, its panel, and its run."""

import warnings

import bmesh
import bpy
import numpy as np
from bpy.props import (
    BoolProperty,
    EnumProperty,
    FloatProperty,
    FloatVectorProperty,
    IntProperty,
    IntVectorProperty,
    StringProperty,
)

from .engine import load_spindrove
from .mesh_copies import (
    SelectedPart,
    add_copies,
    surface_in_local_space,
    triangles_of_edit_mesh,
    vertex_positions,
)

DEFAULT = ("default", "Default",
           "The module's default: normal and base on a surface, else none and centre")
AXES = [(axis, axis, "The part's up axis is " + axis) for axis in ("x", "y", "z", "-x", "-y", "-z")]


def mesh_object_names(self, context, text):
    """The names of the mesh objects containing text, for the 'on' field's search."""
    return [o.name for o in bpy.data.objects if o.type == "MESH" and text.lower() in o.name.lower()]


def decimal(value):
    """A property's float as the shortest text that reads back as the same float32, so that 0.1
    typed in the panel reaches the engine as 0.1."""
    return str(np.float32(value))


class MESH_OT_spindrove_scatter(bpy.types.Operator):
    """Scatter copies of the selected vertices and the faces they span, turned and placed at
    random"""

    bl_idname = "mesh.spindrove_scatter"
    bl_label = "Spindrove scatter"
    bl_options = {"REGISTER", "UNDO"}

    copies: IntProperty(name="Copies", default=10, min=0, max=100_000_000, soft_max=1000)
    fill: BoolProperty(
        name="Fill", description="As many copies as fit min distance apart on the surface"
    )
    rotate: IntVectorProperty(
        name="Rotate", description="Rotation limits in degrees about X, Y and Z",
        size=3, min=0, max=179, subtype="XYZ",
    )
    range: FloatVectorProperty(
        name="Range", description="Placement box around the reference point, in the mesh's units",
        size=3, default=(1, 1, 1), min=0, subtype="XYZ",
    )
    reference: FloatVectorProperty(
        name="Reference", description="The placement box's centre, in the mesh's own space",
        size=3, subtype="XYZ",
    )
    seed: StringProperty(
        name="Seed", description="The generator's seed, 0 to 4294967295; shows the seed used",
        default="0",
    )
    random_seed: BoolProperty(
        name="Random seed", description="Draw a new seed each run", default=True
    )
    unit_scale: StringProperty(
        name="Unit scale", description="Internal units per unit, or auto", default="auto"
    )
    on: StringProperty(
        name="On", description="Stand the copies on the surface of this mesh object",
        search=mesh_object_names,
    )
    min_distance: FloatProperty(
        name="Min distance", description="On a surface: no two copies closer than this", min=0
    )
    scale: FloatVectorProperty(
        name="Scale min, max", description="Each copy scaled by a factor from min to max",
        size=2, default=(1, 1), min=0,
    )
    align: EnumProperty(
        name="Align",
        items=[DEFAULT, ("normal", "Normal", "Up axis onto the surface's normal"),
               ("none", "None", "Not turned to the surface")],
    )
    up: EnumProperty(name="Up", items=AXES, default="z")
    anchor: EnumProperty(
        name="Anchor",
        items=[DEFAULT, ("centre", "Centre", "The selection's centre lands on the anchor"),
               ("base", "Base", "The selection's base lands on the anchor")],
    )

    @classmethod
    def poll(cls, context):
        return context.mode == "EDIT_MESH" and context.edit_object is not None

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        layout.prop(self, "copies")
        layout.prop(self, "rotate")
        layout.prop(self, "range")
        layout.prop(self, "reference")
        row = layout.row()
        row.prop(self, "seed")
        row.prop(self, "random_seed", text="Random")
        layout.prop(self, "unit_scale")
        layout.prop(self, "scale")
        box = layout.box()
        box.prop(self, "on", icon="OBJECT_DATA")
        for name in ("min_distance", "fill", "align", "up", "anchor"):
            box.prop(self, name)

    def place_arguments(self, spindrove_on):
        """spindrove.place's keyword arguments; a property left at its default leaves the
        module's default in place."""
        arguments = {
            "copies": "fill" if self.fill else self.copies,
            "rotate": tuple(self.rotate),
            "seed": None if self.random_seed else self.seed.strip(),
            "unit_scale": self.unit_scale.strip(),
            "up": self.up,
            "on": spindrove_on,
        }
        if tuple(self.range) != (1, 1, 1):
            arguments["range"] = [decimal(v) for v in self.range]
        if any(self.reference):
            arguments["reference"] = [decimal(v) for v in self.reference]
        if tuple(self.scale) != (1, 1):
            arguments["scale"] = [decimal(v) for v in self.scale]
        if self.min_distance:
            arguments["min_distance"] = decimal(self.min_distance)
        for name in ("align", "anchor"):
            if getattr(self, name) != "default":
                arguments[name] = getattr(self, name)
        return arguments

    def surface(self, context, bm, positions):
        """The 'on' object's surface in the edited mesh's space, or None when 'on' is empty."""
        name = self.on.strip()
        if not name:
            return None
        target = bpy.data.objects.get(name)
        if target is None or target.type != "MESH":
            raise ValueError("on '%s': there is no mesh object of that name" % name[:60])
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
        mesh = context.edit_object.data
        bm = bmesh.from_edit_mesh(mesh)
        part = SelectedPart(bm)
        if not part.verts:
            return self.fail("nothing is selected: select the vertices to copy")
        positions = vertex_positions(bm)
        try:
            on = self.surface(context, bm, positions)
            with warnings.catch_warnings(record=True) as notices:
                warnings.simplefilter("always")
                result = spindrove.place(positions, part.indices, **self.place_arguments(on))
        except (ValueError, TypeError) as refused:
            return self.fail(str(refused))
        add_copies(bm, part, result.positions)
        bmesh.update_edit_mesh(mesh, loop_triangles=True, destructive=True)
        for notice in notices:
            self.report({"WARNING"}, "Spindrove scatter: %s" % notice.message)
        self.seed = str(result.seed)
        copies = len(result.matrices)
        self.report({"INFO"}, "Spindrove scatter: %d copies of %d vertices, seed %d"
                    % (copies, len(part.verts), result.seed))
        return {"FINISHED"}
