#!/usr/bin/env python3
"""Draws docs/x264-presets.png: the same crops of two frames as rendered, and as x264 gives
them back with x264's default (preset "medium", CRF 18), "faster" at CRF 18, "veryfast" at
CRF 18, and the render's own setting ("veryfast", tuned for animation, CRF 16).

    /usr/bin/python3 bench/preset_crops.py BUILD_DIR docs/x264-presets.png

Renders two seconds of the show before each frame with BUILD_DIR/demo (PNG frames, 60 per
second), encodes them with ffmpeg as the render does (yuv420p), decodes the last frame and
puts a 160x120 crop of each, enlarged three times, side by side. Needs Debian's ffmpeg and
python3-pil.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

# (frame at 60 fps, crop box): the credits' logo over its dotted background, 9.6 s in, and the
# landscape's text in front of the evening sky, 95 s in.
SHOTS = [(576, (200, 150, 360, 270)), (5700, (240, 40, 400, 160))]
# (label, x264 arguments)
PRESETS = [
    ("medium 18", ["-preset", "medium", "-crf", "18"]),
    ("faster 18", ["-preset", "faster", "-crf", "18"]),
    ("veryfast 18", ["-preset", "veryfast", "-crf", "18"]),
    ("render: veryfast anim. 16", ["-preset", "veryfast", "-tune", "animation", "-crf", "16"]),
]
ZOOM = 3
GAP = 8
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def run(arguments, cwd=None):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    subprocess.run(arguments, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)


def crops(build, scratch, frame, box):
    """The crop of `frame` as rendered, then as each preset gives it back."""
    frames = os.path.join(scratch, "frames%d" % frame)
    run([os.path.join(build, "demo"), "--render", frames, "--frames",
         "%d-%d" % (frame - 120, frame)], cwd=build)
    pictures = [Image.open(os.path.join(frames, "frame_%06d.png" % frame)).convert("RGB")]
    for index, (_, settings) in enumerate(PRESETS):
        video = os.path.join(scratch, "%d-%d.mkv" % (index, frame))
        last = os.path.join(scratch, "%d-%d.png" % (index, frame))
        run(["ffmpeg", "-v", "error", "-framerate", "60", "-start_number", str(frame - 120),
             "-i", os.path.join(frames, "frame_%06d.png"), "-c:v", "libx264"] + settings +
            ["-pix_fmt", "yuv420p", video])
        run(["ffmpeg", "-v", "error", "-i", video, "-vf", "select=eq(n\\,120)", "-frames:v", "1",
             last])
        pictures.append(Image.open(last).convert("RGB"))
    width, height = (box[2] - box[0]) * ZOOM, (box[3] - box[1]) * ZOOM
    return [p.crop(box).resize((width, height), Image.NEAREST) for p in pictures]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, target = os.path.abspath(sys.argv[1]), sys.argv[2]
    labels = ["as rendered"] + [label for label, _ in PRESETS]
    font = ImageFont.truetype(FONT, 15)
    with tempfile.TemporaryDirectory(prefix="preset-crops-") as scratch:
        rows = [crops(build, scratch, frame, box) for frame, box in SHOTS]
    width, height = rows[0][0].size
    top = 30
    sheet = Image.new("RGB", (len(labels) * (width + GAP) + GAP,
                              top + len(rows) * (height + GAP)), "white")
    draw = ImageDraw.Draw(sheet)
    for column, label in enumerate(labels):
        draw.text((GAP + column * (width + GAP), 6), label, fill="black", font=font)
    for row, pictures in enumerate(rows):
        for column, picture in enumerate(pictures):
            sheet.paste(picture, (GAP + column * (width + GAP), top + row * (height + GAP)))
    sheet.save(target, optimize=True)


if __name__ == "__main__":
    main()
