#!/usr/bin/env bash
# Lists the C++ sources of our own code under ROOT, one a line: every .h and .cpp outside the
# build trees.
set -euo pipefail
cd "$1"
find . \( -path ./build -o -path ./out -o -path ./.git -o -name node_modules \) -prune -o \
    -type f \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | LC_ALL=C sort
