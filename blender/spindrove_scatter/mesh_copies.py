"""The mesh side of an Edit Mode run: the edited mesh's vertices and selection, a placement
surface in the edited mesh's own space, and the copies added to the mesh in bulk."""

import bmesh
import bpy
import numpy as np

# The vertices of the block of copies added to the edit mesh at once: big enough that each
# addition's fixed cost is small beside its vertices, small enough to stay in the caches.
BLOCK_VERTICES = 8192


def mesh_arrays(obj):
    """(positions, selected) of obj's edit mesh, written back to obj.data first: (n, 3) float64
    positions in the mesh's own space and the indices of the selected vertices, ascending."""
    obj.update_from_editmode()
    vertices = obj.data.vertices
    co = np.empty(3 * len(vertices), dtype=np.float32)
    vertices.foreach_get("co", co)
    select = np.empty(len(vertices), dtype=bool)
    vertices.foreach_get("select", select)
    return co.reshape(-1, 3).astype(np.float64), np.flatnonzero(select)


def triangles_of_edit_mesh(bm):
    """(m, 3) vertex indices of the triangles of bm's faces that are not wholly selected: the
    rest of the edited mesh as a surface for its own selection."""
    bm.verts.index_update()
    tris = [
        [loop.vert.index for loop in tri]
        for tri in bm.calc_loop_triangles()
        if not all(v.select for v in tri[0].face.verts)
    ]
    return np.array(tris, dtype=np.int64).reshape(-1, 3)


def evaluated_triangles(depsgraph, obj):
    """(vertices, triangles) of obj's evaluated mesh in its own space: (n, 3) float64 and (m, 3)
    int64."""
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        mesh.calc_loop_triangles()
        co = np.empty(3 * len(mesh.vertices))
        mesh.vertices.foreach_get("co", co)
        tris = np.empty(3 * len(mesh.loop_triangles), dtype=np.int64)
        mesh.loop_triangles.foreach_get("vertices", tris)
    finally:
        evaluated.to_mesh_clear()
    return co.reshape(-1, 3), tris.reshape(-1, 3)


def transformed_surface(vertices, tris, matrix):
    """The surface (vertices, tris) taken through the 4 x 4 matrix, each triangle's winding kept
    facing the same way when the matrix mirrors."""
    matrix = np.asarray(matrix, dtype=np.float64)
    moved = vertices @ matrix[:3, :3].T + matrix[:3, 3]
    if np.linalg.det(matrix[:3, :3]) < 0:
        tris = tris[:, ::-1]
    return moved, np.ascontiguousarray(tris)


def surface_in_local_space(depsgraph, target, edited):
    """The evaluated mesh of object target, triangulated, in edited's own space: vertices taken
    through inverse(edited.matrix_world) @ target.matrix_world."""
    vertices, tris = evaluated_triangles(depsgraph, target)
    return transformed_surface(vertices, tris, edited.matrix_world.inverted() @ target.matrix_world)


class Part:
    """The selected vertices of an edit mesh in index order, with the edges and faces whose
    vertices are all selected, as a mesh of their own that carries every layer of the edit mesh
    (UVs, colours, materials, smoothing, custom normals, vertex groups...), all selected."""

    def __init__(self, bm):
        copy = bm.copy()
        try:
            bmesh.ops.delete(copy, geom=[v for v in copy.verts if not v.select], context="VERTS")
            self.mesh = bpy.data.meshes.new("Spindrove part")
            copy.to_mesh(self.mesh)
        finally:
            copy.free()
        for elements in (self.mesh.vertices, self.mesh.edges, self.mesh.polygons):
            elements.foreach_set("select", np.ones(len(elements), dtype=bool))
            elements.foreach_set("hide", np.zeros(len(elements), dtype=bool))
        self.vertices = len(self.mesh.vertices)

    def free(self):
        bpy.data.meshes.remove(self.mesh)


def doubled(mesh):
    """A new mesh of two copies of mesh, each carrying every layer."""
    bm = bmesh.new()
    try:
        bm.from_mesh(mesh)
        bm.from_mesh(mesh)
        twice = bpy.data.meshes.new("Spindrove copies")
        bm.to_mesh(twice)
        return twice
    finally:
        bm.free()


def repeated(part, copies):
    """A new mesh of copies copies of part.mesh, each carrying every layer: the copies of the
    powers of two that add up to copies, so a few additions however many copies."""
    bm, power = bmesh.new(), part.mesh
    try:
        while copies:
            if copies & 1:
                bm.from_mesh(power)
            copies >>= 1
            if copies:
                twice = doubled(power)
                if power is not part.mesh:
                    bpy.data.meshes.remove(power)
                power = twice
        mesh = bpy.data.meshes.new("Spindrove copies")
        bm.to_mesh(mesh)
        return mesh
    finally:
        bm.free()
        if power is not part.mesh:
            bpy.data.meshes.remove(power)


def add_copies(bm, part, positions):
    """Adds one copy of part to bm for each part.vertices rows of positions (the copy's vertices
    in part's order) and selects all the copies and nothing else. The copies are made as meshes
    of a block of copies each, whose positions are written at once and which the edit mesh takes
    in whole: every layer comes along, and no Python runs per vertex."""
    count = part.vertices
    copies = len(positions) // count if count else 0
    for elements in (bm.verts, bm.edges, bm.faces):
        for element in elements:
            if element.select:
                element.select = False
    bm.select_history.clear()
    if copies == 0:
        return
    co = np.ascontiguousarray(positions, dtype=np.float32).reshape(copies, 3 * count)
    per_block = max(1, min(copies, BLOCK_VERTICES // count))
    blocks = {}
    try:
        for first in range(0, copies, per_block):
            size = min(per_block, copies - first)
            if size not in blocks:
                blocks[size] = repeated(part, size)
            blocks[size].vertices.foreach_set("co", co[first : first + size].ravel())
            # The block's normals would be those of its last positions: made once, at the end.
            bm.from_mesh(blocks[size], face_normals=False, vertex_normals=False)
    finally:
        for mesh in blocks.values():
            bpy.data.meshes.remove(mesh)
    bm.normal_update()
