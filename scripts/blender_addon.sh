#!/usr/bin/env bash
# Makes the Blender add-on's installable zip: blender/spindrove_scatter with the spindrove
# module of a build (its package folder, python/spindrove) copied into it, where the add-on
# looks first. The module must be built for the Python of the Blender that installs the zip.
#   scripts/blender_addon.sh [BUILD_DIR [ZIP]]    (build/native, build/spindrove_scatter.zip)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
zip=${2:-$root/build/spindrove_scatter.zip}
module=$build/python/spindrove

# A path as the message quotes it: its last 60 characters at most.
quoted() { ((${#1} <= 60)) && echo "'$1'" || echo "'...${1: -57}'"; }

if ! compgen -G "$module/_spindrove*.so" >/dev/null; then
    echo "blender_addon.sh: no spindrove module in $(quoted "$module"): build it first" >&2
    exit 2
fi

# Staged beside the zip and moved into place, so the zip appears whole or not at all.
mkdir -p "$(dirname "$zip")"
stage=$(mktemp -d "$(dirname "$zip")/.spindrove_scatter.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/spindrove_scatter"
cp "$root"/blender/spindrove_scatter/*.py "$stage/spindrove_scatter/"
mkdir "$stage/spindrove_scatter/spindrove"
cp "$module"/__init__.py "$module"/_spindrove*.so "$stage/spindrove_scatter/spindrove/"
# Without its debugging sections the module is a tenth of its size.
strip --strip-debug "$stage"/spindrove_scatter/spindrove/_spindrove*.so
(cd "$stage" && python3 -m zipfile -c addon.zip spindrove_scatter)
mv "$stage/addon.zip" "$zip"
echo "$zip"
