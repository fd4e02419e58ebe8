#!/usr/bin/env python3
"""Writes the interface textures of the program's screens to
Content/Tarrow/Textures/UI/:

  button.png         128 x 32  a rounded light-blue button with a darker rim
  button_down.png    128 x 32  the same, pressed: darker, rim lit
  panel.png          128 x 256 a rounded dark panel, slightly transparent
  pad.png            64 x 64   a dotted touch pad (tiles well)
  slider_bg.png      128 x 16  a slider's sunken track
  slider_handle.png  32 x 32   a round slider knob
  slider_step.png    8 x 8     a step marker dot
  slider_line.png    8 x 4     the line joining the step markers
  progress_bg.png    128 x 16  a progress bar's trough
  progress_fill.png  128 x 16  its fill: a green gradient with stripes
  ticker_bg.png      64 x 16   the ticker's dark strip

and the showcase's effect texture to Content/Tarrow/Textures/:

  ribbon.png         16 x 64   a ribbon: soft across (u), fading towards
                               the tail (v grows from head to tail)

Plain RGBA PNGs written with the standard library (zlib, struct). Run again
after changing this script; the outputs are committed.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTURES = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")
OUT = os.path.join(TEXTURES, "UI")


def png_bytes(width, height, pixel):
    """The bytes of an RGBA PNG; pixel(x, y) -> (r, g, b, a); rows from the top."""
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
    return png


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); rows from the top."""
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, pixel))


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

    write_png(os.path.join(OUT, "slider_bg.png"), 128, 16,
              rounded(128, 16, 8, gradient((15, 20, 35, 255), (45, 55, 80, 255), 16), (90, 100, 130, 255), 1.5))
    write_png(os.path.join(OUT, "slider_handle.png"), 32, 32,
              rounded(32, 32, 16, gradient((255, 235, 160, 255), (230, 170, 60, 255), 32), (120, 70, 20, 255), 2))
    write_png(os.path.join(OUT, "slider_step.png"), 8, 8,
              rounded(8, 8, 4, lambda x, y: (200, 210, 240, 255), (200, 210, 240, 255), 0))
    write_png(os.path.join(OUT, "slider_line.png"), 8, 4, lambda x, y: (120, 130, 170, 200))

    write_png(os.path.join(OUT, "progress_bg.png"), 128, 16,
              rounded(128, 16, 6, lambda x, y: (10, 15, 25, 255), (90, 100, 130, 255), 1.5))

    def fill(x, y):
        shade = gradient((150, 240, 140, 255), (40, 150, 70, 255), 16)(x, y)
        if (x + y) % 16 < 5:
            return tuple(min(255, c + 30) for c in shade[:3]) + (255,)
        return shade

    write_png(os.path.join(OUT, "progress_fill.png"), 128, 16, fill)
    write_png(os.path.join(OUT, "ticker_bg.png"), 64, 16,
              rounded(64, 16, 4, lambda x, y: (5, 10, 20, 220), (60, 70, 100, 255), 1))

    def ribbon(x, y):
        across = 1.0 - abs((x + 0.5) / 8.0 - 1.0)  # 1 in the middle, 0 at the edges
        along = 1.0 - y / 63.0  # 1 at the head, 0 at the tail
        a = max(0.0, min(1.0, across * 1.6)) * (0.25 + 0.75 * along)
        return (255, 255, 255, int(round(255 * a)))

    write_png(os.path.join(TEXTURES, "ribbon.png"), 16, 64, ribbon)


if __name__ == "__main__":
    main()
