#!/usr/bin/env python3
"""Paints the earlier game's terrain and fluid pictures under Content/Kessel/Textures/:

  dirt.jpg, rock.jpg, rock_hilight.jpg, rock_shadow.jpg   256 x 256 ground
      textures; one picture spans the whole level (opaque, baseline JPEG)
  bg_tile.jpg, bg_tile_bright.jpg                        128 x 128 cave wall
      behind the level, and its brighter copy seen through the water
  water_color.png, water_color_gpu1.png, water_color_ooze.png, water_alpha.png,
  steam_color.png, steam_murk.png, steam_alpha.png       64 x 64 fluid
      particle pictures (colour, overlay and alpha of the five fluids)

The ground textures are JPEG files, so this script carries a small baseline
JPEG writer (4:4:4, fixed-length Huffman codes written into the file's own
tables). Deterministic: a rerun changes nothing. Standard library only.
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from art_kit import DIRT, DIRT_DARK, SLATE, SLATE_DARK, WATER, WATER_LIGHT, OOZE, clamp01, mix, noise, scale_rgb  # noqa: E402
from make_widget_textures import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Kessel", "Textures")

# ---- A baseline JPEG writer ----------------------------------------------------------

LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
          14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
            47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
ZIGZAG = sorted(range(64), key=lambda i: ((i // 8 + i % 8), (i % 8 if (i // 8 + i % 8) % 2 == 0 else i // 8)))
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) / 2.0 for x in range(8)]
       for u in range(8)]

# Fixed-length codes: every DC category 4 bits, every AC symbol 8 bits. Valid
# Huffman tables (no code of all ones), a little larger than tuned ones.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]


def scaled_table(table, quality):
    s = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * s + 50) // 100)) for q in table]


def fixed_codes(symbols, length):
    return {sym: (i, length) for i, sym in enumerate(symbols)}


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.n += length
        while self.n >= 8:
            byte = (self.acc >> (self.n - 8)) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)  # byte stuffing
            self.n -= 8
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def category(v):
    return 0 if v == 0 else int(abs(v)).bit_length()


def magnitude_bits(v, size):
    return v if v >= 0 else v + (1 << size) - 1


def fdct(block):
    """8 x 8 forward DCT, rows then columns."""
    rows = [[sum(block[y * 8 + x] * COS[u][x] for x in range(8)) for u in range(8)] for y in range(8)]
    return [sum(rows[y][u] * COS[v][y] for y in range(8)) for v in range(8) for u in range(8)]


def jpeg_bytes(width, height, pixel, quality=90):
    qtables = [scaled_table(LUMA_Q, quality), scaled_table(CHROMA_Q, quality)]
    dc_codes = fixed_codes(DC_SYMBOLS, 4)
    ac_codes = fixed_codes(AC_SYMBOLS, 8)
    planes = [[0.0] * (width * height) for _ in range(3)]
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            i = y * width + x
            planes[0][i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b
    bits = BitWriter()
    previous_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = [planes[c][min(by + j // 8, height - 1) * width + min(bx + j % 8, width - 1)]
                         for j in range(64)]
                q = qtables[0 if c == 0 else 1]
                coeffs = fdct(block)
                zz = [int(round(coeffs[ZIGZAG[k]] / q[ZIGZAG[k]])) for k in range(64)]
                diff = zz[0] - previous_dc[c]
                previous_dc[c] = zz[0]
                size = category(diff)
                bits.put(*dc_codes[size])
                if size:
                    bits.put(magnitude_bits(diff, size), size)
                run = 0
                for k in range(1, 64):
                    v = zz[k]
                    if v == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*ac_codes[0xF0])
                        run -= 16
                    size = category(v)
                    bits.put(*ac_codes[(run << 4) | size])
                    bits.put(magnitude_bits(v, size), size)
                    run = 0
                if run:
                    bits.put(*ac_codes[0x00])
    bits.flush()

    def segment(marker, payload):
        return struct.pack(">HH", marker, len(payload) + 2) + payload

    def dht(table_class, table_id, symbols, length):
        counts = [0] * 16
        counts[length - 1] = len(symbols)
        return bytes([(table_class << 4) | table_id]) + bytes(counts) + bytes(symbols)

    out = bytearray(b"\xFF\xD8")
    out += segment(0xFFE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for i, table in enumerate(qtables):
        out += segment(0xFFDB, bytes([i]) + bytes(table[ZIGZAG[k]] for k in range(64)))
    out += segment(0xFFC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    out += segment(0xFFC4, dht(0, 0, DC_SYMBOLS, 4) + dht(1, 0, AC_SYMBOLS, 8))
    out += segment(0xFFDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    out += bits.out
    out += b"\xFF\xD9"
    return bytes(out)


def write_jpeg(path, width, height, pixel):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(jpeg_bytes(width, height, pixel))


def save_png(path, width, height, pixel):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_png(path, width, height, pixel)


# ---- Ground ---------------------------------------------------------------------------

def clamp_rgb(c):
    return tuple(int(min(255, max(0, round(v)))) for v in c)


def dirt(x, y):
    """Packed earth: two scales of grain and a few darker pebbles."""
    n = 0.6 * noise(x, y, 24.0, 11) + 0.4 * noise(x, y, 6.0, 12)
    c = mix(DIRT_DARK, DIRT, clamp01(0.25 + n))
    pebble = noise(x, y, 9.0, 13)
    if pebble > 0.78:
        c = mix(c, DIRT_DARK, 0.55)
    return clamp_rgb(c)


def rock(base, dark, seed):
    """Slate in layers: horizontal strata broken by noise, with thin cracks."""

    def pixel(x, y):
        strata = 0.5 + 0.5 * math.sin((y + 14.0 * noise(x, y, 40.0, seed)) * 0.18)
        n = 0.5 * noise(x, y, 20.0, seed + 1) + 0.5 * strata
        c = mix(dark, base, clamp01(0.2 + 0.8 * n))
        crack = abs(noise(x, y, 30.0, seed + 2) - 0.5)
        if crack < 0.015:
            c = scale_rgb(c, 0.6)
        return clamp_rgb(c)

    return pixel


def cave_wall(brightness):
    """The wall far behind the level: dim slate blotches."""

    def pixel(x, y):
        n = 0.7 * noise(x, y, 32.0, 21) + 0.3 * noise(x, y, 8.0, 22)
        c = mix((22, 24, 34), (48, 52, 66), n)
        return clamp_rgb(scale_rgb(c, brightness))

    return pixel


# ---- Fluid particles ------------------------------------------------------------------

def blob(colour_at, size=64):
    """A soft round particle picture: colour in the middle fading to clear."""

    def pixel(x, y):
        r = math.hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / (size / 2.0)
        a = clamp01(1.0 - r) ** 1.5
        c = colour_at(x, y, r)
        # Stored premultiplied: the fluid layers blend one / one-minus-source-alpha.
        return (int(c[0] * a), int(c[1] * a), int(c[2] * a), int(255 * a))

    return pixel


def water(x, y, r):
    return mix(WATER_LIGHT, WATER, clamp01(r * 1.2))


def water_gpu1(x, y, r):
    return WATER


def ooze(x, y, r):
    return mix((170, 110, 200), OOZE, clamp01(r))


def steam(x, y, r):
    return mix((250, 250, 250), (200, 210, 220), r)


def murk(x, y, r):
    return mix((150, 160, 170), (110, 120, 130), noise(x, y, 8.0, 31))


def alpha_only(x, y, r):
    return (255, 255, 255)


def main():
    write_jpeg(os.path.join(OUT, "dirt.jpg"), 256, 256, dirt)
    write_jpeg(os.path.join(OUT, "rock.jpg"), 256, 256, rock(SLATE, SLATE_DARK, 41))
    write_jpeg(os.path.join(OUT, "rock_hilight.jpg"), 256, 256, rock((150, 156, 168), SLATE, 42))
    write_jpeg(os.path.join(OUT, "rock_shadow.jpg"), 256, 256, rock(SLATE_DARK, (28, 30, 38), 43))
    write_jpeg(os.path.join(OUT, "bg_tile.jpg"), 128, 128, cave_wall(1.0))
    write_jpeg(os.path.join(OUT, "bg_tile_bright.jpg"), 128, 128, cave_wall(1.6))
    for name, colour in (("water_color", water), ("water_color_gpu1", water_gpu1), ("water_color_ooze", ooze),
                         ("water_alpha", alpha_only), ("steam_color", steam), ("steam_murk", murk),
                         ("steam_alpha", alpha_only)):
        save_png(os.path.join(OUT, name + ".png"), 64, 64, blob(colour))


if __name__ == "__main__":
    main()
