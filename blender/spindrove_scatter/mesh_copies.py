"""The mesh side of a run: the selected part of an edit mesh, a placement surface in the edited
mesh's own space, and the copies added to the mesh."""

import bmesh
import numpy as np


class SelectedPart:
    """The selected vertices of a BMesh in index order, with the edges and faces whose vertices
    are all selected: what a copy carries."""

    def __init__(self, bm):
        bm.verts.index_update()
        self.verts = [v for v in bm.verts if v.select]
        self.edges = [e for e in bm.edges if e.verts[0].select and e.verts[1].select]
        self.faces = [f for f in bm.faces if all(v.select for v in f.verts)]
        self.indices = np.array([v.index for v in self.verts], dtype=np.int64)


def vertex_positions(bm):
    """(n, 3) float64 positions of every vertex of bm, in index order (the mesh's own space)."""
    return np.array([v.co[:] for v in bm.verts], dtype=np.float64).reshape(-1, 3)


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


def surface_in_local_space(depsgraph, target, edited):
    """The evaluated mesh of object target, triangulated, as (vertices, faces) in edited's own
    space: vertices taken through inverse(edited.matrix_world) @ target.matrix_world, each
    triangle's winding kept facing the same way when that transform mirrors."""
    to_local = np.array(edited.matrix_world.inverted() @ target.matrix_world)
    evaluated = target.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        mesh.calc_loop_triangles()
        co = np.empty(3 * len(mesh.vertices))
        mesh.vertices.foreach_get("co", co)
        tris = np.empty(3 * len(mesh.loop_triangles), dtype=np.int64)
        mesh.loop_triangles.foreach_get("vertices", tris)
    finally:
        evaluated.to_mesh_clear()
    vertices = co.reshape(-1, 3) @ to_local[:3, :3].T + to_local[:3, 3]
    tris = tris.reshape(-1, 3)
    if np.linalg.det(to_local[:3, :3]) < 0:
        tris = tris[:, ::-1]
    return vertices, np.ascontiguousarray(tris)


def duplicates(bm, part, copies):
    """copies duplicates of part added to bm, each as (verts, edges, faces) in part's order.
    Each round duplicates all the copies made so far at once (bmesh's duplicate walks the whole
    mesh, so one call per copy would take time quadratic in the copies); the new elements come
    out in copy order."""
    made = []
    while len(made) < copies:
        sources = made[: copies - len(made)] or [(part.verts, part.edges, part.faces)]
        geom = [element for source in sources for kind in source for element in kind]
        out = bmesh.ops.duplicate(bm, geom=geom)
        maps = out["vert_map"], out["edge_map"], out["face_map"]
        made += [tuple([m[e] for e in kind] for m, kind in zip(maps, source)) for source in sources]
    return made


def add_copies(bm, part, positions):
    """Adds one copy of part to bm for each len(part.verts) rows of positions (the copy's
    vertices in part's order) and selects all the copies and nothing else. Duplicating carries
    every layer: UVs, colours, materials, smoothing, custom normals."""
    rows = positions.tolist()
    count = len(part.verts)
    made = duplicates(bm, part, len(rows) // count) if count else []
    for elements in (bm.verts, bm.edges, bm.faces):
        for element in elements:
            element.select = False
    for c, (verts, edges, faces) in enumerate(made):
        for vertex, co in zip(verts, rows[c * count : (c + 1) * count]):
            vertex.co = co
            vertex.select = True
        for element in edges + faces:
            element.select = True
    bm.select_history.clear()
