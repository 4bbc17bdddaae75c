# The web release for scripts/release.sh: sourced by it, not run. The SDL stack
# (packaging/web/stack.sh) built once with Debian's emscripten, then the show and the
# synthesizer compiled to wasm against it (packaging/web/program.cmake), and the page: a folder
# that any static web server serves as it is, and a .zip of it.
#
#   OUTDIR/bright-wobble-zoo-VERSION-web/      index.html and what it loads
#   OUTDIR/bright-wobble-zoo-VERSION-web.zip
#
# Needs what scripts/release.sh defines: target, version, source_dir, outdir, release_cache,
# say, die, need_packages, fetch_sources, unpack_source, manifest_entries.

web_dir=$source_dir/packaging/web
source "$web_dir/stack.sh"

# What the page loads, from the program's build and from the tree.
web_page_files() {
    local build=$1 folder=$2
    cp "$web_dir"/page/{index.html,page.css,page.js,music-worker.js} "$folder/"
    cp "$build/demo.js" "$build/demo.wasm" "$build/synth/make_music.js" \
        "$build/synth/make_music.wasm" "$folder/"
    mkdir -p "$folder/icons"
    cp "$source_dir"/assets/icons/emblem_{32,256}.png "$folder/icons/"
    cp "$source_dir/LICENSE" "$folder/LICENSE.txt"
    cp "$source_dir/LICENSE-ART" "$folder/LICENSE-ART.txt"
}

release_main() {
    need_packages emscripten nodejs cmake make g++ pkg-config zip patch
    local sources prefix began=$SECONDS
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)
    sources=$(fetch_sources "$target")
    prefix=$(build_web_stack "$sources")

    local build=$outdir/build-$target log=$outdir/build-$target.log
    say "building the show and the synthesizer for the web (log: $log)"
    : >"$log"
    # The stack's pkg-config files and libraries only, never the build machine's.
    PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH='' \
        logged "$log" emcmake cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_TESTING=OFF
    logged "$log" cmake --build "$build" --target demo make_music -j"$(release_jobs)"

    local name=bright-wobble-zoo-$version-$target
    local folder=$outdir/$name zip=$outdir/$name.zip
    rm -rf "$folder" "$zip"
    mkdir -p "$folder"
    web_page_files "$build" "$folder"
    find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$outdir" && find "$name" | LC_ALL=C sort | zip -q -X -9 "$zip" -@) || die 1 "zip failed"
    say "made $folder and $zip ($(stat -c %s "$zip") bytes) in $((SECONDS - began)) s"
}
