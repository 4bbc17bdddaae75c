#!/usr/bin/env bash
# Makes a release of the demo for one target, ready to hand out. From anywhere, as root (it
# installs the build tools it lacks):
#
#   scripts/release.sh TARGET [OUTDIR]      (OUTDIR defaults to build-release/ in the tree)
#
#   windows-x86_64   OUTDIR/bright-wobble-zoo-VERSION-windows-x86_64.zip: the program, the
#                    DLLs it needs, music.wav, the licences and a readme
#   linux-x86_64     OUTDIR/bright-wobble-zoo-VERSION-linux-x86_64.tar.gz: one folder with the
#   linux-arm64      launcher, the program, its SDL libraries, music.wav, the licences, a
#                    readme, the icon and a menu entry; runs unpacked on glibc 2.31 or later
#   web              OUTDIR/bright-wobble-zoo-VERSION-web/ and its .zip: a page that any
#                    static web server serves (index.html and what it loads)
#
# Each target is a recipe in packaging/ (packaging/windows/release.sh,
# packaging/linux/release.sh, packaging/web/release.sh): a file sourced here that defines
# release_main, named in `targets` and in the case at the end. The SDL stack is built from Debian's source packages named in packaging/sources.manifest, fetched
# once into a cache outside the tree (/var/cache/bright-wobble-zoo-release, or
# $BWZ_RELEASE_CACHE), and built once into a prefix there; both are reused while the manifest
# and the stack's recipe stay the same, so a second run builds only the program.
#
# Exit status: 0 made; 1 a fetch, build or check failed (a line says which); 2 usage; 3 the
# machine cannot make it (not root and tools missing, cache not writable); 4 the archive could
# not be reached (a network fault, not the project's).
set -euo pipefail
# The recipes run steps in command substitutions too: a failing step ends the release there.
shopt -s inherit_errexit

source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=(windows-x86_64 linux-x86_64 linux-arm64 web)
usage() {
    echo "usage: release.sh TARGET [OUTDIR]   (targets: ${targets[*]})" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || usage
target=$1
outdir=${2:-$source_dir/build-release}
[[ " ${targets[*]} " == *" $target "* ]] ||
    { echo "release: unknown target \"$target\" (targets: ${targets[*]})" >&2; exit 2; }

say() { echo "release $target: $*" >&2; }
die() { say "$2"; exit "$1"; }

release_cache=${BWZ_RELEASE_CACHE:-/var/cache/bright-wobble-zoo-release}
manifest=$source_dir/packaging/sources.manifest
mkdir -p "$release_cache" "$outdir" 2>/dev/null && [[ -w $release_cache && -w $outdir ]] ||
    die 3 "cannot write to $release_cache or $outdir"
outdir=$(cd "$outdir" && pwd)

# Installs the Debian packages it is given that are missing; quick when all are there.
need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$package")
    done
    [[ ${#missing[@]} -eq 0 ]] && return
    [[ $(id -u) -eq 0 ]] || die 3 "needs these packages (run as root to install them): ${missing[*]}"
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=900 update -qq || die 4 "apt-get update failed (network?)"
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        die 3 "could not install ${missing[*]}"
}

# The program's version, from the top CMakeLists.txt's project().
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $version ]] || die 1 "no version in CMakeLists.txt's project()"

need_packages dpkg-dev apt debian-archive-keyring
source "$source_dir/packaging/release/sources.sh"
case $target in
    windows-*) recipe=$source_dir/packaging/windows/release.sh ;;
    web) recipe=$source_dir/packaging/web/release.sh ;;
    linux-*) recipe=$source_dir/packaging/linux/release.sh ;;
esac
source "$recipe"
release_main
