#!/usr/bin/env bash
# Builds the tool as a packager builds it, the Release build type (-O3, NDEBUG), with one
# compiler and our warnings as errors, and checks that it writes what the tested build writes:
# the regression's outputs, byte for byte.
#
#   release_build.sh SOURCE BUILD C_COMPILER CXX_COMPILER
#
# Only the tool and its libraries are built; BUILD is kept, so a second run builds what changed.
set -euo pipefail
source=$1 build=$2 cc=$3 cxx=$4

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DSPINDROVE_WERROR=ON \
    -DSPINDROVE_TOOLS=ON -DSPINDROVE_PYTHON=OFF -DSPINDROVE_TESTS=OFF -DSPINDROVE_FUZZ=OFF \
    >/dev/null
cmake --build "$build" --target spindrove -j 2
bash "$source/tests/regression/outputs.sh" "$build/cli/spindrove"
