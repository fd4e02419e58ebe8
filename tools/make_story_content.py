#!/usr/bin/env python3
"""Makes the story comic's panel pictures from the sample comic's panels.

    python3 tools/make_story_content.py [content folder]

Reads Tarrow/Textures/Comic/panel_0..2.png (8-bit RGBA, as the sample content
tool writes them) and writes Tarrow/Textures/Cutscene-0..5.png:
  0  panel 0 above panel 2 (a tall picture the first panel's camera travels down)
  1  panel 1           2  panel 2
  3  panel 0 mirrored  4  panel 1 mirrored
  5  a two-by-two mosaic (the last three panels frame parts of it)
Standard library only; run it again after the sample panels change.
"""
import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError(path + ": not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                raise ValueError(path + ": only 8-bit RGBA without interlace is read")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mirrored(rows):
    return [b"".join(row[i:i + 4] for i in range(len(row) - 4, -1, -4)) for row in rows]


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Content")
    textures = os.path.join(content, "Tarrow", "Textures")
    panels = [read_png(os.path.join(textures, "Comic", "panel_%d.png" % i)) for i in range(3)]
    width = panels[0][0]
    if any(p[0] != width or p[1] != panels[0][1] for p in panels):
        raise ValueError("the sample panels differ in size")
    p0, p1, p2 = (p[2] for p in panels)
    pictures = [
        p0 + p2,
        p1,
        p2,
        mirrored(p0),
        mirrored(p1),
        [a + b for a, b in zip(p0, p1)] + [a + b for a, b in zip(p2, mirrored(p0))],
    ]
    for index, rows in enumerate(pictures):
        write_png(os.path.join(textures, "Cutscene-%d.png" % index), len(rows[0]) // 4, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
