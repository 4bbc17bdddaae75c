#!/usr/bin/env bash
# Installs what is missing (run by a user: through sudo), builds everything and runs all the
# tests. Run by root in a checkout of another user's, it builds and tests as that user
# (scripts/as-owner.sh).
# With --sanitize: the same in a separate build by clang++ with AddressSanitizer and UBSan,
# plus a minute of fuzzing music.wav. With --werror: any compiler warning fails the build.
# build/ is shared with play.sh, which builds there only the program and music.wav and leaves
# the options set here as they are.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
# Root in a checkout of another user's: the build (and the show) are that user's.
[[ $(id -u) -ne 0 || $(stat -c %u .) -eq 0 ]] || exec scripts/as-owner.sh ./test.sh "$@"
build=build
flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)
ctest_args=()
werror=OFF
for option in "$@"; do
    case "$option" in
        --sanitize)
            build=build-sanitize
            flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
                   -DDEMO_SANITIZE=ON -DDEMO_FUZZ=ON -DBUILD_TESTING=ON)
            ctest_args=(-LE slow) ;;
        --werror) werror=ON ;;
        *) echo "usage: test.sh [--sanitize] [--werror]" >&2; exit 2 ;;
    esac
done
flags+=(-DDEMO_WERROR="$werror")
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Most tests spend their time waiting for the audio device to close, so they overlap well.
ctest --output-on-failure -j"$(( $(nproc) * 2 ))" "${ctest_args[@]}"
