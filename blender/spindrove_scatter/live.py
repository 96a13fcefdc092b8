"""The live scatter: an object of points, one per copy, parented to the target and instancing
the part through the Geometry Nodes group of live_nodes. Its parameters live on it (Object.
spindrove_scatter); changing one places the copies again at once, and an edit of the target or
the part places them again once the edits pause.

Placement is in world space, with the target's evaluated mesh and the part's evaluated vertices
taken through their world matrices, so distances and scales are what the artist sees. The
scatter's parent inverse is the target's inverse world matrix at the time, so its own space is
the world's then: moving the target afterwards carries the copies along without placing them
again."""

import hashlib
import time
import warnings

import bpy
import numpy as np
from bpy.app.handlers import persistent
from bpy.props import (
    BoolProperty,
    EnumProperty,
    FloatProperty,
    IntProperty,
    PointerProperty,
    StringProperty,
)
from mathutils import Matrix

from . import live_nodes
from .engine import load_spindrove
from .mesh_copies import evaluated_triangles, transformed_surface
from .properties import axes, rotate_property, scale_property, seed_property
from .values import check_scale, decimal, in_panel_terms, read_seed, whole_degrees

MODIFIER = "Spindrove scatter"
# An edit of the target or the part places the copies again once edits pause this long, and at
# the latest this long after the first of them, so that the viewport stays responsive.
PAUSE, LONGEST_WAIT = 0.3, 1.0
# The module's argument names as the live panel labels them.
LIVE_LABELS = {"on": "Target", "positions": "Part", "selected": "Part"}


def is_scatter(obj):
    return obj is not None and obj.spindrove_scatter.is_scatter


def placed_again(settings, context):
    """Update callback of the parameters: the copies placed again at once."""
    if settings.is_scatter:
        place(settings.id_data)


def share_changed(settings, context):
    modifier = settings.id_data.modifiers.get(MODIFIER)
    if modifier is not None and modifier.node_group is not None:
        live_nodes.set_input(modifier, "Viewport Share", settings.display_percentage / 100)
        settings.id_data.update_tag()


def part_changed(settings, context):
    modifier = settings.id_data.modifiers.get(MODIFIER)
    if modifier is not None and modifier.node_group is not None:
        live_nodes.set_input(modifier, "Part", settings.part)
    placed_again(settings, context)


def mesh_poll(settings, obj):
    """An object the scatter may stand on or copy: a mesh, not a scatter, not this one."""
    return obj.type == "MESH" and not is_scatter(obj) and obj != settings.id_data


class SpindroveScatterSettings(bpy.types.PropertyGroup):
    """A live scatter's parameters: spindrove.place's arguments in Blender's types."""

    is_scatter: BoolProperty(
        name="Is Scatter", description="This object is a live Spindrove scatter"
    )
    target: PointerProperty(
        type=bpy.types.Object, name="Target", poll=mesh_poll, update=placed_again,
        description="The mesh object the copies stand on (its modifiers applied, in the world)",
    )
    part: PointerProperty(
        type=bpy.types.Object, name="Part", poll=mesh_poll, update=part_changed,
        description="The mesh object copied, with its own rotation and scale",
    )
    copies: IntProperty(
        name="Copies", description="How many copies to place", default=100, min=0,
        max=100_000_000, soft_max=100_000, update=placed_again,
    )
    fill: BoolProperty(
        name="Fill",
        description="As many copies as fit Min Distance apart on the target, instead of Copies",
        update=placed_again,
    )
    min_distance: FloatProperty(
        name="Min Distance",
        description="No two copies' anchors closer than this, in the world",
        min=0, subtype="DISTANCE", unit="LENGTH", update=placed_again,
    )
    rotate: rotate_property(update=placed_again)
    scale: scale_property(", on top of the part's own scale", update=placed_again)
    align: EnumProperty(
        name="Align", description="How each copy's up axis is turned",
        items=[("normal", "Normal", "The part's up axis turned onto the target's normal"),
               ("none", "None", "Not turned to the target: the part's up stays the world's")],
        update=placed_again,
    )
    up: EnumProperty(
        name="Up", description="The part's axis, in the world, that points away from the target",
        items=axes("in the world"), default="z", update=placed_again,
    )
    anchor: EnumProperty(
        name="Anchor", description="The point of the part that lands on the target",
        items=[("base", "Base", "The part's lowest point along Up, below its centre"),
               ("centre", "Centre", "The part's centre (the mean of its vertices)")],
        update=placed_again,
    )
    seed: seed_property(update=placed_again)
    display_percentage: FloatProperty(
        name="Viewport Display",
        description="The share of the copies the viewport shows; renders show them all",
        default=100, min=0, max=100, subtype="PERCENTAGE", precision=0, update=share_changed,
    )
    copies_placed: IntProperty(name="Copies Placed", description="How many copies stand now")
    status: StringProperty(
        name="Status", description="Why the copies could not be placed again, or empty"
    )
    notices: StringProperty(
        name="Notices", description="What the placement of the copies standing now noted"
    )
    fingerprint: StringProperty(
        name="Fingerprint", description="What the copies standing now were placed from"
    )


# Placement.

def turn_and_scale(matrix, name):
    """The rotation R and per-axis scale S with R @ diag(S) the 3 x 3 matrix: ValueError when
    the matrix is skewed (a parent scaled unevenly and turned), which instances cannot follow."""
    scale = np.linalg.norm(matrix, axis=0)
    if np.any(scale < 1e-12):
        raise ValueError("%s: its scale is 0 along an axis" % name)
    if np.linalg.det(matrix) < 0:
        scale[0] = -scale[0]
    turn = matrix / scale
    if np.abs(turn.T @ turn - np.eye(3)).max() > 1e-6:
        raise ValueError("%s: its world transform is skewed (a parent scaled unevenly and "
                         "turned); apply its scale or its parent's" % name)
    return turn, scale


def euler_xyz(turns):
    """(n, 3) XYZ Euler angles of (n, 3, 3) rotations, as Blender builds them back: Rz Ry Rx."""
    cy = np.hypot(turns[:, 0, 0], turns[:, 1, 0])
    regular = cy > 16 * np.finfo(np.float32).eps
    return np.stack([
        np.where(regular, np.arctan2(turns[:, 2, 1], turns[:, 2, 2]),
                 np.arctan2(-turns[:, 1, 2], turns[:, 1, 1])),
        np.arctan2(-turns[:, 2, 0], cy),
        np.where(regular, np.arctan2(turns[:, 1, 0], turns[:, 0, 0]), 0),
    ], axis=1)


def place_arguments(settings):
    """spindrove.place's keyword arguments for the settings, but on."""
    check_scale(settings.scale)
    arguments = {
        "copies": settings.copies,
        "rotate": whole_degrees(settings.rotate),
        "seed": read_seed(settings.seed),
        "align": settings.align,
        "up": settings.up,
        "anchor": settings.anchor,
    }
    if settings.fill:
        if settings.min_distance <= 0:
            raise ValueError("Fill needs a Min Distance above 0: it places copies until no more "
                             "fit that far apart")
        arguments["copies"] = "fill"
    if settings.min_distance:
        arguments["min_distance"] = decimal(settings.min_distance)
    if tuple(settings.scale) != (1, 1):
        arguments["scale"] = tuple(decimal(v) for v in settings.scale)
    return arguments


class Job:
    """What a placement reads: the target's surface and the part's vertices in the world, the
    part's world matrix and place's arguments; and a fingerprint of what decides the copies in
    the target's own frame, so that an update that changed none of it places nothing."""

    def __init__(self, obj, depsgraph):
        settings = obj.spindrove_scatter
        target, part = settings.target, settings.part
        if target is None:
            raise ValueError("choose a Target to stand the copies on")
        if part is None:
            raise ValueError("choose a Part to copy")
        if target == part:
            raise ValueError("Part: choose an object other than the Target")
        self.arguments = place_arguments(settings)
        self.target_matrix = np.array(target.evaluated_get(depsgraph).matrix_world)
        local, tris = evaluated_triangles(depsgraph, target)
        if len(tris) == 0:
            raise ValueError("Target: '%s' has no faces to stand the copies on"
                             % target.name[:60])
        if abs(np.linalg.det(self.target_matrix[:3, :3])) < 1e-30:
            raise ValueError("Target: its scale is 0 along an axis")
        self.surface = transformed_surface(local, tris, self.target_matrix)
        self.part_matrix = np.array(part.evaluated_get(depsgraph).matrix_world)
        self.part_turn, self.part_scale = turn_and_scale(self.part_matrix[:3, :3], "Part")
        part_local, _ = evaluated_triangles(depsgraph, part)
        self.positions = part_local @ self.part_matrix[:3, :3].T + self.part_matrix[:3, 3]
        if len(self.positions) == 0:
            raise ValueError("Part: '%s' has no vertices" % part.name[:60])
        # The target's shape (not where it stands or how it is turned: its matrix's scale and
        # skew, to 5 digits and without -0, as turning a float32 matrix moves its last bits),
        # the part's turn and scale, both meshes and every argument.
        linear = self.target_matrix[:3, :3]
        shape = linear.T @ linear
        largest = np.abs(shape).max()
        digest = hashlib.blake2b(digest_size=16)
        for array in (local, tris, np.round(shape / largest, 5) + 0.0, self.part_matrix[:3, :3],
                      part_local):
            digest.update(np.ascontiguousarray(array).tobytes())
        digest.update(("%.5g" % largest).encode())
        digest.update(repr(sorted(self.arguments.items())).encode())
        self.fingerprint = digest.hexdigest()

    def place(self, spindrove):
        """place()'s result for the job, with its notices (warnings) gathered."""
        with warnings.catch_warnings(record=True) as notices:
            warnings.simplefilter("always")
            result = spindrove.place(self.positions, np.arange(len(self.positions)),
                                     on=self.surface, **self.arguments)
        return result, [str(n.message) for n in notices]

    def instances(self, result):
        """Each copy's instance as points: (positions, Euler rotations, scales), the part's
        transform followed by the copy's, in the world."""
        matrices = result.matrices @ self.part_matrix
        turns = result.matrices[:, :3, :3] / result.scales[:, None, None]
        return (matrices[:, :3, 3], euler_xyz(turns @ self.part_turn),
                result.scales[:, None] * self.part_scale)


def write_points(obj, positions, rotations, scales):
    """The scatter's mesh made of the points, with their rotation, scale and variant."""
    mesh = obj.data
    mesh.clear_geometry()
    mesh.vertices.add(len(positions))
    mesh.vertices.foreach_set("co", positions.astype(np.float32).ravel())
    for name, kind, key, values in (("rotation", "FLOAT_VECTOR", "vector", rotations),
                                    ("scale", "FLOAT_VECTOR", "vector", scales),
                                    ("variant", "INT", "value", np.zeros(len(positions), int))):
        attribute = mesh.attributes.new(name, kind, "POINT")
        attribute.data.foreach_set(key, values.astype(
            np.int32 if kind == "INT" else np.float32).ravel())
    mesh.update()


def place(obj, force=False, depsgraph=None):
    """Places obj's copies again from its settings; a refusal goes to its status, and the copies
    standing are kept. Nothing is written when the job's fingerprint is that of the copies
    standing, unless force."""
    settings = obj.spindrove_scatter
    if obj.data.is_editmode:  # its mesh cannot be written now: tried again until it leaves
        settings.status = "the scatter is in Edit Mode: its copies are placed when it leaves"
        schedule(obj.name)
        return
    try:
        spindrove = load_spindrove()
        job = Job(obj, depsgraph or bpy.context.evaluated_depsgraph_get())
        if job.fingerprint == settings.fingerprint and not force:
            settings.status = ""  # the copies standing are those of these settings
            return
        result, notices = job.place(spindrove)
    except (ImportError, ValueError, TypeError) as refused:
        settings.status = in_panel_terms(str(refused), LIVE_LABELS)
        return
    write_points(obj, *job.instances(result))
    if obj.parent != settings.target:
        obj.parent = settings.target
    obj.matrix_parent_inverse = Matrix(job.target_matrix.tolist()).inverted()
    obj.matrix_basis = Matrix.Identity(4)
    settings.fingerprint = job.fingerprint
    settings.copies_placed = len(result.matrices)
    settings.status = ""
    settings.notices = "; ".join(in_panel_terms(n, LIVE_LABELS) for n in notices)


# Edits of targets and parts, placed again once they pause.

pending = {}  # scatter name: (first edit's time, when to place)


def run_pending(everything=False):
    """Places the scatters whose edits have paused (all of them: everything); the seconds until
    the next is due, or None when none is left (what a timer returns)."""
    now = time.monotonic()
    for name, (_, due) in list(pending.items()):
        if everything or due <= now:
            del pending[name]
            obj = bpy.data.objects.get(name)
            if is_scatter(obj):
                place(obj)
    if not pending:
        return None
    return max(0.01, min(due for _, due in pending.values()) - time.monotonic())


def schedule(name):
    now = time.monotonic()
    first = pending.get(name, (now, None))[0]
    pending[name] = (first, min(now + PAUSE, first + LONGEST_WAIT))
    if not bpy.app.timers.is_registered(run_pending):
        bpy.app.timers.register(run_pending, first_interval=PAUSE)


@persistent
def on_depsgraph_update(scene, depsgraph):
    """Schedules the scatters whose target or part, or their mesh, Blender reports as updated (an
    edit, a sculpt stroke, a modifier, a transform: whatever its flags say, as sculpting may
    report less than geometry). Only a mark here: the placing runs from a timer, and places
    nothing when the fingerprint says the copies do not depend on the change (a move of the
    target, a new material)."""
    changed = {(type(update.id.original).__name__, update.id.original.name)
               for update in depsgraph.updates
               if isinstance(update.id, (bpy.types.Object, bpy.types.Mesh))}
    if not changed:
        return
    for obj in scene.objects:
        settings = obj.spindrove_scatter
        if not settings.is_scatter:
            continue
        for source in (settings.target, settings.part):
            if source is not None and (("Object", source.name) in changed
                                       or ("Mesh", source.data.name) in changed):
                schedule(obj.name)
                break


@persistent
def on_load(_):
    """A file loaded: the edits waiting were another file's."""
    pending.clear()


HANDLERS = ((bpy.app.handlers.depsgraph_update_post, on_depsgraph_update),
            (bpy.app.handlers.load_post, on_load))


def register():
    bpy.utils.register_class(SpindroveScatterSettings)
    bpy.types.Object.spindrove_scatter = PointerProperty(type=SpindroveScatterSettings)
    for handlers, handler in HANDLERS:
        handlers.append(handler)


def unregister():
    for handlers, handler in HANDLERS:
        if handler in handlers:
            handlers.remove(handler)
    if bpy.app.timers.is_registered(run_pending):
        bpy.app.timers.unregister(run_pending)
    pending.clear()
    del bpy.types.Object.spindrove_scatter
    bpy.utils.unregister_class(SpindroveScatterSettings)
