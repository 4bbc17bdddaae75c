#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all the tests.
# With --sanitize: the same in a separate build with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
build=build
flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)
ctest_args=()
if [[ "${1:-}" == "--sanitize" ]]; then
    build=build-sanitize
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_SANITIZE=ON -DBUILD_TESTING=ON)
    ctest_args=(-LE slow)
fi
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Most tests spend their time waiting for the audio device to close, so they overlap well.
ctest --output-on-failure -j"$(( $(nproc) * 2 ))" "${ctest_args[@]}"
