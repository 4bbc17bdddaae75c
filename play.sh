#!/usr/bin/env bash
# Installs what is missing (run by a user: through sudo), builds the demo and its music and
# plays it (Escape quits). Run by root in a checkout of another user's, it builds and plays as
# that user (scripts/as-owner.sh).
# build/ is shared with test.sh, and this script never changes its options: a fresh tree is set
# up as a Release build without the tests, a tree that test.sh set up is used as it is, and only
# the program and music.wav are built. So neither script makes the other rebuild.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Root in a checkout of another user's: the build (and the show) are that user's.
[[ $(id -u) -ne 0 || $(stat -c %u .) -eq 0 ]] || exec scripts/as-owner.sh ./play.sh "$@"
if [[ ! -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target demo music
cd build
exec ./demo "$@"
