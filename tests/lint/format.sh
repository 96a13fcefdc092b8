#!/usr/bin/env bash
# Checks that every C++ source of ours is formatted as the root .clang-format says: names each
# file and line that clang-format would change, and fails. Fix with clang-format -i FILE.
#   format.sh ROOT [CLANG_FORMAT]
set -euo pipefail
root=$1
clang_format=${2:-clang-format}
here=$(cd "$(dirname "$0")" && pwd)
cd "$root"
"$here/sources.sh" . | xargs "$clang_format" --dry-run --Werror
