#!/usr/bin/env python3
"""Writes the level editor's interface pictures to Content/Tarrow/Textures/UI/:

  clear.png   128 x 32  a list row of the editor's level list: a near-white
                        rounded plate, lighter at the top, with a soft grey
                        rim; the screen tints it (blue for a level or
                        folder, sand for the current level), so it is drawn
                        in greys only.

and to Content/Tarrow/Textures/:

  bg.png           64 x 96  the editor's backdrop behind a level's terrain,
                            stretched over the whole level: dark slate at the
                            top fading to earthy brown, darker at the sides
  editor_line.png  16 x 8   the editor's lines (links, paths, arrows): white,
                            solid along its length, soft across it; the
                            screen tints it per line

Uses the PNG writer of make_widget_textures.py. Run again after changing this
script; the outputs are committed.
"""

import os

from make_widget_textures import OUT, TEXTURES, gradient, rounded, write_png

SLATE = (46, 54, 66)
EARTH = (70, 52, 38)


def backdrop(x, y, width, height):
    t = y / float(height - 1)
    colour = [a + (b - a) * t for a, b in zip(SLATE, EARTH)]
    # A soft vignette at the sides keeps the level's middle the brightest.
    side = abs((x + 0.5) / width - 0.5) * 2.0
    dim = 1.0 - 0.35 * side * side
    return tuple(int(round(c * dim)) for c in colour) + (255,)


def line(x, y, width, height):
    across = abs((y + 0.5) / height - 0.5) * 2.0
    alpha = max(0.0, 1.0 - across ** 3)
    return (255, 255, 255, int(round(255 * alpha)))


def main():
    os.makedirs(OUT, exist_ok=True)
    width, height = 128, 32
    write_png(os.path.join(OUT, "clear.png"), width, height,
              rounded(width, height, 6, gradient((255, 255, 255, 255), (222, 222, 222, 255), height),
                      (168, 168, 168, 255), 1.5))
    write_png(os.path.join(TEXTURES, "bg.png"), 64, 96, lambda x, y: backdrop(x, y, 64, 96))
    write_png(os.path.join(TEXTURES, "editor_line.png"), 16, 8, lambda x, y: line(x, y, 16, 8))


if __name__ == "__main__":
    main()
