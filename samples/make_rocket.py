#!/usr/bin/env python3
"""Writes rocket.obj: a small rocket (body of revolution, nozzle and four fins) standing on a
launch pad beside its service tower. Z is up; one displayed unit is about a third of the
rocket's height. The rocket's vertices come first, so `--select 0-225` picks the rocket alone.

Usage: python3 samples/make_rocket.py > samples/rocket.obj
"""
import math

SEGMENTS = 16
# (height, radius) rings of the body, bottom to top.
PROFILE = [(0.00, 0.22), (0.15, 0.15), (0.20, 0.28), (0.50, 0.30), (1.00, 0.30), (1.50, 0.30),
           (2.00, 0.30), (2.30, 0.28), (2.50, 0.24), (2.70, 0.18), (2.85, 0.11), (2.95, 0.05)]
TIP = 3.0

vertices, faces = [], []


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
            faces.append([lower[k], lower[n], upper[n], upper[k]])
    tip = vertex(0, 0, TIP)
    for k in range(SEGMENTS):
        faces.append([rings[-1][k], rings[-1][(k + 1) % SEGMENTS], tip])
    bottom = vertex(0, 0, 0.05)
    for k in range(SEGMENTS):
        faces.append([rings[0][(k + 1) % SEGMENTS], rings[0][k], bottom])


def box(corners_low, corners_high):
    """A closed prism between two quads given counter-clockwise from below."""
    low = [vertex(*p) for p in corners_low]
    high = [vertex(*p) for p in corners_high]
    faces.append(low[::-1])
    faces.append(high)
    for k in range(4):
        n = (k + 1) % 4
        faces.append([low[k], low[n], high[n], high[k]])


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
            faces.append([grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]])
    base = -0.25
    corners = [vertex(-size, -size, base), vertex(size, -size, base),
               vertex(size, size, base), vertex(-size, size, base)]
    faces.append(corners[::-1])
    edges = [[grid[0][i] for i in range(steps + 1)],
             [grid[j][steps] for j in range(steps + 1)],
             [grid[steps][i] for i in range(steps, -1, -1)],
             [grid[j][0] for j in range(steps, -1, -1)]]
    for k, edge in enumerate(edges):
        faces.append(edge + [corners[(k + 1) % 4], corners[k]])


def tower():
    x0, y0, w = 0.65, -0.15, 0.22
    levels = [0.4 * k for k in range(8)]
    rings = [[vertex(x0, y0, z), vertex(x0 + w, y0, z), vertex(x0 + w, y0 + w, z),
              vertex(x0, y0 + w, z)] for z in levels]
    for lower, upper in zip(rings, rings[1:]):
        for k in range(4):
            n = (k + 1) % 4
            faces.append([lower[k], lower[n], upper[n], upper[k]])
    faces.append(rings[-1])
    # The arm that holds the rocket.
    box([(0.28, -0.04, 2.0), (x0, -0.04, 2.0), (x0, 0.04, 2.0), (0.28, 0.04, 2.0)],
        [(0.28, -0.04, 2.08), (x0, -0.04, 2.08), (x0, 0.04, 2.08), (0.28, 0.04, 2.08)])


body()
fins()
rocket = len(vertices)
pad()
tower()

print("# A small rocket on its launch pad, made for Spindrove's samples by make_rocket.py.")
print(f"# Vertices 0-{rocket - 1} are the rocket; the pad and the tower follow.")
for x, y, z in vertices:
    print(f"v {x:.4f} {y:.4f} {z:.4f}")
for face in faces:
    print("f " + " ".join(str(i) for i in face))
