# Debian 11 (bullseye) systems to link against, for the Linux releases: sourced by
# packaging/linux/release.sh, not run. Each is a directory of bullseye's C library and the
# headers and link libraries of what SDL loads at run time (X11, Wayland, PulseAudio, PipeWire,
# ALSA, D-Bus, udev, EGL/GL), for one architecture, made with debootstrap from Debian's archive
# (checked against its signed index) and unpacked without running anything, so the arm64 one
# needs no emulator. Programs linked against it need glibc 2.31 or later: bullseye's, Ubuntu
# 20.04's, and every release since.
#
# Needs: release_cache, say, die, need_packages.

# What the sysroot holds beyond the C library (libxtst-dev: the arm64 tests type keys through
# XTEST). Bumping this list remakes the sysroot.
sysroot_packages=(
    libc6-dev linux-libc-dev
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxinerama-dev libxss-dev
    libxxf86vm-dev libxfixes-dev libxkbcommon-dev libxtst-dev
    libwayland-dev wayland-protocols
    libpulse-dev libasound2-dev libpipewire-0.3-dev
    libegl-dev libgl-dev libgles-dev
    libdbus-1-dev libudev-dev
)

# SDL 2.32 wants PipeWire 0.3.20's headers, one release past bullseye's 0.3.19. It loads
# libpipewire-0.3.so.0 at run time and uses PipeWire only where the library on the system is
# 0.3.20 or later, so it is built with bookworm's headers over bullseye's library. These are
# the only packages of another release in the sysroot.
pipewire_header_packages=(libpipewire-0.3-dev libspa-0.2-dev)
pipewire_header_suite=bookworm

# make_sysroot DEBIAN_ARCH: makes $release_cache/sysroots/bullseye-ARCH unless it is there
# with the same package lists, and prints its path.
make_sysroot() {
    local arch=$1 root=$release_cache/sysroots/bullseye-$1
    local wanted="${sysroot_packages[*]} / ${pipewire_header_packages[*]} from $pipewire_header_suite"
    if [[ -f $root/.made-from && $(<"$root/.made-from") == "$wanted" ]]; then
        echo "$root"
        return
    fi
    need_packages debootstrap
    local began=$SECONDS log=$release_cache/sysroots/bullseye-$arch.log
    say "making the Debian 11 $arch sysroot (debootstrap, a few minutes)"
    rm -rf "$root" "$root.partial"
    mkdir -p "$release_cache/sysroots"
    # --foreign unpacks the essential packages and downloads the rest (checked against the
    # Release file's signature and hashes) without running any maintainer script.
    if ! debootstrap --foreign --arch="$arch" --variant=minbase \
        --include="$(IFS=,; echo "${sysroot_packages[*]}")" \
        bullseye "$root.partial" http://deb.debian.org/debian >"$log" 2>&1; then
        grep -qE 'Failed getting release|Could not resolve|Couldn.t download' "$log" &&
            die 4 "debootstrap could not reach the archive (see $log)"
        die 1 "debootstrap bullseye $arch failed (see $log)"
    fi
    local deb
    for deb in "$root.partial"/var/cache/apt/archives/*.deb; do
        unpack_deb "$deb" "$root.partial"
    done
    rm -f "$root.partial"/var/cache/apt/archives/*.deb
    fetch_pipewire_headers "$arch" "$root.partial"
    relative_links "$root.partial"
    echo "$wanted" >"$root.partial/.made-from"
    mv "$root.partial" "$root"
    say "sysroot made in $((SECONDS - began)) s: $(du -sh "$root" | cut -f1)"
    echo "$root"
}

# fetch_pipewire_headers DEBIAN_ARCH ROOT: bookworm's PipeWire headers and pkg-config file
# unpacked over ROOT's, fetched with apt through a state of their own (signed index, hashes).
fetch_pipewire_headers() {
    local arch=$1 root=$2 state=$release_cache/apt-binary-$1
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/get"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "http://deb.debian.org/debian $pipewire_header_suite main" >"$state/sources.list"
    local apt_options=(-o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts=/nonexistent
        -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache"
        -o Dir::State::Status=/nonexistent -o Dir::Etc::Trusted=/nonexistent
        -o Dir::Etc::TrustedParts=/nonexistent -o APT::Architecture="$arch"
        -o APT::Architectures="$arch" -o APT::Sandbox::User=root -o Acquire::Languages=none)
    apt-get "${apt_options[@]}" -qq update >&2 || die 4 "could not fetch $pipewire_header_suite's index (network?)"
    rm -f "$state/get"/*.deb
    (cd "$state/get" && apt-get "${apt_options[@]}" -qq download "${pipewire_header_packages[@]}" >&2) ||
        die 4 "could not download ${pipewire_header_packages[*]} from $pipewire_header_suite"
    local deb
    for deb in "$state/get"/*.deb; do
        unpack_deb "$deb" "$root"
    done
}

# unpack_deb DEB ROOT: the package's files into ROOT, through ROOT's links /lib -> usr/lib
# and the like (bullseye's merged /usr), which a plain extraction would replace.
unpack_deb() {
    dpkg-deb --fsys-tarfile "$1" | tar -x --keep-directory-symlink -C "$2" ||
        die 1 "could not unpack $1"
}

# Absolute symbolic links inside ROOT (a few -dev packages have them) made relative, so
# that they point into the sysroot and not into the build machine.
relative_links() {
    local root=$1 link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        [[ $target == /* ]] || continue
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
    done < <(find "$root/usr" "$root/lib"* -type l -print0 2>/dev/null)
}
