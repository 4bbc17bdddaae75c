#!/usr/bin/env bash
# Proves the x86-64 Linux release on a fresh minimal Debian system with no SDL: the tarball
# from `scripts/release.sh linux-x86_64`, unpacked in a system that has only what a desktop
# has (packaging/linux/desktop-packages). As root, from anywhere:
#
#   scripts/check-linux-release.sh [--cache DIR] [--keep] [--whole-look] TARBALL RELEASE
#   scripts/check-linux-release.sh [--cache DIR] --prepare RELEASE
#
# RELEASE: bullseye, bookworm, trixie or sid. In the system:
#   - no package of SDL is installed;
#   - ldd resolves every library of every ELF file in the folder, each from the folder or from
#     an installed package of the system, and none of the folder's own from anywhere else;
#   - it plays windowed on a private Xvfb for 15 s with its sound into a private PulseAudio's
#     null sink, and on releases with a desktop PipeWire (12 on) into PipeWire's through SDL's
#     PipeWire driver; each recording must carry the music;
#   - rendered frames equal the reference look (tests/look/show-30fps.hashes): two ranges, or
#     with --whole-look the whole show;
#   - with the system's own libsdl2 then installed, the program still maps the folder's
#     libSDL2 (its /proc/PID/maps says which).
# The frames are checked by the host's build/tests/look/frames_look (build the host first:
# ./test.sh or cmake --build build).
#
# The base systems are those of scripts/check-release.sh, in the same cache (default
# /var/cache/bright-wobble-zoo-releases, or $CHECK_RELEASE_CACHE): bullseye's and bookworm's
# are made here when missing; trixie's and sid's by `scripts/check-release.sh --prepare`.
# Each run works on a fresh copy, removed afterwards (--keep leaves it, unmounted). --prepare
# only fills the cache: the base system, and the packages the check installs, downloaded.
#
# Exit status: 0 passed; 1 a step failed; 2 usage; 3 the machine cannot run the check (not
# root, no debootstrap, no base system, no frames_look); 4 the package mirror could not be
# reached.
set -euo pipefail

known_releases=(bullseye bookworm trixie sid)
usage() {
    echo "usage: check-linux-release.sh [--cache DIR] [--keep] [--whole-look] TARBALL RELEASE   (releases: ${known_releases[*]})" >&2
    exit 2
}

cache=${CHECK_RELEASE_CACHE:-/var/cache/bright-wobble-zoo-releases}
keep=false
whole_look=false
prepare=false
positional=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --cache) [[ $# -ge 2 ]] || usage; cache=$2; shift 2 ;;
        --keep) keep=true; shift ;;
        --whole-look) whole_look=true; shift ;;
        --prepare) prepare=true; shift ;;
        -*) usage ;;
        *) positional+=("$1"); shift ;;
    esac
done
if $prepare; then
    [[ ${#positional[@]} -eq 1 ]] || usage
    release=${positional[0]}
else
    [[ ${#positional[@]} -eq 2 ]] || usage
    tarball=$(realpath "${positional[0]}")
    release=${positional[1]}
    [[ -f $tarball && $tarball == *-linux-x86_64.tar.gz ]] ||
        { echo "check-linux-release: \"${positional[0]}\" is no x86-64 Linux release tarball" >&2; exit 2; }
fi
[[ " ${known_releases[*]} " == *" $release "* ]] ||
    { echo "check-linux-release: unknown release \"$release\" (known: ${known_releases[*]})" >&2; exit 2; }

say() { echo "check-linux-release $release: $*" >&2; }
die() { say "$2"; exit "$1"; }

[[ $(id -u) -eq 0 ]] || die 3 "needs root (debootstrap, chroot and mounts)"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
frames_look=$source_dir/build/tests/look/frames_look
$prepare || [[ -x $frames_look ]] || die 3 "no $frames_look (build the host first: ./test.sh)"

# Fresh systems, their mounts and their removal; network_fault.
source "$source_dir/scripts/systems.sh"

start=$SECONDS
base=$cache/$release/base
mkdir -p "$cache/$release/archives" 2>/dev/null || die 3 "the cache directory $cache is not writable"
if [[ ! -d $base ]]; then
    case $release in
        bullseye | bookworm)
            command -v debootstrap >/dev/null || die 3 "needs debootstrap (apt-get install debootstrap)"
            say "making the base system (debootstrap, a few minutes)"
            rm -rf "$base.partial"
            log=$cache/$release/debootstrap.log
            if ! debootstrap --variant=minbase "$release" "$base.partial" http://deb.debian.org/debian >"$log" 2>&1; then
                rm -rf "$base.partial"
                network_fault "$log" && die 4 "the package mirror was unreachable (see $log)"
                die 1 "debootstrap failed (see $log)"
            fi
            mv "$base.partial" "$base" ;;
        *) die 3 "no base system $base: scripts/check-release.sh --prepare $release makes it" ;;
    esac
fi

# The packages of packaging/linux/desktop-packages for the release: the desktop's libraries,
# or with "servers" the servers the check starts.
listed_packages() {
    local kind=$1 line releases packages
    while IFS= read -r line; do
        [[ -z $line || $line == \#* || $line != *:* ]] && continue
        releases=" ${line%%:*} "
        packages=${line#*:}
        if [[ $kind == servers ]]; then
            [[ $releases == " servers "* ]] || continue
        else
            [[ $releases == " servers "* ]] && continue
        fi
        [[ $releases == *" $release "* ]] && echo $packages
    done <"$source_dir/packaging/linux/desktop-packages"
    return 0
}
desktop=$(listed_packages desktop | tr '\n' ' ')
servers=$(listed_packages servers | tr '\n' ' ')
[[ -n $desktop && -n $servers ]] || die 1 "packaging/linux/desktop-packages lists nothing for $release"
has_pipewire=false
[[ " $servers " == *" pipewire "* ]] && has_pipewire=true

cleanup() {
    local status=$?
    set +e
    trap '' INT TERM
    undo_systems || status=1
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh copy of the base system, as scripts/check-release.sh makes them.
root=$(mktemp -d "$cache/$release/linux-release.XXXXXX")
roots+=("$root")
fresh_system "$base" "$root" "$cache/$release/archives" "$release"
say "system in $root"

in_system() { in_root "$root" "$1"; }
helper=/tmp/linux_release_in_system.sh
step() { in_system "$helper $*"; }

# No package of SDL, of any version, in the system.
no_sdl() {
    local found
    found=$(in_system "dpkg-query -W -f='\${db:Status-Abbrev} \${Package}\n' | awk '\$1 ~ /^.i/ && tolower(\$2) ~ /sdl/ { print \$2 }'")
    [[ -z $found ]] || { say "SDL packages installed: $found"; return 1; }
}

# The recording of a play carries the music: most of its samples are not silent, and its
# peak is above -20 dBFS.
sound_reached() {
    local recording=$root/tmp/play-$1/recording.raw
    [[ -s $recording ]] || { say "nothing was recorded from the $1 sink"; return 1; }
    od -An -v -t d2 -w2 "$recording" | awk -v name="$1" '
        { v = $1 < 0 ? -$1 : $1; if (v > peak) peak = v; if (v > 16) loud++; n++ }
        END {
            printf "%s sink: %d samples recorded, %.0f %% of them above 16, peak %d\n",
                   name, n, n ? 100 * loud / n : 0, peak
            exit !(n > 44100 && loud > n / 2 && peak > 3277)
        }' >&2
}

# The program's memory map names the folder's libSDL2 and no other.
own_sdl2() {
    local maps=$root/tmp/play-$1/maps sdl2
    [[ -s $maps ]] || { say "no memory map of the program"; return 1; }
    # A map line ends with the file's path, which may hold spaces.
    sdl2=$(sed -n 's|^[^/]*\(/.*/libSDL2[^/]*\)$|\1|p' "$maps" | sort -u)
    say "libSDL2 mapped: ${sdl2:-none}"
    [[ -n $sdl2 && $(wc -l <<<"$sdl2") -eq 1 && $sdl2 == "/tmp/any where/"*/lib/libSDL2-2.0.so.0 ]]
}

# The sound went through the client library of the server named: SDL loaded it.
client_loaded() {
    local library=libpulse.so.0
    [[ $1 == pipewire ]] && library=libpipewire-0.3.so.0
    grep -qF "/$library" "$root/tmp/play-$1/maps" || { say "the program did not load $library"; return 1; }
}

play() {
    step play "$1" 15 && { [[ $1 == mute ]] || { sound_reached "$1" && client_loaded "$1"; }; } &&
        own_sdl2 "$1"
}

look() {
    local frames=$root/tmp/frames hashes=$source_dir/tests/look/show-30fps.hashes
    if $whole_look; then
        step render && "$frames_look" "$frames" "$hashes"
    else
        step render 0-14 && "$frames_look" --range "$frames" "$hashes" &&
            step render 3019-3033 && "$frames_look" --range "$frames" "$hashes"
    fi
}

# The system's own SDL 2 installed beside the folder's: the folder's must still be the one
# loaded.
system_sdl() {
    fetching "$root" "installing the system's libsdl2" "apt-get install -y -q --no-install-recommends libsdl2-2.0-0"
    local system_lib
    system_lib=$(in_system "ldconfig -p | sed -n 's/.*libSDL2-2.0.so.0 .*=> //p' | head -n 1")
    [[ -n $system_lib ]] || { say "the system's libSDL2-2.0.so.0 is not in the loader's cache"; return 1; }
    say "the system's own: $system_lib"
    step play mute 5 && own_sdl2 mute
}

prepare_cache() {
    echo 'APT::Get::Download-Only "true";' >"$root/etc/apt/apt.conf.d/99download-only"
    fetching "$root" "updating the package index" "apt-get update -q"
    fetching "$root" "downloading the desktop's libraries, the servers and libsdl2" \
        "apt-get install -y -q --no-install-recommends $desktop $servers libsdl2-2.0-0"
    say "prepared in $((SECONDS - start)) s"
}

main() {
    if $prepare; then
        prepare_cache
        return
    fi
    cp "$tarball" "$root/tmp/"
    install -m 755 "$source_dir/tests/packaging/linux_release_in_system.sh" "$root$helper"
    fetching "$root" "updating the package index" "apt-get update -q"
    in_system "dpkg-query -W -f='\${Version}\n' base-files" | sed "s/^/check-linux-release $release: base-files /" >&2
    local began=$SECONDS
    # shellcheck disable=SC2086
    fetching "$root" "installing the desktop's libraries and servers" \
        "apt-get install -y -q --no-install-recommends $desktop $servers"
    say "packages: $((SECONDS - began)) s"
    stage "no SDL installed" no_sdl
    stage "unpacking" step unpack
    stage "ldd" step ldd
    stage "playing with PulseAudio" play pulseaudio
    if $has_pipewire; then
        stage "playing with PipeWire" play pipewire
    else
        say "no desktop PipeWire in $release: played with PulseAudio only"
    fi
    stage "the look" look
    stage "the folder's SDL 2 beside the system's" system_sdl
    if [[ ${#failed[@]} -gt 0 ]]; then
        die 1 "failed in $((SECONDS - start)) s: $(IFS=';'; echo "${failed[*]}")"
    fi
    say "passed in $((SECONDS - start)) s"
}
main; exit
