#!/usr/bin/env python3
"""Paints the in-game interface sheet that the main menu loads up front for
play: Content/Tarrow/Textures/ui_atlas_ingame.png and its image list
ui_atlas_ingame.imagelist (image names under /Tarrow/Textures/ui_ingame/):

  pause.png, restart.png           64 x 64  round warm buttons with a symbol
  star_full.png, star_empty.png    48 x 48  the level's stars, earned and not
  drop_water.png, drop_steam.png, drop_ooze.png   32 x 32  fluid counters
  hint_bubble.png                  128 x 64 a speech bubble for hints
  title_card.png                   256 x 64 the plate behind a level's title

Stored premultiplied (the screens blend one / one-minus-source-alpha).
Run again after changing this script; the outputs are committed.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402

BUTTON = (232, 150, 60)
RIM = (120, 64, 24)


def round_button(symbol):
    c = K.Canvas(64, 64)
    c.paint(K.circle(32, 33, 29), (40, 24, 10), 0.5, soft=3.0)
    c.paint(K.circle(32, 31, 28), K.lit(BUTTON, 32, 31, 28, light=0.4, shadow=0.35, rim=RIM))
    c.paint(symbol, (255, 248, 230))
    return c


def star(full):
    c = K.Canvas(48, 48)
    if full:
        c.outline(K.gold_star(c, 24, 25, 22, 10), (140, 80, 20), 2.0)
    else:
        shape = K.polygon(K.star_points(24, 25, 22, 10, 5))
        c.paint(shape, (40, 34, 30), 0.55)
        c.outline(shape, (200, 180, 150), 2.0, 0.8)
    return c


def drop(colour):
    c = K.Canvas(32, 32)
    shape = K.union(K.circle(16, 20, 10), K.polygon([(7, 17), (25, 17), (16, 2)]))
    c.paint(shape, K.lit(colour, 16, 20, 10, light=0.5, shadow=0.35, rim=K.scale_rgb(colour, 0.5)))
    c.paint(K.circle(12, 17, 2.5), (255, 255, 255), 0.8)
    return c


def bubble():
    c = K.Canvas(128, 64)
    shape = K.union(K.box(64, 28, 60, 24, 14), K.polygon([(24, 44), (40, 44), (20, 62)]))
    c.paint(shape, (255, 248, 232), 0.95)
    c.outline(shape, RIM, 2.0)
    return c


def title_card():
    c = K.Canvas(256, 64)
    plate = K.box(128, 32, 124, 28, 14)
    c.paint(plate, K.lit((110, 78, 50), 128, 32, 124, light=0.25, shadow=0.3, grain=0.2, seed=3))
    c.outline(K.box(128, 32, 118, 22, 10), (230, 190, 120), 1.5, 0.8)
    return c


def main():
    pause = K.union(K.box(25, 31, 4, 12, 1.5), K.box(39, 31, 4, 12, 1.5))

    def arrow(x, y):
        r = math.hypot(x - 32, y - 31)
        a = math.atan2(y - 31, x - 32)
        arc = abs(r - 13) - 3.5
        return arc if a > -1.2 else max(arc, 0.5)

    restart = K.union(arrow, K.polygon([(36, 8), (50, 17), (36, 24)]))
    entries = [
        ("pause.png", round_button(pause)),
        ("restart.png", round_button(restart)),
        ("star_full.png", star(True)),
        ("star_empty.png", star(False)),
        ("drop_water.png", drop(K.WATER)),
        ("drop_steam.png", drop((220, 226, 232))),
        ("drop_ooze.png", drop(K.OOZE)),
        ("hint_bubble.png", bubble()),
        ("title_card.png", title_card()),
    ]
    K.pack_atlas(entries, "ui_atlas_ingame.png", "ui_atlas_ingame.imagelist", base_path="/Tarrow/Textures/ui_ingame/",
                 width=512)


if __name__ == "__main__":
    main()
