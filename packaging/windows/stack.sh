# The SDL stack of the windows-x86_64 release, for packaging/windows/release.sh: sourced, not
# run. Cross-builds zlib, libpng, SDL 2, sdl12-compat, SDL_image and SDL_mixer from the fetched
# Debian sources with Debian's mingw-w64 into $release_cache/windows-x86_64/prefix, once for
# each manifest, this file and the toolchain file: what else the release does may change
# without a rebuild.

# Jobs for make: $BWZ_JOBS, or every core.
release_jobs() {
    echo "${BWZ_JOBS:-$(nproc)}"
}

# Runs a build step with its output in LOG; on failure shows the log's end and stops.
logged() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; die 1 "failed: $* (whole log: $log)"; }
}

# What the stack is built from: the manifest's lines for the target, this file, the
# toolchain file and the compiler's version. The prefix is rebuilt when any of them changes.
stack_stamp() {
    {
        manifest_entries "$target"
        cat "$windows_dir/stack.sh" "$windows_toolchain"
        "$mingw-gcc-posix" --version | sed -n 1p
    } | sha256sum | cut -d' ' -f1
}

# zlib. Debian's repack leaves out upstream's win32/ folder (the MinGW makefile, its .def
# and the DLL's version resource), so the DLL is linked here from the library's sources,
# exporting all its global functions (the .def named the public ones; the few internal names
# more do no harm). Its import library is libz.dll.a, so the plain -lz that libpng's and
# SDL_image's configure scripts try finds it.
build_zlib() {
    local src=$1 prefix=$2 log=$3 objects=() file
    for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
                inflate inftrees trees uncompr zutil; do
        logged "$log" "$mingw-gcc-posix" -O2 -c "$src/$file.c" -o "$src/$file.o"
        objects+=("$src/$file.o")
    done
    mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
    logged "$log" "$mingw-gcc-posix" -shared -o "$prefix/bin/zlib1.dll" "${objects[@]}" \
        -Wl,--out-implib,"$prefix/lib/libz.dll.a"
    cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
    local zversion
    zversion=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
    cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $zversion
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
}

# An autotools package, configured for the cross compiler into the prefix.
build_autotools() {
    local src=$1 prefix=$2 log=$3
    shift 3
    (
        cd "$src"
        export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
        logged "$log" ./configure --host=$mingw --prefix="$prefix" --disable-static --enable-shared \
            CC="$mingw-gcc-posix" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
            CFLAGS=-O2 "$@"
        logged "$log" make -j"$(release_jobs)"
        logged "$log" make install
    )
}

# A CMake package, with the release's toolchain.
build_cmake() {
    local src=$1 prefix=$2 log=$3
    shift 3
    logged "$log" cmake -S "$src" -B "$src/build" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
        -DDEMO_WINDOWS_STACK="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@"
    logged "$log" cmake --build "$src/build" -j"$(release_jobs)"
    logged "$log" cmake --install "$src/build"
}

# The DLLs a PE file imports, one name a line, as its import table spells them.
pe_imports() {
    "$mingw-objdump" -p "$1" | sed -n 's/^\tDLL Name: //p'
}

# Builds the stack into $stack/prefix unless the prefix's stamp matches; prints the prefix.
build_stack() {
    local stack=$release_cache/$target sources=$1 stamp
    local prefix=$stack/prefix build=$stack/build
    stamp=$(stack_stamp)
    if [[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp" ]]; then
        echo "$prefix"
        return
    fi
    local began=$SECONDS log=$stack/build.log package suite version
    rm -rf "$prefix" "$build"
    mkdir -p "$prefix" "$build"
    : >"$log"
    while read -r package suite version; do
        unpack_source "$sources" "$package" "$version" "$build/$package"
    done < <(manifest_entries "$target")

    say "building the SDL stack into $prefix (log: $log)"
    build_zlib "$build/zlib" "$prefix" "$log"
    build_autotools "$build/libpng1.6" "$prefix" "$log" --disable-tools
    # SDL 2: the video, sound, input and timer parts the show uses, as DLL only.
    build_cmake "$build/libsdl2" "$prefix" "$log" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
        -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
    build_cmake "$build/sdl12-compat" "$prefix" "$log" -DSDL12TESTS=OFF \
        -DSDL2_INCLUDE_DIR="$prefix/include/SDL2"
    # Under the name Debian's package gives it too, for pkg-config tools without "Provides".
    ln -sf sdl12_compat.pc "$prefix/lib/pkgconfig/sdl.pc"
    # SDL_image and SDL_mixer: PNG and WAV, linked (not loaded by name at run time), so the
    # DLLs they need stand in their import tables.
    build_autotools "$build/sdl-image1.2" "$prefix" "$log" SDL_CONFIG="$prefix/bin/sdl-config" \
        --disable-sdltest --enable-png --disable-png-shared --disable-jpg --disable-tif \
        --disable-webp --disable-imageio
    build_autotools "$build/sdl-mixer1.2" "$prefix" "$log" SDL_CONFIG="$prefix/bin/sdl-config" \
        --disable-sdltest --disable-music-cmd --disable-music-midi --disable-music-mod \
        --disable-music-mp3 --disable-music-ogg --disable-music-flac --disable-smpegtest

    # A configure script that finds no libpng builds SDL_image without PNG and says so only
    # in its log: the show's images are PNGs.
    pe_imports "$prefix/bin/SDL_image.dll" | grep -qi '^libpng16-16\.dll$' ||
        die 1 "SDL_image.dll was built without PNG (it does not import libpng16-16.dll; see $log)"
    echo "$stamp" >"$prefix/.stamp"
    say "SDL stack built in $((SECONDS - began)) s"
    echo "$prefix"
}
