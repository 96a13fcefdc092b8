#!/bin/sh
# The .deb carries the module: cpack makes the package of this build, which depends on the
# Python the module was built for, on NumPy and on the package of every shared library that the
# tool and the module load directly; the module imports and runs from the package's own tree.
# Usage: deb_package.sh PYTHON BUILD_DIR WORK_DIR PACKAGE_DIR
set -eu
python=$1 build=$2 work=$3 folder=$4
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(ls "$work"/spindrove_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *python3-numpy*) ;; *) echo "Depends lacks python3-numpy: $depends" >&2; exit 1 ;; esac
dpkg-deb -x "$deb" "$work/root"
test -x "$work/root/usr/bin/spindrove"
# The packages of the libraries the package's programs need, as this machine resolves them.
for program in "$work/root/usr/bin/spindrove" "$work"/root/usr/"$folder"/spindrove/_spindrove*.so; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" && $2 !~ /^ld-linux/ {print $2}'); do
        path=$(ldd "$program" | awk -v name="$library" '$1 == name {print $3}')
        owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")")
        owner=${owner%%:*}
        case ", $depends," in *", $owner"[\ ,]*) ;; *)
            echo "Depends lacks $owner (for $library): $depends" >&2
            exit 1
            ;;
        esac
    done
done
cd "$work"
PYTHONPATH="$work/root/usr/$folder" "$python" -c "
import spindrove
assert spindrove.__file__.startswith('$work/root/usr/$folder/'), spindrove.__file__
assert spindrove.place([[0, 0, 0]], [0], copies=2, seed=1).positions.shape == (2, 3)
"
