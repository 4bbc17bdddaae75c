# The windows-x86_64 release for scripts/release.sh: sourced by it, not run. The SDL stack
# (packaging/windows/stack.sh) built once, then the program with
# packaging/windows/mingw-w64-x86_64.cmake against it, music.wav from the build machine's own
# synthesizer, and the zip: the program, the DLLs it needs, music.wav, licences and readme.
#
# Needs what scripts/release.sh defines: target, version, source_dir, outdir, release_cache,
# say, die, need_packages, fetch_sources, unpack_source, manifest_entries.

windows_dir=$source_dir/packaging/windows
windows_toolchain=$windows_dir/mingw-w64-x86_64.cmake
mingw=x86_64-w64-mingw32
source "$windows_dir/stack.sh"

# Copies into FOLDER every DLL of the stack that the PE files there import or name, and those
# that the copied DLLs need in turn. System DLLs are not in the prefix and are left to
# check-dlls.sh, which fails on anything still missing.
collect_dlls() {
    local folder=$1 prefix=$2 queue=() file name found
    queue=("$folder"/*.exe)
    while [[ ${#queue[@]} -gt 0 ]]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        while read -r name; do
            [[ -e $folder/$name ]] && continue
            found=$(find "$prefix/bin" -maxdepth 1 -iname "$name" -print -quit)
            [[ -n $found ]] || continue
            cp "$found" "$folder/"
            "$mingw-strip" --strip-unneeded "$folder/$(basename "$found")"
            queue+=("$folder/$(basename "$found")")
        done < <({ pe_imports "$file"; strings -a "$file" | grep -ioE '[A-Za-z0-9_.-]+\.dll'; } | sort -u)
    done
}

# The program's CMake project: the tree itself, or $BWZ_WINDOWS_PROGRAM (a folder of the tree
# or an absolute path), such as tests/windows/probe, a small SDL 1.2 program that stands in for
# the show while the zip machinery is worked on (it builds in seconds). Either makes a target
# "demo".
program_project() {
    local project=${BWZ_WINDOWS_PROGRAM:-$source_dir}
    [[ $project == /* ]] || project=$source_dir/$project
    [[ -f $project/CMakeLists.txt ]] || die 2 "no CMake project in $project"
    echo "$project"
}

# music.wav, rendered by the build machine's own synthesizer: the one the cross build of the
# tree made for itself (in host-tools/), or else from a build of the tree's host tools alone.
release_music() {
    local program_build=$1
    if [[ -f $program_build/host-tools/music.wav ]]; then
        echo "$program_build/host-tools/music.wav"
        return
    fi
    local build=$outdir/build-music log=$outdir/build-music.log
    : >"$log"
    logged "$log" cmake -S "$source_dir" -B "$build" -DDEMO_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
    logged "$log" cmake --build "$build" --target music -j"$(release_jobs)"
    echo "$build/music.wav"
}

release_main() {
    # Wine and unzip: the release's tests run the zip under Wine (tests/windows/).
    need_packages gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        g++ cmake make pkg-config zip unzip wine wine64
    local sources prefix project music began=$SECONDS
    # The same bytes from the same sources: every file of the zip is stamped with the last
    # commit's time, and so are the PE headers that strip writes.
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)
    sources=$(fetch_sources "$target")
    prefix=$(build_stack "$sources")
    project=$(program_project)

    local build=$outdir/build-$target log=$outdir/build-$target.log
    say "building the program for Windows (log: $log)"
    : >"$log"
    logged "$log" cmake -S "$project" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
        -DDEMO_WINDOWS_STACK="$prefix" -DCMAKE_BUILD_TYPE=Release
    logged "$log" cmake --build "$build" --target demo -j"$(release_jobs)"
    music=$(release_music "$build")

    local name=bright-wobble-zoo-$version-$target
    local folder=$outdir/$name zip=$outdir/$name.zip
    rm -rf "$folder" "$zip"
    mkdir -p "$folder"
    "$mingw-strip" -o "$folder/bright-wobble-zoo.exe" "$build/demo.exe"
    collect_dlls "$folder" "$prefix"
    cp "$music" "$folder/music.wav"
    cp "$source_dir/LICENSE" "$folder/LICENSE.txt"
    cp "$source_dir/LICENSE-ART" "$folder/LICENSE-ART.txt"
    sed "s/@VERSION@/$version/g" "$windows_dir/README.txt.in" >"$folder/README.txt"
    "$windows_dir/check-dlls.sh" "$folder" >&2 || die 1 "the release folder lacks DLLs (above)"

    # In name order, without extra attributes.
    find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$outdir" && find "$name" | LC_ALL=C sort | zip -q -X -9 "$zip" -@) || die 1 "zip failed"
    say "made $zip ($(stat -c %s "$zip") bytes) in $((SECONDS - began)) s"
}
