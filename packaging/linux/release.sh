# The Linux releases, linux-x86_64 and linux-arm64, for scripts/release.sh: sourced, not run.
# Writes OUTDIR/bright-wobble-zoo-VERSION-linux-ARCH.tar.gz, one folder that runs unpacked
# anywhere on a desktop Linux with glibc 2.31 or later (Debian 11, Ubuntu 20.04, Raspberry Pi
# OS 11 and everything since), with no SDL installed:
#
#   bright-wobble-zoo            the launcher: starts the program from the folder
#   bright-wobble-zoo.desktop    a menu entry, for those who copy it (README.txt says how)
#   bright-wobble-zoo.png        its icon
#   music.wav, README.txt, LICENSE, LICENSE-ART, licences/   the soundtrack, readme, licences
#   lib/demo                     the program
#   lib/lib*.so.*                SDL 2, sdl12-compat, SDL_image, SDL_mixer, libpng, zlib
#
# Everything is linked against Debian 11's glibc (packaging/linux/sysroot.sh) by the build
# machine's gcc, with the C++ runtime static. The stack is built from the source packages of
# packaging/sources.manifest, once per architecture, into the release cache
# (linux-ARCH/sysroot/opt/bright-wobble-zoo), and reused while the manifest, these recipe
# files and the compiler stay the same. SDL loads X11, Wayland, PulseAudio, PipeWire and ALSA
# when it starts, so one build uses whichever the desktop has. Every ELF file in lib/ carries
# the run path $ORIGIN: the program finds the libraries beside it, and so does each library,
# including sdl12-compat, which loads libSDL2-2.0.so.0 with dlopen (searched in the calling
# library's own run path, so the folder's SDL 2 is taken even where the system has one).
#
# Needs: source_dir, outdir, target, version, release_cache, say, die, need_packages, and
# manifest_entries, fetch_sources, unpack_source (packaging/release/sources.sh).

source "$source_dir/packaging/linux/sysroot.sh"
source "$source_dir/packaging/linux/stack.sh"

release_main() {
    local arch=${target#linux-}
    case $arch in
        x86_64) deb_arch=amd64 triplet=x86_64-linux-gnu cc_name=gcc cxx_name=g++
            compiler_packages=(gcc g++) ;;
        arm64) deb_arch=arm64 triplet=aarch64-linux-gnu cc_name=aarch64-linux-gnu-gcc
            cxx_name=aarch64-linux-gnu-g++
            # qemu runs the arm64 make_music that renders music.wav during the build.
            compiler_packages=(gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user-static) ;;
        *) die 2 "unknown Linux architecture $arch" ;;
    esac
    # Nothing of the build machine's own search paths may reach the compilers.
    unset LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR
    need_packages "${compiler_packages[@]}" binutils cmake make pkgconf autoconf automake libtool \
        patchelf file debootstrap
    jobs=$(nproc)

    local pristine sources
    pristine=$(make_sysroot "$deb_arch")
    sources=$(fetch_sources "$target")
    work=$release_cache/$target
    sysroot=$work/sysroot
    prefix=$sysroot$linux_stack
    toolchain=$source_dir/packaging/linux/linux-$arch.cmake
    program_build=$outdir/build-$target

    build_linux_stack "$pristine" "$sources"
    build_linux_program
    pack_linux_release
}

# The program, music.wav included, against the stack. Its build tree is the checkout's own
# (OUTDIR/build-TARGET, as for Windows): a tree in the shared cache would belong to whichever
# checkout made it first, and CMake refuses another's.
build_linux_program() {
    local began=$SECONDS build=$program_build
    say "building the program"
    build_step program-configure cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DDEMO_LINUX_ROOT="$work" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDEMO_WERROR=ON
    build_step program cmake --build "$build" -j"$jobs" --target demo music
    say "program built in $((SECONDS - began)) s"
}

# The folder, checked, then packed.
pack_linux_release() {
    local name=bright-wobble-zoo-$version-linux-$arch
    local stage=$work/stage/$name
    rm -rf "$work/stage"
    mkdir -p "$stage/lib" "$stage/licences"
    cp "$program_build/demo" "$stage/lib/demo"
    local library
    for library in libSDL2-2.0.so.0 libSDL-1.2.so.0 libSDL_image-1.2.so.0 libSDL_mixer-1.2.so.0 \
        libpng16.so.16 libz.so.1; do
        [[ -e $prefix/lib/$library ]] || die 1 "the stack has no $library"
        cp -L "$prefix/lib/$library" "$stage/lib/$library"
    done
    local file
    for file in "$stage"/lib/*; do
        "$triplet-strip" --strip-unneeded "$file"
        patchelf --set-rpath '$ORIGIN' "$file"
    done
    cp "$program_build/music.wav" "$stage/"
    cp "$source_dir/LICENSE" "$source_dir/LICENSE-ART" "$stage/"
    cp "$work/licences"/* "$stage/licences/"
    cp "$source_dir/assets/icons/emblem_256.png" "$stage/bright-wobble-zoo.png"
    sed -e 's|@LAUNCHER_TO_PROGRAM@|lib/demo|' -e 's|@LAUNCHER_TO_DATA@|.|' \
        -e 's|; reinstall the package|; unpack the release again|' \
        "$source_dir/packaging/bright-wobble-zoo.in" >"$stage/bright-wobble-zoo"
    chmod 755 "$stage/bright-wobble-zoo"
    # The menu entry as the package has it; README.txt says how to install it with the
    # launcher's full path.
    cp "$source_dir/packaging/bright-wobble-zoo.desktop" "$stage/"
    sed -e "s|@VERSION@|$version|g" -e "s|@ARCH@|$arch|g" \
        "$source_dir/packaging/linux/README.txt.in" >"$stage/README.txt"

    "$source_dir/packaging/linux/check-tarball.sh" "$stage" ||
        die 1 "the release folder failed its check"

    chmod 755 "$stage/lib/demo"
    chmod 644 "$stage"/lib/lib*

    local tarball=$outdir/$name.tar.gz stamp
    # The same bytes from the same files: sorted names, root as owner, every file dated at
    # the source's last commit.
    stamp=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) || stamp=$(date +%s)
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@"$stamp" -C "$work/stage" -cf - "$name" |
        gzip -9n >"$tarball.partial"
    mv "$tarball.partial" "$tarball"
    say "wrote $tarball ($(du -k "$tarball" | cut -f1) KiB; unpacked $(du -sk "$stage" | cut -f1) KiB)"
}
