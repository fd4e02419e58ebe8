#!/usr/bin/env python3
"""Paints the story comic's panel pictures.

    python3 tools/make_story_content.py [content folder]

Writes Tarrow/Textures/Cutscene-0..5.png (8-bit RGBA) from three painted
80 x 120 scenes of the hero's day (morning: a star falls; noon: the hero
jumps for it; dusk: the hero holds it):
  0  scene 0 above scene 2 (a tall picture the first panel's camera travels down)
  1  scene 1           2  scene 2
  3  scene 0 mirrored  4  scene 1 mirrored
  5  a two-by-two mosaic (the last three panels frame parts of it)
The scenes are drawn with art_kit in the style of the hero and the world
cards: shaded from the upper left, outlined in dark ink, printed in a frame.
Standard library only; deterministic.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from make_widget_textures import write_png  # noqa: E402

WIDTH, HEIGHT = 80, 120
INK = (30, 30, 40)
# sky top, sky bottom, sun x y, sun colour, hero x y, star x y half size, where the pupils point
SCENES = [
    ((120, 180, 250), (200, 230, 255), 16, 22, (255, 240, 150), 28, 88, 62, 30, 7, 0.6, False),
    ((90, 160, 245), (180, 220, 255), 40, 14, (255, 250, 200), 44, 58, 58, 48, 9, 0.5, False),
    ((60, 50, 120), (250, 150, 110), 64, 78, (255, 120, 80), 40, 88, 40, 64, 10, 0.0, True),
]


def hills(c, dusk):
    far = lambda x, y: (84.0 + 6.0 * math.sin(x / 13.0 + 1.0)) - y
    near = lambda x, y: (96.0 + 4.0 * math.sin(x / 9.0)) - y
    far_colour = (110, 120, 150) if dusk else (120, 175, 130)
    c.paint(far, lambda x, y, d: K.mix(far_colour, K.scale_rgb(far_colour, 0.8), K.clamp01((y - 78) / 30.0)))
    grass = (70, 130, 80) if dusk else (80, 160, 80)
    c.paint(near, lambda x, y, d: K.mix(K.scale_rgb(grass, 1.2), K.scale_rgb(grass, 0.6),
                                          K.clamp01((y - 92) / 28.0)) if d < -1.5 else K.scale_rgb(grass, 1.35))
    c.outline(near, K.scale_rgb(grass, 0.45), 1.0)
    for i in range(9):
        gx = 4 + i * 9 + 3 * K.hash01(i, 0, 5)
        gy = 96.0 + 4.0 * math.sin(gx / 9.0) + 1.0
        for dx in (-1.5, 0.0, 1.5):
            c.paint(K.segment(gx, gy, gx + dx * 1.2, gy - 3.5 + abs(dx), 0.45), K.scale_rgb(grass, 0.7))
    for i in range(7):
        px, py = 6 + 11 * i + 4 * K.hash01(i, 1, 7), 106 + 10 * K.hash01(i, 2, 7)
        c.paint(K.ellipse(px, py, 1.6, 1.0), (120, 96, 70))
        c.paint(K.ellipse(px - 0.4, py - 0.4, 0.7, 0.4), (190, 170, 140))


def cloud(c, cx, cy, s, tint):
    shape = K.union(K.circle(cx - 5 * s, cy + 1 * s, 4 * s), K.circle(cx, cy - 1.5 * s, 5 * s),
                    K.circle(cx + 5 * s, cy + 1 * s, 3.5 * s), K.box(cx, cy + 2.5 * s, 8 * s, 2 * s, 2 * s))
    c.paint(shape, lambda x, y, d: K.mix((255, 255, 255), tint, K.clamp01((y - cy + 3 * s) / (8 * s))), 0.85)


def hero(c, hx, hy, look, holding):
    """The hero: a round furry body with pointed ears, a pale belly and big eyes."""
    body = K.circle(hx, hy, 10.0)
    ears = [K.polygon([(hx + sx * 9.5, hy - 3), (hx + sx * 6.0, hy - 15.5), (hx + sx * 2.0, hy - 8.5)])
            for sx in (-1, 1)]
    whole = K.union(body, *ears)
    c.paint(K.ellipse(hx, hy + 10.5, 9.0, 2.0), (0, 0, 0), 0.25, soft=2.0)
    c.paint(lambda x, y: whole(x, y) - 1.2, INK)
    shade = K.lit((236, 140, 56), hx, hy, 10.0, light=0.3, shadow=0.4)
    for ear in ears:
        c.paint(ear, shade)
    for sx in (-1, 1):
        c.paint(K.polygon([(hx + sx * 8.0, hy - 4), (hx + sx * 6.2, hy - 12.5), (hx + sx * 3.8, hy - 7.5)]),
                (250, 190, 170))
    c.paint(body, shade)
    c.paint(K.ellipse(hx, hy + 4.5, 6.0, 4.5), K.lit((255, 226, 180), hx, hy + 4, 6.0, light=0.15, shadow=0.2))
    c.paint(K.ellipse(hx - 4.5, hy - 5.5, 3.0, 1.6), (255, 255, 255), 0.35, soft=1.5)
    for eye in (-4.0, 4.0):
        ex, ey = hx + eye, hy - 2.5
        c.paint(K.circle(ex, ey, 3.4), INK)
        c.paint(K.circle(ex, ey, 2.8), (250, 250, 250))
        qx, qy = ex + look * 1.3, ey - 0.6
        c.paint(K.circle(qx, qy, 1.5), (40, 36, 50))
        c.paint(K.circle(qx - 0.5, qy - 0.6, 0.5), (255, 255, 255))
    c.paint(K.ellipse(hx, hy + 1.5, 1.3, 0.9), (90, 40, 40))
    mouth = K.segment(hx - 1.8, hy + 3.3, hx + 1.8, hy + 3.3, 0.45) if not holding else \
        K.intersect(K.ring(hx, hy + 2.0, 2.2, 0.45), lambda x, y: hy + 2.6 - y)
    c.paint(mouth, (90, 40, 40))
    arm = K.lit((220, 126, 48), hx, hy, 10.0)
    if holding:
        for sx in (-1, 1):
            c.paint(K.segment(hx + sx * 8, hy + 2, hx + sx * 3, hy - 16, 2.2), INK)
            c.paint(K.segment(hx + sx * 8, hy + 2, hx + sx * 3, hy - 16, 1.5), arm)


def star(c, sx, sy, half, dusk, falling):
    if half <= 0:
        return
    if falling:
        for k in range(6):
            t = k / 6.0
            c.paint(K.circle(sx + 6 + 14 * t, sy - 6 - 14 * t, half * 0.55 * (1 - t)), (255, 250, 200), 0.5 * (1 - t))
    c.glow(sx, sy, half * 2.6, (255, 230, 120), 0.5 if dusk else 0.35)
    shape = K.polygon(K.star_points(sx, sy, half, half * 0.45, 5))
    c.paint(lambda x, y: shape(x, y) - 1.0, (120, 80, 20))
    c.paint(shape, K.lit((255, 210, 60), sx, sy, half, light=0.35, shadow=0.35))
    c.paint(K.polygon(K.star_points(sx - half * 0.2, sy - half * 0.25, half * 0.35, half * 0.12, 4)), (255, 255, 240))


def scene(params):
    top, bottom, sun_x, sun_y, sun, hx, hy, sx, sy, half, look, dusk = params
    c = K.Canvas(WIDTH, HEIGHT)
    full = lambda x, y: -1.0
    c.paint(full, lambda x, y, d: K.mix(top, bottom, y / HEIGHT))
    if dusk:
        for i in range(14):
            tx, ty = 3 + 74 * K.hash01(i, 0, 11), 3 + 40 * K.hash01(i, 1, 11)
            c.paint(K.circle(tx, ty, 0.5 + 0.4 * K.hash01(i, 2, 11)), (255, 250, 230), 0.8)
    c.glow(sun_x, sun_y, 24.0, sun, 0.45)
    c.paint(K.circle(sun_x, sun_y, 9.0), K.radial(sun_x - 2, sun_y - 2, 10.0,
                                                 [(0.0, (255, 255, 235)), (1.0, K.scale_rgb(sun, 0.95))]))
    tint = (250, 170, 150) if dusk else (200, 220, 245)
    cloud(c, 60 if not dusk else 18, 14 if not dusk else 30, 0.9, tint)
    cloud(c, 14 if not dusk else 62, 50, 0.7, tint)
    hills(c, dusk)
    star(c, sx, sy, half, dusk, not dusk and look > 0.55)
    hero(c, hx, hy, look, dusk)
    # A printed comic's frame.
    c.paint(lambda x, y: min(min(x, WIDTH - x), min(y, HEIGHT - y)) - 2.0, INK)
    return [b"".join(bytes(c.pixel(x, y)) for x in range(WIDTH)) for y in range(HEIGHT)]


def mirrored(rows):
    return [b"".join(row[i:i + 4] for i in range(len(row) - 4, -1, -4)) for row in rows]


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Content")
    textures = os.path.join(content, "Tarrow", "Textures")
    p0, p1, p2 = (scene(s) for s in SCENES)
    pictures = [
        p0 + p2,
        p1,
        p2,
        mirrored(p0),
        mirrored(p1),
        [a + b for a, b in zip(p0, p1)] + [a + b for a, b in zip(p2, mirrored(p0))],
    ]
    for index, rows in enumerate(pictures):
        width = len(rows[0]) // 4
        write_png(os.path.join(textures, "Cutscene-%d.png" % index), width, len(rows),
                  lambda x, y, rows=rows: tuple(rows[y][4 * x:4 * x + 4]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
