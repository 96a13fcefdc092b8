#!/usr/bin/env python3
"""Writes a small glTF 2.0 model: a textured crate standing on a stone plinth.

The plinth (material "stone", no texture) is the root node; the crate (material "crate", its
base colour from a 4 x 4 checkerboard PNG) is its child, moved up, turned 30 degrees about Y
and scaled by 0.8. Y is up, as in glTF. Both meshes have normals; the crate has texture
coordinates. The same model is written twice:

  plinth.gltf  JSON, its geometry in plinth.bin and its texture in plinth.png beside it
  plinth.glb   one binary file holding the geometry and the texture

Usage: python3 samples/make_plinth.py [FOLDER]   (default: the folder of this script)
"""
import json
import math
import os
import struct
import sys
import zlib

FLOAT, UNSIGNED_SHORT = 5126, 5123
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


def png(width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def box(low, high, with_texcoords):
    """A box's 24 vertices (4 per side, flat normals) and 12 counter-clockwise triangles."""
    positions, normals, texcoords, indices = [], [], [], []
    for axis in range(3):
        for sign in (-1, 1):
            u_axis, v_axis = (axis + 1) % 3, (axis + 2) % 3
            if sign < 0:
                u_axis, v_axis = v_axis, u_axis
            base = len(positions)
            for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = high[axis] if sign > 0 else low[axis]
                p[u_axis] = (low, high)[u][u_axis]
                p[v_axis] = (low, high)[v][v_axis]
                positions.append(p)
                n = [0.0, 0.0, 0.0]
                n[axis] = float(sign)
                normals.append(n)
                texcoords.append([float(u), float(1 - v)])
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, texcoords if with_texcoords else None, indices


class Buffer:
    """The binary data: each piece 4-byte aligned, with its buffer view and accessor."""

    def __init__(self):
        self.data = bytearray()
        self.views, self.accessors = [], []

    def view(self, data, target=None):
        while len(self.data) % 4:
            self.data.append(0)
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.data += data
        self.views.append(view)
        return len(self.views) - 1

    def floats(self, rows, kind):
        data = b"".join(struct.pack("<%df" % len(r), *r) for r in rows)
        # min and max as the stored floats read them.
        stored = [struct.unpack("<%df" % len(r), struct.pack("<%df" % len(r), *r)) for r in rows]
        self.accessors.append({
            "bufferView": self.view(data, ARRAY_BUFFER), "componentType": FLOAT,
            "count": len(rows), "type": kind,
            "min": [min(c) for c in zip(*stored)], "max": [max(c) for c in zip(*stored)]})
        return len(self.accessors) - 1

    def indices(self, values):
        data = struct.pack("<%dH" % len(values), *values)
        self.accessors.append({
            "bufferView": self.view(data, ELEMENT_ARRAY_BUFFER),
            "componentType": UNSIGNED_SHORT, "count": len(values), "type": "SCALAR",
            "min": [min(values)], "max": [max(values)]})
        return len(self.accessors) - 1


def mesh(buffer, name, material, geometry):
    positions, normals, texcoords, indices = geometry
    attributes = {"POSITION": buffer.floats(positions, "VEC3"),
                  "NORMAL": buffer.floats(normals, "VEC3")}
    if texcoords:
        attributes["TEXCOORD_0"] = buffer.floats(texcoords, "VEC2")
    return {"name": name, "primitives": [
        {"attributes": attributes, "indices": buffer.indices(indices), "material": material}]}


def document(binary, texture):
    buffer = Buffer()
    meshes = [mesh(buffer, "plinth", 0, box((-1, 0, -1), (1, 0.5, 1), False)),
              mesh(buffer, "crate", 1, box((-0.5, 0, -0.5), (0.5, 1, 0.5), True))]
    image = {"name": "checker"}
    if binary:
        image.update(bufferView=buffer.view(texture), mimeType="image/png")
    else:
        image["uri"] = "plinth.png"
    half = math.radians(30) / 2
    gltf = {
        "asset": {"version": "2.0", "generator": "samples/make_plinth.py"},
        "scene": 0,
        "scenes": [{"name": "plinth with crate", "nodes": [0]}],
        "nodes": [{"name": "plinth", "mesh": 0, "children": [1]},
                  {"name": "crate", "mesh": 1, "translation": [0.25, 0.5, 0.0],
                   "rotation": [0.0, math.sin(half), 0.0, math.cos(half)],
                   "scale": [0.8, 0.8, 0.8]}],
        "meshes": meshes,
        "materials": [
            {"name": "stone", "pbrMetallicRoughness": {
                "baseColorFactor": [0.6, 0.58, 0.55, 1.0], "metallicFactor": 0.0}},
            {"name": "crate", "pbrMetallicRoughness": {
                "baseColorTexture": {"index": 0}, "metallicFactor": 0.0}}],
        "textures": [{"sampler": 0, "source": 0}],
        "samplers": [{"magFilter": 9728, "minFilter": 9728}],
        "images": [image],
        "accessors": buffer.accessors,
        "bufferViews": buffer.views,
        "buffers": [{"byteLength": len(buffer.data)}],
    }
    if not binary:
        gltf["buffers"][0]["uri"] = "plinth.bin"
    return gltf, bytes(buffer.data)


def glb(gltf, data):
    text = json.dumps(gltf, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    data += b"\0" * (-len(data) % 4)
    chunks = (struct.pack("<II", len(text), 0x4E4F534A) + text
              + struct.pack("<II", len(data), 0x004E4942) + data)
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    light, dark = (222, 184, 135), (139, 90, 43)
    texture = png(4, 4, lambda x, y: light if (x + y) % 2 == 0 else dark)
    gltf, data = document(False, texture)
    with open(os.path.join(folder, "plinth.gltf"), "w") as out:
        json.dump(gltf, out, indent=1)
        out.write("\n")
    with open(os.path.join(folder, "plinth.bin"), "wb") as out:
        out.write(data)
    with open(os.path.join(folder, "plinth.png"), "wb") as out:
        out.write(texture)
    with open(os.path.join(folder, "plinth.glb"), "wb") as out:
        out.write(glb(*document(True, texture)))


if __name__ == "__main__":
    main()
