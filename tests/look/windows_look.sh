#!/bin/sh
# windows_look.sh: the look of the Windows program. Renders the whole show to PNG frames at
# 30 fps with the Windows build under Wine (`demo.exe --render DIR --fps 30`, the look test's
# clock) and checks every frame against tests/look/show-30fps-windows.hashes with frames_look;
# --update rewrites that file from the frames instead, on purpose (docs/look.md).
#
#   tests/look/windows_look.sh [--update] FRAMES_LOOK PROGRAM.exe HASHES [DLL_FOLDER...]
#
# FRAMES_LOOK is build/tests/look/frames_look; PROGRAM.exe a Windows build's program, with the
# DLLs it needs beside it or in the DLL_FOLDERs. Wine runs in a prefix of its own, made for
# this run in a temporary folder, with WINEDEBUG=-all, without a display and under a timeout;
# the run ends its own wineserver and removes the folder. Exit status: 0 the look holds (or
# the file is written), 1 it does not or the render failed, 2 usage.
set -eu

update=
if [ "${1:-}" = --update ]; then
    update=--update
    shift
fi
if [ $# -lt 3 ]; then
    echo "usage: windows_look.sh [--update] FRAMES_LOOK PROGRAM.exe HASHES [DLL_FOLDER...]" >&2
    exit 2
fi
frames_look=$1
program=$(realpath "$2")
hashes=$3
shift 3

# Debian's wine64 runs 64-bit programs without the 32-bit half installed.
if [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64
else
    wine=$(command -v wine64 || command -v wine || true)
fi
if [ -z "$wine" ]; then
    echo "windows_look.sh: Wine is not installed (Debian: apt-get install wine wine64)" >&2
    exit 1
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/windows-look.XXXXXX")
cleanup() {
    # This run's wineserver only: the one of its own prefix.
    WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

dll_path=
for folder in "$@"; do
    dll_path="${dll_path:+$dll_path;}$(realpath "$folder")"
done

# No display and no mono or gecko installers: the render needs neither, and a dialog would
# wait for ever. Standard output and error go to the terminal, not to SDL's stdout.txt.
start=$(date +%s)
status=0
(
    cd "$work"
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$work/prefix" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH="$dll_path" SDL_STDIO_REDIRECT=0 \
        timeout -k 10 900 "$wine" "$program" --render frames --fps 30
) >"$work/render.log" 2>&1 || status=$?
end=$(date +%s)
if [ "$status" -ne 0 ]; then
    echo "windows_look.sh: the render under Wine failed (status $status):" >&2
    tail -n 20 "$work/render.log" >&2
    exit 1
fi
echo "windows_look.sh: rendered $(ls "$work/frames" | wc -l) frames under $($wine --version) in $((end - start)) s"
"$frames_look" $update "$work/frames" "$hashes"
