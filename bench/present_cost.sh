#!/usr/bin/env bash
# Prints the present-cost table of docs/benchmarks.md: for each screen size and each way of
# playing, the demo's CPU time (user and system, all threads, from the first flip) per second
# of show, and the frames it showed per second, under Xvfb with openbox (full screen, the
# picture scaled to the screen by SDL; no GPU, so Mesa's llvmpipe does the scaling).
#
#   bench/present_cost.sh BUILD_DIR [SECONDS] [SIZE ...]
#
# BUILD_DIR is a build with the tests (for tests/libframe_probe.so, preloaded into the demo to
# count its flips). Each run plays SECONDS (default 20) of the show from its start, with the
# sound on SDL's dummy driver, and ends by SIGTERM. Sizes default to 1920x1080 3840x2160.
# The ways: the default (each flip waits for the refresh), --no-vsync (free-running), and two
# other present paths with the wait: --sharp (nearest-neighbour scaling) and
# SDL_RENDER_DRIVER=opengles2. The load average (one minute) is printed beside each row: on a
# shared machine the free-running rows move with it most.
set -euo pipefail

build=$(cd "${1:?usage: present_cost.sh BUILD_DIR [SECONDS] [SIZE ...]}" && pwd)
seconds=${2:-20}
shift $(($# >= 2 ? 2 : $#))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1920x1080 3840x2160)
probe_library=$build/tests/libframe_probe.so
[[ -x $build/demo && -f $probe_library ]] ||
    { echo "present_cost: no $build/demo or $probe_library (build with the tests)" >&2; exit 2; }

scratch=$(mktemp -d)
xvfb=
wm=
finish() {
    [[ -n $wm ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT

# One run: the demo with the given arguments and environment settings; prints
# "cores fps" from the probe's last line.
run() {
    local display=$1 env_settings=$2 pid
    shift 2
    rm -f "$scratch/probe.txt"
    (cd "$build" && exec env DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        LD_PRELOAD="$probe_library" FRAME_PROBE_OUT="$scratch/probe.txt" $env_settings \
        ./demo "$@" >/dev/null 2>"$scratch/demo.err") &
    pid=$!
    sleep "$seconds"
    kill -TERM "$pid"
    wait "$pid" || true
    awk '{ printf "%.2f %.1f\n", $10 / $12, $2 / $12 }' "$scratch/probe.txt"
}

echo "| screen | play | CPU (cores) | frames shown a second | load |"
echo "|---|---|---:|---:|---:|"
for size in "${sizes[@]}"; do
    # Xvfb picks a free display number itself and writes it to fd 3.
    : >"$scratch/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$scratch/display" \
        >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.1; done
    display=:$(tr -d '\n' <"$scratch/display")
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 2
    for way in default no-vsync sharp opengles2; do
        case $way in
            default) result=$(run "$display" "") ;;
            no-vsync) result=$(run "$display" "" --no-vsync) ;;
            sharp) result=$(run "$display" "" --sharp) ;;
            opengles2) result=$(run "$display" "SDL_RENDER_DRIVER=opengles2") ;;
        esac
        read -r cores fps <<<"$result"
        echo "| $size | $way | $cores | $fps | $(cut -d' ' -f1 /proc/loadavg) |"
    done
    kill "$wm" && wait "$wm" 2>/dev/null || true
    kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
    wm= xvfb=
done
