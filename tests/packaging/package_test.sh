#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the finished build, its metadata
# and files checked, linted, unpacked into a scratch root, and its launcher run from another
# directory for a short render that must come out with the soundtrack audible in it.
#
#   tests/packaging/package_test.sh BUILD_DIR CPACK_COMMAND VERSION SOURCE_DIR
# Needs: dpkg-dev, lintian, desktop-file-utils, groff-base, file, ffmpeg (ffprobe).
set -euo pipefail

build=$1
cpack=$2
version=$3
source=$4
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
    Maintainer ".+ <[^@ ]+@[^@ ]+>"
)
for ((i = 0; i < ${#field_checks[@]}; i += 2)); do
    field=${field_checks[i]}
    value=$(dpkg-deb -f "$deb" "$field")
    [[ $value =~ ^${field_checks[i + 1]}$ ]] || fail "$field is \"$value\""
done

# Depends: what dpkg-shlibdeps found the program linked against, by the names and versions of
# the release it was built on, and the SDL 1.2 layer as sdl12-compat, by either name the
# releases give it. Each dependency must be one this release can meet.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q ffmpeg <<<"$depends" && fail "ffmpeg is a dependency, not a suggestion"
sdl_layer="libsdl1\.2debian \(>= 1\.2\.6[0-9]\) \| libsdl1\.2-compat-shim \(>= 1\.2\.6[0-9]\)"
for needed in "$sdl_layer" "libsdl-image1\.2 " "libsdl-mixer1\.2 " "libpng16-16(t64)? " "libx11-6" "libc6 " \
    "libstdc\+\+6 "; do
    [[ ", $depends, " =~ ,\ $needed ]] || fail "Depends lacks \"$needed\": $depends"
done
# version_here PACKAGE: the version installed here, else the one the archive offers, else "".
version_here() {
    local version
    version=$(dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null |
        sed -n 's/^install ok installed //p')
    [[ -n $version ]] || version=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [[ $version == "(none)" ]] || echo "$version"
}
IFS=, read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
    met=false
    IFS='|' read -ra alternatives <<<"$group"
    for alternative in "${alternatives[@]}"; do
        read -r package relation wanted <<<"${alternative//[()]/}"
        have=$(version_here "${package%:any}")
        if [[ -n $have ]] && { [[ -z $relation ]] || dpkg --compare-versions "$have" "$relation" "$wanted"; }; then
            met=true
        fi
    done
    $met || fail "no package here meets the dependency \"${group# }\""
done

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

# The copyright file, in Debian's machine-readable format: both licence texts in full, as
# in LICENSE and LICENSE-ART, and every file of the source under the licence the group chose
# for it, CC BY 4.0 for the art and the music and the zlib licence for everything else.
copyright=$root/usr/share/doc/$name/copyright
format="Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
[[ $(head -n 1 "$copyright") == "$format" ]] || fail "copyright: not in the machine-readable format"
# The text of a stand-alone License paragraph: one space of indent off, " ." a blank line.
licence_text() {
    awk -v name="$1" 'BEGIN { RS = ""; FS = "\n" }
        $1 == "License: " name { for (i = 2; i <= NF; i++) print($i == " ." ? "" : substr($i, 2)) }
    ' "$copyright"
}
[[ $(licence_text Zlib) == "$(sed -n '/^This software is provided/,$p' "$source/LICENSE")" ]] ||
    fail "copyright: the Zlib text is not that of LICENSE"
cc_by_start='^Creative Commons Attribution 4.0 International Public License$'
[[ $(licence_text CC-BY-4.0) == "$(sed -n "/$cc_by_start/,\$p" "$source/LICENSE-ART")" ]] ||
    fail "copyright: the CC-BY-4.0 text is not that of LICENSE-ART"

# The Files paragraphs in order, one pattern a line: "LICENCE PATTERN".
file_patterns=$(awk 'BEGIN { RS = ""; FS = "\n" }
    NR > 1 {
        files = ""; licence = ""; field = ""
        for (i = 1; i <= NF; i++) {
            value = $i
            if ($i !~ /^[ \t]/) {
                field = $i; sub(/:.*/, "", field); sub(/^[^:]*:/, "", value)
                if (field == "License") { licence = value; gsub(/[ \t]/, "", licence) }
            }
            if (field == "Files") files = files " " value
        }
        n = split(files, patterns, /[ \t]+/)
        for (i = 1; i <= n; i++) if (patterns[i] != "") print licence, patterns[i]
    }' "$copyright")
# A pattern of the format as a bash pattern: "*" any run of characters, "/" included, "?" any
# one character, a backslash quotes the next; every other character stands for itself.
globs=()
licences=()
while read -r licence pattern; do
    glob=
    for ((i = 0; i < ${#pattern}; i++)); do
        c=${pattern:i:1}
        case $c in
        '*' | '?') glob+=$c ;;
        \\) i=$((i + 1)) && glob+="\\${pattern:i:1}" ;;
        *) glob+="\\$c" ;;
        esac
    done
    globs+=("$glob")
    licences+=("$licence")
done <<<"$file_patterns"
# The source's files (build trees and git's own left out) and the soundtrack the build makes.
source_files=$(cd "$source" && find . \( -name .git -o -type d -exec test -e {}/CMakeCache.txt \; \) \
    -prune -o -type f -printf '%P\n')
while read -r path; do
    case $path in
    assets/* | docs/*.png | docs/*.gif | music.wav) chosen=CC-BY-4.0 ;;
    *) chosen=Zlib ;;
    esac
    covered="no paragraph"
    for ((i = 0; i < ${#globs[@]}; i++)); do
        # The last paragraph that matches decides.
        # shellcheck disable=SC2053 # the right side is a pattern
        if [[ $path == ${globs[i]} ]]; then
            covered=${licences[i]}
        fi
    done
    [[ $covered == "$chosen" ]] || fail "copyright: $path is under $covered, not $chosen"
done < <(printf '%s\n' "$source_files" music.wav)
grep -q '^assets/icons/' <<<"$source_files" || fail "copyright: no art found in $source"

# A render through the launcher of the unpacked tree, started elsewhere: the video lands where
# it was started, and its sound is the soundtrack, not silence.
mkdir "$tmp/work"
(cd "$tmp/work" && "$root/usr/games/$name" --render clip.mp4 --fps 10 --frames 0-20) \
    >"$tmp/render.log" 2>&1 || { cat "$tmp/render.log" >&2; fail "render"; }
grep -q "^$name: wrote 21 frames" "$tmp/render.log" ||
    fail "the render does not speak as $name: $(cat "$tmp/render.log")"
# The help, and a usage error, through the launcher: the program goes by the command's name.
usage=$("$root/usr/games/$name" --help | head -1) || true
[[ $usage == "usage: $name [--windowed"* ]] || fail "the help says \"$usage\""
said=$("$root/usr/games/$name" --bogus 2>&1 | head -1) || true # exit status 2
[[ $said == "$name: unknown option \"--bogus\"" ]] || fail "a usage error says \"$said\""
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
