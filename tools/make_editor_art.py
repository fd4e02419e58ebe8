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
  editor_snap_on.png, editor_snap_off.png,
  editor_rotationlock_on.png, editor_rotationlock_off.png
                   128 x 32  the plates of the Snap and Scale switches, which
                            the screens put under the buttons' captions: the
                            tool buttons' blue plate when off; lit amber with
                            a green lamp at the left end when on (a square
                            lamp for snapping to the grid, a round one for the
                            scale mode), so the state shows at a glance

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


def switch_plate(on, lamp_square):
    """A tool button's plate for a switch: blue when off, amber and lit when on,
    with a lamp at its left end, dark when off and green when on."""
    if on:
        plate = rounded(128, 32, 10, gradient((255, 226, 140, 255), (230, 160, 50, 255), 32), (120, 70, 10, 255), 2)
        lamp = (80, 230, 90, 255)
    else:
        plate = rounded(128, 32, 10, gradient((150, 200, 250, 255), (70, 130, 210, 255), 32), (30, 60, 120, 255), 2)
        lamp = (40, 60, 80, 255)

    def pixel(x, y):
        cx, cy = 13.5, 15.5
        if lamp_square:
            inside = abs(x - cx) <= 4 and abs(y - cy) <= 4
        else:
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= 4.5 ** 2
        return lamp if inside else plate(x, y)
    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    width, height = 128, 32
    write_png(os.path.join(OUT, "clear.png"), width, height,
              rounded(width, height, 6, gradient((255, 255, 255, 255), (222, 222, 222, 255), height),
                      (168, 168, 168, 255), 1.5))
    write_png(os.path.join(TEXTURES, "bg.png"), 64, 96, lambda x, y: backdrop(x, y, 64, 96))
    write_png(os.path.join(TEXTURES, "editor_line.png"), 16, 8, lambda x, y: line(x, y, 16, 8))
    for name, square in (("editor_snap", True), ("editor_rotationlock", False)):
        for state, on in (("on", True), ("off", False)):
            write_png(os.path.join(TEXTURES, "%s_%s.png" % (name, state)), 128, 32, switch_plate(on, square))


if __name__ == "__main__":
    main()
