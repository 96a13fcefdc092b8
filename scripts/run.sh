#!/usr/bin/env bash
# The main job: installs what is missing, builds the tool (release preset) and scatters copies of
# the bundled rocket above its launch pad, writing out/rocket.obj and the preview out/rocket.png;
# then stands rocks on the bundled terrain, spaced, scaled and turned to the ground, writing
# out/terrain.obj and out/terrain.png. Extra arguments go to spindrove's rocket run (e.g. --seed 7
# to pick another scatter).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
# The release preset builds the tool alone: a fresh machine needs only the run packages for it.
cmake --preset release >/dev/null
cmake --build --preset release --target spindrove

mkdir -p out
cp samples/rocket.mtl out/ # the model names it beside itself
# The rocket is the group rocket; the pad and the tower stay where they are. An option may be
# given once, so a default gives way to the same option among the arguments.
defaults=(--preview out/rocket.png --select g:rocket --copies 30 --rotate 40,40,170
    --range 14,14,6 --reference 0,0,6 --seed 20261211)
options=()
for ((i = 0; i < ${#defaults[@]}; i += 2)); do
    given=false
    for arg in "$@"; do
        [[ "$arg" == "${defaults[i]}" || "$arg" == "${defaults[i]}="* ]] && given=true
    done
    $given || options+=("${defaults[i]}" "${defaults[i + 1]}")
done
build/release/cli/spindrove samples/rocket.obj -o out/rocket.obj "${options[@]}" "$@"
echo "wrote out/rocket.obj and out/rocket.png"

# Rocks on a surface: as many as fit 1.6 units apart on the group ground, each scaled by 0.6 to
# 1.5, spun freely about its up axis and tilted a little, standing on its base along the normal.
cp samples/terrain.mtl out/
build/release/cli/spindrove samples/terrain.obj -o out/terrain.obj --preview out/terrain.png \
    --select g:rock --on g:ground --min-distance 1.6 --copies fill --scale 0.6,1.5 \
    --rotate 8,8,179 --seed 20261212
echo "wrote out/terrain.obj and out/terrain.png"
