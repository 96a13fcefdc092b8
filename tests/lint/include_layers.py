#!/usr/bin/env python3
"""Checks every #include of our own code against the folders' layers.

Each folder may include only from itself and the folders listed for it below, so that the
folders stack without a loop: a folder never includes one above it. An include of our own code
names its folder from the root ("engine/turn.h"); a name without a folder is a file beside the
includer. Third-party and system headers (any other first component) are not checked.

    include_layers.py ROOT            check; every offending line is named, and the exit is 1
    include_layers.py ROOT --graph    print the folders and what each includes, lowest first
"""
import os
import re
import sys

# Each folder and the folders below it that it may include, lowest first.
LAYERS = {
    # The host's records, the parameter set, its texts and readings, the integer conversions.
    "contract": [],
    # The duplication engine over the host's records.
    "engine": ["contract"],
    # The reference host and the direct run (the tool's engine of whole copies).
    "host": ["contract", "engine"],
    # Our window-class layer over Win32; knows nothing of the plug-in.
    "owl": [],
    # The plug-in's Windows parts: the entry, the dialog, the window state, the resources.
    "plugin": ["contract", "engine", "owl"],
    # The placements on a surface: the standard library and the truncating arithmetic only.
    "scatter": ["contract"],
    # The command-line tool, in layers: the scene and what every format shares; one folder per
    # format; the output files; the preview; the command line, the plan and the run.
    "scene": ["engine", "host"],
    "obj": ["host", "scene"],
    "gltf": ["scene"],
    "outputs": ["engine", "scene", "gltf"],
    "preview": ["scene"],
    "cli": ["contract", "engine", "host", "scatter", "scene", "obj", "gltf", "outputs", "preview"],
    # Tests, benchmarks and fuzzers sit on top of what they exercise.
    "tests": ["contract", "engine", "host", "owl", "plugin", "scatter", "scene", "obj", "gltf",
              "outputs", "preview", "cli"],
    "bench": ["contract", "engine", "host", "scatter", "scene", "obj", "gltf", "outputs",
              "preview", "cli", "tests"],
    "fuzz": ["contract", "engine", "host", "scatter", "scene", "obj", "gltf", "outputs",
             "preview", "cli"],
    # The Python module, on the tool's request, plan and copies.
    "python": ["contract", "engine", "host", "scatter", "scene", "obj", "gltf", "outputs",
               "preview", "cli"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".rc")
SKIPPED = {"build", "out", "samples", "docs", "scripts", "cmake", ".git", ".ci", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources(root):
    """Yields (folder, path) for each source file of our own code."""
    for top in sorted(os.listdir(root)):
        if top in SKIPPED or not os.path.isdir(os.path.join(root, top)):
            continue
        for directory, subdirectories, files in os.walk(os.path.join(root, top)):
            subdirectories[:] = sorted(d for d in subdirectories if d not in SKIPPED)
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield top, os.path.join(directory, name)


def includes(path):
    """Yields (line number, bracket, name) for each #include of the file."""
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def has_loop(edges):
    """True when the folder graph has a cycle."""
    state = {}

    def visit(folder):
        state[folder] = "open"
        for below in edges.get(folder, ()):
            if state.get(below) == "open" or (below not in state and visit(below)):
                return True
        state[folder] = "done"
        return False

    return any(folder not in state and visit(folder) for folder in edges)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    faults = []
    edges = {}
    for folder, path in sources(root):
        relative = os.path.relpath(path, root)
        if folder not in LAYERS:
            faults.append(f"{relative}: folder {folder}/ has no layer in {__file__}")
            continue
        for number, bracket, name in includes(path):
            first = name.split("/")[0]
            if "/" not in name or first not in LAYERS:
                if bracket == '"' and "/" not in name and not os.path.exists(
                        os.path.join(os.path.dirname(path), name)):
                    faults.append(f"{relative}:{number}: \"{name}\" is not beside it")
                continue
            if first != folder:
                edges.setdefault(folder, set()).add(first)
            if first != folder and first not in LAYERS[folder]:
                faults.append(f"{relative}:{number}: {folder}/ may not include {name} "
                              f"(it may include {', '.join(LAYERS[folder]) or 'nothing else'})")
    if has_loop(edges):
        faults.append("the folders include each other in a loop")
    if len(sys.argv) > 2 and sys.argv[2] == "--graph":
        for folder in LAYERS:
            print(f"{folder}/ -> {', '.join(sorted(edges.get(folder, ()))) or '(nothing)'}")
    for fault in faults:
        print(f"include_layers: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
