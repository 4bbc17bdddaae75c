#!/bin/bash
# The steps of scripts/check-linux-release.sh that run inside the fresh system, as root, with
# the release's tarball in /tmp. One step a call:
#
#   linux_release_in_system.sh unpack            unpack it into "/tmp/any where/"
#   linux_release_in_system.sh ldd               every library each ELF file of lib/ resolves
#   linux_release_in_system.sh play KIND SECONDS play windowed on a private Xvfb, the sound to
#                                                a private server's null sink (KIND pulseaudio
#                                                or pipewire; mute: no server, --mute)
#   linux_release_in_system.sh render [A-B]      render frames A to B (default all) at 30 fps
#                                                into /tmp/frames
#
# play leaves /tmp/play-KIND/: maps (the program's memory map 1 s before the end),
# recording.raw (the sink's monitor, 44.1 kHz s16le stereo; not for mute), output (the
# program's), status.
# Every process a step starts is ended by the PID it kept, the last started first.
set -euo pipefail

tarball=$(ls /tmp/bright-wobble-zoo-*-linux-*.tar.gz)
top="/tmp/any where"
folder=$top/$(basename "$tarball" .tar.gz)
say() { echo "in system: $*" >&2; }

step_unpack() {
    mkdir -p "$top"
    tar -xzf "$tarball" -C "$top"
    [[ -x $folder/bright-wobble-zoo ]] || { say "no launcher in $folder"; return 1; }
}

# A library resolved outside the folder must be one of the system's own (a file of an
# installed package) and none of those the folder brings; nothing may be missing.
step_ldd() {
    local own failures=0 file line name path
    own=" $(cd "$folder/lib" && echo lib*) "
    for file in "$folder"/lib/*; do
        while IFS= read -r line; do
            line=${line#"${line%%[![:space:]]*}"}
            case $line in
                *"not found"*)
                    say "${file##*/}: $line"; failures=$((failures + 1)) ;;
                *" => /"*)
                    name=${line%% =>*}
                    path=${line#*=> }
                    path=${path%% (*}
                    if [[ $path == "$folder/lib/"* ]]; then
                        echo "${file##*/}: $name from the folder"
                    elif [[ $own == *" $name "* ]]; then
                        say "${file##*/}: $name from $path, not from the folder"
                        failures=$((failures + 1))
                    elif owner_of "$path" >/dev/null; then
                        echo "${file##*/}: $name from the system ($path, $(owner_of "$path"))"
                    else
                        say "${file##*/}: $name from $path, which no installed package holds"
                        failures=$((failures + 1))
                    fi ;;
            esac
        done < <(ldd "$file" 2>&1)
    done
    [[ $failures -eq 0 ]]
}

# The installed package holding PATH, under either name of a merged /usr.
owner_of() {
    local path=$1 real candidate
    real=$(readlink -f "$path")
    for candidate in "$path" "$real" "/usr$path" "${path#/usr}" "/usr$real" "${real#/usr}"; do
        # (sed reads to the end: a reader that stops early would fail the pipe.)
        dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
    done
    return 1
}

pids=()
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, polling every 0.1 s.
wait_for() {
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

step_play() {
    local kind=$1 seconds=$2 out=/tmp/play-$1
    rm -rf "$out"
    mkdir -p "$out"
    local run
    run=$(mktemp -d /tmp/runtime.XXXXXX)
    chmod 700 "$run"
    export XDG_RUNTIME_DIR=$run HOME=$run XDG_CONFIG_HOME=$run/.config
    trap stop_all EXIT

    # The X server picks a display number that is free (-displayfd): the system shares the
    # machine's abstract sockets, where other X servers may run.
    exec {display_fd}>"$run/display"
    Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$run/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -s "$run/display" || { say "Xvfb did not start: $(cat "$run/xvfb.log")"; return 1; }
    export DISPLAY=:$(head -n 1 "$run/display")

    local options=(--windowed)
    export PULSE_SERVER=unix:$run/pulse/native
    case $kind in
        pulseaudio)
            mkdir -p "$run/pulse"
            cat >"$run/server.pa" <<EOF
load-module module-null-sink sink_name=demo rate=44100 channels=2 format=s16le
load-module module-native-protocol-unix socket=$run/pulse/native auth-anonymous=1
set-default-sink demo
EOF
            pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
                -F "$run/server.pa" >"$run/server.log" 2>&1 &
            pids+=($!)
            wait_for 10 pactl info || { say "PulseAudio did not answer: $(tail -n 5 "$run/server.log")"; return 1; } ;;
        pipewire)
            dbus-daemon --session --address="unix:path=$run/bus" --nofork --nopidfile >"$run/dbus.log" 2>&1 &
            pids+=($!)
            export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
            wait_for 10 test -S "$run/bus" || { say "no session bus"; return 1; }
            # The graph at the show's rate; no Bluetooth (WirePlumber's Bluetooth monitor
            # needs logind, which a chroot lacks). 0.4 reads the Lua file, 0.5 the profile.
            mkdir -p "$run/.config/pipewire/pipewire.conf.d" "$run/.config/wireplumber/bluetooth.lua.d" \
                "$run/.config/wireplumber/wireplumber.conf.d"
            printf 'context.properties = {\n    default.clock.rate = 44100\n    default.clock.allowed-rates = [ 44100 ]\n}\n' \
                >"$run/.config/pipewire/pipewire.conf.d/rate.conf"
            echo 'bluez_monitor.enabled = false' >"$run/.config/wireplumber/bluetooth.lua.d/51-no-bluetooth.lua"
            printf 'wireplumber.profiles = {\n    main = {\n        monitor.bluez = disabled\n        monitor.bluez.seat-monitoring = disabled\n    }\n}\n' \
                >"$run/.config/wireplumber/wireplumber.conf.d/no-bluetooth.conf"
            pipewire >"$run/pipewire.log" 2>&1 &
            pids+=($!)
            wait_for 10 test -S "$run/pipewire-0" || { say "PipeWire did not start: $(tail -n 5 "$run/pipewire.log")"; return 1; }
            wireplumber >"$run/wireplumber.log" 2>&1 &
            pids+=($!)
            pipewire-pulse >"$run/pipewire-pulse.log" 2>&1 &
            pids+=($!)
            wait_for 10 pactl info || { say "pipewire-pulse did not answer"; return 1; }
            pactl load-module module-null-sink sink_name=demo rate=44100 channels=2 format=s16le >/dev/null
            wait_for 10 sh -c 'pactl set-default-sink demo && pactl get-default-sink | grep -qx demo' ||
                { say "PipeWire's null sink did not become the default"; return 1; } ;;
        mute) options+=(--mute) ;;
        *) say "unknown sound server $kind"; return 2 ;;
    esac
    if [[ $kind != mute ]]; then
        parec -d demo.monitor --format=s16le --rate=44100 --channels=2 --raw >"$out/recording.raw" &
        pids+=($!)
        # SDL's own driver for the server, by name: the run says which one it tested.
        export SDL_AUDIODRIVER=$kind
    fi

    "$folder/bright-wobble-zoo" "${options[@]}" >"$out/output" 2>&1 &
    local demo=$!
    pids+=("$demo")
    # The map a second before the end: by then, however slow the machine, the program has
    # opened its sound and drawn for seconds.
    sleep $((seconds - 1))
    cp "/proc/$demo/maps" "$out/maps" 2>/dev/null || true
    sleep 1
    if ! kill -0 "$demo" 2>/dev/null; then
        wait "$demo" && echo "ended early: 0" >"$out/status" || echo "ended early: $?" >"$out/status"
        say "the program ended before $seconds s: $(cat "$out/status"); its output:"
        cat "$out/output" >&2
        return 1
    fi
    # SIGTERM ends the show after the frame on screen, with status 0.
    kill -TERM "$demo"
    local status=0
    wait "$demo" || status=$?
    echo "$status" >"$out/status"
    stop_all
    [[ $status -eq 0 ]] || { say "the program ended with $status on SIGTERM; its output:"; cat "$out/output" >&2; return 1; }
}

step_render() {
    local range=()
    [[ $# -ge 1 ]] && range=(--frames "$1")
    rm -rf /tmp/frames
    SDL_AUDIODRIVER=dummy "$folder/bright-wobble-zoo" --render /tmp/frames/ --fps 30 "${range[@]}"
}

case ${1:-} in
    unpack) step_unpack ;;
    ldd) step_ldd ;;
    play) [[ $# -eq 3 ]] || exit 2; step_play "$2" "$3" ;;
    render) shift; step_render "$@" ;;
    *) echo "usage: linux_release_in_system.sh unpack|ldd|play KIND SECONDS|render [A-B]" >&2; exit 2 ;;
esac
