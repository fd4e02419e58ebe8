#!/usr/bin/env python3
"""Draws the language picker's flag pictures (48 x 32 PNGs) into
Content/Tarrow/Textures/, one per language of the game's list, from simple
stripes, crosses, saltires, discs and diamonds. Standard library only.

Run from the repository root: python3 tools/make_language_flags.py
"""
import os
import struct
import zlib

W, H = 48, 32
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Content", "Tarrow", "Textures")

WHITE = (255, 255, 255)
RED = (206, 32, 41)
BLUE = (0, 56, 147)
GREEN = (0, 146, 70)
BLACK = (20, 20, 20)
GOLD = (255, 204, 0)
YELLOW = (255, 221, 0)
ORANGE = (255, 130, 0)


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in (*px, 255)) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(color):
    return [[color] * W for _ in range(H)]


def vertical(*colors):
    img = canvas(colors[0])
    for y in range(H):
        for x in range(W):
            img[y][x] = colors[x * len(colors) // W]
    return img


def horizontal(*colors, weights=None):
    weights = weights or [1] * len(colors)
    bands = []
    for color, weight in zip(colors, weights):
        bands += [color] * weight
    img = canvas(colors[0])
    for y in range(H):
        for x in range(W):
            img[y][x] = bands[y * len(bands) // H]
    return img


def disc(img, cx, cy, r, color):
    for y in range(H):
        for x in range(W):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = color
    return img


def cross(img, color, width, cx=W / 2):
    for y in range(H):
        for x in range(W):
            if abs(x + 0.5 - cx) < width / 2 or abs(y + 0.5 - H / 2) < width / 2:
                img[y][x] = color
    return img


def saltire(img, color, width):
    # Both diagonals, corner to corner.
    length = (W * W + H * H) ** 0.5
    for y in range(H):
        for x in range(W):
            px, py = x + 0.5, y + 0.5
            if abs(H * px - W * py) / length < width / 2 or abs(H * (W - px) - W * py) / length < width / 2:
                img[y][x] = color
    return img


def diamond(img, color):
    for y in range(H):
        for x in range(W):
            if abs(x + 0.5 - W / 2) / (W / 2 - 4) + abs(y + 0.5 - H / 2) / (H / 2 - 3) <= 1:
                img[y][x] = color
    return img


FLAGS = {
    "english": lambda: cross(cross(saltire(saltire(canvas(BLUE), WHITE, 7), RED, 2.5), WHITE, 10), RED, 5),
    "french": lambda: vertical(BLUE, WHITE, RED),
    "italian": lambda: vertical(GREEN, WHITE, RED),
    "german": lambda: horizontal(BLACK, RED, GOLD),
    "dutch": lambda: horizontal(RED, WHITE, BLUE),
    "spanish": lambda: disc(horizontal(RED, YELLOW, RED, weights=[1, 2, 1]), 16, 16, 4, RED),
    "castilian": lambda: horizontal(RED, YELLOW, RED, weights=[1, 2, 1]),
    "japanese": lambda: disc(canvas(WHITE), W / 2, H / 2, 9, RED),
    "chinese_simp": lambda: disc(canvas(RED), 10, 9, 5, YELLOW),
    "chinese_trad": lambda: disc(canvas(RED), 12, 10, 6, ORANGE),
    "russian": lambda: horizontal(WHITE, BLUE, RED),
    "korean": lambda: disc(disc(canvas(WHITE), W / 2, H / 2, 9, BLUE), W / 2, H / 2 - 3, 6, RED),
    "portuguese": lambda: disc(diamond(canvas(GREEN), YELLOW), W / 2, H / 2, 7, BLUE),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in FLAGS.items():
        write_png(os.path.join(OUT, "ZKF_UI_lg_%s.png" % name), draw())


if __name__ == "__main__":
    main()
