"""The Geometry Nodes group of the live scatter, built by code once and shared by every scatter:
an instance of the part on each point of the scatter's mesh, turned and scaled by the points'
attributes rotation and scale and picked by variant; a share of them in the viewport, all of
them in renders; realized on demand, for Apply."""

import bpy

# Raised when the group's inputs or nodes change: a file's older group is then left alone and a
# new one built beside it.
VERSION = 1
TAG = "spindrove_scatter_nodes"
NAME = "Spindrove scatter"

# The group's inputs after the points: (socket type, name, default).
INPUTS = [
    ("NodeSocketObject", "Part", None),
    ("NodeSocketFloatFactor", "Viewport Share", 1.0),
    ("NodeSocketBool", "Realize", False),
]


def output(node, identifier):
    return next(socket for socket in node.outputs if socket.identifier == identifier)


def input_(node, identifier):
    return next(socket for socket in node.inputs if socket.identifier == identifier)


def named_attribute(tree, name, data_type, identifier):
    node = tree.nodes.new("GeometryNodeInputNamedAttribute")
    node.data_type = data_type
    node.inputs["Name"].default_value = name
    return output(node, identifier)


def build(tree):
    """The nodes and links of the group in tree (its inputs and output already made)."""
    nodes, link = tree.nodes, tree.links.new
    given = nodes.new("NodeGroupInput")
    part = nodes.new("GeometryNodeObjectInfo")
    part.transform_space = "ORIGINAL"  # the part's own geometry; its transform is in the points'
    part.inputs["As Instance"].default_value = True
    link(given.outputs["Part"], part.inputs["Object"])

    # Shown: every point in renders, a share of them (the same ones as the share grows) in the
    # viewport.
    viewport = nodes.new("GeometryNodeIsViewport")
    share = nodes.new("FunctionNodeRandomValue")
    share.data_type = "BOOLEAN"
    share.inputs["Seed"].default_value = 0
    link(given.outputs["Viewport Share"], share.inputs["Probability"])
    shown = nodes.new("FunctionNodeBooleanMath")
    shown.operation = "IMPLY"
    link(viewport.outputs["Is Viewport"], shown.inputs[0])
    link(output(share, "Value_003"), shown.inputs[1])

    instance = nodes.new("GeometryNodeInstanceOnPoints")
    link(given.outputs["Geometry"], instance.inputs["Points"])
    link(shown.outputs[0], instance.inputs["Selection"])
    link(part.outputs["Geometry"], instance.inputs["Instance"])
    instance.inputs["Pick Instance"].default_value = True
    link(named_attribute(tree, "variant", "INT", "Attribute_Int"), instance.inputs["Instance Index"])
    link(named_attribute(tree, "rotation", "FLOAT_VECTOR", "Attribute_Vector"),
         instance.inputs["Rotation"])
    link(named_attribute(tree, "scale", "FLOAT_VECTOR", "Attribute_Vector"),
         instance.inputs["Scale"])

    realize = nodes.new("GeometryNodeRealizeInstances")
    link(instance.outputs["Instances"], realize.inputs["Geometry"])
    switch = nodes.new("GeometryNodeSwitch")
    switch.input_type = "GEOMETRY"
    link(given.outputs["Realize"], input_(switch, "Switch_001"))
    link(instance.outputs["Instances"], input_(switch, "False_006"))
    link(realize.outputs["Geometry"], input_(switch, "True_006"))
    link(output(switch, "Output_006"), nodes.new("NodeGroupOutput").inputs["Geometry"])
    for x, node in enumerate((given, part, share, instance, switch), start=0):
        node.location = (250 * x, 0)


def node_group():
    """The group of this version: the file's own if it has one, else a new one."""
    for tree in bpy.data.node_groups:
        if tree.get(TAG) == VERSION and tree.bl_idname == "GeometryNodeTree":
            return tree
    tree = bpy.data.node_groups.new(NAME, "GeometryNodeTree")
    tree[TAG] = VERSION
    tree.inputs.new("NodeSocketGeometry", "Geometry")
    for kind, name, default in INPUTS:
        socket = tree.inputs.new(kind, name)
        if default is not None:
            socket.default_value = default
    tree.inputs["Viewport Share"].min_value = 0
    tree.inputs["Viewport Share"].max_value = 1
    tree.outputs.new("NodeSocketGeometry", "Geometry")
    build(tree)
    return tree


def set_input(modifier, name, value):
    """Sets the modifier's value of the group input name."""
    modifier[modifier.node_group.inputs[name].identifier] = value
