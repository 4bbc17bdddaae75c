#!/usr/bin/env bash
# Installs what is missing, builds the demo and plays it (Escape quits).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target demo $( [[ -f tools/synth/CMakeLists.txt ]] && echo music )
cd build
exec ./demo "$@"
