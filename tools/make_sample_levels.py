#!/usr/bin/env python3
"""Writes the sample level images to Content/Tarrow/Levels/:

  sample_cavern.png   64 x 48  a dirt cavern over a rock floor: a water pool
                               on the left, an ice shelf holding frozen water,
                               algae and coal patches, steam and black ooze
                               (neutral, hot and cold) pockets, a yellow
                               invisible wall at the right

A level image holds one pixel per cell; each pixel is one of the twelve
colours of the level palette (the game picks the nearest). Plain RGBA PNGs (opaque)
written with the standard library. Run again after changing this script; the
outputs are committed.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_widget_textures import write_png  # noqa: E402

OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Levels")

# The level palette, by index: what a pixel of that colour makes.
PALETTE = {
    ".": (255, 255, 255),  # 0 empty
    "D": (112, 91, 49),    # 1 dirt
    "R": (71, 71, 71),     # 2 rock
    "I": (64, 208, 255),   # 3 ice
    "A": (25, 139, 38),    # 4 algae
    "C": (178, 8, 21),     # 5 coal
    "W": (255, 234, 0),    # 6 invisible wall
    "w": (43, 33, 254),    # 7 water
    "s": (0, 3, 143),      # 8 steam
    "o": (20, 20, 20),     # 9 black ooze
    "h": (126, 44, 0),     # 10 hot black ooze
    "c": (27, 72, 88),     # 11 cold black ooze
}


def cavern(width=64, height=48):
    """A character map of the sample level, one character per pixel."""
    rows = [["D"] * width for _ in range(height)]

    def fill(x0, y0, x1, y1, ch):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                rows[y][x] = ch

    fill(0, 0, width, 4, ".")            # open sky
    fill(6, 8, 40, 30, ".")              # the cavern
    fill(8, 20, 24, 30, "w")             # a water pool on its floor
    fill(26, 12, 36, 16, "I")            # an ice shelf
    fill(28, 24, 34, 30, "s")            # steam trapped in a pocket
    fill(44, 10, 52, 16, ".")            # an ooze pocket
    fill(45, 12, 51, 16, "o")
    fill(44, 20, 50, 26, ".")            # hot and cold ooze
    fill(45, 22, 48, 26, "h")
    fill(54, 22, 58, 26, ".")
    fill(54, 23, 58, 26, "c")
    fill(10, 8, 16, 10, "A")             # algae under the cavern roof
    fill(42, 30, 48, 34, "C")            # a coal seam
    fill(0, 36, width, height, "R")      # rock floor
    fill(60, 4, 62, 36, "W")             # invisible wall at the right
    return ["".join(r) for r in rows]


def write_level(name, rows):
    path = os.path.join(OUT, name)
    height = len(rows)
    width = len(rows[0])
    write_png(path, width, height, lambda x, y: PALETTE[rows[y][x]] + (255,))
    print("wrote", path)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_level("sample_cavern.png", cavern())


if __name__ == "__main__":
    main()
