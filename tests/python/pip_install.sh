#!/bin/sh
# pip install . as the README gives it: offline, in a fresh virtual environment that sees the
# system's packages, without build isolation; then the module imports and runs.
# Usage: pip_install.sh PYTHON SOURCE_DIR WORK_DIR
set -eu
python=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
# The module's CMake build goes to the work folder, not the source tree.
SPINDROVE_BUILD_TEMP="$work/build" "$work/venv/bin/pip" install --no-build-isolation --no-index \
    --quiet "$source"
cd "$work"
"$work/venv/bin/python" -c "
import spindrove
print(spindrove.__version__)
r = spindrove.place([[0, 0, 0], [1, 0, 0]], [0, 1], copies=3, seed=1)
assert r.positions.shape == (6, 3), r.positions.shape
"
