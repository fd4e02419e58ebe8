#!/usr/bin/env python3
"""Writes the bubble pictures the fluids draw to Content/Tarrow/Textures/:

  part_water_bubble_1..3.png          light-blue rings with a glint
  part_steam_1..4.png                 soft grey-white puffs
  part_sludge_bubble_1,2,4,5,6.png    purple rings (there is no number 3)
  part_cold_bubble_1..5.png           icy-blue rings
  part_hot_bubble_1..5.png            orange rings

All 32 x 32 RGBA. The bubbles are blended with one / one-minus-source-alpha,
so the colours are stored premultiplied by their alpha. The numbered variants
differ in rim width, glint position and lumpiness, chosen deterministically
from the number. Plain PNGs written with the standard library (zlib, struct);
run again after changing this script, the outputs are committed.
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


def premultiplied(colour, alpha):
    a = max(0.0, min(1.0, alpha))
    return tuple(int(round(c * a)) for c in colour) + (int(round(255 * a)),)


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def ring(colour, rim, inner_alpha, glint_angle, wobble):
    """A bubble: a bright rim, a faint inside and a white glint."""
    centre = SIZE / 2.0
    radius = SIZE / 2.0 - 1.5
    gx = centre + math.cos(glint_angle) * radius * 0.45
    gy = centre - math.sin(glint_angle) * radius * 0.45

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        dx, dy = px - centre, py - centre
        d = math.hypot(dx, dy)
        angle = math.atan2(dy, dx)
        edge = radius * (1.0 + wobble * math.sin(3 * angle))
        outside = smoothstep(edge - 0.5, edge + 0.5, d)
        if outside >= 1.0:
            return (0, 0, 0, 0)
        rim_t = smoothstep(edge - rim - 1.0, edge - rim, d)
        alpha = inner_alpha + (0.9 - inner_alpha) * rim_t
        alpha *= 1.0 - outside
        c = colour
        glint = max(0.0, 1.0 - math.hypot(px - gx, py - gy) / (radius * 0.22))
        if glint > 0:
            c = tuple(int(ch + (255 - ch) * glint) for ch in c)
            alpha = max(alpha, 0.95 * glint)
        return premultiplied(c, alpha)

    return pixel


def puff(colour, lobes):
    """A soft cloud: a few overlapping fuzzy discs."""

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        density = 0.0
        for (cx, cy, r) in lobes:
            d = math.hypot(px - cx, py - cy) / r
            if d < 1.0:
                density += (1.0 - d * d) ** 2
        alpha = min(1.0, density) * 0.85
        return premultiplied(colour, alpha)

    return pixel


def steam_lobes(n):
    c = SIZE / 2.0
    lobes = [(c, c, 11.0)]
    for k in range(2 + n % 3):
        a = (n * 1.7 + k * 2.3) % (2 * math.pi)
        lobes.append((c + math.cos(a) * 6.0, c + math.sin(a) * 6.0, 7.0 + (n + k) % 3))
    return lobes


def main():
    os.makedirs(OUT, exist_ok=True)
    written = []

    def save(name, pixel):
        write_png(os.path.join(OUT, name), SIZE, SIZE, pixel)
        written.append(name)

    for n in (1, 2, 3):
        save("part_water_bubble_%d.png" % n, ring((170, 225, 245), 1.5 + 0.5 * n, 0.12, 2.2 + 0.3 * n, 0.0))
    for n in (1, 2, 3, 4):
        save("part_steam_%d.png" % n, puff((225, 232, 236), steam_lobes(n)))
    for n in (1, 2, 4, 5, 6):
        save("part_sludge_bubble_%d.png" % n, ring((150, 100, 205), 2.0 + 0.4 * (n % 3), 0.3, 2.0 + 0.2 * n, 0.04 * (n % 2)))
    for n in (1, 2, 3, 4, 5):
        save("part_cold_bubble_%d.png" % n, ring((120, 185, 255), 1.5 + 0.4 * (n % 3), 0.2, 2.1 + 0.25 * n, 0.03 * (n % 2)))
    for n in (1, 2, 3, 4, 5):
        save("part_hot_bubble_%d.png" % n, ring((255, 170, 50), 1.5 + 0.4 * (n % 3), 0.25, 2.1 + 0.25 * n, 0.05 * (n % 2)))

    print("wrote %d pictures to %s" % (len(written), os.path.normpath(OUT)))


if __name__ == "__main__":
    main()
