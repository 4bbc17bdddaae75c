# The SDL stack of the Linux releases, for packaging/linux/release.sh: sourced, not run. SDL 2,
# sdl12-compat, SDL_image, SDL_mixer, libpng and zlib, from the source packages of
# packaging/sources.manifest, built against Debian 11 (packaging/linux/sysroot.sh) into a copy
# of its sysroot, under /opt/bright-wobble-zoo, with the compilers that the program's build
# uses (packaging/linux/bullseye.cmake). Built once per architecture and reused while its key
# (the manifest's lines, the sysroot, the compiler, these files) stays the same.
#
# Needs: source_dir, target, arch, triplet, cc_name, cxx_name, jobs, work, sysroot, prefix,
# toolchain, say, die, manifest_entries, unpack_source.

linux_stack=/opt/bright-wobble-zoo

# The key of a built stack: what it is made from. A change to any of it rebuilds the stack.
linux_stack_key() {
    {
        manifest_entries "$target"
        cat "$1/.made-from"
        "$cc_name" --version | sed -n 1p
        cat "$source_dir"/packaging/linux/{stack.sh,sysroot.sh,glibc-2.31.c,bullseye.cmake,linux-"$arch".cmake}
    } | sha256sum | cut -d' ' -f1
}

# The compilers of the build, as bin/cc and bin/c++: the build machine's gcc seeing
# bullseye's headers and libraries and no others. --sysroot alone leaves the compiler's own
# search paths in front (the build machine's libc for the link, and a cross compiler's
# /usr/TRIPLET/include), so the C and C++ headers are named one by one: the compiler's own
# (its C++ library, its intrinsics), then the sysroot's; -B and -L put the sysroot's start
# files and libraries first.
write_linux_compilers() {
    mkdir -p "$work/bin"
    local includes=() directory
    while read -r directory; do
        directory=$(realpath "$directory")
        case $directory in */c++/* | */lib/gcc*/include) includes+=("-isystem $directory") ;; esac
    done < <("$cxx_name" -xc++ -E -v /dev/null 2>&1 | sed -n '/<\.\.\.> search starts here/,/End of search/p' | grep '^ /')
    [[ ${#includes[@]} -ge 2 ]] || die 1 "cannot tell $cxx_name's own header directories"
    local name real flags
    for name in cc c++; do
        real=$cc_name
        [[ $name == c++ ]] && real=$cxx_name
        flags="--sysroot=$sysroot -nostdinc"
        for directory in "${includes[@]}"; do
            # The C++ library's headers are for C++ only.
            [[ $name == cc && $directory == *c++* ]] || flags+=" $directory"
        done
        flags+=" -isystem $sysroot/usr/include/$triplet -isystem $sysroot/usr/include"
        flags+=" -B$sysroot/usr/lib/$triplet/ -L$sysroot/usr/lib/$triplet"
        printf '#!/bin/sh\n# %s for the %s release, against Debian 11 (written by packaging/linux/release.sh).\nexec %s %s "$@"\n' \
            "$real" "$target" "$(command -v "$real")" "$flags" >"$work/bin/$name"
        chmod 755 "$work/bin/$name"
    done
    # bin/run: a program of the build run against bullseye's C library and the stack. On
    # x86-64 by bullseye's own loader; on arm64 through qemu with bullseye as its root, or
    # directly where the machine is arm64 (a test in an arm64 system, under qemu-user
    # itself, which reports aarch64).
    if [[ $arch == x86_64 ]]; then
        printf '#!/bin/sh\nexec %s --library-path %s "$@"\n' "$sysroot/lib64/ld-linux-x86-64.so.2" \
            "$prefix/lib:$sysroot/usr/lib/$triplet" >"$work/bin/run"
    else
        printf '#!/bin/sh\n[ "$(uname -m)" = aarch64 ] && exec "$@"\nexec env LD_LIBRARY_PATH=%s %s -L %s "$@"\n' \
            "$linux_stack/lib" "$(command -v qemu-aarch64-static)" "$sysroot" >"$work/bin/run"
    fi
    chmod 755 "$work/bin/run"
    # bullseye's wayland-scanner (1.18) for SDL's protocol code: a newer one writes calls
    # that bullseye's libwayland-client headers do not declare.
    printf '#!/bin/sh\nexec %s %s "$@"\n' "$work/bin/run" "$sysroot/usr/bin/wayland-scanner" \
        >"$work/bin/wayland-scanner"
    chmod 755 "$work/bin/wayland-scanner"
    "$work/bin/wayland-scanner" --version >/dev/null 2>&1 || die 1 "bullseye's wayland-scanner does not run"
}

# The version of PACKAGE in the manifest, for this target.
manifest_version() {
    manifest_entries "$target" | awk -v p="$1" '$1 == p { print $3 }'
}

# build_step NAME COMMAND...: runs a step of the stack's build with its output in a log,
# shown when it fails.
build_step() {
    local name=$1 log=$work/build/$1.log
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        die 1 "building $name failed (log: $log)"
    fi
}

# The SDL stack for the target, into $prefix, unless the one there is of the same key.
build_linux_stack() {
    local pristine=$1 sources=$2 key
    key=$(linux_stack_key "$pristine")
    if [[ -f $work/stack.key && $(<"$work/stack.key") == "$key" ]]; then
        say "SDL stack up to date ($prefix)"
        return
    fi
    local began=$SECONDS
    say "building the SDL stack for $arch against Debian 11"
    rm -rf "$work"
    mkdir -p "$work/build"
    # Hard links: the stack goes into a directory of its own, the sysroot's files stay as
    # they are, and the copy costs next to nothing.
    cp -al "$pristine" "$sysroot"
    # bullseye's zlib (1.2.11, pulled in as a dependency) out of sight: the stack's own is
    # the only one its builds may find.
    rm -f "$sysroot"/usr/include/{zlib.h,zconf.h} "$sysroot/usr/lib/$triplet"/libz.{so,a} \
        "$sysroot/usr/lib/$triplet/pkgconfig/zlib.pc"
    write_linux_compilers
    mkdir -p "$prefix/lib"

    local cflags="-O2 -g0 -ffp-contract=off"
    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$sysroot/usr/lib/$triplet/pkgconfig:$sysroot/usr/share/pkgconfig
    export PKG_CONFIG_SYSROOT_DIR=$sysroot
    export PKG_CONFIG_PATH=

    build_step glibc-2.31 "$work/bin/cc" $cflags -Wall -Wextra -Werror -c \
        "$source_dir/packaging/linux/glibc-2.31.c" -o "$prefix/lib/glibc-2.31.o"

    local src=$work/build
    unpack_source "$sources" zlib "$(manifest_version zlib)" "$src/zlib"
    build_step zlib sh -c "cd '$src/zlib' && CC='$work/bin/cc' CFLAGS='$cflags' AR='${triplet}-ar' \
        RANLIB='${triplet}-ranlib' ./configure --prefix=$linux_stack --shared &&
        make -j$jobs && make install DESTDIR='$sysroot'"

    local cmake_common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DDEMO_LINUX_ROOT="$work"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$linux_stack -DCMAKE_INSTALL_LIBDIR=lib
        -DCMAKE_C_FLAGS="-ffp-contract=off" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG")
    unpack_source "$sources" libpng1.6 "$(manifest_version libpng1.6)" "$src/libpng"
    build_step libpng sh -c "cmake -S '$src/libpng' -B '$src/libpng/build' ${cmake_common[*]@Q} \
        -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_FRAMEWORK=OFF &&
        cmake --build '$src/libpng/build' -j$jobs &&
        DESTDIR='$sysroot' cmake --install '$src/libpng/build'"

    # Every video and sound back end that bullseye has headers for, each loaded when SDL
    # starts (the *_SHARED defaults); none that a desktop does not use. No OpenGL ES 1
    # renderer, as in Debian's own build: sdl12-compat tries each renderer in turn, and every
    # try it gives up on leaves focus events in the queue (24 with it, Debian's 16 without).
    unpack_source "$sources" libsdl2 "$(manifest_version libsdl2)" "$src/sdl2"
    build_step SDL2 sh -c "cmake -S '$src/sdl2' -B '$src/sdl2/build' ${cmake_common[*]@Q} \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_RPATH=OFF \
        -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=ON -DSDL_ALSA=ON \
        -DSDL_X11_SHARED=ON -DSDL_WAYLAND_SHARED=ON -DSDL_PULSEAUDIO_SHARED=ON \
        -DSDL_PIPEWIRE_SHARED=ON -DSDL_ALSA_SHARED=ON \
        -DSDL_WAYLAND_LIBDECOR=OFF -DSDL_KMSDRM=OFF -DSDL_IBUS=OFF -DSDL_JACK=OFF -DSDL_ESD=OFF \
        -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_SNDIO=OFF -DSDL_LIBSAMPLERATE=OFF -DSDL_HIDAPI_LIBUSB=OFF \
        -DSDL_VENDOR_INFO=bright-wobble-zoo -DWAYLAND_SCANNER='$work/bin/wayland-scanner' \
        -DHAVE_OPENGLES_V1=OFF &&
        cmake --build '$src/sdl2/build' -j$jobs &&
        DESTDIR='$sysroot' cmake --install '$src/sdl2/build'"
    check_sdl2_back_ends "$src/sdl2/build"

    unpack_source "$sources" sdl12-compat "$(manifest_version sdl12-compat)" "$src/sdl12-compat"
    build_step sdl12-compat sh -c "cmake -S '$src/sdl12-compat' -B '$src/sdl12-compat/build' \
        ${cmake_common[*]@Q} -DSDL12TESTS=OFF -DSDL12DEVEL=ON -DSTATICDEVEL=OFF \
        -DSDL2_INCLUDE_DIR='$prefix/include/SDL2' &&
        cmake --build '$src/sdl12-compat/build' -j$jobs &&
        DESTDIR='$sysroot' cmake --install '$src/sdl12-compat/build'"

    # SDL_image with PNG alone and SDL_mixer with WAV alone: the show's formats. Their
    # configure scripts are regenerated, as Debian does (theirs predate arm64), with the
    # stack's own sdl.m4 (sdl12-compat's), not one the build machine may have.
    local autotools_common=(--host="$triplet" --prefix=$linux_stack --with-sysroot="$sysroot"
        --disable-static --disable-sdltest CC="$work/bin/cc" CFLAGS="$cflags"
        CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib")
    unpack_source "$sources" sdl-image1.2 "$(manifest_version sdl-image1.2)" "$src/sdl-image"
    build_step SDL_image sh -c "cd '$src/sdl-image' && AUTOMAKE='automake --foreign' \
        autoreconf -fi -I '$prefix/share/aclocal' &&
        ./configure ${autotools_common[*]@Q} --enable-png --disable-png-shared --disable-jpg \
        --disable-tif --disable-webp &&
        make -j$jobs && make install DESTDIR='$sysroot'"
    grep -q '^#define LOAD_PNG 1' "$src/sdl-image/config.h" 2>/dev/null ||
        grep -q -- '-DLOAD_PNG' "$src/sdl-image/Makefile" ||
        die 1 "SDL_image was configured without PNG (see $work/build/SDL_image.log)"

    # Its configure.in asks for smpeg's macro, which only smpeg's -dev package has: as here
    # without smpeg, the macro takes its "not found" branch (MP3 is off anyway).
    unpack_source "$sources" sdl-mixer1.2 "$(manifest_version sdl-mixer1.2)" "$src/sdl-mixer"
    mkdir -p "$src/m4"
    echo 'AC_DEFUN([AM_PATH_SMPEG], [$3])' >"$src/m4/smpeg.m4"
    build_step SDL_mixer sh -c "cd '$src/sdl-mixer' && AUTOMAKE='automake --foreign' \
        autoreconf -fi -I '$prefix/share/aclocal' -I '$src/m4' &&
        ./configure ${autotools_common[*]@Q} --enable-music-wave --disable-music-cmd \
        --disable-music-mod --disable-music-midi --disable-music-ogg --disable-music-flac \
        --disable-music-mp3 --disable-music-mp3-mad-gpl --disable-smpegtest &&
        make -j$jobs && make install DESTDIR='$sysroot'"

    # libtool's archives would send later links to absolute paths outside the sysroot.
    rm -f "$prefix"/lib/*.la "$prefix"/lib/*.a
    # The licences of the stack, for the tarball.
    mkdir -p "$work/licences"
    cp "$src/sdl2/LICENSE.txt" "$work/licences/SDL2.txt"
    cp "$src/sdl12-compat/LICENSE.txt" "$work/licences/sdl12-compat.txt"
    cp "$src/sdl-image/COPYING" "$work/licences/SDL_image.txt"
    cp "$src/sdl-mixer/COPYING" "$work/licences/SDL_mixer.txt"
    cp "$src/libpng/LICENSE" "$work/licences/libpng.txt"
    cp "$src/zlib/LICENSE" "$work/licences/zlib.txt"
    manifest_entries "$target" >"$work/licences/SOURCES"
    echo "$key" >"$work/stack.key"
    say "SDL stack built in $((SECONDS - began)) s"
}

# SDL's configuration as built: each desktop back end present and loaded at run time.
check_sdl2_back_ends() {
    local config=$1/include-config-release/SDL2/SDL_config.h missing=() define
    [[ -f $config ]] || die 1 "no SDL_config.h in $1"
    for define in SDL_VIDEO_DRIVER_X11_DYNAMIC SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC \
        SDL_AUDIO_DRIVER_PULSEAUDIO_DYNAMIC SDL_AUDIO_DRIVER_PIPEWIRE_DYNAMIC \
        SDL_AUDIO_DRIVER_ALSA_DYNAMIC; do
        grep -q "^#define $define " "$config" || missing+=("$define")
    done
    [[ ${#missing[@]} -eq 0 ]] ||
        die 1 "SDL 2 was configured without ${missing[*]} (see $work/build/SDL2.log)"
}
