#!/usr/bin/env python3
"""Writes the overlay's textures to Content/Tarrow/Textures/:

  BUSY_INDICATOR.png         32 x 32  a ring of twelve dots fading round the
                                      circle, so that it reads as turning
  vo_download_bar.png        64 x 8   the download bar's dark trough, light-rimmed
  vo_download_bar_full.png   64 x 8   its fill: a light green band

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


def main():
    write_png(os.path.join(OUT, "BUSY_INDICATOR.png"), 32, 32, busy)
    write_png(os.path.join(OUT, "vo_download_bar.png"), 64, 8, trough)
    write_png(os.path.join(OUT, "vo_download_bar_full.png"), 64, 8, fill)


if __name__ == "__main__":
    main()
