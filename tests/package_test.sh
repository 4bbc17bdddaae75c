#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the finished build, its metadata
# and files checked, linted, unpacked into a scratch root, and its launcher run from another
# directory for a short render that must come out with the soundtrack audible in it.
#
#   tests/package_test.sh BUILD_DIR CPACK_COMMAND VERSION
# Needs: dpkg-dev, lintian, desktop-file-utils, groff-base, file, ffmpeg (ffprobe).
set -euo pipefail

build=$1
cpack=$2
version=$3
name=bright-wobble-zoo
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; exit 1; }
deb="$tmp/out/${name}_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { echo "FAIL no $deb" >&2; ls "$tmp/out" >&2; exit 1; }

# Metadata: field, then an extended regular expression the whole value must match.
field_checks=(
    Package "$name"
    Version "$version"
    Architecture "$(dpkg --print-architecture)"
    Section games
    Priority optional
    Suggests ffmpeg
    Depends "(.*, )?libsdl1\.2-compat-shim \(>= 1\.2\.60\)(, .*)?"
    Depends "(.*, )?libsdl-image1\.2 \([^)]*\)(, .*)?"
    Depends "(.*, )?libsdl-mixer1\.2 \([^)]*\)(, .*)?"
    Depends "(.*, )?libpng16-16 \([^)]*\)(, .*)?"
    Depends "(.*, )?libx11-6( \([^)]*\))?(, .*)?"
    Maintainer ".+ <[^@ ]+@[^@ ]+>"
)
for ((i = 0; i < ${#field_checks[@]}; i += 2)); do
    field=${field_checks[i]}
    value=$(dpkg-deb -f "$deb" "$field")
    [[ $value =~ ^${field_checks[i + 1]}$ ]] || fail "$field is \"$value\""
done
dpkg-deb -f "$deb" Depends | grep -q ffmpeg && fail "ffmpeg is a dependency, not a suggestion"

# Files: mode and path of every one the package must hold; everything belongs to root.
listing=$(dpkg-deb -c "$deb")
expected_files=(
    -rwxr-xr-x "./usr/games/$name"
    -rwxr-xr-x "./usr/lib/games/$name/demo"
    -rw-r--r-- "./usr/share/games/$name/music.wav"
    -rw-r--r-- "./usr/share/applications/$name.desktop"
    -rw-r--r-- "./usr/share/man/man6/$name.6.gz"
    -rw-r--r-- "./usr/share/doc/$name/copyright"
    -rw-r--r-- "./usr/share/doc/$name/changelog.gz"
)
for size in 16 32 48 64 128 256; do
    expected_files+=(-rw-r--r-- "./usr/share/icons/hicolor/${size}x${size}/apps/$name.png")
done
for ((i = 0; i < ${#expected_files[@]}; i += 2)); do
    grep -qE "^${expected_files[i]} root/root +[0-9]+ [0-9-]+ [0-9:]+ ${expected_files[i + 1]//./\\.}$" \
        <<<"$listing" || fail "missing or wrong mode: ${expected_files[i]} ${expected_files[i + 1]}"
done
count=$(grep -c '^-' <<<"$listing")
[[ $count -eq $((${#expected_files[@]} / 2)) ]] ||
    fail "the package holds $count files, not the $((${#expected_files[@]} / 2)) above"

# Lint: no lintian errors; a clean menu entry and manual page.
lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log" >&2; fail lintian; }
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$name.desktop" || fail "menu entry"
entry="$root/usr/share/applications/$name.desktop"
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[[ -x $root/usr/games/$exec_command ]] || fail "the menu entry runs \"$exec_command\""
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -f $root/usr/share/icons/hicolor/48x48/apps/$icon.png ]] || fail "the menu entry's icon \"$icon\""
man_page=$(zcat "$root/usr/share/man/man6/$name.6.gz")
man_warnings=$(groff -man -Tutf8 -ww -z 2>&1 <<<"$man_page")
[[ -z $man_warnings ]] || fail "manual page: $man_warnings"
# Every option the program knows is in the manual page.
for option in $("$root/usr/lib/games/$name/demo" --help | grep -oE -- '--[a-z]+' | sort -u); do
    grep -qF -- "$option" <<<"${man_page//\\-/-}" || fail "the manual page lacks $option"
done
for size in 16 32 48 64 128 256; do
    file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$name.png" |
        grep -q "^PNG image data, $size x $size," || fail "icon of $size pixels"
done

# A render through the launcher of the unpacked tree, started elsewhere: the video lands where
# it was started, and its sound is the soundtrack, not silence.
mkdir "$tmp/work"
(cd "$tmp/work" && "$root/usr/games/$name" --render clip.mp4 --fps 10 --frames 0-20) \
    >"$tmp/render.log" 2>&1 || { cat "$tmp/render.log" >&2; fail "render"; }
if [[ -f $tmp/work/clip.mp4 ]]; then
    streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$tmp/work/clip.mp4")
    [[ $streams == *audio* && $streams == *video* ]] || fail "streams: $streams"
    loudest=$(ffmpeg -nostdin -hide_banner -i "$tmp/work/clip.mp4" -map 0:a -af volumedetect \
        -f null - 2>&1 | sed -n 's/.*max_volume: \(-*[0-9.]*\) dB.*/\1/p')
    # The first two seconds of the intro peak near -4 dBFS; silence would be -91 dB.
    if [[ -z $loudest ]] || ! awk -v v="$loudest" 'BEGIN { exit !(v > -30) }'; then
        fail "the sound is silent: loudest $loudest dB"
    fi
else
    fail "no clip.mp4 in the starting directory: $(ls -A "$tmp/work")"
fi
[[ -z $(find "$root" -newer "$deb" -type f) ]] || fail "the render wrote into the package tree"

[[ $failures -eq 0 ]]
