#!/usr/bin/env bash
# Installs the Debian packages that a job needs, when they are missing. Run as root (as CI does);
# without root it only lists what is missing.
#   scripts/setup.sh run    what the main job needs (native build of the tool)
#   scripts/setup.sh test   everything: native, i386, Windows cross builds, Wine, and the
#                           sanitize build with its fuzzers (clang, its sanitizer and libFuzzer
#                           runtimes, llvm-symbolizer for readable reports), and the Khronos
#                           glTF Validator and three.js (npm, pinned by tests/node's
#                           package-lock.json) under build/node for the glTF tests, and
#                           Blender (headless) for the add-on's tests
set -euo pipefail
cd "$(dirname "$0")/.."

# The glTF tests run the validator and three.js with Node.js from build/node, not from a global
# install; tests/node/package.json and its lock file pin them.

RUN_PACKAGES="cmake ninja-build g++ libcli11-dev libcairo2-dev pkg-config libfast-float-dev libtinygltf-dev
  nlohmann-json3-dev"
TEST_PACKAGES="$RUN_PACKAGES python3 clang-format cppcheck googletest libgtest-dev libbenchmark-dev g++-multilib qemu-user
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 fonts-wine xvfb xauth imagemagick locales
  clang libclang-rt-14-dev llvm
  pybind11-dev python3-dev python3-numpy python3-pytest python3-setuptools python3-wheel python3-venv
  blender"

case "${1:-test}" in
run) wanted=$RUN_PACKAGES ;;
test) wanted=$TEST_PACKAGES ;;
*) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for package in $wanted; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done

# The readings are tested under a locale whose decimal separator is a comma.
make_test_locale() {
    [[ ${1:-test} == test && $(id -u) -eq 0 ]] || return 0
    locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' || localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
}

# Installs the pinned Node.js packages (tests/node) under build/node unless that lock file is
# installed there already; Node.js and npm come from Debian when the machine has no npm (one that
# has them from elsewhere keeps them).
install_node_packages() {
    [[ ${1:-test} == test ]] || return 0
    if cmp -s tests/node/package-lock.json build/node/package-lock.json &&
        [[ -d build/node/node_modules/three && -d build/node/node_modules/gltf-validator ]]; then
        return 0
    fi
    if ! command -v npm >/dev/null; then
        if [[ $(id -u) -ne 0 ]]; then
            echo "missing npm (install the Debian packages nodejs npm as root)" >&2
            return 1
        fi
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
    fi
    echo "installing tests/node's packages under build/node"
    mkdir -p build/node
    cp tests/node/package.json tests/node/package-lock.json build/node/
    npm ci --prefix build/node --no-audit --no-fund --loglevel=error >/dev/null
}

if [[ ${#missing[@]} -eq 0 ]]; then
    make_test_locale "${1:-test}"
    install_node_packages "${1:-test}"
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
make_test_locale "${1:-test}"
install_node_packages "${1:-test}"
