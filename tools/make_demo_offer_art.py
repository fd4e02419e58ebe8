#!/usr/bin/env python3
"""Draws the pictures of the earlier game's offer screen (SN_DeruzEzuv.xml).

    python3 tools/make_demo_offer_art.py

Writes under Content/Tarrow/Textures/Demo/:

  offer.png      256 x 192  the offer's picture: a cut through warm earth
                            with a slate cave, a brass spout pouring water
                            down a channel into a pool where a round little
                            bobber waits, eyes up, for the next drop
  offer_bg.png    80 x 120  the screen's backdrop, stretched over it: slate,
                            lighter behind the picture, darker and warmer
                            towards the edges and the bottom
  spinner.png     48 x 48   the download spinner: a ring of water drops
                            growing and brightening round the circle, so that
                            a turning ring reads as moving

The pixels are premultiplied (colour times alpha), as the engine draws them.
Standard library only; the outputs are committed. Run it again after changing
this script.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from art_kit import box, circle, ellipse, lumpy, polygon, segment, subtract, union  # noqa: E402

OUT = os.path.join(K.TEXTURES, "Demo")


def offer():
    w, h = 256, 192
    c = K.Canvas(w, h)
    frame = box(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 14)

    # Earth: warm browns with a grain, darker towards the bottom.
    def earth(x, y, d):
        k = 1.0 - 0.35 * (y / h) + 0.18 * (K.noise(x, y, 9.0, 3) - 0.5)
        return K.scale_rgb(K.mix(K.DIRT, K.DIRT_DARK, y / h * 0.6), k)

    c.paint(frame, earth)
    # Pebbles in the earth.
    for i in range(26):
        px = 8 + K.hash01(i, 1, 11) * (w - 16)
        py = 10 + K.hash01(i, 2, 11) * (h - 20)
        r = 2 + K.hash01(i, 3, 11) * 3.5
        c.paint(ellipse(px, py, r * 1.3, r), K.lit(K.SLATE, px, py, r * 1.3, grain=0.2, seed=i))

    # The cave: a slate hollow opened through the middle.
    cave = union(lumpy(w * 0.52, h * 0.58, 70, 0.10, 3, 5), ellipse(w * 0.30, h * 0.40, 44, 30))
    c.paint(cave, lambda x, y, d: K.scale_rgb(K.mix(K.SLATE_DARK, (34, 38, 46), K.clamp01(y / h)),
                                              0.9 + 0.2 * K.noise(x, y, 7.0, 8)))
    c.outline(cave, K.DIRT_DARK, width=3.0, opacity=0.8)
    # A soft glow from the water deep inside.
    c.glow(w * 0.62, h * 0.80, 80, K.WATER, strength=0.25)

    # The pool at the cave floor.
    pool = K.intersect(cave, box(w * 0.56, h * 0.83, 70, 16))
    c.paint(pool, lambda x, y, d: K.mix(K.WATER_LIGHT, K.WATER, K.clamp01((y - h * 0.78) / 18.0)), opacity=0.9)
    for i in range(3):
        c.outline(ellipse(w * 0.70 - i * 22, h * 0.79, 10 + 5 * i, 2.5), K.WATER_LIGHT, width=1.2, opacity=0.6)

    # The brass spout in the upper left and its stream.
    spout = union(box(w * 0.16, h * 0.22, 20, 7, 3), box(w * 0.24, h * 0.28, 6, 9, 2))
    c.paint(spout, K.lit(K.BRASS, w * 0.18, h * 0.24, 22))
    c.outline(spout, (110, 66, 26), width=1.5)
    stream = segment(w * 0.24, h * 0.33, w * 0.26, h * 0.76, 3.2)
    c.paint(stream, lambda x, y, d: K.mix(K.WATER_LIGHT, K.WATER, K.clamp01(-d / 3.2)), opacity=0.9)
    for i in range(5):
        dy = h * (0.40 + 0.08 * i)
        c.paint(circle(w * 0.26 + (i % 2) * 5 - 2, dy, 2.0), K.WATER_LIGHT)

    # The bobber: a round body floating in the pool, eyes looking up at the spout.
    bx, by, br = w * 0.62, h * 0.74, 20
    body = circle(bx, by, br)
    c.paint(body, K.lit(K.WARM, bx, by, br, light=0.3, shadow=0.5, rim=K.COPPER))
    for ex in (-7, 7):
        c.paint(circle(bx + ex, by - 5, 6), (255, 255, 250))
        c.paint(circle(bx + ex - 2, by - 8, 3), (30, 30, 40))
        c.paint(circle(bx + ex - 3, by - 9, 1.0), (255, 255, 255))
    c.paint(subtract(ellipse(bx, by + 7, 6, 4), ellipse(bx, by + 5, 6, 4)), (110, 50, 30))
    # Its fin above the water line.
    c.paint(polygon([(bx - 4, by - br + 2), (bx + 2, by - br - 10), (bx + 6, by - br + 3)]),
            K.lit(K.FIRE, bx, by - br, 8))

    # A border of brass around the picture.
    c.outline(frame, (120, 80, 34), width=4.0)
    c.outline(box(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 11), K.WARM, width=1.0, opacity=0.7)
    c.save(os.path.join(OUT, "offer.png"))


def backdrop():
    w, h = 80, 120
    c = K.Canvas(w, h)

    # Stretched over the whole screen, so only slow changes: slate, lighter
    # behind the picture, darker at the edges, with a warm hint from below.
    def slate(x, y, d):
        r = math.hypot((x - w / 2) / (w / 2), (y - h * 0.4) / (h / 2))
        base = K.mix(K.SLATE, K.SLATE_DARK, K.smoothstep(0.2, 1.2, r))
        return K.mix(base, K.DIRT_DARK, 0.35 * K.smoothstep(0.6, 1.0, y / h))

    c.paint(box(w / 2, h / 2, w, h), slate)
    c.save(os.path.join(OUT, "offer_bg.png"))


def spinner():
    n = 48
    c = K.Canvas(n, n)
    count = 10
    for i in range(count):
        t = (i + 1) / float(count)
        a = 2 * math.pi * i / count - math.pi / 2
        x = n / 2 + 17 * math.cos(a)
        y = n / 2 + 17 * math.sin(a)
        r = 1.6 + 2.6 * t
        c.paint(circle(x, y, r), K.mix(K.WATER, K.WATER_LIGHT, t), opacity=0.25 + 0.75 * t)
    c.save(os.path.join(OUT, "spinner.png"))


def main():
    os.makedirs(OUT, exist_ok=True)
    offer()
    backdrop()
    spinner()


if __name__ == "__main__":
    main()
