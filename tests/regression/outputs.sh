#!/usr/bin/env bash
# Byte-for-byte regression of the tool's outputs: runs spindrove on the samples and on small
# generated models in every pairing of formats (OBJ, glTF, GLB in and out), with a fixed seed,
# with --transforms and with --engine host, and compares the SHA-256 of every file written with
# outputs.sha256 beside this script.
#
#   outputs.sh TOOL            check; a difference names the files that changed and fails
#   outputs.sh TOOL --update   rewrite outputs.sha256 from this build (after a deliberate change)
#
# Every run works in a fresh folder under relative names, so no path of this machine reaches an
# output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/outputs.sha256"
root=$(cd "$here/../.." && pwd)
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
update=${2:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A small OBJ model that uses what the readers and writers carry: groups, objects, materials,
# smoothing groups, normals, texture coordinates, vertex colours, lines and points, and a face
# that the selection cuts.
make_models() {
    cat >kit.mtl <<'EOF'
newmtl red
Kd 0.8 0.1 0.1
newmtl glass
Kd 0.2 0.3 0.9
d 0.5
EOF
    cat >kit.obj <<'EOF'
# A box and a stand, for the regression of the tool's outputs.
mtllib kit.mtl
o box
v 0 0 0 1 0 0
v 1 0 0 0 1 0
v 1 1 0 0 0 1
v 0 1 0 1 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn 1 0 0
g box
usemtl red
s 1
f 1/1/1 4/4/1 3/3/1 2/2/1
f 5/1/2 6/2/2 7/3/2 8/4/2
usemtl glass
s off
f 2/1/3 3/2/3 7/3/3 6/4/3
l 1 5
p 8
o stand
g stand
v 0.5 0.5 -2
v 2 0.5 -2
v 2 2 -2
f 9 10 11
f 1 9 10
EOF
    # The same box in CR LF line endings, without a material library.
    printf 'v 0 0 0\r\nv 2 0 0\r\nv 2 2 0\r\nv 0 2 0\r\nf 1 2 3 4\r\n' >crlf.obj
}

run() { # NAME ARGS...: one run of the tool, its outputs named after NAME
    local name=$1
    shift
    "$tool" "$@" >/dev/null 2>"$name.stderr" || {
        echo "outputs.sh: $name failed:" >&2
        cat "$name.stderr" >&2
        exit 1
    }
    rm "$name.stderr"
}

make_models
cp "$root/samples/rocket.obj" "$root/samples/rocket.mtl" "$root/samples/plinth.gltf" \
    "$root/samples/plinth.bin" "$root/samples/plinth.png" "$root/samples/plinth.glb" .

scatter=(--copies 5 --rotate 40,90,170 --range 3,2,1 --reference 0,0,1 --seed 20261211)

# The generated model in glTF and GLB, made by the tool itself (no copies), then every pairing.
run kit_to_gltf kit.obj -o kit.gltf --copies 0 --seed 1
run kit_to_glb kit.obj -o kit.glb --copies 0 --seed 1
for input in kit.obj kit.gltf kit.glb rocket.obj plinth.gltf plinth.glb; do
    stem=${input%.*}_${input##*.}
    for format in obj gltf glb; do
        run "$stem.$format" "$input" -o "out_$stem.$format" "${scatter[@]}"
    done
done

# Selections by name, transforms, the host engine and the dialog's readings.
run rocket_select rocket.obj -o sel_rocket.obj --select g:rocket --copies 30 --rotate 40,40,170 \
    --range 14,14,6 --reference 0,0,6 --seed 20261211 --transforms sel_rocket.json
run rocket_host rocket.obj -o host_rocket.obj --select g:rocket --copies 30 --rotate 40,40,170 \
    --range 14,14,6 --reference 0,0,6 --seed 20261211 --engine host --transforms host_rocket.json
run plinth_select plinth.glb -o sel_plinth.glb --select mesh:crate --copies 40 --rotate 0,0,179 \
    --range 8,8,0 --seed 7 --transforms sel_plinth.json
run plinth_host plinth.gltf -o host_plinth.gltf --select node:crate --copies 12 --rotate 179 \
    --range 4 --seed 7 --engine host
run kit_cut kit.obj -o cut_kit.obj --select 0-7 --copies 4 --rotate 179,1,90 --range 2 --seed 3 \
    --transforms cut_kit.json
run kit_host kit.gltf -o host_kit.obj --select 0-7 --copies 4 --rotate 179,1,90 --range 2 \
    --seed 3 --engine host
run kit_scale kit.obj -o scale_kit.glb --unit-scale 3.7 --copies 3 --rotate 45 --range 0.81 \
    --seed 11 --transforms scale_kit.json
run kit_dialog kit.obj -o dialog_kit.obj --as-dialog --copies 0012 --rotate 270 --range -2 \
    --seed 4294967295
run crlf crlf.obj -o out_crlf.obj --copies 2 --rotate 90 --range 5 --seed 0
run crlf_host crlf.obj -o host_crlf.gltf --copies 2 --rotate 90 --range 5 --seed 0 --engine host

# Every file the runs wrote, inputs that the tool made included; the given inputs are left out.
rm rocket.obj rocket.mtl plinth.gltf plinth.bin plinth.png plinth.glb kit.obj kit.mtl crlf.obj
actual=$(find . -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum)

if [ "$update" = --update ]; then
    printf '%s\n' "$actual" >"$expected"
    echo "outputs.sh: wrote $(wc -l <"$expected") hashes to $expected"
    exit 0
fi
if ! diff <(cat "$expected") <(printf '%s\n' "$actual") >"$work/diff"; then
    echo "outputs.sh: the tool's outputs differ from $expected (< expected, > this build):" >&2
    cat "$work/diff" >&2
    echo "outputs.sh: after a deliberate change, run: $0 TOOL --update" >&2
    exit 1
fi
echo "outputs.sh: $(wc -l <"$expected") outputs as expected"
