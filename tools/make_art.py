#!/usr/bin/python3
"""Draws the twelve images of the demo and writes them to assets/<name>.png.

Makes: spark, dot, yellow_font, blue_font, big_logo, small_logo,
purple_background, brown_background, sky, hills, trees and grass, every one an
8-bit RGBA PNG (colour type 6, not interlaced), plus the contact sheet
docs/images.png that shows all twelve, and the emblem as the desktop icon at
the usual sizes, assets/icons/emblem_<N>.png for N = 16, 32, 48, 64, 128, 256
(installed by the package, not compiled into the program).

Run from anywhere, with Debian's python3-pil:

    /usr/bin/python3 tools/make_art.py

The output is deterministic: the same bytes on every run. The generator is not
part of the build; the PNG files it writes are the program's source art and are
committed with it.
"""

import math
import os
import random
import struct
import zlib

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
DOCS = os.path.join(ROOT, "docs")

CLEAR = (0, 0, 0, 0)
LOGO_RED = (226, 0, 33)


# --------------------------------------------------------------------------
# Small helpers

def lerp(a, b, t):
    return a + (b - a) * t


def lerp_rgb(c0, c1, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c0, c1))


def gradient(stops, t):
    """Colour at t of a piecewise linear gradient [(t, rgb), ...], t ascending;
    beyond the ends it keeps the end colours."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return lerp_rgb(c0, c1, (t - t0) / (t1 - t0))
    return stops[-1][1]


def silhouette(mask, rgb):
    """An RGBA image of one colour whose alpha is the given 'L' mask."""
    img = Image.new("RGBA", mask.size, rgb + (0,))
    img.putalpha(mask)
    return img


def hard_mask(mask):
    """Every pixel opaque or fully transparent: threshold at one half."""
    return mask.point(lambda v: 255 if v >= 128 else 0)


def wrapped(draw_fn, width):
    """Draws a shape three times, one tile width apart, so a tile is seamless."""
    for shift in (-width, 0, width):
        draw_fn(shift)


# --------------------------------------------------------------------------
# PNG writer: 8-bit RGBA, not interlaced, smallest of a few filter and
# deflate choices. Written out here so that the colour type never changes.

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(kind, row, prev):
    bpp = 4
    n = len(row)
    if kind == 0:
        return bytes(row)
    if kind == 1:
        return bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 255 for i in range(n))
    if kind == 2:
        return bytes((row[i] - prev[i]) & 255 for i in range(n))
    if kind == 3:
        return bytes(
            (row[i] - (((row[i - bpp] if i >= bpp else 0) + prev[i]) >> 1)) & 255 for i in range(n)
        )
    return bytes(
        (row[i] - _paeth(row[i - bpp] if i >= bpp else 0, prev[i], prev[i - bpp] if i >= bpp else 0)) & 255
        for i in range(n)
    )


def _cost(data):
    return sum(v if v < 128 else 256 - v for v in data)


def encode_png(img):
    assert img.mode == "RGBA"
    w, h = img.size
    raw = img.tobytes()
    stride = w * 4
    rows = [raw[y * stride:(y + 1) * stride] for y in range(h)]
    zero = bytes(stride)
    filtered = {k: [] for k in range(5)}
    adaptive = []
    for y, row in enumerate(rows):
        prev = rows[y - 1] if y else zero
        options = [_filter_row(k, row, prev) for k in range(5)]
        for k in range(5):
            filtered[k].append(bytes([k]) + options[k])
        best = min(range(5), key=lambda k: _cost(options[k]))
        adaptive.append(bytes([best]) + options[best])
    streams = [b"".join(filtered[k]) for k in range(5)] + [b"".join(adaptive)]
    best = None
    for data in streams:
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
            comp = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
            packed = comp.compress(data) + comp.flush()
            if best is None or len(packed) < len(best):
                best = packed

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", best) + chunk(b"IEND", b"")


# --------------------------------------------------------------------------
# Particle sprites: exact colours and alpha values.

def spark():
    """4x4 orange spark, one colour, alpha by row."""
    alpha = [
        [98, 0, 0, 0],
        [98, 190, 255, 0],
        [98, 255, 190, 45],
        [98, 190, 190, 45],
    ]
    img = Image.new("RGBA", (4, 4))
    for y in range(4):
        for x in range(4):
            img.putpixel((x, y), (255, 197, 42, alpha[y][x]))
    return img


def dot():
    """2x2 grey dot."""
    img = Image.new("RGBA", (2, 2))
    img.putpixel((0, 0), (96, 96, 96, 129))
    img.putpixel((1, 0), (90, 90, 90, 254))
    img.putpixel((0, 1), (65, 65, 65, 192))
    img.putpixel((1, 1), (60, 60, 60, 207))
    return img


# --------------------------------------------------------------------------
# Font sheets: 160x48, thirty 16x16 cells, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01,.".
# Every glyph is at most 14x14 pixels and stands in the cell from (1, 1), so a
# clear pixel surrounds it and letters 18 pixels apart are 4 pixels apart.

GLYPH_SET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01,."

GLYPHS = {
    "A": """
..##########..
.############.
##############
####......####
####......####
####......####
##############
##############
####......####
####......####
####......####
####......####
####......####
####......####""",
    "B": """
############..
#############.
##############
####......####
####......####
####.....####.
############..
#############.
####......####
####......####
####......####
##############
#############.
############..""",
    "C": """
..############
.#############
##############
####..........
####..........
####..........
####..........
####..........
####..........
####..........
####..........
##############
.#############
..############""",
    "D": """
###########...
############..
#############.
####.....#####
####......####
####......####
####......####
####......####
####......####
####......####
####.....#####
#############.
############..
###########...""",
    "E": """
##############
##############
##############
####..........
####..........
####..........
###########...
###########...
####..........
####..........
####..........
##############
##############
##############""",
    "F": """
##############
##############
##############
####..........
####..........
####..........
###########...
###########...
####..........
####..........
####..........
####..........
####..........
####..........""",
    "G": """
..############
.#############
##############
####..........
####..........
####..........
####...#######
####...#######
####......####
####......####
####......####
##############
.#############
..###########.""",
    "H": """
####......####
####......####
####......####
####......####
####......####
####......####
##############
##############
####......####
####......####
####......####
####......####
####......####
####......####""",
    "I": """
########
########
########
..####..
..####..
..####..
..####..
..####..
..####..
..####..
..####..
########
########
########""",
    "J": """
..........####
..........####
..........####
..........####
..........####
..........####
..........####
..........####
####......####
####......####
####......####
##############
.############.
..##########..""",
    "K": """
####.....#####
####....#####.
####...#####..
####..#####...
####.#####....
#########.....
########......
########......
#########.....
####.#####....
####..#####...
####...#####..
####....#####.
####.....#####""",
    "L": """
####..........
####..........
####..........
####..........
####..........
####..........
####..........
####..........
####..........
####..........
####..........
##############
##############
##############""",
    "M": """
####......####
#####....#####
######..######
##############
####.####.####
####..##..####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####""",
    "N": """
#######...####
#######...####
####.###..####
####.###..####
####..###.####
####..###.####
####...#######
####...#######
####....######
####....######
####.....#####
####.....#####
####......####
####......####""",
    "O": """
..##########..
.############.
##############
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
##############
.############.
..##########..""",
    "P": """
############..
#############.
##############
####......####
####......####
####......####
##############
#############.
############..
####..........
####..........
####..........
####..........
####..........""",
    "Q": """
..##########..
.############.
##############
####......####
####......####
####......####
####......####
####......####
####..##..####
####..###.####
####...#######
##############
.#############
..############""",
    "R": """
############..
#############.
##############
####......####
####......####
####......####
#############.
############..
####...####...
####....####..
####....####..
####.....####.
####.....####.
####......####""",
    "S": """
..############
.#############
##############
####..........
####..........
####..........
#############.
.#############
..........####
..........####
..........####
##############
#############.
############..""",
    "T": """
##############
##############
##############
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....""",
    "U": """
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
##############
.############.
..##########..""",
    "V": """
####......####
####......####
####......####
####......####
####......####
####......####
####......####
.####....####.
.####....####.
..####..####..
..####..####..
...########...
....######....
.....####.....""",
    "W": """
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####......####
####..##..####
####.####.####
##############
######..######
#####....#####
####......####""",
    "X": """
####......####
####......####
.####....####.
..####..####..
...########...
....######....
.....####.....
.....####.....
....######....
...########...
..####..####..
.####....####.
####......####
####......####""",
    "Y": """
####......####
####......####
####......####
.####....####.
..####..####..
...########...
....######....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....
.....####.....""",
    "Z": """
##############
##############
##############
.........####.
........####..
.......####...
......####....
.....####.....
....####......
...####.......
..####........
##############
##############
##############""",
    "0": """
..............
.####....####.
######..######
##############
##############
##############
##############
.############.
..##########..
...########...
....######....
.....####.....
......##......
..............""",
    "1": """
......##......
.....####.....
.....####.....
....######....
##############
##############
.############.
..##########..
...########...
...########...
..####..####..
..###....###..
.###......###.
.##........##.""",
    ",": """
....
....
....
....
....
....
....
....
####
####
####
####
..##
.##.""",
    ".": """
....
....
....
....
....
....
....
....
....
....
####
####
####
####""",
}


def glyph_mask(ch):
    rows = GLYPHS[ch].strip("\n").split("\n")
    assert len(rows) == 14 and len(set(map(len, rows))) == 1, ch
    return rows


def shade_glyph(rows, body, top_light, left_light, bottom_dark, right_dark):
    """Colours of a glyph's pixels: a vertical ramp plus a bevel on its edges.

    body(row) gives the ramp colour for row 0..13; the edge colours are blends
    toward a highlight on the top and left edges and toward shade on the
    bottom and right edges, so every letter looks cut from a bar of metal.
    """
    h, w = len(rows), len(rows[0])

    def filled(x, y):
        return 0 <= x < w and 0 <= y < h and rows[y][x] == "#"

    pixels = {}
    for y in range(h):
        for x in range(w):
            if not filled(x, y):
                continue
            c = body(y)
            if not filled(x, y - 1):
                c = lerp_rgb(c, top_light[0], top_light[1])
            elif not filled(x - 1, y):
                c = lerp_rgb(c, left_light[0], left_light[1])
            if not filled(x, y + 1):
                c = lerp_rgb(c, bottom_dark[0], bottom_dark[1])
            elif not filled(x + 1, y):
                c = lerp_rgb(c, right_dark[0], right_dark[1])
            pixels[(x, y)] = c
    return pixels


def heart_pixels():
    rows = glyph_mask("0")
    ramp = [(0.0, (255, 120, 130)), (0.3, (236, 30, 52)), (0.75, (190, 8, 30)), (1.0, (120, 0, 20))]
    pixels = shade_glyph(
        rows,
        lambda y: gradient(ramp, y / 13),
        ((255, 220, 225), 0.6),
        ((255, 160, 170), 0.35),
        ((70, 0, 10), 0.5),
        ((90, 0, 15), 0.35),
    )
    for spot in ((2, 2), (3, 2), (2, 3)):  # a glint on the left lobe
        pixels[spot] = (255, 236, 240)
    return pixels


def star_pixels():
    rows = glyph_mask("1")
    ramp = [(0.0, (170, 255, 235)), (0.35, (20, 210, 180)), (0.8, (0, 140, 130)), (1.0, (0, 90, 90))]
    pixels = shade_glyph(
        rows,
        lambda y: gradient(ramp, y / 13),
        ((225, 255, 250), 0.6),
        ((160, 255, 235), 0.3),
        ((0, 50, 55), 0.5),
        ((0, 60, 65), 0.35),
    )
    for spot in ((6, 1), (6, 2), (6, 3)):  # a glint down the centre of the top point
        pixels[spot] = (235, 255, 250)
    return pixels


def font_sheet(ramp, top_light, left_light, bottom_dark, right_dark):
    img = Image.new("RGBA", (160, 48), CLEAR)
    for index, ch in enumerate(GLYPH_SET):
        cell_x, cell_y = 16 * (index % 10), 16 * (index // 10)
        rows = glyph_mask(ch)
        if ch == "0":
            pixels = heart_pixels()
        elif ch == "1":
            pixels = star_pixels()
        else:
            pixels = shade_glyph(
                rows, lambda y: gradient(ramp, y / 13), top_light, left_light, bottom_dark, right_dark
            )
        left = 1 + (14 - len(rows[0])) // 2  # narrow glyphs stand in the middle
        for (x, y), rgb in pixels.items():
            img.putpixel((cell_x + left + x, cell_y + 1 + y), rgb + (255,))
    return img


def yellow_font():
    """Gold letters: pale at the top, deep amber at the foot, pale highlights."""
    ramp = [
        (0.0, (255, 244, 170)),
        (0.25, (255, 214, 70)),
        (0.55, (246, 170, 24)),
        (0.8, (214, 112, 10)),
        (1.0, (150, 70, 6)),
    ]
    return font_sheet(
        ramp,
        ((255, 255, 228), 0.7),
        ((255, 246, 190), 0.35),
        ((80, 30, 0), 0.45),
        ((110, 50, 0), 0.3),
    )


def blue_font():
    """Dark blue letters with light blue highlights."""
    ramp = [
        (0.0, (70, 120, 230)),
        (0.3, (28, 60, 170)),
        (0.7, (14, 30, 120)),
        (1.0, (8, 14, 70)),
    ]
    return font_sheet(
        ramp,
        ((190, 228, 255), 0.8),
        ((130, 190, 255), 0.45),
        ((0, 0, 30), 0.45),
        ((0, 4, 40), 0.3),
    )


# --------------------------------------------------------------------------
# The group's emblem: a heater shield with a table fork cut out of it (the
# group's name is the Dutch word for fork). Solid red on a clear ground.

def shield_outline(w, h, inset):
    """Points of a heater shield in a w x h box, moved inwards by inset: a
    straight top, straight sides down to the shoulder, then two arcs that
    meet in a point at the foot."""
    left, right, top, tip = inset, w - inset, inset, h - inset * 1.6
    shoulder = h * 0.36
    span = right - left
    steps = 64
    pts = [(left, top), (right, top)]
    for i in range(steps + 1):  # right side: an arc centred on the left side
        a = math.radians(60) * i / steps
        pts.append((left + span * math.cos(a), shoulder + (tip - shoulder) * math.sin(a) / math.sin(math.radians(60))))
    for i in range(steps, -1, -1):  # left side, mirrored
        a = math.radians(60) * i / steps
        pts.append((right - span * math.cos(a), shoulder + (tip - shoulder) * math.sin(a) / math.sin(math.radians(60))))
    return pts


def fork_shapes(draw, s, cx, top):
    """A four-tined fork cut out in clear (0), tines up; s scales the big
    logo's measures (pixels of the 200x210 image)."""
    tine_w, gap = 12 * s, 8 * s
    head_w = 4 * tine_w + 3 * gap
    x0 = cx - head_w / 2
    for i in range(4):
        tx = x0 + i * (tine_w + gap)
        draw.ellipse([tx, top, tx + tine_w, top + tine_w], fill=0)
        draw.rectangle([tx, top + tine_w / 2, tx + tine_w, top + 62 * s], fill=0)
    # the head: a bowl that joins the tines and narrows into the neck
    draw.rectangle([x0, top + 56 * s, x0 + head_w, top + 66 * s], fill=0)
    draw.pieslice([x0, top + 36 * s, x0 + head_w, top + 96 * s], 0, 180, fill=0)
    draw.rectangle([cx - 7 * s, top + 86 * s, cx + 7 * s, top + 104 * s], fill=0)
    # the handle widens towards its rounded end
    hw0, hw1 = 8 * s, 11 * s
    h0, h1 = top + 100 * s, top + 134 * s
    draw.polygon([(cx - hw0, h0), (cx + hw0, h0), (cx + hw1, h1), (cx - hw1, h1)], fill=0)
    draw.ellipse([cx - hw1, h1 - hw1, cx + hw1, h1 + hw1], fill=0)


def big_logo():
    """200x210 emblem, drawn four times larger and averaged down for soft edges."""
    k = 4
    w, h = 200 * k, 210 * k
    mask = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(mask)
    draw.polygon(shield_outline(w, h, 3 * k), fill=255)
    rim = shield_outline(w, h, 14 * k)  # a clear line inside the rim
    draw.line(rim + [rim[0]], fill=0, width=5 * k)
    fork_shapes(draw, k, w / 2, 30 * k)
    mask = mask.resize((200, 210), Image.BOX)
    return silhouette(mask, LOGO_RED)


SMALL_FORK = """
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##############.
.##############.
..############..
...##########...
.....######.....
......####......
.......##.......
.......##.......
......####......
......####......
......####......
......####......
.....######.....
.....######.....
.....######.....
.....######.....
.....######.....
......####......
"""


def small_logo():
    """40x42 emblem, drawn for its size: soft shield edge, crisp fork."""
    k = 8
    w, h = 40 * k, 42 * k
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).polygon(shield_outline(w, h, 0), fill=255)
    mask = mask.resize((40, 42), Image.BOX)
    # a crisp one-pixel clear line inside the rim, stepped rather than blurred
    rim = Image.new("L", (w, h), 0)
    line = shield_outline(w, h, 3.5 * k)
    ImageDraw.Draw(rim).line(line + [line[0]], fill=255, width=k)
    rim = hard_mask(rim.resize((40, 42), Image.BOX))
    mask = Image.composite(Image.new("L", (40, 42), 0), mask, rim)
    rows = SMALL_FORK.strip("\n").split("\n")
    ox, oy = (40 - len(rows[0])) // 2, 7
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c == "#":
                mask.putpixel((ox + x, oy + y), 0)
    return silhouette(mask, LOGO_RED)


# The emblem as the desktop icon, square, on a clear ground. From 48 pixels up
# it is the big logo's drawing scaled; at 32 and 16 pixels the fork is laid out
# pixel by pixel (tines of 2 and of 1 pixel), or it would blur into the shield.

ICON_SIZES = (16, 32, 48, 64, 128, 256)

ICON_FORK_32 = """
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##..##..##..##.
.##############.
.##############.
..############..
....########....
......####......
.......##.......
.......##.......
......####......
......####......
......####......
......####......
.....######.....
.....######.....
......####......
"""

ICON_FORK_16 = """
#.#.#.#
#.#.#.#
#.#.#.#
#######
.#####.
..###..
...#...
...#...
..###..
..###..
"""


def icon(size):
    """size x size emblem: the shield fills the height less a margin of about a
    32nd on each side, and is centred (a 15-pixel-wide shield at 16 pixels,
    so that its four one-pixel tines sit symmetrically)."""
    pad = size // 32
    h = size - 2 * pad
    w = 15 if size == 16 else 2 * round(h * 200 / 210 / 2)
    k = max(4, 1024 // size)  # drawn at about 1024 pixels and averaged down
    mask = Image.new("L", (w * k, h * k), 0)
    draw = ImageDraw.Draw(mask)
    s = h * k / 210  # the big logo's pixel, in supersampled pixels
    if size >= 48:
        draw.polygon(shield_outline(w * k, h * k, 3 * s), fill=255)
        fork_shapes(draw, s, w * k / 2, 30 * s)
        mask = mask.resize((w, h), Image.BOX)
        # the clear line inside the rim, stepped at 48 pixels, where it is
        # barely one pixel wide and would only tint the shield
        rim = Image.new("L", (w * k, h * k), 0)
        line = shield_outline(w * k, h * k, 14 * s)
        ImageDraw.Draw(rim).line(line + [line[0]], fill=255, width=round(5 * s))
        rim = rim.resize((w, h), Image.BOX)
        if size < 64:
            rim = hard_mask(rim)
        mask = Image.composite(Image.new("L", (w, h), 0), mask, rim)
    else:
        draw.polygon(shield_outline(w * k, h * k, 0), fill=255)
        mask = mask.resize((w, h), Image.BOX)
        rows = (ICON_FORK_32 if size == 32 else ICON_FORK_16).strip("\n").split("\n")
        ox, oy = (w - len(rows[0])) // 2, h // 7
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                if c == "#":
                    mask.putpixel((ox + x, oy + y), 0)
    square = Image.new("L", (size, size), 0)
    square.paste(mask, ((size - w) // 2, pad))
    return silhouette(square, LOGO_RED)


# --------------------------------------------------------------------------
# Backgrounds, 640x480, opaque.

def purple_background():
    """Flat bands from purple at the edges to blue in the middle, with a black
    pixel at every odd column of every odd row (a fine screen-door grain)."""
    purple, blue = (58, 2, 71), (16, 28, 84)
    bands = 8  # per half; the two middle bands meet as one blue band
    img = Image.new("RGBA", (640, 480))
    px = img.load()
    for x in range(640):
        half_x = x if x < 320 else 639 - x
        band = half_x * bands // 320
        rgb = lerp_rgb(purple, blue, band / (bands - 1))
        for y in range(480):
            black = (x & 1) and (y & 1)
            px[x, y] = (0, 0, 0, 255) if black else rgb + (255,)
    return img


def brown_background():
    """Diagonal gradient, olive brown at the lower left to dark plum at the
    upper right; every odd row is one eighth darker than the even row above,
    like the scanlines of an old monitor."""
    olive, plum = (82, 68, 28), (54, 16, 50)
    img = Image.new("RGBA", (640, 480))
    px = img.load()
    for y in range(0, 480, 2):
        for x in range(640):
            t = (x / 639 + (479 - y) / 479) / 2
            t = t * t * (3 - 2 * t)  # ease at both corners
            even = lerp_rgb(olive, plum, t)
            odd = tuple(int(round(c * 7 / 8)) for c in even)
            px[x, y] = even + (255,)
            px[x, y + 1] = odd + (255,)
    return img


# --------------------------------------------------------------------------
# Landscape layers, 300x480, tiling horizontally. Every pixel of a layer is
# opaque or fully transparent.

SKY_STOPS = [(0, (255, 246, 171)), (120, (255, 200, 97)), (240, (255, 152, 23)), (277, (255, 138, 0))]


def sky():
    """Sunset sky: pale yellow at the top through gold to solid orange."""
    img = Image.new("RGBA", (300, 480))
    draw = ImageDraw.Draw(img)
    for y in range(480):
        rgb = gradient(SKY_STOPS, y)
        draw.line([(0, y), (299, y)], fill=rgb + (255,))
    return img


def periodic(x, terms, width=300):
    """Sum of sines whose periods divide the tile width, so it tiles."""
    return sum(a * math.sin(2 * math.pi * n * x / width + p) for n, a, p in terms)


def hills():
    """Black rolling hills, the ridge between rows 200 and 240."""
    terms = [(1, 11.0, 0.6), (2, 7.0, 2.1), (3, 3.0, 4.0), (7, 1.2, 1.0), (13, 0.6, 2.6)]
    img = Image.new("RGBA", (300, 480), CLEAR)
    px = img.load()
    for x in range(300):
        ridge = int(round(223 + periodic(x, terms)))
        ridge = max(200, min(240, ridge))  # the ridge stays within its band
        for y in range(ridge, 480):
            px[x, y] = (0, 0, 0, 255)
    return img


def trees():
    """Two dark grey trees, a broad oak and a fir, on a low bank of ground."""
    grey = (72, 72, 72)
    k = 4
    mask = Image.new("L", (300 * k, 480 * k), 0)
    draw = ImageDraw.Draw(mask)
    rnd = random.Random(7)

    def blob(cx, cy, r):
        draw.ellipse([(cx - r) * k, (cy - r) * k, (cx + r) * k, (cy + r) * k], fill=255)

    def bough(x0, y0, x1, y1, w0, w1):
        n = math.hypot(x1 - x0, y1 - y0)
        nx, ny = -(y1 - y0) / n, (x1 - x0) / n
        pts = [
            (x0 + nx * w0 / 2, y0 + ny * w0 / 2),
            (x1 + nx * w1 / 2, y1 + ny * w1 / 2),
            (x1 - nx * w1 / 2, y1 - ny * w1 / 2),
            (x0 - nx * w0 / 2, y0 - ny * w0 / 2),
        ]
        draw.polygon([(x * k, y * k) for x, y in pts], fill=255)

    # The oak's crown: many leaf clumps scattered in an oval whose top is
    # row 174, denser in the middle, so the edge is ragged like foliage.
    oak_x, crown_y, crown_rx, crown_ry = 90, 224.8, 62, 52
    clumps = []
    while len(clumps) < 170:
        u, v = rnd.uniform(-1, 1), rnd.uniform(-1, 1)
        if u * u + v * v > 1:
            continue
        r = rnd.uniform(4, 10) if u * u + v * v > 0.5 else rnd.uniform(9, 16)
        clumps.append((u * (crown_rx - r), v * (crown_ry - r) * (0.85 if v > 0 else 1), r))

    def oak_boughs(cx):
        bough(cx + 2, 322, cx, 262, 20, 13)
        bough(cx, 268, cx - 40, 236, 10, 4)
        bough(cx + 1, 262, cx + 36, 230, 10, 4)
        bough(cx, 262, cx - 6, 216, 8, 4)
        bough(cx - 20, 252, cx - 52, 250, 5, 2)
        bough(cx + 2, 322, cx - 12, 322, 6, 2)  # roots
        bough(cx + 2, 322, cx + 16, 322, 6, 2)

    def oak(shift):
        cx = oak_x + shift
        for dx, dy, r in clumps:
            blob(cx + dx, crown_y + dy, r)
        for dx, dy, r in [(-24, 22, 5), (20, 16, 4), (-8, 34, 4), (34, 30, 3), (-40, 8, 3)]:
            draw.ellipse([(cx + dx - r) * k, (crown_y + dy - r * 0.8) * k,
                          (cx + dx + r) * k, (crown_y + dy + r * 0.8) * k], fill=0)  # sky through the leaves
        oak_boughs(cx)

    def fir(shift):
        cx = 226 + shift
        bough(cx, 322, cx, 292, 7, 6)
        for tier in range(8):
            apex = 188 + tier * 13
            foot = apex + 22 + tier * 1.5
            half = 7 + tier * 3.4
            pts = [(cx, apex)]
            teeth = 3 + tier // 2
            for t in range(teeth + 1):  # ragged, drooping lower edge
                f = t / teeth
                x = cx + half - 2 * half * f
                pts.append((x, foot - 5 * math.sin(math.pi * f) + (3 if t % 2 else 0)))
            draw.polygon([(x * k, y * k) for x, y in pts], fill=255)
        draw.polygon([(cx * k, 176 * k), ((cx + 3) * k, 196 * k), ((cx - 3) * k, 196 * k)], fill=255)

    def bank(shift):
        # the ground rises a little under the oak
        pts = [(shift * k, 480 * k)]
        for x in range(0, 301, 2):
            y = 316 + periodic(x, [(1, 2.0, 1.8), (3, 0.8, 0.4)])
            pts.append(((x + shift) * k, y * k))
        pts.append(((300 + shift) * k, 480 * k))
        draw.polygon(pts, fill=255)

    for fn in (bank, oak, fir):
        wrapped(fn, 300)
    mask = hard_mask(mask.resize((300, 480), Image.BOX))
    draw = ImageDraw.Draw(mask)
    draw.rectangle([0, 319, 299, 479], fill=255)
    return silhouette(mask, grey)


def grass():
    """Light green turf along the bottom with tufts of blades up to row 392."""
    green = (145, 205, 145)
    k = 4
    mask = Image.new("L", (300 * k, 480 * k), 0)
    draw = ImageDraw.Draw(mask)
    rnd = random.Random(11)
    blades = []  # (base x, height, lean, width at the base)
    x = 0.0
    while x < 300:  # tufts of blades fanning out from one root
        tuft = rnd.randint(3, 6)
        tall = rnd.random() < 0.3
        for i in range(tuft):
            f = (i - (tuft - 1) / 2) / max(1, tuft - 1)
            height = rnd.uniform(14, 30) if tall else rnd.uniform(7, 18)
            height *= 1 - 0.5 * abs(f)
            blades.append((x + f * 6, height, f * 14 + rnd.uniform(-2, 2), rnd.uniform(3.0, 4.5)))
        for _ in range(rnd.randint(2, 4)):  # short stubble between the tufts
            x += rnd.uniform(2.5, 4.0)
            blades.append((x, rnd.uniform(3, 8), rnd.uniform(-3, 3), rnd.uniform(3.0, 4.0)))
        x += rnd.uniform(4, 8)
    tallest = max(range(len(blades)), key=lambda i: blades[i][1])
    blades[tallest] = (blades[tallest][0], 37.0, 3.0, 4.5)  # its tip reaches row 392

    def draw_blades(shift):
        for bx, height, lean, width in blades:
            base = 428
            tip = (bx + shift + lean, base - height - 0.5)
            mid = (bx + shift + lean * 0.45, base - height * 0.5)
            pts = [
                (bx + shift - width / 2, base),
                (mid[0] - width * 0.28, mid[1]),
                tip,
                (mid[0] + width * 0.28, mid[1]),
                (bx + shift + width / 2, base),
            ]
            draw.polygon([(px * k, py * k) for px, py in pts], fill=255)

    wrapped(draw_blades, 300)
    mask = hard_mask(mask.resize((300, 480), Image.BOX))
    draw = ImageDraw.Draw(mask)
    draw.rectangle([0, 427, 299, 479], fill=255)
    draw.rectangle([0, 0, 299, 391], fill=0)  # nothing above the tallest blade's tip
    return silhouette(mask, green)


# --------------------------------------------------------------------------
# Contact sheet for the README.

def text_line(font, text):
    """One line of text in a font sheet, 18 pixels a character, as the scrollers set it."""
    img = Image.new("RGBA", (18 * len(text), 16), CLEAR)
    for i, ch in enumerate(text):
        if ch == " ":
            continue
        index = GLYPH_SET.index(ch)
        cell = font.crop((16 * (index % 10), 16 * (index // 10), 16 * (index % 10) + 16, 16 * (index // 10) + 16))
        img.paste(cell, (18 * i, 0))
    return img


def checker(w, h, size=8):
    """Grey squares that show where an image is transparent."""
    img = Image.new("RGBA", (w, h))
    draw = ImageDraw.Draw(img)
    for y in range(0, h, size):
        for x in range(0, w, size):
            shade = 44 if (x // size + y // size) % 2 else 56
            draw.rectangle([x, y, x + size - 1, y + size - 1], fill=(shade, shade, shade, 255))
    return img


def contact_sheet(images):
    """All twelve images on one sheet, small ones scaled up by whole factors."""
    font = images["yellow_font"]
    pad = 24
    scales = {"spark": 16, "dot": 32, "yellow_font": 2, "blue_font": 2, "small_logo": 4}
    layout = [
        ["purple_background", "brown_background"],
        ["sky", "hills", "trees", "grass"],
        ["big_logo", "small_logo", "spark", "dot", "yellow_font", "blue_font"],
    ]
    tiles = {}
    for name, img in images.items():
        s = scales.get(name, 1)
        tiles[name] = img.resize((img.width * s, img.height * s), Image.NEAREST) if s != 1 else img
    label_h = 16 + 8

    def label(n):
        return n.upper().replace("_", " ")

    def column(n):
        return max(tiles[n].width, 18 * len(label(n)))

    rows = []
    for names in layout:
        rw = sum(column(n) for n in names) + pad * (len(names) - 1)
        rh = max(tiles[n].height for n in names) + label_h
        rows.append((names, rw, rh))
    sheet_w = max(rw for _, rw, _ in rows) + 2 * pad
    sheet_h = sum(rh for _, _, rh in rows) + pad * (len(rows) + 1)
    sheet = Image.new("RGBA", (sheet_w, sheet_h), (20, 16, 28, 255))
    y = pad
    for names, rw, rh in rows:
        x = pad
        for n in names:
            tile = tiles[n]
            sheet.alpha_composite(text_line(font, label(n)), (x, y))
            back = checker(tile.width, tile.height)
            back.alpha_composite(tile)
            sheet.alpha_composite(back, (x, y + label_h))
            x += column(n) + pad
        y += rh + pad
    return sheet.convert("RGB").convert("RGBA")


# --------------------------------------------------------------------------

IMAGES = [
    ("spark", spark),
    ("dot", dot),
    ("purple_background", purple_background),
    ("brown_background", brown_background),
    ("yellow_font", yellow_font),
    ("blue_font", blue_font),
    ("big_logo", big_logo),
    ("small_logo", small_logo),
    ("sky", sky),
    ("hills", hills),
    ("trees", trees),
    ("grass", grass),
]


def main():
    images = {}
    for name, make in IMAGES:
        img = make().convert("RGBA")
        images[name] = img
        data = encode_png(img)
        with open(os.path.join(ASSETS, name + ".png"), "wb") as f:
            f.write(data)
        print(f"assets/{name}.png  {img.width}x{img.height}  {len(data)} bytes")
    os.makedirs(os.path.join(ASSETS, "icons"), exist_ok=True)
    for size in ICON_SIZES:
        data = encode_png(icon(size).convert("RGBA"))
        with open(os.path.join(ASSETS, "icons", f"emblem_{size}.png"), "wb") as f:
            f.write(data)
        print(f"assets/icons/emblem_{size}.png  {size}x{size}  {len(data)} bytes")
    os.makedirs(DOCS, exist_ok=True)
    sheet = contact_sheet(images)
    with open(os.path.join(DOCS, "images.png"), "wb") as f:
        f.write(encode_png(sheet))
    print(f"docs/images.png  {sheet.width}x{sheet.height}")


if __name__ == "__main__":
    main()
