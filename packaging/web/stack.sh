# The SDL stack of the web release, for packaging/web/release.sh: sourced, not run. Compiles
# zlib, libpng, SDL 2 (bookworm's 2.26.5), sdl12-compat, SDL_image and SDL_mixer from the
# fetched Debian sources with Debian's emscripten into static libraries in
# $release_cache/web/prefix, once for each manifest, this file, the patches and the compiler.
#
# One program holds both SDLs: sdl12-compat normally loads SDL 2 at run time, and the two
# define many of the same names (SDL_Init, SDL_CreateThread...). So SDL 2 is compiled with a
# generated header that renames each of its public functions SDL_x to SDL2_x
# (SDL2_renames.h, from SDL 2's own list of exports), and sdl12-compat finds them in a table
# generated from its list of the SDL 2 functions it uses (SDL2_symbols.c) in place of dlopen.
# The patches in packaging/web/patches/ make the two small source changes this needs.
#
# Needs: release_cache, target, say, die, unpack_source, manifest_entries, web_dir.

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

# Debian's emscripten finds Debian's acorn (its JavaScript optimizer's parser) here.
export NODE_PATH=/usr/share/nodejs
# The stack is C: the same float rules as the program (no contraction into fused multiply-add).
web_cflags=(-O2 -ffp-contract=off)

# What the stack is built from: the manifest's lines for the target, this file, the patches
# and the compiler's version. The prefix is rebuilt when any of them changes.
web_stack_stamp() {
    {
        manifest_entries "$target"
        cat "$web_dir/stack.sh" "$web_dir"/patches/*.patch
        emcc --version 2>/dev/null | sed -n 1p # sed reads to the end: no SIGPIPE for emcc
    } | sha256sum | cut -d' ' -f1
}

# Compiles the C files given after "--" into the static library LIB with extra FLAGS.
web_library() {
    local log=$1 lib=$2
    shift 2
    local flags=() objects=() file object
    while [[ $1 != -- ]]; do flags+=("$1"); shift; done
    shift
    for file in "$@"; do
        object=${file%.c}.o
        logged "$log" emcc "${web_cflags[@]}" "${flags[@]}" -c "$file" -o "$object"
        objects+=("$object")
    done
    rm -f "$lib"
    logged "$log" emar rcs "$lib" "${objects[@]}"
}

# SDL2_renames.h: "#define SDL_x SDL2_x" for every function SDL 2 exports.
sdl2_renames_header() {
    local sdl2=$1 out=$2
    {
        echo "/* Made by packaging/web/stack.sh: SDL 2's public functions as SDL2_x. */"
        echo "#define SDL2_RENAMED_FOR_STATIC_SDL12 1"
        sed -n 's/^SDL_DYNAPI_PROC([^,]*,SDL_\([A-Za-z0-9_]*\),.*/#define SDL_\1 SDL2_\1/p' \
            "$sdl2/src/dynapi/SDL_dynapi_procs.h" | sort -u
    } >"$out"
    [[ $(wc -l <"$out") -gt 500 ]] || die 1 "SDL 2's list of exports gave too few names ($out)"
}

# SDL2_symbols.c: the table sdl12-compat looks SDL 2's functions up in, by their SDL 2 names.
sdl2_symbols_source() {
    local compat=$1 out=$2
    cat >"$out" <<'C'
/* Made by packaging/web/stack.sh: the SDL 2 functions sdl12-compat uses, by name. */
#include "SDL2_renames.h"
#include "SDL.h"
#include "SDL_syswm.h"
#include <string.h>

static const struct { const char *name; void *address; } symbols[] = {
#define SDL20_SYM(rc, fn, params, args, ret) { "SDL_" #fn, (void *)&SDL_##fn },
#include "SDL20_syms.h"
#undef SDL20_SYM
};

void *SDL12COMPAT_StaticSDL2Symbol(const char *name)
{
    size_t i;
    for (i = 0; i < sizeof symbols / sizeof symbols[0]; ++i) {
        if (strcmp(symbols[i].name, name) == 0) {
            return symbols[i].address;
        }
    }
    return NULL;
}
C
}

# Builds the stack into $release_cache/web/prefix unless its stamp matches; prints the prefix.
build_web_stack() {
    local stack=$release_cache/$target sources=$1 stamp
    local prefix=$stack/prefix build=$stack/build
    stamp=$(web_stack_stamp)
    if [[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp" ]]; then
        echo "$prefix"
        return
    fi
    local began=$SECONDS log=$stack/build.log package suite version
    rm -rf "$prefix" "$build"
    mkdir -p "$prefix/lib" "$prefix/include" "$build"
    : >"$log"
    while read -r package suite version; do
        unpack_source "$sources" "$package" "$version" "$build/$package"
    done < <(manifest_entries "$target")
    logged "$log" patch -d "$build/libsdl2" -p1 -i "$web_dir/patches/sdl2-static-names.patch"
    logged "$log" patch -d "$build/sdl12-compat" -p1 -i "$web_dir/patches/sdl12-compat-static-sdl2.patch"
    say "building the SDL stack for the web into $prefix (log: $log)"

    local z=$build/zlib png=$build/libpng1.6
    web_library "$log" "$prefix/lib/libz.a" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- \
        "$z"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
    cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"

    cp "$png/scripts/pnglibconf.h.prebuilt" "$png/pnglibconf.h"
    web_library "$log" "$prefix/lib/libpng.a" -I"$prefix/include" -- \
        "$png"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
    cp "$png/png.h" "$png/pngconf.h" "$png/pnglibconf.h" "$prefix/include/"

    # SDL 2 without threads (the page runs on the browser's main thread) and without its
    # OpenGL: the SDL 1.2 screen is a software surface.
    local sdl2=$build/libsdl2
    sdl2_renames_header "$sdl2" "$build/SDL2_renames.h"
    logged "$log" emcmake cmake -S "$sdl2" -B "$sdl2/build" -DCMAKE_BUILD_TYPE=Release \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix/sdl2" \
        -DCMAKE_C_FLAGS="${web_cflags[*]} -include $build/SDL2_renames.h"
    logged "$log" cmake --build "$sdl2/build" -j"$(release_jobs)"
    logged "$log" cmake --install "$sdl2/build"

    # sdl12-compat, and the table of SDL 2 names it looks up.
    local compat=$build/sdl12-compat
    sdl2_symbols_source "$compat" "$compat/src/SDL2_symbols.c"
    web_library "$log" "$prefix/lib/libSDL2_symbols.a" -I"$build" -I"$prefix/sdl2/include/SDL2" \
        -I"$compat/src" -- "$compat/src/SDL2_symbols.c"
    web_library "$log" "$prefix/lib/libSDL.a" -DSDL12COMPAT_STATIC_SDL2 \
        -I"$prefix/sdl2/include/SDL2" \
        -- "$compat/src/SDL12_compat.c"
    mkdir -p "$prefix/include/SDL"
    cp "$compat"/include/SDL/*.h "$prefix/include/SDL/"

    # SDL_image with PNG only, SDL_mixer with WAV only: the show's images and music.
    local image=$build/sdl-image1.2 mixer=$build/sdl-mixer1.2
    web_library "$log" "$prefix/lib/libSDL_image.a" -DLOAD_PNG -I"$prefix/include/SDL" \
        -I"$prefix/include" -- "$image"/IMG*.c # each other format's file, a stub
    cp "$image/SDL_image.h" "$prefix/include/SDL/"
    web_library "$log" "$prefix/lib/libSDL_mixer.a" -DWAV_MUSIC -I"$prefix/include/SDL" -- \
        "$mixer"/{mixer,music,effect_position,effect_stereoreverse,effects_internal,load_aiff,load_voc,wavestream}.c
    cp "$mixer/SDL_mixer.h" "$prefix/include/SDL/"
    cp "$prefix/sdl2/lib/libSDL2.a" "$prefix/lib/libSDL2.a"
    web_pkgconfig "$prefix"

    echo "$stamp" >"$prefix/.stamp"
    say "SDL stack for the web built in $((SECONDS - began)) s"
    echo "$prefix"
}

# pkg-config files for the program's CMake: the SDL 1.2 API (sdl12-compat, then the table of
# SDL 2 names and SDL 2 itself), SDL_image, SDL_mixer and libpng, all static.
web_pkgconfig() {
    local prefix=$1 dir=$1/lib/pkgconfig
    mkdir -p "$dir"
    local name description libs cflags requires
    while IFS='|' read -r name description requires libs cflags; do
        cat >"$dir/$name.pc" <<PC
prefix=$prefix
Name: $name
Description: $description (static, for the web)
Version: 1.2.68
Requires: $requires
Libs: -L\${prefix}/lib $libs
Cflags: $cflags
PC
    done <<'LIST'
sdl|SDL 1.2 API on SDL 2||-lSDL -lSDL2_symbols -lSDL2|-I${prefix}/include/SDL -D_GNU_SOURCE=1
SDL_image|SDL_image 1.2, PNG|sdl libpng|-lSDL_image|
SDL_mixer|SDL_mixer 1.2, WAV|sdl|-lSDL_mixer|
libpng|libpng 1.6|zlib|-lpng|-I${prefix}/include
zlib|zlib||-lz|-I${prefix}/include
LIST
}
