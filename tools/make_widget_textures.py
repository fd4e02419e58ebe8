#!/usr/bin/env python3
"""Writes the interface textures of the widget test screen to
Content/Tarrow/Textures/UI/:

  button.png       128 x 32  a rounded light-blue button with a darker rim
  button_down.png  128 x 32  the same, pressed: darker, rim lit
  panel.png        128 x 256 a rounded dark panel, slightly transparent
  pad.png          64 x 64   a dotted touch pad (tiles well)

Plain RGBA PNGs written with the standard library (zlib, struct). Run again
after changing this script; the outputs are committed.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Textures", "UI")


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


def rounded(width, height, radius, inside, rim, rim_width):
    """A rounded rectangle filling the image: `inside` colour, `rim` near the edge."""

    def edge_distance(x, y):
        # Distance from the pixel centre to the rounded outline, inside positive.
        px, py = x + 0.5, y + 0.5
        cx = min(max(px, radius), width - radius)
        cy = min(max(py, radius), height - radius)
        corner = ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5
        if px != cx and py != cy:
            return radius - corner
        return min(px, py, width - px, height - py)

    def pixel(x, y):
        d = edge_distance(x, y)
        if d <= 0:
            return (0, 0, 0, 0)
        colour = rim if d < rim_width else inside(x, y)
        alpha = colour[3] if d >= 1 else int(colour[3] * d)
        return (colour[0], colour[1], colour[2], alpha)

    return pixel


def gradient(top, bottom, height):
    def inside(x, y):
        t = y / float(height - 1)
        return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))

    return inside


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "button.png"), 128, 32,
              rounded(128, 32, 10, gradient((150, 200, 250, 255), (70, 130, 210, 255), 32), (30, 60, 120, 255), 2))
    write_png(os.path.join(OUT, "button_down.png"), 128, 32,
              rounded(128, 32, 10, gradient((50, 100, 180, 255), (90, 150, 230, 255), 32), (250, 220, 90, 255), 3))
    write_png(os.path.join(OUT, "panel.png"), 128, 256,
              rounded(128, 256, 14, lambda x, y: (25, 30, 45, 230), (90, 100, 130, 255), 2))

    def pad(x, y):
        dx, dy = (x % 16) - 7.5, (y % 16) - 7.5
        if dx * dx + dy * dy < 4:
            return (120, 200, 140, 255)
        return (30, 60, 40, 255)

    write_png(os.path.join(OUT, "pad.png"), 64, 64, pad)


if __name__ == "__main__":
    main()
