#!/bin/sh
# cmake --install puts the package where the system Python looks: installed under a scratch
# prefix it imports from there, and the same folder under /usr and /usr/local is on the
# system Python's path.
# Usage: cmake_install.sh PYTHON BUILD_DIR WORK_DIR PACKAGE_DIR
set -eu
python=$1 build=$2 work=$3 folder=$4
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cd "$work"
PYTHONPATH="$work/prefix/$folder" "$python" -c "
import spindrove, sys
assert spindrove.__file__.startswith('$work/prefix/$folder/'), spindrove.__file__
assert spindrove.place([[0, 0, 0]], [0], copies=2, seed=1).positions.shape == (2, 3)
"
"$python" -c "
import sys
for prefix in ('/usr', '/usr/local'):
    assert prefix + '/$folder' in sys.path, (prefix + '/$folder', sys.path)
"
