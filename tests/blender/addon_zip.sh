#!/bin/sh
# The add-on's zip installs in Blender and runs on the module it carries: made by
# scripts/blender_addon.sh from BUILD_DIR, installed into a scratch user folder by a headless
# Blender with no spindrove module on Python's path.
# Usage: addon_zip.sh BLENDER SOURCE_DIR BUILD_DIR WORK_DIR
set -eu
blender=$1 source=$2 build=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
bash "$source/scripts/blender_addon.sh" "$build" "$work/spindrove_scatter.zip" >/dev/null
env -u PYTHONPATH BLENDER_USER_SCRIPTS="$work/scripts" BLENDER_USER_CONFIG="$work/config" \
    "$blender" -b --factory-startup --python-exit-code 1 \
    --python "$source/tests/blender/test_zip.py" -- "$work/spindrove_scatter.zip" "$work/scripts"
