#!/usr/bin/env python3
"""Paints the story's pictures: the comic's panels and the chapter's end.

    python3 tools/make_story_content.py [content folder]

Writes, under Tarrow/Textures/ (8-bit RGBA, each picture twice: the phone
picture and its "-HD" twin at twice the pixels, which the file manager finds
first on a high-density display):
  Cutscene-0..5   the comic's panels, from three painted 80 x 120 scenes of the
                  hero's day (morning: a star falls; noon: the hero jumps for it;
                  dusk: the hero holds it):
                    0  scene 0 above scene 2 (a tall picture the first panel's
                       camera travels down)
                    1  scene 1           2  scene 2
                    3  scene 0 mirrored  4  scene 1 mirrored
                    5  a two-by-two mosaic (the last three panels frame parts of it)
  Payoff-0-sky, Payoff-0-land, Payoff-0-star
                  the layers of the chapter's end (Tarrow/Payoffs/payoff_0.puppetshow):
                  the evening sky, the hills with the hero (clear above them) and
                  the star in the hero's hands.
The scenes are laid out in units of 80 x 120 and painted at PHONE pixels a unit
(the comic shows a scene across the 320-point view, the chapter's end shows its
layers at one point a pixel), the -HD pictures at twice that and the phone
pictures averaged down from them. They are drawn with art_kit in the style of
the hero and the world cards: shaded from the upper left, outlined in dark ink,
the comic's panels printed in a frame. Standard library only; deterministic.
"""
import math
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from make_widget_textures import write_png  # noqa: E402

WIDTH, HEIGHT = 80, 120
# Pixels a scene unit: the phone pictures, and their -HD twins.
PHONE = 4
HD = 2 * PHONE
INK = (30, 30, 40)
# The chapter's end: the land layer is a dusk scene with EXTRA_SKY units of
# evening sky above it; the sky layer slides behind it (see the puppet show).
EXTRA_SKY = 80
SKY_HEIGHT = 180
STAR_SIZE = 32


class Painter:
    """A canvas of `k` pixels a scene unit: the scenes are written in units and
    painted at any resolution; edges stay one pixel soft, deliberate blurs
    (soft above 1) scale with the picture. `shift` moves the scene down by that
    many units; `region` (units, in scene coordinates) limits what a paint
    visits, for the many small shapes."""

    def __init__(self, width, height, k, shift=0.0):
        self.k = k
        self.shift = shift
        self.region = None
        self.canvas = K.Canvas(int(round(width * k)), int(round(height * k)))

    def _bounds(self, bounds):
        box = bounds or self.region
        if box is None:
            return None
        x0, y0, x1, y1 = box
        return (x0 * self.k, (y0 + self.shift) * self.k, x1 * self.k, (y1 + self.shift) * self.k)

    def paint(self, shape, colour, opacity=1.0, soft=1.0, bounds=None):
        k, shift = self.k, self.shift
        at = lambda x, y: k * shape(x / k, y / k - shift)
        fn = (lambda x, y, d: colour(x / k, y / k - shift, d / k)) if callable(colour) else colour
        op = (lambda x, y: opacity(x / k, y / k - shift)) if callable(opacity) else opacity
        self.canvas.paint(at, fn, op, soft * k if soft > 1.0 else 1.0, self._bounds(bounds))

    def glow(self, cx, cy, radius, rgb, strength=1.0, power=2.0):
        self.canvas.glow(cx * self.k, (cy + self.shift) * self.k, radius * self.k, rgb, strength, power)

    def outline(self, shape, rgb, width=1.0, opacity=1.0):
        self.paint(lambda x, y: abs(shape(x, y)) - width / 2.0, rgb, opacity)

    def rows(self):
        c = self.canvas
        return [b"".join(bytes(c.pixel(x, y)) for x in range(c.width)) for y in range(c.height)]


def halved(rows):
    """The picture at half the pixels: each pixel the mean of a 2 x 2 block."""
    out = []
    for y in range(0, len(rows) - 1, 2):
        a, b = rows[y], rows[y + 1]
        row = bytearray()
        for i in range(0, len(a) - 7, 8):
            for ch in range(4):
                row.append((a[i + ch] + a[i + 4 + ch] + b[i + ch] + b[i + 4 + ch] + 2) // 4)
        out.append(bytes(row))
    return out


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
            c.paint(K.segment(gx, gy, gx + dx * 1.2, gy - 3.5 + abs(dx), 0.45), K.scale_rgb(grass, 0.7),
                    bounds=(gx - 4, gy - 5, gx + 4, gy + 2))
    for i in range(7):
        px, py = 6 + 11 * i + 4 * K.hash01(i, 1, 7), 106 + 10 * K.hash01(i, 2, 7)
        near_it = (px - 3, py - 3, px + 3, py + 3)
        c.paint(K.ellipse(px, py, 1.6, 1.0), (120, 96, 70), bounds=near_it)
        c.paint(K.ellipse(px - 0.4, py - 0.4, 0.7, 0.4), (190, 170, 140), bounds=near_it)


def cloud(c, cx, cy, s, tint):
    shape = K.union(K.circle(cx - 5 * s, cy + 1 * s, 4 * s), K.circle(cx, cy - 1.5 * s, 5 * s),
                    K.circle(cx + 5 * s, cy + 1 * s, 3.5 * s), K.box(cx, cy + 2.5 * s, 8 * s, 2 * s, 2 * s))
    c.paint(shape, lambda x, y, d: K.mix((255, 255, 255), tint, K.clamp01((y - cy + 3 * s) / (8 * s))), 0.85)


def hero(c, hx, hy, look, holding):
    """The hero: a round furry body with pointed ears, a pale belly and big eyes."""
    c.region = (hx - 16, hy - 20, hx + 16, hy + 16)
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
    c.region = None


def star(c, sx, sy, half, dusk, falling):
    if half <= 0:
        return
    c.region = (sx - half - 2, sy - half - 22, sx + half + 22, sy + half + 2)
    if falling:
        for k in range(6):
            t = k / 6.0
            c.paint(K.circle(sx + 6 + 14 * t, sy - 6 - 14 * t, half * 0.55 * (1 - t)), (255, 250, 200), 0.5 * (1 - t))
    c.glow(sx, sy, half * 2.6, (255, 230, 120), 0.5 if dusk else 0.35)
    shape = K.polygon(K.star_points(sx, sy, half, half * 0.45, 5))
    c.paint(lambda x, y: shape(x, y) - 1.0, (120, 80, 20))
    c.paint(shape, K.lit((255, 210, 60), sx, sy, half, light=0.35, shadow=0.35))
    c.paint(K.polygon(K.star_points(sx - half * 0.2, sy - half * 0.25, half * 0.35, half * 0.12, 4)), (255, 255, 240))
    c.region = None


def sky(c, params, height, stars):
    top, bottom, sun_x, sun_y, sun = params[:5]
    dusk = params[-1]
    c.paint(lambda x, y: -1.0, lambda x, y, d: K.mix(top, bottom, y / height))
    for i in range(stars):
        tx, ty = 3 + 74 * K.hash01(i, 0, 11), 3 + (height - 80) * K.hash01(i, 1, 11)
        r = 0.5 + 0.4 * K.hash01(i, 2, 11)
        c.paint(K.circle(tx, ty, r), (255, 250, 230), 0.8, bounds=(tx - 2, ty - 2, tx + 2, ty + 2))
    c.glow(sun_x, sun_y, 24.0, sun, 0.45)
    c.paint(K.circle(sun_x, sun_y, 9.0), K.radial(sun_x - 2, sun_y - 2, 10.0,
                                                 [(0.0, (255, 255, 235)), (1.0, K.scale_rgb(sun, 0.95))]))
    tint = (250, 170, 150) if dusk else (200, 220, 245)
    cloud(c, 60 if not dusk else 18, 14 if not dusk else 30, 0.9, tint)
    cloud(c, 14 if not dusk else 62, 50, 0.7, tint)


def scene(job):
    """One comic scene at k pixels a unit, as rows of RGBA bytes."""
    params, k = job
    top, bottom, sun_x, sun_y, sun, hx, hy, sx, sy, half, look, dusk = params
    c = Painter(WIDTH, HEIGHT, k)
    sky(c, params, HEIGHT, 14 if dusk else 0)
    hills(c, dusk)
    star(c, sx, sy, half, dusk, not dusk and look > 0.55)
    hero(c, hx, hy, look, dusk)
    # A printed comic's frame.
    c.paint(lambda x, y: min(min(x, WIDTH - x), min(y, HEIGHT - y)) - 2.0, INK)
    return c.rows()


def payoff_sky(k):
    """The evening sky behind the chapter's end: taller than the view, starry
    above, the sun going down where the hills will cover its lower half."""
    bottom, sun = SCENES[2][1], SCENES[2][4]
    c = Painter(WIDTH, SKY_HEIGHT, k)
    sky(c, ((20, 20, 70), bottom, 58, 138, sun, True), SKY_HEIGHT, 40)
    cloud(c, 20, 96, 0.9, (250, 170, 150))
    cloud(c, 64, 116, 0.7, (250, 170, 150))
    return c.rows()


def payoff_land(k):
    """The dusk scene's hills and hero, clear above them."""
    params = SCENES[2]
    hx, hy, look = params[5], params[6], params[10]
    c = Painter(WIDTH, HEIGHT + EXTRA_SKY, k, shift=EXTRA_SKY)
    hills(c, True)
    hero(c, hx, hy, look, True)
    return c.rows()


def payoff_star(k):
    """The star the hero holds, with its own glow (its colour warms in the show)."""
    half = SCENES[2][9]
    centre = STAR_SIZE / 2.0
    c = Painter(STAR_SIZE, STAR_SIZE, k)
    c.paint(K.circle(centre, centre, half * 1.2), (255, 230, 120), 0.45, soft=8.0)
    star_shape = K.polygon(K.star_points(centre, centre, half, half * 0.45, 5))
    c.paint(lambda x, y: star_shape(x, y) - 1.0, (120, 80, 20))
    c.paint(star_shape, K.lit((255, 210, 60), centre, centre, half, light=0.35, shadow=0.35))
    c.paint(K.polygon(K.star_points(centre - half * 0.2, centre - half * 0.25, half * 0.35, half * 0.12, 4)),
            (255, 255, 240))
    return c.rows()


def mirrored(rows):
    return [b"".join(row[i:i + 4] for i in range(len(row) - 4, -1, -4)) for row in rows]


def paint(job):
    kind, arg = job
    if kind == "scene":
        return scene((SCENES[arg], HD))
    return {"sky": payoff_sky, "land": payoff_land, "star": payoff_star}[kind](HD)


def write(textures, name, rows):
    width = len(rows[0]) // 4
    write_png(os.path.join(textures, name), width, len(rows), lambda x, y: tuple(rows[y][4 * x:4 * x + 4]))


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Content")
    textures = os.path.join(content, "Tarrow", "Textures")
    jobs = [("scene", 0), ("scene", 1), ("scene", 2), ("sky", None), ("land", None), ("star", None)]
    # The pictures are large and painted pixel by pixel: one process each.
    with multiprocessing.Pool(min(len(jobs), 3)) as pool:
        p0, p1, p2, sky_rows, land_rows, star_rows = pool.map(paint, jobs)
    pictures = {
        "Cutscene-0": p0 + p2,
        "Cutscene-1": p1,
        "Cutscene-2": p2,
        "Cutscene-3": mirrored(p0),
        "Cutscene-4": mirrored(p1),
        "Cutscene-5": [a + b for a, b in zip(p0, p1)] + [a + b for a, b in zip(p2, mirrored(p0))],
        "Payoff-0-sky": sky_rows,
        "Payoff-0-land": land_rows,
        "Payoff-0-star": star_rows,
    }
    for name, rows in pictures.items():
        write(textures, name + "-HD.png", rows)
        write(textures, name + ".png", halved(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
