#!/usr/bin/env python3
"""Writes rocket.obj and rocket.mtl: a small rocket (body of revolution, nozzle and four fins)
standing on a launch pad beside its service tower. Z is up; one displayed unit is about a third
of the rocket's height. The groups are rocket, pad and tower, so `--select g:rocket` picks the
rocket alone; its vertices also come first (`--select 0-225`). Materials: hull, fins, concrete
and steel.

Usage: python3 samples/make_rocket.py samples/rocket.obj
"""
import sys
import math

SEGMENTS = 16
# (height, radius) rings of the body, bottom to top.
PROFILE = [(0.00, 0.22), (0.15, 0.15), (0.20, 0.28), (0.50, 0.30), (1.00, 0.30), (1.50, 0.30),
           (2.00, 0.30), (2.30, 0.28), (2.50, 0.24), (2.70, 0.18), (2.85, 0.11), (2.95, 0.05)]
TIP = 3.0

vertices, faces = [], []
part = ("rocket", "hull", "1")  # the group, material and smoothing group of the faces being made


def faces_append(face):
    faces.append((face, part))


def vertex(x, y, z):
    vertices.append((x, y, z))
    return len(vertices)  # OBJ indices are 1-based


def body():
    rings = []
    for z, r in PROFILE:
        rings.append([vertex(r * math.cos(2 * math.pi * k / SEGMENTS),
                             r * math.sin(2 * math.pi * k / SEGMENTS), z)
                      for k in range(SEGMENTS)])
    for lower, upper in zip(rings, rings[1:]):
        for k in range(SEGMENTS):
            n = (k + 1) % SEGMENTS
            faces_append([lower[k], lower[n], upper[n], upper[k]])
    tip = vertex(0, 0, TIP)
    for k in range(SEGMENTS):
        faces_append([rings[-1][k], rings[-1][(k + 1) % SEGMENTS], tip])
    bottom = vertex(0, 0, 0.05)
    for k in range(SEGMENTS):
        faces_append([rings[0][(k + 1) % SEGMENTS], rings[0][k], bottom])


def box(corners_low, corners_high):
    """A closed prism between two quads given counter-clockwise from below."""
    low = [vertex(*p) for p in corners_low]
    high = [vertex(*p) for p in corners_high]
    faces_append(low[::-1])
    faces_append(high)
    for k in range(4):
        n = (k + 1) % 4
        faces_append([low[k], low[n], high[n], high[k]])


def fins():
    half = 0.025
    for angle in (45, 135, 225, 315):
        a = math.radians(angle)
        c, s = math.cos(a), math.sin(a)
        # The fin's outline in its own plane: (distance from axis, height).
        outline = [(0.26, 0.22), (0.75, 0.02), (0.75, 0.35), (0.26, 0.95)]

        def at(d, z, side):
            return (d * c - side * s, d * s + side * c, z)
        box([at(d, z, -half) for d, z in outline], [at(d, z, half) for d, z in outline])


def pad():
    size, steps, top = 1.2, 5, -0.02
    grid = [[vertex(-size + 2 * size * i / steps, -size + 2 * size * j / steps, top)
             for i in range(steps + 1)] for j in range(steps + 1)]
    for j in range(steps):
        for i in range(steps):
            faces_append([grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]])
    base = -0.25
    corners = [vertex(-size, -size, base), vertex(size, -size, base),
               vertex(size, size, base), vertex(-size, size, base)]
    faces_append(corners[::-1])
    edges = [[grid[0][i] for i in range(steps + 1)],
             [grid[j][steps] for j in range(steps + 1)],
             [grid[steps][i] for i in range(steps, -1, -1)],
             [grid[j][0] for j in range(steps, -1, -1)]]
    for k, edge in enumerate(edges):
        faces_append(edge + [corners[(k + 1) % 4], corners[k]])


def tower():
    x0, y0, w = 0.65, -0.15, 0.22
    levels = [0.4 * k for k in range(8)]
    rings = [[vertex(x0, y0, z), vertex(x0 + w, y0, z), vertex(x0 + w, y0 + w, z),
              vertex(x0, y0 + w, z)] for z in levels]
    for lower, upper in zip(rings, rings[1:]):
        for k in range(4):
            n = (k + 1) % 4
            faces_append([lower[k], lower[n], upper[n], upper[k]])
    faces_append(rings[-1])
    # The arm that holds the rocket.
    box([(0.28, -0.04, 2.0), (x0, -0.04, 2.0), (x0, 0.04, 2.0), (0.28, 0.04, 2.0)],
        [(0.28, -0.04, 2.08), (x0, -0.04, 2.08), (x0, 0.04, 2.08), (0.28, 0.04, 2.08)])


body()
part = ("rocket", "fins", "off")
fins()
rocket = len(vertices)
part = ("pad", "concrete", "off")
pad()
part = ("tower", "steel", "off")
tower()

MATERIALS = {"hull": (0.85, 0.86, 0.9), "fins": (0.75, 0.12, 0.1),
             "concrete": (0.55, 0.55, 0.52), "steel": (0.35, 0.38, 0.42)}

path = sys.argv[1] if len(sys.argv) > 1 else "rocket.obj"
library = path.rsplit("/", 1)[-1].rsplit(".", 1)[0] + ".mtl"
with open(path, "w") as obj:
    obj.write("# A small rocket on its launch pad, made for Spindrove's samples by make_rocket.py.\n")
    obj.write(f"# Vertices 0-{rocket - 1} are the rocket (group rocket); the pad and the tower follow.\n")
    obj.write(f"mtllib {library}\n")
    for x, y, z in vertices:
        obj.write(f"v {x:.4f} {y:.4f} {z:.4f}\n")
    written = (None, None, None)
    for face, (group, material, smooth) in faces:
        if group != written[0]:
            obj.write(f"g {group}\n")
        if material != written[1]:
            obj.write(f"usemtl {material}\n")
        if smooth != written[2]:
            obj.write(f"s {smooth}\n")
        written = (group, material, smooth)
        obj.write("f " + " ".join(str(i) for i in face) + "\n")
with open(path.rsplit(".", 1)[0] + ".mtl", "w") as mtl:
    mtl.write("# Materials of the rocket sample, made by make_rocket.py.\n")
    for name, (r, g, b) in MATERIALS.items():
        mtl.write(f"\nnewmtl {name}\nKd {r} {g} {b}\n")
