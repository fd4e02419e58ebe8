#!/usr/bin/env python3
"""Writes the two textures every fluid is drawn with to Content/Tarrow/Textures/:

  water_color.png   32 x 32  one drop: white, fully opaque in the middle and
                             fading smoothly to nothing at the rim. The fluids
                             tint it with their colour and blend it with
                             source alpha, so it is stored with straight alpha.
  water_alpha.png   32 x 32  the same fall-off as a grey ramp in every channel
                             (alpha included): the drop's density, for passes
                             that read it from the colour channels.

Plain RGBA PNGs written with the standard library (zlib, struct). Run again
after changing this script; the outputs are committed.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")
SIZE = 32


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
    print("wrote", os.path.relpath(path))


def density(x, y):
    """0..1: 1 inside half the radius, easing (smoothstep) to 0 at the rim."""
    half = SIZE / 2.0
    r = math.hypot(x + 0.5 - half, y + 0.5 - half) / (half - 0.5)
    if r >= 1.0:
        return 0.0
    t = min(1.0, max(0.0, (1.0 - r) / 0.5))
    return t * t * (3.0 - 2.0 * t)


def byte(v):
    return int(round(min(1.0, max(0.0, v)) * 255.0))


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "water_color.png"), SIZE, SIZE, lambda x, y: (255, 255, 255, byte(density(x, y))))
    write_png(
        os.path.join(OUT, "water_alpha.png"),
        SIZE,
        SIZE,
        lambda x, y: (byte(density(x, y)),) * 4,
    )


if __name__ == "__main__":
    main()
