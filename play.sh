#!/usr/bin/env bash
# Installs what is missing, builds the demo and its music and plays it (Escape quits).
# build/ is shared with test.sh, and this script never changes its options: a fresh tree is set
# up as a Release build without the tests, a tree that test.sh set up is used as it is, and only
# the program and music.wav are built. So neither script makes the other rebuild.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
if [[ ! -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target demo music
cd build
exec ./demo "$@"
