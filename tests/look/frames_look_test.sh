#!/bin/bash
# frames_look against frames this build renders, with --range: two ranges of them equal the
# reference; a frame put in another's place, a frame of the wrong size and an empty directory
# are each caught, and without --range the same frames are not the whole show.
#
#   frames_look_test.sh DEMO FRAMES_LOOK HASHES
set -euo pipefail
demo=$1
frames_look=$2
hashes=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() { # NAME STATUS COMMAND...
    local name=$1 wanted=$2 status=0
    shift 2
    "$@" >"$work/out" 2>&1 || status=$?
    if [[ $status -eq $wanted ]]; then
        echo "ok   $name"
    else
        echo "FAIL $name: status $status, wanted $wanted: $(cat "$work/out")"
        failures=$((failures + 1))
    fi
}
render() { # DIR RANGE [OPTION...]
    local dir=$1 range=$2
    shift 2
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$demo" --render "$dir/" --fps 30 --frames "$range" "$@" \
        >/dev/null 2>&1
}
cd "$work"
render frames 0-1
render later 900-900
mv later/frame_000900.png frames/
expect "frames 0, 1 and 900 equal the reference" 0 "$frames_look" --range frames "$hashes"
expect "not the whole show, without --range" 1 "$frames_look" frames "$hashes"
cp frames/frame_000000.png frames/frame_000900.png
expect "frame 0 in frame 900's place" 1 "$frames_look" --range frames "$hashes"
rm frames/frame_000900.png
render big 1-1 --scale 2
cp big/frame_000001.png frames/
expect "a frame of 1280x960" 1 "$frames_look" --range frames "$hashes"
mkdir empty
expect "no frames" 1 "$frames_look" --range empty "$hashes"
exit $((failures > 0))
