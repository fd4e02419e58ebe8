#!/usr/bin/env python3
"""Draws the language picker's flag pictures (48 x 32 PNGs) into
Content/Tarrow/Textures/, one per language of the game's list, from simple
stripes, crosses, saltires, discs, stars and diamonds,
drawn so that each reads as its flag at that size. Standard library only.

Run from the repository root: python3 tools/make_language_flags.py
"""
import math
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
DARK_GREEN = (0, 104, 71)
BROWN = (140, 90, 40)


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


def star(img, cx, cy, r, color, turn=0.0):
    # A five-pointed star: its points on a circle of radius r, its inner
    # corners at 0.38 r, the first point turned `turn` radians from straight up.
    corners = []
    for i in range(10):
        radius = r if i % 2 == 0 else 0.38 * r
        angle = turn + i * math.pi / 5
        corners.append((cx + radius * math.sin(angle), cy - radius * math.cos(angle)))
    for y in range(H):
        for x in range(W):
            if inside(corners, x + 0.5, y + 0.5):
                img[y][x] = color
    return img


def inside(corners, px, py):
    # Even-odd rule over the polygon's edges.
    hit = False
    for (x1, y1), (x2, y2) in zip(corners, corners[1:] + corners[:1]):
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def rect(img, x0, y0, x1, y1, color):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            img[y][x] = color
    return img


def union_flag():
    # Blue field, white saltire with a thin red one, white cross with a red
    # one over it: the red saltire is what tells it from a Nordic cross.
    img = saltire(canvas(BLUE), WHITE, 8)
    img = saltire(img, RED, 3)
    img = cross(img, WHITE, 10)
    return cross(img, RED, 6)


def stars_flag():
    # Red field, a large gold star and four small ones in an arc beside it.
    img = star(canvas(RED), 9, 9, 6.5, YELLOW)
    for cx, cy in ((18, 3.5), (21, 7), (21, 12), (18, 15.5)):
        img = star(img, cx, cy, 2.6, YELLOW, turn=math.atan2(9 - cy, 9 - cx) + math.pi / 2)
    return img


def sun_canton_flag():
    # Red field, a blue canton over a quarter, a white sun with rays in it.
    img = rect(canvas(RED), 0, 0, W // 2, H // 2, BLUE)
    img = star(img, W / 4, H / 4, 6.5, WHITE)
    img = star(img, W / 4, H / 4, 6.5, WHITE, turn=math.pi / 5)
    img = disc(img, W / 4, H / 4, 3.6, BLUE)
    return disc(img, W / 4, H / 4, 2.8, WHITE)


def eagle_tricolour():
    # Dark green, white and red upright bands, the brown eagle's emblem in the middle.
    img = vertical(DARK_GREEN, WHITE, RED)
    img = disc(img, W / 2, H / 2, 5, BROWN)
    img = disc(img, W / 2, H / 2 + 2.5, 2.6, GREEN)
    return rect(img, 21, 11, 27, 13, GOLD)


def crowned_bands():
    # Red, yellow twice as wide, red; the shield left of the middle.
    img = horizontal(RED, YELLOW, RED, weights=[1, 2, 1])
    img = rect(img, 11, 11, 19, 21, RED)
    img = rect(img, 12, 12, 18, 20, GOLD)
    img = rect(img, 14, 14, 16, 18, RED)
    return rect(img, 11, 9, 19, 11, GOLD)


def taegeuk_flag():
    # White field, the red and blue circle split by an S, a black trigram in each corner.
    img = canvas(WHITE)
    cx, cy, r = W / 2, H / 2, 8
    for y in range(H):
        for x in range(W):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            if dx * dx + dy * dy > r * r:
                continue
            # Upper half red, lower blue, with the two small discs that curve the border.
            red = dy < 0
            if (dx + r / 2) ** 2 + dy ** 2 <= (r / 2) ** 2:
                red = True
            if (dx - r / 2) ** 2 + dy ** 2 <= (r / 2) ** 2:
                red = False
            img[y][x] = RED if red else BLUE
    # Heaven, water, fire and earth: whole bars, or bars broken in the middle.
    trigrams = (((5, 4), (True, True, True)), ((36, 4), (False, True, False)),
                ((5, 21), (True, False, True)), ((36, 21), (False, False, False)))
    for (x0, y0), bars in trigrams:
        for row, whole in enumerate(bars):
            top = y0 + 3 * row
            img = rect(img, x0, top, x0 + 7, top + 2, BLACK)
            if not whole:
                img = rect(img, x0 + 3, top, x0 + 4, top + 2, WHITE)
    return img


def globe_flag():
    img = disc(diamond(canvas(GREEN), YELLOW), W / 2, H / 2, 7.5, BLUE)
    for y in range(H):
        for x in range(W):
            dx, dy = x + 0.5 - W / 2, y + 0.5 - H / 2
            # The white band across the globe, bowing down.
            if dx * dx + dy * dy <= 7.5 * 7.5 and abs(dy - (0.02 * dx * dx - 1)) < 1.0:
                img[y][x] = WHITE
    return img


FLAGS = {
    "english": union_flag,
    "french": lambda: vertical(BLUE, WHITE, RED),
    "italian": lambda: vertical(GREEN, WHITE, RED),
    "german": lambda: horizontal(BLACK, RED, GOLD),
    "dutch": lambda: horizontal(RED, WHITE, BLUE),
    "spanish": eagle_tricolour,
    "castilian": crowned_bands,
    "japanese": lambda: disc(canvas(WHITE), W / 2, H / 2, 9, RED),
    "chinese_simp": stars_flag,
    "chinese_trad": sun_canton_flag,
    "russian": lambda: horizontal(WHITE, BLUE, RED),
    "korean": taegeuk_flag,
    "portuguese": globe_flag,
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in FLAGS.items():
        write_png(os.path.join(OUT, "ZKF_UI_lg_%s.png" % name), draw())


if __name__ == "__main__":
    main()
