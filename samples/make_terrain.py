#!/usr/bin/env python3
"""Writes terrain.obj and terrain.mtl: a hilly ground of 32 x 32 quads, 24 x 24 units, and one
rock beside it, for scattering rocks on a surface. Z is up. The groups are ground and rock, so
`--select g:rock --on g:ground` stands copies of the rock on the ground. The rock is a lumpy
ball of 26 vertices, flattened, its base on z = 0. Materials: grass and stone.

Usage: python3 samples/make_terrain.py samples/terrain.obj
"""
import math
import sys

QUADS = 32
SIZE = 24.0


def height(x, y):
    """Rolling hills with a ridge: smooth, deterministic, within about +-2 units."""
    return (1.2 * math.sin(x * 0.35) * math.cos(y * 0.27) + 0.6 * math.sin(x * 0.9 + y * 0.6)
            + 1.5 * math.exp(-((x - 15) ** 2) / 18.0))


def ground(out, first):
    step = SIZE / QUADS
    out.append("g ground\nusemtl grass")
    for j in range(QUADS + 1):
        for i in range(QUADS + 1):
            x, y = i * step, j * step
            out.append("v %.4f %.4f %.4f" % (x, y, height(x, y)))
    for j in range(QUADS):
        for i in range(QUADS):
            a = first + j * (QUADS + 1) + i
            out.append("f %d %d %d %d" % (a, a + 1, a + QUADS + 2, a + QUADS + 1))
    return first + (QUADS + 1) ** 2


def rock(out, first):
    """A ball of a pole, four rings of six and a pole, squashed and dented so that no two copies
    look alike once turned; centred at (-3, 12), its lowest point on z = 0."""
    points = [(0.0, 0.0, -1.0)]
    for ring in range(1, 5):
        theta = math.pi * ring / 5
        for k in range(6):
            phi = 2 * math.pi * (k + 0.5 * (ring % 2)) / 6
            dent = 1.0 + 0.18 * math.sin(3 * phi + ring)
            points.append((dent * math.sin(theta) * math.cos(phi),
                           dent * math.sin(theta) * math.sin(phi), -math.cos(theta)))
    points.append((0.0, 0.0, 1.0))
    out.append("g rock\nusemtl stone")
    for x, y, z in points:
        out.append("v %.4f %.4f %.4f" % (-3 + 0.4 * x, 12 + 0.32 * y, 0.25 * (z + 1)))
    top = first + 25
    for k in range(6):
        out.append("f %d %d %d" % (first, first + 1 + (k + 1) % 6, first + 1 + k))
    for ring in range(3):
        for k in range(6):
            a, b = first + 1 + ring * 6 + k, first + 1 + ring * 6 + (k + 1) % 6
            out.append("f %d %d %d %d" % (a, b, b + 6, a + 6))
    for k in range(6):
        out.append("f %d %d %d" % (top, first + 19 + k, first + 19 + (k + 1) % 6))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "terrain.obj"
    out = ["# A hilly ground and a rock, made by make_terrain.py.", "mtllib terrain.mtl"]
    rock(out, 1)
    ground(out, 27)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    with open(path[:-4] + ".mtl", "w") as f:
        f.write("# Materials of the terrain sample, made by make_terrain.py.\n\n"
                "newmtl grass\nKd 0.42 0.6 0.3\n\nnewmtl stone\nKd 0.5 0.48 0.45\n")


main()
