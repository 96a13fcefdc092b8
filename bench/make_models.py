#!/usr/bin/env python3
"""Writes the OBJ models that bench/scatter_vs_blender.py gives to spindrove and to Blender.

    bench/make_models.py sphere RINGS SEGMENTS OUT.obj   a UV sphere of radius 1 in quads
    bench/make_models.py grid WIDE DEEP OUT.obj          a flat grid one unit apart in quads

Both have vertex and face lines only (no normals, texture coordinates or groups), so that both
tools read and write the same geometry and nothing else.
"""
import math
import sys


def write_lines(path, vertices, faces):
    """vertices: (x, y, z) tuples; faces: tuples of 0-based vertex indices."""
    with open(path, "w") as out:
        # Four decimals: the tool's unit scale of 1000 keeps three, and the files stay small
        # enough to write from Python in seconds.
        out.writelines("v %.4f %.4f %.4f\n" % v for v in vertices)
        out.writelines("f %s\n" % " ".join(str(i + 1) for i in face) for face in faces)


def sphere(rings, segments):
    """rings x segments vertices, the poles left out so that every face is a quad:
    (rings - 1) x segments quads."""
    vertices = []
    for ring in range(rings):
        polar = math.pi * (ring + 1) / (rings + 1)
        z, radius = math.cos(polar), math.sin(polar)
        for segment in range(segments):
            around = 2 * math.pi * segment / segments
            vertices.append((radius * math.cos(around), radius * math.sin(around), z))
    faces = []
    for ring in range(rings - 1):
        here, above = ring * segments, (ring + 1) * segments
        for segment in range(segments):
            following = (segment + 1) % segments
            faces.append((here + segment, here + following, above + following, above + segment))
    return vertices, faces


def grid(wide, deep):
    """wide x deep vertices one unit apart, a quad in every cell: (wide - 1) x (deep - 1)."""
    vertices = [(float(column), float(row), 0.0) for row in range(deep) for column in range(wide)]
    faces = [(row * wide + column, row * wide + column + 1, (row + 1) * wide + column + 1,
              (row + 1) * wide + column)
             for row in range(deep - 1) for column in range(wide - 1)]
    return vertices, faces


def write_model(kind, first, second, path):
    vertices, faces = {"sphere": sphere, "grid": grid}[kind](first, second)
    write_lines(path, vertices, faces)
    return len(vertices), len(faces)


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[1] not in ("sphere", "grid"):
        sys.exit(__doc__)
    write_model(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
