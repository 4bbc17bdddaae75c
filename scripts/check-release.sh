#!/usr/bin/env bash
# Proves the project on a fresh minimal Debian system of one release, made with debootstrap
# from its default mirror. As root, from anywhere:
#
#   scripts/check-release.sh [--cache DIR] [--keep] [--prepare] trixie|bookworm|sid
#
# bookworm: the README's test command (./test.sh --werror) in the fresh system, then the .deb
#   made there, installed with `apt install ./….deb` into a second fresh system of the same
#   release, its launcher rendering two seconds that must come out with sound.
# trixie, sid: the packages, the build, the look test against a pixel reference made by the
#   host's build/ (run ./test.sh on the host first), the sync tests (picture and sound through
#   PulseAudio and PipeWire, and through SDL 3's own PipeWire driver at 48 kHz; on sid also the
#   sound's return after its server restarts, stops and goes), the sound server tests (a hung
#   PulseAudio, PipeWire at its defaults), the Wayland tests (a headless sway, weston), and the
#   same package build and install: what depends on the release's SDL stack and servers. The
#   rest of the suite is the same code on the same kind of stack, and the host runs it whole
#   (CI's time: the host and Debian 13 each ran every test before).
#
# The base system of each release is made once and kept in the cache directory (default
# /var/cache/bright-wobble-zoo-releases, or $CHECK_RELEASE_CACHE), with the .debs apt fetched;
# each run works on a fresh copy of it, removed afterwards (--keep leaves it, unmounted).
# Whatever happens, nothing stays mounted. --prepare only fills the cache (the base system and
# every .deb the check will install) and builds nothing: CI prepares its releases side by side,
# while nothing else runs, since most of it is waiting for the mirror.
#
# Exit status: 0 passed; 1 a build, test or package step failed; 2 usage; 3 the machine cannot
# run the check (not root, no debootstrap, cache directory not writable); 4 the package mirror
# could not be reached (a network fault, not the project's).
set -euo pipefail

known_releases=(trixie bookworm sid)
usage() {
    echo "usage: check-release.sh [--cache DIR] [--keep] [--prepare] RELEASE   (known: ${known_releases[*]})" >&2
    exit 2
}

cache=${CHECK_RELEASE_CACHE:-/var/cache/bright-wobble-zoo-releases}
keep=false
prepare=false
release=
while [[ $# -gt 0 ]]; do
    case "$1" in
        --cache) [[ $# -ge 2 ]] || usage; cache=$2; shift 2 ;;
        --keep) keep=true; shift ;;
        --prepare) prepare=true; shift ;;
        -*) usage ;;
        *) [[ -z $release ]] || usage; release=$1; shift ;;
    esac
done
[[ -n $release ]] || usage
[[ " ${known_releases[*]} " == *" $release "* ]] ||
    { echo "check-release: unknown release \"$release\" (known: ${known_releases[*]})" >&2; exit 2; }

say() { echo "check-release $release: $*" >&2; }
die() { say "$2"; exit "$1"; }

[[ $(id -u) -eq 0 ]] || die 3 "needs root (debootstrap, chroot and mounts)"
command -v debootstrap >/dev/null || die 3 "needs debootstrap (apt-get install debootstrap)"
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# The cache directory: made if missing, and really written to (root passes every -w test, a
# read-only file system does not).
mkdir -p "$cache/$release/archives" 2>/dev/null && probe=$(mktemp -p "$cache/$release" 2>/dev/null) ||
    die 3 "the cache directory $cache is not writable"
rm -f "$probe"

# Fresh systems, their mounts and their removal; network_fault.
source "$source_dir/scripts/systems.sh"

start=$SECONDS
base=$cache/$release/base
if [[ ! -d $base ]]; then
    say "making the base system (debootstrap, a few minutes)"
    rm -rf "$base.partial"
    log=$cache/$release/debootstrap.log
    if ! debootstrap --variant=minbase "$release" "$base.partial" >"$log" 2>&1; then
        rm -rf "$base.partial"
        network_fault "$log" &&
            die 4 "the package mirror was unreachable: debootstrap could not download $release (see $log)"
        die 1 "debootstrap failed (see $log)"
    fi
    mv "$base.partial" "$base"
fi

cleanup() {
    local status=$?
    set +e
    trap '' INT TERM # a second Ctrl-C must not leave the mounts behind
    undo_systems || status=1
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# new_system NAME: a fresh copy of the base system. Its path is left in new_root (not
# printed: the mounts must be recorded by this shell, not a subshell's).
new_root=
new_system() {
    new_root=$(mktemp -d "$cache/$release/$1.XXXXXX")
    roots+=("$new_root")
    fresh_system "$base" "$new_root" "$cache/$release/archives" "$release"
}

project=/root/bright-wobble-zoo
copy_project() {
    mkdir -p "$1$project"
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
        tar --null -T - -cf -) | tar -xf - -C "$1$project"
}

# The .deb made in the checked system: installed with apt into a fresh system of the same
# release, with ffmpeg (which it only suggests) to render two seconds through its launcher.
install_package() {
    local deb root
    deb=$(cd "$1$project/deb" && ls bright-wobble-zoo_*.deb)
    new_system install
    root=$new_root
    cp "$1$project/deb/$deb" "$root/tmp/"
    fetching "$root" "updating the package index" "apt-get update -q"
    fetching "$root" "installing $deb" "apt-get install -y -q --no-install-recommends /tmp/$deb ffmpeg"
    in_root "$root" '
        set -e
        dpkg-query -W -f="\${Package} \${Version} \${Status}\n" bright-wobble-zoo
        mkdir /tmp/work && cd /tmp/work
        # /usr/games: on a user's PATH, not on root's.
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy /usr/games/bright-wobble-zoo --render clip.mp4 --fps 10 \
            --frames 0-20
        streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 clip.mp4 | tr "\n" " ")
        loudest=$(ffmpeg -nostdin -hide_banner -i clip.mp4 -map 0:a -af volumedetect -f null - 2>&1 |
                  sed -n "s/.*max_volume: \(-*[0-9.]*\) dB.*/\1/p")
        echo "installed launcher rendered: streams $streams, loudest $loudest dB"
        [[ $streams == *video* && $streams == *audio* ]]
        awk -v v="$loudest" "BEGIN { exit !(v > -30) }"'
}

# The .deb from the build the tests ran on (a release build; CPack packs only what it installs).
make_package() {
    in_root "$1" "cd $project/build && cpack -G DEB -B $project/deb >/dev/null &&
        dpkg-deb -f $project/deb/bright-wobble-zoo_*.deb Depends"
}

# The look test on an SDL 3 stack (sid): tests/look's show_look compares the whole show with
# the reference look kept in the repo, and there, where the alpha blend rounds differently, it
# needs the reference's pixels. The host's build/ writes them (it refuses unless its own frames
# equal the kept hashes), into the system's /tmp; the system's build compares against them.
look_test() {
    local root=$1 host_look=$source_dir/build/tests/look/show_look
    [[ -x $host_look ]] ||
        { say "look test: no $host_look (build the host first: ./test.sh)"; return 1; }
    "$host_look" --write-reference "$root/tmp/show-30fps.look" >"$root/tmp/write-reference.log" 2>&1 ||
        { cat "$root/tmp/write-reference.log" >&2; say "look test: the host's reference failed"; return 1; }
    in_root "$root" "cd $project/build && ctest --output-on-failure -R '^look_tests\$' &&
        tests/look/show_look --reference /tmp/show-30fps.look"
}

# The cache filled for a later run: apt fetches, into the cache's archives, what the test
# packages and the package install step would install, and installs nothing.
prepare_cache() {
    local root
    new_system prepare
    root=$new_root
    copy_project "$root"
    echo 'APT::Get::Download-Only "true";' >"$root/etc/apt/apt.conf.d/99download-only"
    fetching "$root" "updating the package index" "apt-get update -q"
    fetching "$root" "downloading the packages (scripts/install-deps.sh --test)" \
        "$project/scripts/install-deps.sh --test"
    fetching "$root" "downloading what the package install needs" \
        "apt-get install -y -q --no-install-recommends ffmpeg libsdl-image1.2 libsdl-mixer1.2"
    say "prepared in $((SECONDS - start)) s: $(ls "$cache/$release/archives" | grep -c '\.deb$') packages cached"
}

# The whole run in one function, read before it starts: editing this file meanwhile cannot
# change a run that is under way.
main() {
    if $prepare; then
        prepare_cache
        return
    fi
    new_system check
    system=$new_root
    say "system in $system"
    stage "copying the project" copy_project "$system"
    fetching "$system" "updating the package index" "apt-get update -q"
    in_root "$system" "dpkg-query -W -f='\${Version}\n' base-files" | sed "s/^/check-release $release: base-files /" >&2
    stage_start=$SECONDS
    fetching "$system" "installing the packages (scripts/install-deps.sh --test)" \
        "$project/scripts/install-deps.sh --test"
    say "packages: $((SECONDS - stage_start)) s"
    in_root "$system" 'g++ --version | head -n 1; clang --version | head -n 1; cmake --version | head -n 1
        for p in libsdl1.2-compat-shim libsdl1.2debian libsdl2-2.0-0 libsdl3-0 ffmpeg; do
            dpkg-query -W -f="\${db:Status-Abbrev}\${Package} \${Version}\n" $p 2>/dev/null | sed -n "s/^ii *//p"
        done' | sed "s/^/check-release $release: /" >&2 || true
    if [[ $release == sid || $release == trixie ]]; then
        stage "building" in_root "$system" "cd $project && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=ON -DDEMO_WERROR=ON >/dev/null && cmake --build build -j$(nproc)"
        stage "look test" look_test "$system"
        # The sound's return after its server goes (two minutes of short shows) runs on the
        # host and on unstable's SDL 3; Debian 13's SDL 2 is the host's kind.
        stage "sync test" in_root "$system" "cd $project/build && ctest --output-on-failure -L sync -E SoundReturn"
        # In one run of five to eight on unstable, SDL 3's PipeWire driver fed a device opened
        # again on a restarted server four times faster than it plays, for the whole run, as if
        # the test's own server ran its graph without a clock: no music can be found then. A
        # failed case runs again, up to three times in all; each failure stays in the log.
        if [[ $release == sid ]]; then
            stage "sound return test" in_root "$system" \
                "cd $project/build && ctest --output-on-failure -L sync -R SoundReturn --repeat until-pass:3"
        fi
        stage "Wayland test" in_root "$system" "cd $project/build && ctest --output-on-failure -L wayland"
        stage "sound server test" in_root "$system" "cd $project/build && ctest --output-on-failure -L sound"
        stage "package test" in_root "$system" "cd $project/build && ctest --output-on-failure -L package"
    else
        stage "the README's test command (./test.sh --werror)" in_root "$system" "cd $project && ./test.sh --werror"
    fi
    stage "making the package" make_package "$system"
    [[ -d $system$project/deb ]] &&
        stage "installing the package in a fresh $release" install_package "$system"
    if [[ ${#failed[@]} -gt 0 ]]; then
        die 1 "failed in $((SECONDS - start)) s: $(IFS=';'; echo "${failed[*]}")"
    fi
    say "passed in $((SECONDS - start)) s"
}
main; exit
