#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs all tests in one CTest run.
# Extra arguments go to ctest, e.g. scripts/test.sh -LE wine (skip the Wine tests); the labels
# are native, i386, wine, sanitize (the native suite under ASan and UBSan), fuzz (bounded
# fuzz runs), lint (checks of the sources, in the native build), blender (the add-on in
# headless Blender) and release-build (the tool built as the Release type with GCC and Clang,
# warnings as errors, in the native build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh test

# SPINDROVE_PRESETS limits the builds (and so the tests) to some presets, e.g. "native".
presets=()
for preset in ${SPINDROVE_PRESETS:-native i386 win32 win64 sanitize}; do
    grep -q "\"name\": \"$preset\"" CMakePresets.json && presets+=("$preset")
done
for preset in "${presets[@]}"; do
    echo "== building $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

if [[ " ${presets[*]} " == *" win64 "* ]]; then scripts/wine-prefix.sh; fi

# One CTest run over every build tree, so that a single closing line counts them all.
mkdir -p build/all
: >build/all/CTestTestfile.cmake
for preset in "${presets[@]}"; do
    echo "subdirs(\"$root/build/$preset\")" >>build/all/CTestTestfile.cmake
done
ctest --test-dir build/all -j2 --output-on-failure "$@"
