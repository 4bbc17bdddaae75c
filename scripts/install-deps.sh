#!/usr/bin/env bash
# Installs from Debian what building and playing the demo needs; with --test also what the
# tests need. Idempotent: when everything is present it only checks and returns at once.
# Run by root it installs with apt-get; run by a user, through sudo, saying so; with no sudo it
# prints the one command to run as root and fails. Only what is missing is installed.
# Works on Debian 13 and 12 and on unstable: every name below exists on each of them, or an
# entry "a|b" names what the releases call one thing; the first that the archive has is taken.
set -euo pipefail

# libsdl1.2-compat-dev: sdl12-compat's headers on Debian 12 and 13; unstable calls them
# libsdl1.2-dev (which on Debian 12 is the old SDL 1.2, so it comes second).
packages=(g++ cmake make pkg-config "libsdl1.2-compat-dev|libsdl1.2-dev" libsdl-image1.2-dev
          libsdl-mixer1.2-dev libpng-dev libx11-dev)
if [[ "${1:-}" == "--test" ]]; then
    # libclang-rt-dev: the sanitizer runtimes of whichever clang the release's clang is.
    # sway (with swaymsg), xwayland and grim: the Wayland desktop of tests/program/WaylandTests;
    # weston: tests/program/WestonTests; libxtst-dev: the desktop tests type Escape themselves.
    packages+=(libgtest-dev libbenchmark-dev xvfb x11-apps imagemagick ffmpeg sox openbox xdotool
               pulseaudio-utils libpulse-dev dbus-daemon dpkg-dev lintian desktop-file-utils
               groff-base file clang libclang-rt-dev sway xwayland grim weston libxtst-dev)
fi

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# The sync tests play through both sound servers, PulseAudio and PipeWire, each started by
# the test itself. Both come only onto a machine that has neither: on a desktop the one it
# runs stays the only one, since a second server's user services would compete with it for
# the session's sound at the next login. The test for a missing server says how to add it.
if [[ "${1:-}" == "--test" ]] && ! installed pulseaudio && ! installed pipewire-pulse; then
    packages+=(pulseaudio pipewire pipewire-pulse wireplumber)
fi

# sway refuses to run as root: tests run by root start it, and the program under it, as this
# system user without a home or a login shell, made once.
wayland_test_user=bwz-desktop
if [[ "${1:-}" == "--test" && $(id -u) -eq 0 ]] && ! getent passwd "$wayland_test_user" >/dev/null; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$wayland_test_user"
fi

# apt_names ENTRY...: the package to install for each entry, the first of "a|b" that the
# archive has (none there: the first, and apt says it is unknown).
apt_names() {
    local entry package candidate name names=()
    for entry in "$@"; do
        name=
        for package in ${entry//|/ }; do
            candidate=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: //p')
            if [[ -n $candidate && $candidate != "(none)" ]]; then
                name=$package
                break
            fi
        done
        names+=("${name:-${entry%%|*}}")
    done
    echo "${names[*]}"
}

missing=()
for entry in "${packages[@]}"; do
    met=false
    for package in ${entry//|/ }; do
        installed "$package" && met=true
    done
    $met || missing+=("$entry")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

# Run as a user, the installing is done through sudo; without sudo (a Debian installed with a
# root password has none), or where sudo refuses, the one command to run as root is given and
# the script fails, so play.sh and test.sh stop before they build.
wanted=${missing[*]//|/ or }
root_command() {
    echo "    su -c 'apt-get update && apt-get install --no-install-recommends $(apt_names "${missing[@]}")'" >&2
    echo "install-deps: (su asks for root's password), then run this script again" >&2
}
if [[ $(id -u) -eq 0 ]]; then
    echo "install-deps: installing: $wanted" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    read -ra names <<<"$(apt_names "${missing[@]}")" # after the update: today's archive
    apt-get install -y -qq --no-install-recommends "${names[@]}" >/dev/null
elif ! command -v sudo >/dev/null; then
    echo "install-deps: missing Debian packages: $wanted" >&2
    echo "install-deps: there is no sudo to install them; run this as root:" >&2
    root_command
    exit 1
else
    echo "install-deps: installing through sudo: $wanted" >&2
    if ! sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
       ! read -ra names <<<"$(apt_names "${missing[@]}")" ||
       ! sudo env DEBIAN_FRONTEND=noninteractive \
           apt-get install -y -qq --no-install-recommends "${names[@]}" >/dev/null; then
        echo "install-deps: installing through sudo failed; run this as root:" >&2
        root_command
        exit 1
    fi
fi
