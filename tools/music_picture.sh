#!/bin/sh
# music_picture.sh MUSIC.WAV OUT.PNG: the tune at a glance, waveform over spectrogram, 10 pixels
# per second, with the scene changes marked. Needs sox, ffmpeg and ImageMagick.
set -eu
wav=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 101 s at 10 px/s. The waveform is the mono sum at full scale (+-1 = +-100 rows); the
# spectrogram's frequency axis is linear, 0 to 22 kHz over 300 rows.
ffmpeg -v error -i "$wav" -filter_complex \
    "aformat=channel_layouts=mono,showwavespic=s=1010x200:colors=0x4f9fff:scale=lin" \
    -frames:v 1 "$tmp/wave.png"
sox "$wav" -n remix 1-2 spectrogram -r -x 1010 -y 300 -z 90 -o "$tmp/spectrum.png"

# Scene changes at 3.6 21.6 25.6 46.0 71.0 s; the fountain starts at 56.0 s.
marks=""
for x in 36 216 256 460 560 710; do
    marks="$marks line $x,0 $x,519"
done
convert -size 1010x520 xc:black \
    \( "$tmp/wave.png" -background black -flatten \) -geometry +0+0 -composite \
    "$tmp/spectrum.png" -geometry +0+210 -composite \
    -stroke white -strokewidth 1 -draw "$marks" \
    -fill white -stroke none -pointsize 12 \
    -annotate +4+14 "intro" -annotate +40+14 "theme (credits)" \
    -annotate +220+14 "break" -annotate +262+14 "build (circles)" \
    -annotate +464+14 "peak" -annotate +564+14 "fountain" \
    -annotate +714+14 "close (landscape)" \
    -annotate +4+224 "spectrogram 0-22 kHz, 10 px per second" \
    "$out"
