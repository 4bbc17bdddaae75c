#!/usr/bin/env bash
# Proves the arm64 Linux release in an arm64 Debian 12 (bookworm) system under qemu-user, on
# an x86-64 machine. As root, from anywhere, after `scripts/release.sh linux-arm64`:
#
#   scripts/check-arm64-release.sh [--cache DIR] [--keep] TARBALL
#   scripts/check-arm64-release.sh [--cache DIR] --prepare
#   scripts/check-arm64-release.sh --build-tests TARBALL
#
# - The tests are cross-built with the release's toolchain and stack (packaging/linux/), and
#   the headless labels (base, platform, effects, scenes, show, render, player, synth, look)
#   run in the system against the tarball's own libraries (LD_LIBRARY_PATH to its lib/): the
#   look test renders the whole show there and compares it with the x86-64 hashes.
# - The tarball's program renders the first and the last half second; the frames must equal
#   the x86-64 reference look (checked by the host's build/tests/look/frames_look).
# - The Debian package is cross-built here against the system's own arm64 SDL
#   (packaging/linux/debian-arm64.cmake), packed by cpack in the system, installed there
#   with apt, and its launcher renders frames equal to the same look.
#
# qemu-aarch64 runs the system's programs through the kernel's binfmt_misc: registered here
# only when no entry for it exists, and then removed again, with binfmt_misc unmounted if this
# run mounted it; an entry that was there is left as it was.
#
# The system is made once into the cache (default /var/cache/bright-wobble-zoo-releases, or
# $CHECK_RELEASE_CACHE) as bookworm-arm64/base: debootstrap, then the packages the checks use
# there, minutes under emulation; each run works on a fresh copy of it. --prepare only makes
# that system; --build-tests only cross-builds the tests (beside the tarball), and a run after
# it finds them built: CI does both side by side.
#
# Exit status: 0 passed; 1 a step failed; 2 usage; 3 the machine cannot run it (not root, no
# qemu-user-static or debootstrap, no release build, no frames_look); 4 the mirror could not
# be reached.
set -euo pipefail

usage() {
    echo "usage: check-arm64-release.sh [--cache DIR] [--keep] [--build-tests] TARBALL | --prepare" >&2
    exit 2
}
cache=${CHECK_RELEASE_CACHE:-/var/cache/bright-wobble-zoo-releases}
keep=false
prepare=false
build_only=false
tarball=
while [[ $# -gt 0 ]]; do
    case "$1" in
        --cache) [[ $# -ge 2 ]] || usage; cache=$2; shift 2 ;;
        --keep) keep=true; shift ;;
        --prepare) prepare=true; shift ;;
        --build-tests) build_only=true; shift ;;
        -*) usage ;;
        *) [[ -z $tarball ]] || usage; tarball=$1; shift ;;
    esac
done
if $prepare; then
    [[ -z $tarball ]] || usage
else
    [[ -n $tarball && -f $tarball && $tarball == *-linux-arm64.tar.gz ]] || usage
    tarball=$(realpath "$tarball")
fi

say() { echo "check-arm64-release: $*" >&2; }
die() { say "$2"; exit "$1"; }
[[ $(id -u) -eq 0 ]] || die 3 "needs root (binfmt_misc, chroot and mounts)"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
release_cache=${BWZ_RELEASE_CACHE:-/var/cache/bright-wobble-zoo-release}
work=$release_cache/linux-arm64
frames_look=$source_dir/build/tests/look/frames_look
if ! $prepare; then
    [[ -x $work/bin/c++ && -d $work/sysroot/opt/bright-wobble-zoo/lib ]] ||
        die 3 "no arm64 release build in $work: run scripts/release.sh linux-arm64 first"
    [[ -x $frames_look ]] || die 3 "no $frames_look (build the host first: ./test.sh)"
fi
qemu=$(command -v qemu-aarch64-static) || die 3 "needs qemu-user-static"
command -v debootstrap >/dev/null || die 3 "needs debootstrap"
[[ -d /usr/src/googletest ]] || die 3 "needs googletest (its sources, for the cross-built tests)"
command -v aarch64-linux-gnu-g++ >/dev/null || die 3 "needs g++-aarch64-linux-gnu (for the package)"
start=$SECONDS

# Fresh systems, their mounts and their removal; network_fault.
source "$source_dir/scripts/systems.sh"

# The tests, cross-built against the release's stack, with GoogleTest built from the build
# machine's sources into the stack's prefix (bullseye's 1.10 is older than the tests need).
# Their build sits beside the tarball, as release.sh's own builds do: a build in the shared
# cache would name another checkout's sources. One made from other sources starts afresh.
tests=$(dirname "$tarball")/build-linux-arm64-tests
build_tests() {
    local prefix=$work/sysroot/opt/bright-wobble-zoo log=$work/build/tests.log
    mkdir -p "$work/build"
    if [[ ! -f $prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
        cmake -S /usr/src/googletest -B "$work/build/googletest" \
            -DCMAKE_TOOLCHAIN_FILE="$source_dir/packaging/linux/linux-arm64.cmake" \
            -DDEMO_LINUX_ROOT="$work" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX=/opt/bright-wobble-zoo -DCMAKE_INSTALL_LIBDIR=lib >"$log" 2>&1 &&
            cmake --build "$work/build/googletest" -j"$(nproc)" >>"$log" 2>&1 &&
            DESTDIR=$work/sysroot cmake --install "$work/build/googletest" >>"$log" 2>&1 ||
            { tail -n 30 "$log" >&2; return 1; }
    fi
    if [[ -f $tests/CMakeCache.txt ]] &&
        ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$tests/CMakeCache.txt"; then
        rm -rf "$tests"
    fi
    log=$tests.log
    : >"$log"
    cmake -S "$source_dir" -B "$tests" -DCMAKE_TOOLCHAIN_FILE="$source_dir/packaging/linux/linux-arm64.cmake" \
        -DDEMO_LINUX_ROOT="$work" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDEMO_WERROR=ON >>"$log" 2>&1 &&
        cmake --build "$tests" -j"$(nproc)" >>"$log" 2>&1 || { grep -i -B3 -A3 'error' "$log" | head -n 40 >&2; return 1; }
}
if $build_only; then
    stage "cross-building the tests" build_tests
    [[ ${#failed[@]} -eq 0 ]] || die 1 "the tests did not build"
    exit 0
fi

base=$cache/bookworm-arm64/base
$prepare && [[ -d $base ]] && exit 0

binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt=false
added_binfmt=false
cleanup() {
    local status=$?
    set +e
    trap '' INT TERM
    undo_systems || status=1
    $added_binfmt && { echo -1 >"$binfmt/qemu-aarch64" || say "could not remove the qemu-aarch64 entry"; }
    $mounted_binfmt && { umount "$binfmt" || say "could not unmount $binfmt"; }
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# qemu-aarch64 for arm64 ELF files, unless an entry is there already (binfmt-support's, or a
# desktop's): F opens the interpreter now, so the system needs no qemu of its own.
if [[ ! -e $binfmt/register ]]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" || die 3 "cannot mount binfmt_misc"
    mounted_binfmt=true
fi
if [[ -e $binfmt/qemu-aarch64 ]]; then
    say "binfmt: using the qemu-aarch64 entry there ($(sed -n 's/^interpreter //p' "$binfmt/qemu-aarch64"))"
else
    # Debian's own entry, as binfmt-support would make it: qemu-user-static's wrapper that
    # keeps argv[0] (P), so that the launcher's `exec -a` reaches the program.
    interpreter=/usr/libexec/qemu-binfmt/aarch64-binfmt-P flags=FP
    [[ -x $interpreter ]] || { interpreter=$qemu; flags=F; }
    printf '%s' ':qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$interpreter:$flags" \
        >"$binfmt/register" || die 3 "cannot register qemu-aarch64 with binfmt_misc"
    added_binfmt=true
    say "binfmt: registered qemu-aarch64 ($interpreter, $flags) for this run"
fi

# The system, made once: debootstrap runs its second stage through the entry above.
mkdir -p "$cache/bookworm-arm64/archives" 2>/dev/null || die 3 "the cache directory $cache is not writable"
if [[ ! -d $base ]]; then
    say "making the arm64 bookworm system (debootstrap and the project's packages, minutes)"
    rm -rf "$base.partial"
    log=$cache/bookworm-arm64/make.log
    if ! debootstrap --arch=arm64 --variant=minbase bookworm "$base.partial" http://deb.debian.org/debian >"$log" 2>&1; then
        network_fault "$log" && die 4 "the mirror was unreachable (see $log)"
        die 1 "debootstrap failed (see $log)"
    fi
    set_up_apt "$base.partial" bookworm
    roots+=("$base.partial")
    mount_system "$base.partial" "$cache/bookworm-arm64/archives"
    # What the checks use there, and no compiler: the package is cross-built against the
    # system's headers and libraries of the build's packages (scripts/install-deps.sh's,
    # sdl12-compat's under Debian 12's name) and packed by cmake's cpack with dpkg-dev's
    # dpkg-shlibdeps and file; the headless tests run an X server for the display probe's
    # tests, ffmpeg for the render's, and need libXtst, without which CTest cannot list the
    # desktop tests' program (it lists every program's tests, whatever the labels it runs).
    if ! in_root "$base.partial" "apt-get update -q && apt-get install -y -q --no-install-recommends \
        libsdl1.2-compat-dev libsdl-image1.2-dev libsdl-mixer1.2-dev libpng-dev libx11-dev \
        cmake make dpkg-dev file xvfb ffmpeg libxtst6" >>"$log" 2>&1; then
        network_fault "$log" && die 4 "the mirror was unreachable (see $log)"
        die 1 "installing the project's packages failed (see $log)"
    fi
    unmount_system "$base.partial"
    roots=()
    mv "$base.partial" "$base"
    say "system made in $((SECONDS - start)) s"
fi
$prepare && exit 0


stage "cross-building the tests" build_tests
built_tests=true
[[ ${#failed[@]} -eq 0 ]] || built_tests=false

root=$(mktemp -d "$cache/bookworm-arm64/check.XXXXXX")
roots+=("$root")
cp -a "$base/." "$root/"
mount_system "$root" "$cache/bookworm-arm64/archives"
# The sources, the test build and its bin/run at their own paths, as CTest's files name them.
for shared in "$source_dir" "$tests" "$work/bin"; do
    mkdir -p "$root$shared"
    mount --bind "$shared" "$root$shared" && mounts+=("$root$shared")
done
mount -o remount,bind,ro "$root$source_dir"
cp "$tarball" "$root/tmp/"
top="/tmp/any where"
folder=$top/$(basename "$tarball" .tar.gz)
in_system() { in_root "$root" "$1"; }
say "system in $root"

stage "unpacking" in_system "mkdir -p '$top' && tar -xzf /tmp/$(basename "$tarball") -C '$top' && test -x '$folder/bright-wobble-zoo'"

headless='^(base|platform|effects|scenes|show|render|player|synth|look)$'
# Tests that did not build are not run: an older build's results would stand in for them.
if $built_tests; then
    stage "the headless tests on the tarball's libraries" in_system "cd '$tests' &&
        LD_LIBRARY_PATH='$folder/lib' ctest -j$(nproc) -L '$headless' --output-on-failure --timeout 900 |
        tail -n 25; exit \${PIPESTATUS[0]}"
else
    say "the headless tests on the tarball's libraries: not run (the tests did not build)"
fi

render_look() { # RANGE LAUNCHER
    in_system "rm -rf /tmp/frames && SDL_AUDIODRIVER=dummy '$2' --render /tmp/frames/ --fps 30 --frames $1" &&
        "$frames_look" --range "$root/tmp/frames" "$source_dir/tests/look/show-30fps.hashes"
}
the_look() {
    render_look 0-14 "$folder/bright-wobble-zoo" && render_look 3019-3033 "$folder/bright-wobble-zoo"
}
stage "the tarball's frames against the x86-64 look" the_look

# The package as the project makes it, against Debian's own arm64 SDL: cross-built here
# with the system as its root (packaging/linux/debian-arm64.cmake), then packed by cpack in
# the system, where dpkg-shlibdeps knows the libraries' packages; apt installs it with what
# it depends on. The build sits at the same path in the system. cpack checks there that the
# build system is up to date, so the build depends on no file of the root: Google Benchmark,
# for the bench alone, is not looked for.
deb_build=$(dirname "$tarball")/build-deb-arm64
the_package() {
    local log=$deb_build.log
    rm -rf "$deb_build"
    { cmake -S "$source_dir" -B "$deb_build" -DCMAKE_TOOLCHAIN_FILE="$source_dir/packaging/linux/debian-arm64.cmake" \
        -DDEMO_DEBIAN_ROOT="$root" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON &&
        cmake --build "$deb_build" -j"$(nproc)" --target demo music package_files; } >"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; return 1; }
    mkdir -p "$root$deb_build"
    mount --bind "$deb_build" "$root$deb_build" && mounts+=("$root$deb_build")
    in_system "set -e
        cd '$deb_build' && cpack -G DEB -B '$deb_build/deb' >'$deb_build/cpack.log'
        deb=\$(ls '$deb_build'/deb/bright-wobble-zoo_*_arm64.deb)
        echo \"built \${deb##*/}: Depends: \$(dpkg-deb -f \$deb Depends)\"
        apt-get install -y -q --no-install-recommends \$deb >>'$deb_build/cpack.log'
        dpkg-query -W -f='installed \${Package} \${Version} \${Architecture} \${Status}\n' bright-wobble-zoo" ||
        { tail -n 20 "$deb_build/cpack.log" "$deb_build"/deb/_CPack_Packages/Linux/DEB/PreinstallOutput.log >&2; return 1; }
    render_look 1500-1514 /usr/games/bright-wobble-zoo
}
stage "the arm64 package" the_package

if [[ ${#failed[@]} -gt 0 ]]; then
    die 1 "failed in $((SECONDS - start)) s: $(IFS=';'; echo "${failed[*]}")"
fi
say "passed in $((SECONDS - start)) s"
