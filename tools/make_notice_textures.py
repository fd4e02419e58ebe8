#!/usr/bin/env python3
"""Writes the overlay's textures to Content/Tarrow/Textures/:

  BUSY_INDICATOR.png         32 x 32  a ring of twelve dots fading round the
                                      circle, so that it reads as turning
  vo_download_bar.png        64 x 8   the download bar's dark trough, light-rimmed
  vo_download_bar_full.png   64 x 8   its fill: a light green band
  notice_banner.png          320 x 48 the achievement notice: a flat crimson
                                      ribbon edged in gold, its ends cut in
                                      as a swallowtail, a gold star seal on
                                      each end; dark enough for the notice's
                                      white text, and nothing like the blue
                                      rounded buttons it lands beside

Plain RGBA PNGs written with the standard library (zlib, struct). Run again
after changing this script; the outputs are committed.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); rows from the top."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def busy(x, y):
    size = 32
    cx = cy = size / 2.0
    px, py = x + 0.5, y + 0.5
    best = (0, 0, 0, 0)
    for i in range(12):
        angle = 2.0 * math.pi * i / 12.0
        dx = cx + 11.0 * math.cos(angle)
        dy = cy + 11.0 * math.sin(angle)
        d = math.hypot(px - dx, py - dy)
        cover = max(0.0, min(1.0, 3.0 - d))  # a dot of radius about 2.5, soft edge
        if cover <= 0.0:
            continue
        alpha = int(255 * cover * (0.25 + 0.75 * (i + 1) / 12.0))
        if alpha > best[3]:
            best = (alpha, alpha, alpha, alpha)  # premultiplied white
    return best


def trough(x, y):
    # A light rim two texels wide: the bar lies on the dark notice plate, drawn
    # a few points high, and a rim of one texel vanished there.
    edge = x <= 1 or y <= 1 or x >= 62 or y >= 6
    return (170, 176, 190, 255) if edge else (18, 22, 30, 255)


def fill(x, y):
    shade = 1.0 - abs(y - 3.5) / 6.0
    return (int(120 * shade), int(230 * shade), int(140 * shade), 255)


BANNER_W, BANNER_H = 320, 48
BANNER_TOP, BANNER_BOTTOM = 5.0, 43.0
BANNER_NOTCH = 7.0        # how far the swallowtail cuts into each end
BANNER_EDGE = 3.0         # the gold edging along top and bottom
# The seals stay inside the outer 8.5 % of the width, which the notice's layout
# keeps free of text: its longest line fills the rest.
SEAL_RADIUS = 9.0
SEAL_RIM = 1.5
SEAL_X = (17.5, BANNER_W - 17.5)
CRIMSON = (128, 26, 38)
GOLD = (238, 186, 64)
GOLD_DARK = (150, 98, 28)
STAR = (255, 246, 214)


def star_contains(px, py, cx, cy, outer, inner):
    """Whether (px, py) lies in a five-pointed star pointing up."""
    angle = math.atan2(px - cx, cy - py)  # 0 straight up, clockwise
    r = math.hypot(px - cx, py - cy)
    sector = 2.0 * math.pi / 5.0
    a = (angle % sector) / sector  # 0 at a point, 0.5 between two
    # The outline's reach goes evenly from a point's tip to the notch beside it.
    t = abs(a - 0.5) * 2.0  # 1 at a point, 0 at a notch
    p0 = (0.0, outer)
    p1 = (math.sin(sector / 2.0) * inner, math.cos(sector / 2.0) * inner)
    ex, ey = p0[0] + (p1[0] - p0[0]) * (1.0 - t), p0[1] + (p1[1] - p0[1]) * (1.0 - t)
    return r <= math.hypot(ex, ey)


def banner_colour(px, py):
    """The ribbon's colour at a point, None outside it."""
    for sx in SEAL_X:
        d = math.hypot(px - sx, py - BANNER_H / 2.0)
        if d <= SEAL_RADIUS:
            if d > SEAL_RADIUS - SEAL_RIM:
                return GOLD_DARK
            return STAR if star_contains(px, py, sx, BANNER_H / 2.0 + 0.6, 5.8, 2.5) else GOLD
    if py < BANNER_TOP or py > BANNER_BOTTOM:
        return None
    half = (BANNER_BOTTOM - BANNER_TOP) / 2.0
    cut = BANNER_NOTCH * (1.0 - abs(py - BANNER_H / 2.0) / half)
    if px < cut or px > BANNER_W - cut:
        return None
    if py < BANNER_TOP + BANNER_EDGE or py > BANNER_BOTTOM - BANNER_EDGE:
        return GOLD
    return CRIMSON


def banner(x, y):
    # Four by four samples a pixel smooth the cut ends and the seals' rims.
    r = g = b = cover = 0
    for i in range(4):
        for j in range(4):
            colour = banner_colour(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0)
            if colour is not None:
                r, g, b, cover = r + colour[0], g + colour[1], b + colour[2], cover + 1
    if cover == 0:
        return (0, 0, 0, 0)
    return (r // cover, g // cover, b // cover, 255 * cover // 16)


def main():
    write_png(os.path.join(OUT, "BUSY_INDICATOR.png"), 32, 32, busy)
    write_png(os.path.join(OUT, "vo_download_bar.png"), 64, 8, trough)
    write_png(os.path.join(OUT, "vo_download_bar_full.png"), 64, 8, fill)
    write_png(os.path.join(OUT, "notice_banner.png"), BANNER_W, BANNER_H, banner)


if __name__ == "__main__":
    main()
