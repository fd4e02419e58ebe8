#!/usr/bin/env python3
"""Composes screenshots of levels into one contact sheet PNG, in rows of
`--columns` pictures, each scaled down by `--shrink` (a whole number; pixels
averaged) and labelled by nothing but its place, so that a page of levels can
be compared at a glance (docs/screenshots/levels_before.png and
levels_after.png were made this way from headless screenshots of every pack
level mid-play).

  python3 tools/make_levels_contact_sheet.py OUT.png SHOT.png... [--columns N] [--shrink K]

Standard library only: reads 8-bit RGB and RGBA PNGs without interlacing,
which is what the program's --screenshot writes.
"""

import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_widget_textures import write_png  # noqa: E402


def read_png(path):
    """(width, height, rows): rows[y][x] is an (r, g, b) tuple."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing" % path)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def shrink(image, k):
    width, height, rows = image
    w, h = width // k, height // k
    out = []
    for y in range(h):
        line = []
        for x in range(w):
            acc = [0, 0, 0]
            for yy in range(y * k, y * k + k):
                for px in rows[yy][x * k:x * k + k]:
                    acc[0] += px[0]
                    acc[1] += px[1]
                    acc[2] += px[2]
            line.append(tuple(v // (k * k) for v in acc))
        out.append(line)
    return w, h, out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("shots", nargs="+")
    parser.add_argument("--columns", type=int, default=6)
    parser.add_argument("--shrink", type=int, default=2)
    args = parser.parse_args()
    pictures = [shrink(read_png(p), args.shrink) for p in args.shots]
    gap = 6
    cw = max(p[0] for p in pictures)
    ch = max(p[1] for p in pictures)
    cols = min(args.columns, len(pictures))
    lines = (len(pictures) + cols - 1) // cols
    width = cols * cw + (cols + 1) * gap
    height = lines * ch + (lines + 1) * gap
    sheet = [[(40, 40, 44)] * width for _ in range(height)]
    for i, (w, h, rows) in enumerate(pictures):
        ox = gap + (i % cols) * (cw + gap)
        oy = gap + (i // cols) * (ch + gap)
        for y in range(h):
            sheet[oy + y][ox:ox + w] = rows[y]
    write_png(args.out, width, height, lambda x, y: sheet[y][x] + (255,))
    print("wrote", args.out)


if __name__ == "__main__":
    main()
