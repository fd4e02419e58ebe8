#!/usr/bin/env python3
"""Draws the world select's tile that leads to the earlier game's offer.

    python3 tools/make_demo_promo_art.py

Writes under Content/Tarrow/Textures/Demo/:

  promo_tile.png   96 x 112  the tile's picture, the size of a chapter's
                             picture so the chapters' frame fits it: a
                             dark slate hollow above (where the tile's
                             title and subtitle stand), below it a cave in
                             warm earth, a brass spout pouring into a pool
                             where the earlier game's round bobber floats,
                             and an amber play badge at the right that marks
                             the tile as a way out of the chapters rather
                             than a chapter

The tile is the same scene as the offer screen's picture (make_demo_offer_art.py),
drawn small, so the player recognises where the tap leads. Pixels are
premultiplied (colour times alpha), as the engine draws them. Standard library
only; the output is committed. Run it again after changing this script.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from art_kit import box, circle, ellipse, lumpy, polygon, segment, subtract, union  # noqa: E402

OUT = os.path.join(K.TEXTURES, "Demo")


def promo_tile():
    w, h = 96, 112
    c = K.Canvas(w, h)
    whole = box(w / 2, h / 2, w / 2, h / 2)

    # Warm earth with a grain, darker towards the bottom.
    def earth(x, y, d):
        k = 1.0 - 0.3 * (y / h) + 0.2 * (K.noise(x, y, 6.0, 41) - 0.5)
        return K.scale_rgb(K.mix(K.DIRT, K.DIRT_DARK, y / h * 0.5), k)

    c.paint(whole, earth)
    for i in range(12):
        px = 4 + K.hash01(i, 1, 43) * (w - 8)
        py = h * 0.45 + K.hash01(i, 2, 43) * (h * 0.55 - 4)
        r = 1.5 + K.hash01(i, 3, 43) * 2.0
        c.paint(ellipse(px, py, r * 1.3, r), K.lit(K.SLATE, px, py, r * 1.3, grain=0.2, seed=i))

    # The upper part is a dark slate hollow: the tile's title and subtitle
    # stand there, light on dark, as on the chapters' tiles.
    hollow = union(box(w / 2, h * 0.22, w / 2, h * 0.22), lumpy(w * 0.5, h * 0.44, 34, 0.12, 4, 44))
    c.paint(hollow, lambda x, y, d: K.scale_rgb(K.mix((44, 48, 58), K.SLATE_DARK, K.clamp01(y / (h * 0.5))),
                                                0.92 + 0.16 * K.noise(x, y, 5.0, 45)))
    for i in range(5):  # drips hanging from the ceiling
        sx = (i + 0.5) * w / 5 + 4 * (K.hash01(i, 4, 46) - 0.5)
        c.paint(polygon([(sx - 3, 0), (sx + 3, 0), (sx, 6 + 5 * K.hash01(i, 5, 46))]), K.SLATE)

    # The cave below, opening into the hollow.
    cave = union(lumpy(w * 0.54, h * 0.74, 30, 0.10, 3, 47), ellipse(w * 0.30, h * 0.58, 18, 12))
    c.paint(cave, lambda x, y, d: K.scale_rgb(K.mix(K.SLATE_DARK, (34, 38, 46), K.clamp01(y / h)),
                                              0.9 + 0.2 * K.noise(x, y, 5.0, 48)))
    c.outline(cave, K.DIRT_DARK, width=2.0, opacity=0.8)
    c.glow(w * 0.58, h * 0.90, 36, K.WATER, strength=0.25)

    # The pool at the floor, with ripples.
    pool = K.intersect(cave, box(w * 0.56, h * 0.92, 34, 7))
    c.paint(pool, lambda x, y, d: K.mix(K.WATER_LIGHT, K.WATER, K.clamp01((y - h * 0.87) / 7.0)), opacity=0.9)
    c.outline(ellipse(w * 0.74, h * 0.88, 5, 1.3), K.WATER_LIGHT, width=1.0, opacity=0.6)

    # The brass spout and its stream.
    spout = union(box(w * 0.18, h * 0.52, 10, 3.5, 2), box(w * 0.26, h * 0.56, 3.2, 4.5, 1.5))
    c.paint(spout, K.lit(K.BRASS, w * 0.20, h * 0.53, 11))
    c.outline(spout, (110, 66, 26), width=1.0)
    stream = segment(w * 0.26, h * 0.60, w * 0.28, h * 0.89, 1.8)
    c.paint(stream, lambda x, y, d: K.mix(K.WATER_LIGHT, K.WATER, K.clamp01(-d / 1.8)), opacity=0.9)

    # The bobber, eyes up at the spout.
    bx, by, br = w * 0.56, h * 0.84, 10
    c.paint(circle(bx, by, br), K.lit(K.WARM, bx, by, br, light=0.3, shadow=0.5, rim=K.COPPER))
    for ex in (-3.6, 3.6):
        c.paint(circle(bx + ex, by - 2.5, 3.1), (255, 255, 250))
        c.paint(circle(bx + ex - 1, by - 4, 1.6), (30, 30, 40))
    c.paint(subtract(ellipse(bx, by + 3.6, 3.2, 2.0), ellipse(bx, by + 2.7, 3.2, 2.0)), (110, 50, 30))
    c.paint(polygon([(bx - 2, by - br + 1), (bx + 1, by - br - 5), (bx + 4, by - br + 2)]), K.lit(K.FIRE, bx, by - br, 5))

    # The play badge at the right: an amber disc with a cream triangle pointing on.
    cx, cy, r = w * 0.82, h * 0.62, 10
    c.paint(circle(cx + 1, cy + 1.5, r), (40, 26, 14), opacity=0.5)
    c.paint(circle(cx, cy, r), K.lit((238, 170, 70), cx, cy, r, light=0.35, shadow=0.4, rim=(170, 100, 35)))
    c.outline(circle(cx, cy, r), (120, 70, 26), width=1.2)
    c.paint(polygon([(cx - 3, cy - 5), (cx + 5.5, cy), (cx - 3, cy + 5)]), (250, 240, 215))
    c.save(os.path.join(OUT, "promo_tile.png"))


def main():
    os.makedirs(OUT, exist_ok=True)
    promo_tile()


if __name__ == "__main__":
    main()
