"""Renders docs/blender_scatter.png: the Spindrove scatter add-on run in Blender, rocks filling a
rolling ground. A rock in Edit Mode is scattered onto the ground object as many times as fit
1.4 units apart, then the scene is drawn by the Workbench engine. Run as

    PYTHONPATH=build/native/python xvfb-run -a blender -b --factory-startup \\
        --python scripts/blender_picture.py -- docs/blender_scatter.png
"""

import math
import os
import random
import sys

import bmesh
import bpy

OUT = os.path.abspath(sys.argv[sys.argv.index("--") + 1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blender"))
import spindrove_scatter  # noqa: E402


def material(name, colour):
    made = bpy.data.materials.new(name)
    made.diffuse_color = colour
    return made


def make_ground():
    """A 24 x 24 rolling ground, tilted and turned as an object of its own."""
    bm = bmesh.new()
    bmesh.ops.create_grid(bm, x_segments=48, y_segments=48, size=12)
    for v in bm.verts:
        v.co.z = 0.9 * math.sin(v.co.x / 3.1) * math.cos(v.co.y / 4.3) + 0.02 * v.co.x
    mesh = bpy.data.meshes.new("Ground")
    bm.to_mesh(mesh)
    mesh.materials.append(material("Grass", (0.36, 0.55, 0.24, 1)))
    ground = bpy.data.objects.new("Ground", mesh)
    ground.rotation_euler.z = 0.3
    return ground


def make_rock():
    """A lumpy rock, flat at its base, in two materials (stone, moss), before the ground."""
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=2, radius=0.5)
    rng = random.Random(7)
    for v in bm.verts:
        v.co *= 1 + 0.22 * (rng.random() - 0.5)
        v.co.z = max(v.co.z * 0.7, -0.2)
    for face in bm.faces:
        face.material_index = 1 if face.calc_center_median().z > 0.25 else 0
    mesh = bpy.data.meshes.new("Rocks")
    bm.to_mesh(mesh)
    mesh.materials.append(material("Stone", (0.55, 0.53, 0.5, 1)))
    mesh.materials.append(material("Moss", (0.42, 0.5, 0.2, 1)))
    rocks = bpy.data.objects.new("Rocks", mesh)
    rocks.location = (0, -15.5, 0)
    return rocks


def scatter(rocks):
    bpy.context.view_layer.objects.active = rocks
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    bpy.ops.mesh.spindrove_scatter(on="Ground", fill=True, min_distance=1.4, scale=(0.6, 1.5),
                                   rotate=[math.radians(a) for a in (10, 10, 179)],
                                   seed="20261213")
    bpy.ops.object.mode_set(mode="OBJECT")


def render():
    scene = bpy.context.scene
    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    camera.location = (0, -33, 17)
    camera.rotation_euler = (math.radians(60), 0, 0)
    camera.data.lens = 31
    scene.collection.objects.link(camera)
    scene.camera = camera
    scene.render.engine = "BLENDER_WORKBENCH"
    shading = scene.display.shading
    shading.light, shading.color_type = "STUDIO", "MATERIAL"
    shading.show_shadows = shading.show_cavity = True
    shading.background_type = "WORLD"
    scene.display.shadow_focus = 0.4
    scene.world = bpy.data.worlds.new("Sky")
    scene.world.color = (0.62, 0.72, 0.82)
    scene.render.resolution_x, scene.render.resolution_y = 960, 512
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.compression = 100
    scene.render.filepath = OUT
    bpy.ops.render.render(write_still=True)


def main():
    spindrove_scatter.register()
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    ground, rocks = make_ground(), make_rock()
    for obj in (ground, rocks):
        bpy.context.scene.collection.objects.link(obj)
    scatter(rocks)
    render()


main()
