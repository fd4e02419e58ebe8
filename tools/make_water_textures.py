#!/usr/bin/env python3
"""Writes the two textures every fluid is drawn with to Content/Tarrow/Textures/:

  water_color.png   SIZE x SIZE  one drop: a white disc, fully opaque out to
                                 EDGE of the radius and fully transparent
                                 beyond. The fluids tint it with their colour
                                 and blend it with source alpha, so it is
                                 stored with straight alpha.
  water_alpha.png   SIZE x SIZE  the disc's coverage as a grey ramp in every
                                 channel (alpha included), for passes that
                                 read it from the colour channels.

Why the edge is hard. The bodies of steam and water are drawn into the fluid
target with (source alpha, one minus source alpha) on all four channels, so a
drop of alpha a over target alpha d leaves a * a + d * (1 - a), which over an
opaque body (d = 1) is 1 - a (1 - a): for any a strictly between 0 and 1 it
is less than 1. Every soft rim of a drop inside the body would carve a ring
of lower alpha into it (down to 3/4), and the outline pass, which lands where
the target is not opaque, would paint that ring in the outline colour. A
pile of drops with soft rims reads as a pile of beads. With a disc whose
alpha is 0 or 1, overlapping drops make one opaque body, the outline shows
only in the band outside it that the outline pass adds (its drops are half a
world unit larger in radius, so the band is EDGE x 0.5 units wide), and ooze, drawn outline first and body over it,
keeps its rim only at the edge of the mass. The disc is sampled with linear
filtering, so the step blurs over one texel: the texture is large enough that
one texel is a small fraction of a screen pixel on every device, which leaves
only scattered single pixels of part alpha inside a body, and no larger, as
each drop samples it unmipmapped. At 128 texels a running stream, whose
drops overlap many deep, was still sprinkled with such pixels, the cave
showing through them as dark dots; 512 texels leave a body clean at every
device size, for 1 MB of texture memory each.

EDGE stays inside the drawn octagon (its edges lie at cos(pi/8) = 0.924 of
the radius), so the disc is never cut by the polygon. The colour is plain
white: any shading inside the disc would draw each drop of a body apart
again (the 16-bit target turns a gentle shade into visible steps).

Plain RGBA PNGs written with the standard library (zlib, struct). Run again
after changing this script; the outputs are committed.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")
SIZE = 512
EDGE = 0.9          # radius of the opaque disc, as a fraction of the drop's radius
SAMPLES = 4         # sub-samples per texel side for the coverage of the edge texels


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


def radius_at(x, y):
    """Distance of texture point (x, y) from the centre, 1 at the texture's edge."""
    half = SIZE / 2.0
    return math.hypot(x - half, y - half) / half


def coverage(x, y):
    """0..1: the part of texel (x, y) inside the disc."""
    inside = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            if radius_at(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES) <= EDGE:
                inside += 1
    return inside / float(SAMPLES * SAMPLES)


def byte(v):
    return int(round(min(1.0, max(0.0, v)) * 255.0))


def main():
    os.makedirs(OUT, exist_ok=True)

    write_png(os.path.join(OUT, "water_color.png"), SIZE, SIZE, lambda x, y: (255, 255, 255, byte(coverage(x, y))))
    write_png(os.path.join(OUT, "water_alpha.png"), SIZE, SIZE, lambda x, y: (byte(coverage(x, y)),) * 4)


if __name__ == "__main__":
    main()
