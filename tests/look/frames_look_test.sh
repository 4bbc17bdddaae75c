#!/bin/bash
# frames_look against frames this build renders: two ranges of them equal the reference;
# a frame put in another's place, a frame of the wrong size, and with --all a render that
# is not the whole show are each caught.
#
#   frames_look_test.sh DEMO FRAMES_LOOK
set -euo pipefail
demo=$1
frames_look=$2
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
cd "$work"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$demo" --render frames/ --fps 30 --frames 0-1 >/dev/null 2>&1
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$demo" --render later/ --fps 30 --frames 900-900 >/dev/null 2>&1
mv later/frame_000900.png frames/
expect "frames 0, 1 and 900 equal the reference" 0 "$frames_look" frames
expect "not the whole show, with --all" 1 "$frames_look" frames --all
cp frames/frame_000000.png frames/frame_000900.png
expect "frame 0 in frame 900's place" 1 "$frames_look" frames
rm frames/frame_000900.png
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$demo" --render big/ --fps 30 --frames 1-1 --scale 2 >/dev/null 2>&1
cp big/frame_000001.png frames/
expect "a frame of 1280x960" 1 "$frames_look" frames
mkdir empty
expect "no frames" 1 "$frames_look" empty
exit $((failures > 0))
