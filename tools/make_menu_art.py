#!/usr/bin/env python3
"""Draws the front-end menus' pictures and packs them into the texture atlases
the menus load (image list + PNG pairs under Content/Tarrow/Textures/):

  ui_atlas                  buttons, banners, panels, stars, slider, tube and
                            the main menu's faucet and leaves ("menu/...")
  Languages                 the language flags (from make_language_flags.py)
  world_select_atlas_lite   the level packs' tiles, frame and lock ("worlds/...")
  calendar_level_icons      level buttons by stars, calendars, gifts and their
                            sparkles ("ui_lev_icon_*", "calendar_*", "calendar/...")
  hub_screen_jpg            the hub's storyline rows ("hub/...")
  goblins                   the main menu's goblin ("goblin/...")
  ui_quorrel_atlas          the menu backdrop's rock and moss bands ("quorrel/...")

Every atlas names its pictures under /Tarrow/Textures/, so a layout or a
sprite asks for "/Tarrow/Textures/menu/button.png" whether or not the atlas is
loaded yet (the engine then reads the loose file, which is why each picture is
also written out on its own only when the code reads it before any atlas).

Palette: earthy browns and slate for stone and wood, cyan water, warm amber
and cream for the interface. Shapes are signed-distance functions sampled at
the pixel centre with a one-pixel soft edge, so outlines stay clean when the
phone scales them. Standard library only.

Run from anywhere: python3 tools/make_menu_art.py
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_widget_textures import write_png  # noqa: E402
import make_language_flags  # noqa: E402
import art_kit as K  # noqa: E402
from art_kit import circle, ellipse, polygon  # noqa: E402

TEXTURES = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")
SPRITES = os.path.join(HERE, "..", "Content", "Tarrow", "Sprites")

# Palette.
CREAM = (250, 240, 215)
AMBER = (238, 170, 70)
AMBER_DARK = (170, 100, 35)
BROWN = (120, 78, 45)
BROWN_DARK = (70, 44, 26)
SLATE = (74, 86, 100)
SLATE_DARK = (40, 48, 58)
SLATE_LIGHT = (120, 136, 150)
CYAN = (70, 200, 225)
CYAN_DARK = (30, 120, 160)
GOLD = (255, 205, 60)
GOLD_DARK = (190, 120, 20)
MOSS = (96, 140, 60)
MOSS_DARK = (50, 86, 38)
RED = (200, 60, 50)
PURPLE = (150, 80, 190)
WHITE = (255, 255, 255)


# ---------------------------------------------------------------- raster ---

class Image:
    """An RGBA picture, rows from the top, painted with `shape` calls."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def shape(self, dist, colour, alpha=1.0):
        """Paints where dist(x, y) < 0 (pixel centres); colour is an RGB tuple
        or a function (x, y) -> RGB. The edge is softened over one pixel."""
        for y in range(self.h):
            row = self.px[y]
            for x in range(self.w):
                d = dist(x + 0.5, y + 0.5)
                if d >= 0.5:
                    continue
                cover = min(1.0, 0.5 - d) * alpha
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                row[x] = over(row[x], c, cover)

    def pixel(self, x, y):
        return self.px[y][x]


def over(dst, rgb, a):
    da = dst[3] / 255.0
    oa = a + da * (1 - a)
    if oa <= 0:
        return (0, 0, 0, 0)
    out = [int(round((rgb[i] * a + dst[i] * da * (1 - a)) / oa)) for i in range(3)]
    return (out[0], out[1], out[2], int(round(oa * 255)))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(p + (q - p) * t)) for p, q in zip(a, b))


def shade(c, f):
    return tuple(max(0, min(255, int(round(v * f)))) for v in c)


def vgrad(top, bottom, y0, y1):
    return lambda x, y: mix(top, bottom, (y - y0) / max(1e-6, y1 - y0))


rrect = K.box
ring = K.shell
minus = K.subtract
star_points = K.star_points


def noise(x, y, seed):
    n = (int(x) * 374761393 + int(y) * 668265263 + seed * 1442695041) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def speckled(base, amount, seed, cell=2):
    return lambda x, y: shade(base, 1 + amount * (noise(x // cell, y // cell, seed) - 0.5))


def smooth_noise(x, y, cell, seed, wrap_w=0, wrap_h=0):
    """Value noise blended between lattice points, 0..1; with wrap_w and
    wrap_h (pixels, multiples of cell) it repeats, so a tile meets itself.
    Blended rather than cell-flat: a picture the view scales up stays soft
    instead of showing its cells as blocks."""
    gx, gy = x / cell, y / cell
    ix, iy = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - ix, gy - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    nx, ny = (wrap_w // cell if wrap_w else 0), (wrap_h // cell if wrap_h else 0)

    def at(i, j):
        return noise(i % nx if nx else i, j % ny if ny else j, seed)
    top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx
    bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx
    return top + (bottom - top) * fy


def fractal(x, y, cells, seed, wrap_w=0, wrap_h=0):
    """Octaves of smooth_noise, the coarsest first, each half as strong; 0..1."""
    total = weight = 0.0
    k = 1.0
    for n, cell in enumerate(cells):
        total += k * smooth_noise(x, y, cell, seed + 7 * n, wrap_w, wrap_h)
        weight += k
        k *= 0.5
    return total / weight


# ------------------------------------------------------------ the pieces ---

def button(w, h, top, bottom, rim, pressed=False):
    img = Image(w, h)
    r = h * 0.35
    img.shape(rrect(w / 2, h / 2 + 1, w / 2 - 1, h / 2 - 1.5, r), shade(rim, 0.6))
    y_off = 1 if pressed else 0
    body = rrect(w / 2, h / 2 - 0.5 + y_off, w / 2 - 1.5, h / 2 - 2, r)
    img.shape(body, rim)
    img.shape(rrect(w / 2, h / 2 - 0.5 + y_off, w / 2 - 3, h / 2 - 3.5, r - 1.5),
              vgrad(bottom, top, 0, h) if pressed else vgrad(top, bottom, 0, h))
    if not pressed:
        img.shape(rrect(w / 2, h * 0.3, w / 2 - 7, h * 0.1, h * 0.1), WHITE, 0.35)
    return img


def icon_button(kind, pressed=False):
    """The world select's page buttons: an amber button with a trophy
    (achievements) or a gem (collectibles) in place of a word."""
    img = button(96, 32, shade(AMBER, 1.2 if pressed else 1.12), shade(AMBER, 0.95) if pressed else AMBER_DARK,
                 BROWN_DARK, pressed)
    c, cy = 48, 15 + (1 if pressed else 0)
    if kind == "trophy":
        img.shape(rrect(c, cy + 9, 7, 2, 1), BROWN_DARK)
        img.shape(rrect(c, cy + 5, 1.6, 3, 0.5), GOLD_DARK)
        img.shape(ring(circle(c - 8, cy - 3, 3.5), 1.6), GOLD_DARK)
        img.shape(ring(circle(c + 8, cy - 3, 3.5), 1.6), GOLD_DARK)
        img.shape(polygon([(c - 8, cy - 8), (c + 8, cy - 8), (c + 5, cy + 1), (c - 5, cy + 1)]),
                  vgrad(shade(GOLD, 1.1), GOLD_DARK, cy - 8, cy + 2))
    else:
        img.shape(polygon([(c - 9, cy - 3), (c - 5, cy - 8), (c + 5, cy - 8), (c + 9, cy - 3), (c, cy + 9)]),
                  SLATE_DARK)
        img.shape(polygon([(c - 7, cy - 3), (c - 4, cy - 6.5), (c + 4, cy - 6.5), (c + 7, cy - 3), (c, cy + 7)]),
                  vgrad(shade(CYAN, 1.25), CYAN_DARK, cy - 7, cy + 7))
        img.shape(polygon([(c - 4, cy - 5.5), (c, cy - 5.5), (c - 2, cy - 2)]), WHITE, 0.7)
    return img


def banner(w, h):
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 8), BROWN_DARK)
    img.shape(rrect(w / 2, h / 2, w / 2 - 3, h / 2 - 3, 6), speckled(BROWN, 0.25, 3, 3))
    for gy in (h * 0.38, h * 0.7):  # wood grain
        img.shape(lambda x, y, gy=gy: abs(y - gy - 1.5 * math.sin(x / 13.0)) - 0.4, BROWN_DARK, 0.5)
    img.shape(rrect(w / 2, h / 2, w / 2 - 7, h / 2 - 7, 4), vgrad(CREAM, shade(CREAM, 0.85), 0, h))
    for bx in (8, w - 8):  # brass rivets
        img.shape(circle(bx, h / 2, 2.5), GOLD_DARK)
        img.shape(circle(bx - 0.6, h / 2 - 0.6, 1.2), GOLD)
    return img


def panel(w, h):
    """The stone slab behind the title scene and the game's transition: slate
    mottled by soft noise with a bevelled rim. Drawn near the size it is
    shown at on a phone (the scene's frame is about 300 x 460 points), so a
    high-density screen doubles it without its grain turning into squares."""
    img = Image(w, h)
    u = min(w, h) / 128.0  # the rim's measures are those of a 128-pixel slab

    def stone(x, y):
        n = fractal(x, y, (24 * u, 10 * u, 4 * u), 7)
        c = shade(SLATE, 0.8 + 0.4 * n)
        # Darker veins where the coarse noise crosses its middle.
        vein = abs(smooth_noise(x, y, 40 * u, 11) - 0.5)
        return mix(shade(SLATE_DARK, 1.05), c, min(1.0, vein * 14))
    img.shape(rrect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 12 * u), SLATE_DARK)
    img.shape(rrect(w / 2, h / 2, w / 2 - 4 * u, h / 2 - 4 * u, 10 * u), stone)
    # Bevel: light from the top left, shade towards the bottom right.
    img.shape(ring(rrect(w / 2, h / 2, w / 2 - 4.5 * u, h / 2 - 4.5 * u, 10 * u), 1.2 * u),
              lambda x, y: mix(SLATE_LIGHT, SLATE_DARK, (x / w + y / h) / 2), 0.8)
    img.shape(ring(rrect(w / 2, h / 2, w / 2 - 8 * u, h / 2 - 8 * u, 8 * u), 1.5 * u), SLATE_LIGHT, 0.6)
    return img


def tile_frame(w, h):
    img = Image(w, h)
    outer = rrect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 10)
    inner = rrect(w / 2, h / 2, w / 2 - 9, h / 2 - 9, 5)
    img.shape(minus(outer, inner), vgrad(AMBER, AMBER_DARK, 0, h))
    img.shape(ring(rrect(w / 2, h / 2, w / 2 - 5, h / 2 - 5, 7), 1.2), GOLD, 0.8)
    img.shape(ring(inner, 1.5), BROWN_DARK)
    for cx, cy in ((7, 7), (w - 7, 7), (7, h - 7), (w - 7, h - 7)):
        img.shape(circle(cx, cy, 3), BROWN_DARK)
        img.shape(circle(cx - 0.7, cy - 0.7, 1.4), CREAM)
    return img


def star(size, fill, edge):
    img = Image(size, size)
    c = size / 2
    img.shape(polygon(star_points(c, c + 0.5, c - 1, c * 0.45)), edge)
    img.shape(polygon(star_points(c, c + 0.5, c - 3, c * 0.45 - 1.2)), vgrad(shade(fill, 1.1), fill, 0, size))
    return img


def padlock(size, body=GOLD, dark=GOLD_DARK):
    img = Image(size, size)
    s = size / 40.0
    shackle = ring(rrect(size / 2, 16 * s, 8 * s, 10 * s, 8 * s), 3.5 * s)
    img.shape(lambda x, y: shackle(x, y) if y < 24 * s else 9, shade(SLATE_LIGHT, 1.1))
    img.shape(rrect(size / 2, 26 * s, 13 * s, 10 * s, 3 * s), dark)
    img.shape(rrect(size / 2, 25.5 * s, 11.5 * s, 8.5 * s, 2.5 * s), vgrad(shade(body, 1.05), dark, 16 * s, 36 * s))
    img.shape(circle(size / 2, 24 * s, 2.6 * s), BROWN_DARK)
    img.shape(rrect(size / 2, 28 * s, 1.1 * s, 3.5 * s, 1 * s), BROWN_DARK)
    return img


def padlock_open(size, lift):
    """The padlock with its shackle lifted by `lift` (of 40) and swung open."""
    img = Image(size, size)
    s = size / 40.0
    shackle = ring(rrect(size / 2 + 8 * s, (16 - lift) * s, 8 * s, 10 * s, 8 * s), 3.5 * s)
    img.shape(lambda x, y: shackle(x, y) if y < (24 - lift) * s else 9, shade(SLATE_LIGHT, 1.1))
    img.shape(rrect(size / 2, 26 * s, 13 * s, 10 * s, 3 * s), GOLD_DARK)
    img.shape(rrect(size / 2, 25.5 * s, 11.5 * s, 8.5 * s, 2.5 * s), vgrad(shade(GOLD, 1.05), GOLD_DARK, 16 * s, 36 * s))
    img.shape(circle(size / 2, 24 * s, 2.6 * s), BROWN_DARK)
    img.shape(rrect(size / 2, 28 * s, 1.1 * s, 3.5 * s, 1 * s), BROWN_DARK)
    return img


def stone_button(size, rim, face, pressed=False, stars=None, locked=False):
    img = Image(size, size)
    c = size / 2
    img.shape(rrect(c, c + 1.5, c - 1, c - 2, 10), shade(rim, 0.5))
    img.shape(rrect(c, c + (1 if pressed else 0), c - 1.5, c - 2.5, 9), rim)
    img.shape(rrect(c, c + (1 if pressed else 0), c - 4.5, c - 5.5, 7),
              lambda x, y: shade(face(x, y), 0.85 if pressed else 1.0))
    if not pressed and not locked:
        img.shape(rrect(c, size * 0.24, c - 10, 2.2, 2), WHITE, 0.3)
    if stars is not None:
        for i in range(3):
            sx = c + (i - 1) * size * 0.27
            sy = size * 0.83 - (2.5 if i == 1 else 0)
            pts = star_points(sx, sy, size * 0.13, size * 0.055)
            img.shape(polygon(star_points(sx, sy, size * 0.13 + 1.2, size * 0.055 + 0.8)), BROWN_DARK)
            img.shape(polygon(pts), GOLD if i < stars else SLATE_DARK)
    if locked:
        lock = padlock(int(size * 0.6), SLATE_LIGHT, SLATE_DARK)
        paste(img, lock, int(c - lock.w / 2), int(c - lock.h / 2))
    return img


def flipped(img):
    out = Image(img.w, img.h)
    out.px = img.px[::-1]
    return out


def paste(dst, src, ox, oy):
    for y in range(src.h):
        for x in range(src.w):
            p = src.px[y][x]
            if p[3] and 0 <= x + ox < dst.w and 0 <= y + oy < dst.h:
                dst.px[y + oy][x + ox] = over(dst.px[y + oy][x + ox], p[:3], p[3] / 255.0)


def door(w, h, open_part):
    """The tube's wooden door, seen swinging open: `open_part` 0 closed, 1
    edge-on. The hinge is on the left, so the door narrows towards it."""
    img = Image(w, h)
    dw = max(3.0, (w - 4) * math.cos(open_part * math.pi / 2 * 0.92))
    x0 = 2
    top = lambda x: 14 - 10 * math.sqrt(max(0.0, 1 - ((x - x0 - dw / 2) / (dw / 2 + 0.01)) ** 2))
    plank = lambda x, y: shade(BROWN, 0.85 + 0.25 * (int((x - x0) / max(1.0, dw / 4)) % 2)
                               - 0.15 * open_part + 0.1 * noise(int(x) // 2, int(y) // 6, 9))
    body = lambda x, y: max(x0 - x, x - (x0 + dw), top(x) - y, y - (h - 2))
    img.shape(body, BROWN_DARK)
    img.shape(lambda x, y: body(x, y) + 1.5, plank)
    for by in (h * 0.3, h * 0.75):
        img.shape(lambda x, y, by=by: max(abs(y - by) - 2.5, x0 - x, x - (x0 + dw)), SLATE_DARK)
    if dw > 12:
        img.shape(circle(x0 + dw * 0.82, h * 0.55, 2.5), GOLD)
    return img


def door_frame(w, h):
    img = Image(w, h)
    arch = lambda cx, cy, hw, hh: (lambda x, y: max(abs(x - cx) - hw, y - (cy + hh),
                                                    (math.hypot(x - cx, y - (cy - hh + hw)) - hw) if y < cy - hh + hw else -99))
    outer = arch(w / 2, h / 2, w / 2 - 1, h / 2 - 1)
    inner = arch(w / 2, h / 2 + 6, w / 2 - 9, h / 2 - 7)
    img.shape(minus(outer, inner), speckled(SLATE_LIGHT, 0.3, 13, 3))
    img.shape(ring(inner, 1.6), SLATE_DARK)
    img.shape(ring(outer, 1.6), SLATE_DARK)
    img.shape(polygon([(w / 2 - 5, 2), (w / 2 + 5, 2), (w / 2 + 3, 11), (w / 2 - 3, 11)]), SLATE)
    return img


def slider_piece(w, h, colour, rim):
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, min(w, h) / 2 - 0.5), rim)
    img.shape(rrect(w / 2, h / 2, w / 2 - 2, h / 2 - 2, max(0.5, min(w, h) / 2 - 2)), colour)
    return img


def progress(w, h, fill):
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, h / 2 - 0.5), BROWN_DARK)
    if fill:
        img.shape(rrect(w / 2, h / 2, w / 2 - 2, h / 2 - 2.5, h / 2 - 2.5), vgrad(shade(CYAN, 1.2), CYAN_DARK, 0, h))
        img.shape(lambda x, y: abs(((x + y) % 12) - 6) - 1.8 + (0 if abs(y - h / 2) < h / 2 - 3 else 9), WHITE, 0.25)
    else:
        img.shape(rrect(w / 2, h / 2, w / 2 - 2, h / 2 - 2.5, h / 2 - 2.5), SLATE_DARK)
    return img


def tube(w, h, step=False):
    """A pipe segment with water showing through a window; `step` is the
    flange between segments."""
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2, w / 2 - 4, h / 2 + 1, 2), lambda x, y: mix(SLATE_LIGHT, SLATE_DARK, abs(x - w / 2) / (w / 2)))
    img.shape(rrect(w / 2, h / 2, w * 0.18, h / 2 + 1, 2), lambda x, y: mix(shade(CYAN, 1.15), CYAN_DARK,
                                                                          abs(x - w / 2) / (w * 0.2)))
    if step:
        for fy in (3, h - 3):
            img.shape(rrect(w / 2, fy, w / 2 - 0.5, 3, 1.5), vgrad(SLATE_LIGHT, SLATE_DARK, fy - 3, fy + 3))
            for bx in (5, w - 5):
                img.shape(circle(bx, fy, 1.3), SLATE_DARK)
    return img


def leaf(size, colour, turn):
    img = Image(size, size)
    c = size / 2
    ca, sa = math.cos(turn), math.sin(turn)

    def d(x, y):
        u = (x - c) * ca + (y - c) * sa
        v = -(x - c) * sa + (y - c) * ca
        return (math.hypot(u / (c - 1), v / ((c - 1) * 0.45)) - 1) * (c * 0.45)
    img.shape(d, vgrad(shade(colour, 1.2), shade(colour, 0.75), 0, size))
    img.shape(lambda x, y: abs(-(x - c) * sa + (y - c) * ca) - 0.4 + (0 if abs((x - c) * ca + (y - c) * sa) < c - 3 else 5),
              shade(colour, 0.55), 0.8)
    return img


def drop(w, h):
    img = Image(w, h)
    img.shape(lambda x, y: min(circle(w / 2, h * 0.66, w / 2 - 1)(x, y),
                               polygon([(w / 2, 1), (w - 1.5, h * 0.62), (1.5, h * 0.62)])(x, y)),
              vgrad(shade(CYAN, 1.2), CYAN_DARK, 0, h))
    img.shape(circle(w * 0.38, h * 0.62, w * 0.13), WHITE, 0.7)
    return img


def faucet(size):
    img = Image(size, size)
    s = size / 48.0
    img.shape(rrect(8 * s, 20 * s, 7 * s, 12 * s, 2 * s), vgrad(SLATE_LIGHT, SLATE_DARK, 8 * s, 32 * s))
    img.shape(rrect(22 * s, 18 * s, 14 * s, 5 * s, 3 * s), vgrad(shade(AMBER, 1.1), AMBER_DARK, 13 * s, 23 * s))
    img.shape(rrect(33 * s, 26 * s, 4.5 * s, 9 * s, 3 * s), vgrad(AMBER, AMBER_DARK, 17 * s, 35 * s))
    img.shape(rrect(22 * s, 9 * s, 2 * s, 5 * s, 1 * s), BROWN_DARK)
    img.shape(rrect(22 * s, 5 * s, 8 * s, 2.2 * s, 2 * s), RED)
    img.shape(ellipse(33 * s, 40 * s, 3 * s, 4 * s), CYAN)
    return img


def earth(w, h, seed, top, lip):
    """A block of the title scene's ground, tiling left-right: a grassy top
    from the upper edge down to `top` (a fraction of the height) on which the
    hero and the goblin stand, a darker lip at its front edge, and the dirt's
    face below with soft strata and pebbles. Smooth noise throughout, so
    the block stays soft however far the view stretches it."""
    img = Image(w, h)
    edge = h * top

    def front(x):
        # The top's front edge waves a little; it repeats across the tile.
        return edge + lip * math.sin(2 * math.pi * x / w) + 1.5 * lip * (smooth_noise(x, 0, w / 4, seed, w) - 0.5)

    def dirt(x, y):
        n = fractal(x, y, (w / 4, w / 8, w / 16), seed, w)
        strata = 0.5 + 0.5 * math.sin(y / (h * 0.06) + 3 * smooth_noise(x, y, w / 4, seed + 1, w))
        c = shade(BROWN, 0.72 + 0.3 * n + 0.08 * strata)
        # Deeper dirt is darker.
        return mix(c, shade(BROWN_DARK, 0.9), max(0.0, (y - edge) / max(1.0, h - edge)) * 0.45)
    def crest(x):
        # The top's far edge is ragged with tufts rather than ruled.
        return lip * (0.6 + 2.2 * smooth_noise(x, 0, w / 32, seed + 5, w))
    img.shape(lambda x, y: crest(x) - y, dirt)
    for i in range(9):  # pebbles in the dirt's face
        px = noise(i, 5, seed) * w
        py = edge + (0.2 + 0.7 * noise(i, 6, seed)) * (h - edge)
        r = (0.025 + 0.02 * noise(i, 7, seed)) * w
        for dx in (-w, 0, w):
            img.shape(ellipse(px + dx, py, r * 1.3, r), shade(BROWN, 1.15), 0.8)
            img.shape(ellipse(px + dx - 0.2 * r, py - 0.25 * r, r * 0.6, r * 0.4), CREAM, 0.25)

    def turf(x, y):
        n = fractal(x, y, (w / 8, w / 16), seed + 3, w)
        # Lit at the back, darker towards the front lip.
        return shade(mix(shade(MOSS, 1.2), MOSS, y / max(1.0, edge)), 0.85 + 0.3 * n)
    img.shape(lambda x, y: max(y - front(x), crest(x) - y), turf)
    img.shape(lambda x, y: abs(y - crest(x) - lip * 0.4) - lip * 0.3, shade(MOSS, 1.3), 0.6)
    img.shape(lambda x, y: abs(y - front(x) - lip * 0.5) - lip * 0.6, MOSS_DARK, 0.9)
    # Blades of grass hanging over the lip.
    for i in range(int(w / 5)):
        bx = (i + noise(i, 8, seed)) * w / int(w / 5)
        length = lip * (1.5 + 2.5 * noise(i, 9, seed))
        for dx in (-w, 0, w):
            base_y = front(bx)
            img.shape(polygon([(bx + dx - lip * 0.5, base_y), (bx + dx + lip * 0.5, base_y),
                               (bx + dx + lip * 0.2 * (noise(i, 10, seed) - 0.5), base_y + length)]),
                      MOSS_DARK, 0.9)
    return img


def tree(w, h, seed):
    """The title scene's tree, whose branch is the goblin's third place: a
    trunk that rises from the bottom edge (the ground's grass, drawn in front
    of it, hides its foot), a bough reaching left with a mossy top at 30 % of
    the height, on which he stands, and a leafy crown above. Everything else
    is clear, so the stone behind shows round it: the tree grows out of the
    ground rather than hanging on the slab as a cut block."""
    img = Image(w, h)
    u, v = w / 128.0, h / 256.0  # measures below are those of a 128 x 256 picture
    top = 74 * v  # the bough's upper surface, under the goblin's feet

    def bark(x, y):
        n = smooth_noise(x * 3, y * 0.4, 6 * u, seed)
        return shade(BROWN, 0.7 + 0.35 * n - 0.15 * max(0.0, (x - 98 * u) / (14 * u)))

    def leaves(x, y):
        n = smooth_noise(x, y, 8 * u, seed + 2)
        # Lit from the top left like the slab.
        return shade(mix(shade(MOSS, 1.25), MOSS_DARK, (x / w + y / (70 * v)) / 2.2), 0.8 + 0.35 * n)

    # Leaves behind the bough and the trunk.
    for cx, cy, r in ((70, 40, 22), (112, 52, 18)):
        img.shape(K.lumpy(cx * u, cy * v, r * u, 0.12, 5, seed + cx), shade(MOSS_DARK, 0.9))
    trunk = polygon([(84 * u, h), (90 * u, 230 * v), (91 * u, 150 * v), (90 * u, 60 * v), (106 * u, 50 * v),
                     (108 * u, 150 * v), (110 * u, 230 * v), (122 * u, h)])
    # The bough thickens and bends down into the trunk; level where he stands.
    def upper(x):
        return top - 6 * v * max(0.0, (x - 70 * u) / (22 * u)) ** 2

    def lower(x):
        return top + 7 * v + 18 * v * max(0.0, (x - 50 * u) / (42 * u)) ** 2

    bough = K.union(lambda x, y: max(upper(x) - y, y - lower(x), 24 * u - x, x - 95 * u),
                    ellipse(24 * u, top + 3.5 * v, 4 * u, 3.6 * v))
    img.shape(K.union(trunk, bough), bark)
    # Grain along the trunk and a knot-hole.
    for i in range(5):
        gx = (93 + 3 * i) * u
        img.shape(K.segment(gx, 240 * v, gx + (noise(i, 1, seed) - 0.5) * 4 * u, 100 * v, 0.6 * u),
                  shade(BROWN_DARK, 1.1), 0.5)
    img.shape(ellipse(99 * u, 170 * v, 4 * u, 7 * v), BROWN_DARK)
    # Moss over the bough's top, thickest where he stands.
    def moss(x):
        return 2.5 * v + 2 * v * smooth_noise(x, 0, 6 * u, seed + 5)
    img.shape(lambda x, y: max(abs(y - upper(x) - 1 * v) - moss(x), abs(x - 56 * u) - 34 * u),
              lambda x, y: shade(MOSS, 0.95 + 0.3 * smooth_noise(x, y, 4 * u, seed + 4)))
    img.shape(lambda x, y: max(abs(y - upper(x) + 1.5 * v) - 1 * v, abs(x - 56 * u) - 32 * u), shade(MOSS, 1.3), 0.6)
    # The crown in front of the trunk's top.
    for cx, cy, r in ((96, 36, 30), (76, 22, 20), (114, 28, 14), (100, 58, 18)):
        img.shape(K.lumpy(cx * u, cy * v, r * u, 0.12, 6, seed + cy), leaves)
    return img


def rock_band(w, h, seed, base, moss=False):
    """A tile that repeats left-right and top-bottom: rock with cracks and,
    for the upper band, moss. Its grain is blended noise that wraps at the
    tile's edges, so the band stays soft when a large screen scales it up."""
    img = Image(w, h)
    u = w / 64.0  # measures below are those of a 64-pixel tile

    def rock(x, y):
        n = fractal(x, y, (16 * u, 8 * u, 4 * u), seed, w, h)
        return shade(base, 0.7 + 0.45 * n)
    img.shape(lambda x, y: -1, rock)
    for i in range(5):
        x0 = noise(i, 1, seed) * w
        y0 = noise(i, 2, seed) * h
        img.shape(lambda x, y, x0=x0, y0=y0: abs(((y - y0) % h) - 0.3 * (((x - x0) % w) - w / 2)
                                                 - 1.5 * u * math.sin(2 * math.pi * 2 * x / w)) - 0.5 * u
                  + (0 if abs(((x - x0) % w) - w / 2) < w * 0.2 else 9 * u), shade(base, 0.5), 0.8)
    if moss:
        img.shape(lambda x, y: y - (h * 0.22 + 3 * u * math.sin(2 * math.pi * x / w)
                                    + 2 * u * smooth_noise(x, 0, 4 * u, seed, w)),
                  lambda x, y: mix(MOSS, MOSS_DARK, y / (h * 0.3)))
    return img


def stalactites(w, h):
    img = Image(w, h)
    img.shape(lambda x, y: y - (6 + 3 * math.sin(x / 11.0)), shade(BROWN_DARK, 0.9))
    for i in range(11):
        sx = (i + 0.5) * w / 11 + 8 * (noise(i, 1, 17) - 0.5)
        length = h * (0.35 + 0.6 * noise(i, 2, 17))
        img.shape(polygon([(sx - 7, 4), (sx + 7, 4), (sx + 1, length), (sx - 1, length)]),
                  vgrad(shade(BROWN, 0.8), shade(BROWN_DARK, 0.9), 0, h))
        img.shape(circle(sx, length - 1, 1.6), CYAN, 0.8)
    return img


def backdrop_far(w, h):
    """The far cave wall, repeated both ways over the whole view: dark rock
    between slate and brown in soft patches that wrap at the tile's edges
    (a gradient from top to bottom would band at every repeat), with a few
    glints of water."""
    img = Image(w, h)
    u = w / 64.0
    img.shape(lambda x, y: -1, lambda x, y: mix(shade(SLATE_DARK, 0.9), BROWN_DARK,
                                                 fractal(x, y, (32 * u, 16 * u, 8 * u), 5, w, h)))
    for i in range(9):
        cx, cy = noise(i, 3, 5) * w, noise(i, 4, 5) * h
        img.shape(lambda x, y, cx=cx, cy=cy: math.hypot(min(abs(x - cx), w - abs(x - cx)),
                                                        min(abs(y - cy), h - abs(y - cy))) - 1.2 * u,
                  CYAN, 0.35)
    return img


def pack_tile(w, h, sky, ground, accent, seed, water=True):
    """A level pack's picture: a cave or spring scene in the pack's colours."""
    img = Image(w, h)
    img.shape(lambda x, y: -1, vgrad(sky, shade(sky, 0.55), 0, h))
    # Far rock wall with stalactites.
    img.shape(lambda x, y: y - (h * 0.18 + 8 * math.sin(x / 9.0 + seed) + 10 * noise(x // 6, 9, seed)),
              lambda x, y: (0, 0, 0) if False else shade(ground, 0.55), 1.0)
    img.shape(lambda x, y: -1 if y < h * 0.08 else 1, shade(ground, 0.45))
    for i in range(6):
        sx = (i + 0.5) * w / 6 + 6 * (noise(i, 5, seed) - 0.5)
        img.shape(polygon([(sx - 5, h * 0.12), (sx + 5, h * 0.12), (sx, h * (0.3 + 0.12 * noise(i, 6, seed)))]),
                  shade(ground, 0.6))
    # Ground layers.
    img.shape(lambda x, y: (h * 0.62 + 6 * math.sin(x / 14.0 + seed)) - y, speckled(ground, 0.3, seed, 3))
    img.shape(lambda x, y: (h * 0.8 + 4 * math.sin(x / 10.0 + 2 * seed)) - y, speckled(shade(ground, 0.75), 0.3, seed + 1, 3))
    if water:
        img.shape(ellipse(w * 0.5, h * 0.66, w * 0.28, h * 0.05), vgrad(shade(CYAN, 1.15), CYAN_DARK, h * 0.6, h * 0.72))
        img.shape(lambda x, y: abs(x - w * 0.5 - 2 * math.sin(y / 4.0)) - 3 + (0 if h * 0.25 < y < h * 0.64 else 99),
                  CYAN, 0.85)
    for i in range(4):  # glints or crystals
        gx, gy = w * (0.15 + 0.23 * i), h * (0.45 + 0.1 * noise(i, 7, seed))
        img.shape(polygon(star_points(gx, gy, 4, 1.4, 4)), accent, 0.9)
    return img


def locked_tile(w, h):
    img = Image(w, h)
    img.shape(lambda x, y: -1, speckled(SLATE_DARK, 0.35, 11, 4))
    for i in range(6):  # stone blocks
        y0 = i * h / 6
        off = (i % 2) * w / 4
        img.shape(lambda x, y, y0=y0: abs(y - y0) - 0.8, shade(SLATE_DARK, 0.6))
        for k in range(3):
            bx = (off + k * w / 2) % w
            img.shape(lambda x, y, bx=bx, y0=y0: abs(x - bx) - 0.8 + (0 if y0 < y < y0 + h / 6 else 99),
                      shade(SLATE_DARK, 0.6))
    return img


def calendar(w, h, colour, page):
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2 + 2, w / 2 - 2, h / 2 - 4, 4), BROWN_DARK)
    img.shape(rrect(w / 2, h / 2 + 2, w / 2 - 3.5, h / 2 - 5.5, 3), CREAM)
    img.shape(rrect(w / 2, h * 0.25, w / 2 - 3.5, h * 0.11, 3), colour)
    for rx in (w * 0.3, w * 0.7):
        img.shape(rrect(rx, h * 0.14, 1.6, 4, 1.5), SLATE_DARK)
    # The page: rows of day boxes, with one ringed.
    for j in range(3):
        for i in range(4):
            bx = w * (0.2 + 0.2 * i)
            by = h * (0.5 + 0.14 * j)
            img.shape(rrect(bx, by, 2.6, 2.6, 0.8), SLATE_LIGHT if (i + j + page) % 5 else colour)
    ringed = (page * 3) % 12
    img.shape(ring(circle(w * (0.2 + 0.2 * (ringed % 4)), h * (0.5 + 0.14 * (ringed // 4)), 4.5), 1.3), RED)
    # A page lifting at the corner.
    lift = 4 + 3 * page
    img.shape(polygon([(w - 3.5, h - 3.5 - lift), (w - 3.5 - lift, h - 3.5), (w - 3.5, h - 3.5)]), shade(CREAM, 0.8))
    return img


def gift(w, h, box, ribbon, phase):
    """A wrapped gift; phase 0 closed, 1 lid lifting, 2 lid off with light,
    3 burst."""
    img = Image(w, h)
    lid = [0, 6, 14, 22][phase]
    if phase >= 2:
        img.shape(polygon([(w * 0.3, h * 0.5), (w * 0.7, h * 0.5), (w * 0.95, 0), (w * 0.05, 0)]), GOLD, 0.45)
    if phase < 3:
        img.shape(rrect(w / 2, h * 0.66, w * 0.36, h * 0.28, 2), vgrad(shade(box, 1.15), shade(box, 0.75), h * 0.4, h))
        img.shape(rrect(w / 2, h * 0.66, w * 0.07, h * 0.28, 0.5), ribbon)
        img.shape(rrect(w / 2, h * 0.36 - lid, w * 0.42, h * 0.07, 2), shade(box, 1.25))
        img.shape(rrect(w / 2, h * 0.36 - lid, w * 0.07, h * 0.07, 0.5), ribbon)
        img.shape(ellipse(w * 0.4, h * 0.24 - lid, w * 0.1, h * 0.06), ribbon)
        img.shape(ellipse(w * 0.6, h * 0.24 - lid, w * 0.1, h * 0.06), ribbon)
    else:
        img.shape(polygon(star_points(w / 2, h / 2, w * 0.48, w * 0.2, 8)), GOLD, 0.9)
        img.shape(circle(w / 2, h / 2, w * 0.16), WHITE, 0.9)
    return img


def sparkle(size, colour, points):
    img = Image(size, size)
    c = size / 2
    img.shape(circle(c, c, c * 0.55), colour, 0.35)
    img.shape(polygon(star_points(c, c, c - 1, c * 0.3, points)), shade(colour, 1.15))
    img.shape(circle(c, c, c * 0.18), WHITE, 0.9)
    return img


def bubble(size, tint):
    img = Image(size, size)
    c = size / 2
    img.shape(circle(c, c, c - 1), tint, 0.3)
    img.shape(ring(circle(c, c, c - 1.5), 1.2), shade(tint, 1.2), 0.9)
    img.shape(circle(c * 0.7, c * 0.7, c * 0.22), WHITE, 0.85)
    return img


def goblin(pose):
    """The little goblin who peeks out of the main menu's scenery. Poses:
    0 crouched (down), 1 peeking, 2 standing (goblin/up), 3 waving."""
    w, h = 40, 48
    img = Image(w, h)
    rise = [20, 10, 0, 0][pose]
    skin, skin_dark = (120, 170, 80), (70, 110, 50)
    cy = 18 + rise
    # Body in a brown tunic, feet.
    if pose >= 1:
        img.shape(ellipse(20, cy + 18, 9, 10), vgrad(BROWN, BROWN_DARK, cy + 8, cy + 28))
        img.shape(ellipse(15, min(h - 3, cy + 28), 4, 2.5), BROWN_DARK)
        img.shape(ellipse(25, min(h - 3, cy + 28), 4, 2.5), BROWN_DARK)
    # Arms.
    if pose == 3:
        img.shape(lambda x, y: math.hypot(x - 31, y - (cy + 4)) - 3 if y < cy + 14 else 9, skin)
        img.shape(polygon([(27, cy + 16), (30, cy + 15), (33, cy + 5), (30, cy + 4)]), skin)
    # Head with big ears.
    img.shape(polygon([(8, cy - 2), (2, cy - 10), (12, cy - 6)]), skin_dark)
    img.shape(polygon([(32, cy - 2), (38, cy - 10), (28, cy - 6)]), skin_dark)
    img.shape(ellipse(20, cy, 11, 10), vgrad(shade(skin, 1.1), skin_dark, cy - 10, cy + 10))
    for ex in (16, 24):
        img.shape(ellipse(ex, cy - 1, 3, 3.5), CREAM)
        img.shape(circle(ex + 0.6, cy - 0.5, 1.5), BROWN_DARK)
    img.shape(ellipse(20, cy + 4, 2.2, 1.6), skin_dark)
    img.shape(lambda x, y: abs(math.hypot(x - 20, y - (cy + 3)) - 5) - 0.6 + (0 if y > cy + 6 else 9), BROWN_DARK)
    if pose == 0:  # only the top of the head and a clump of grass
        for gx in range(4, 37, 4):
            img.shape(polygon([(gx - 3, h), (gx + 3, h), (gx + noise(gx, 1, 3) * 4 - 2, h - 12 - 6 * noise(gx, 2, 3))]),
                      MOSS)
    return img


def hub_row(w, h):
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 12), BROWN_DARK)
    inner = rrect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 10)
    scene = pack_tile(w, h, shade(SLATE, 0.9), BROWN, CYAN, 4)
    img.shape(inner, lambda x, y: scene.pixel(int(x), int(y))[:3])
    return img


def hub_frame(w, h):
    img = Image(w, h)
    outer = rrect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 12)
    img.shape(minus(outer, rrect(w / 2, h / 2, w / 2 - 7, h / 2 - 7, 8)), vgrad(AMBER, AMBER_DARK, 0, h))
    img.shape(ring(rrect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 10), 1), GOLD, 0.8)
    return img


def hub_demo(w, h):
    img = Image(w, h)
    img.shape(rrect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 12), SLATE_DARK)
    img.shape(rrect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 10), vgrad(shade(MOSS, 0.9), shade(MOSS_DARK, 0.6), 0, h))
    img.shape(rrect(w / 2, h * 0.62, w * 0.09, h * 0.3, 6), BROWN_DARK)  # a door in a hill
    img.shape(rrect(w / 2, h * 0.64, w * 0.07, h * 0.26, 5), BROWN)
    img.shape(circle(w / 2 + w * 0.04, h * 0.66, 1.6), GOLD)
    return img


def clear(size):
    return Image(size, size)


# --------------------------------------------------------------- packing ---

def pack(images, width):
    """Shelf packing with a 2-pixel gutter; returns (height, placements)."""
    order = sorted(images, key=lambda kv: (-kv[1].h, kv[0]))
    assert all(img.w + 2 <= width for _, img in images), "a picture is wider than its atlas"
    x = y = shelf = 0
    places = {}
    for name, img in order:
        if x + img.w + 2 > width:
            x, y, shelf = 0, y + shelf + 2, 0
        places[name] = (x + 1, y + 1)
        x += img.w + 2
        shelf = max(shelf, img.h)
    height = 1
    while height < y + shelf + 2:
        height *= 2
    return height, places


def write_atlas(stem, images, width, comment):
    """Writes <stem>.png and <stem>.imagelist; every picture is named under
    /Tarrow/Textures/."""
    height, places = pack(images, width)
    sheet = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for name, img in images:
        ox, oy = places[name]
        for y in range(img.h):
            sheet[oy + y][ox:ox + img.w] = img.px[y]
    write_png(os.path.join(TEXTURES, stem + ".png"), width, height, lambda x, y: sheet[y][x])
    rects = [(name,) + places[name] + (img.w, img.h) for name, img in images]
    with open(os.path.join(TEXTURES, stem + ".imagelist"), "w") as f:
        f.write(K.image_list_xml("/Tarrow/Textures/%s.png" % stem, width, height, "/Tarrow/Textures/", rects,
                                 "%s Made by tools/make_menu_art.py." % comment))


def write_loose(name, img):
    path = os.path.join(TEXTURES, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_png(path, img.w, img.h, img.pixel)


def flag_image(draw):
    rows = draw()
    img = Image(len(rows[0]), len(rows))
    for y, row in enumerate(rows):
        img.px[y] = [(r, g, b, 255) for r, g, b in row]
    # A thin dark border so pale flags stand out from pale buttons.
    img.shape(ring(rrect(img.w / 2, img.h / 2, img.w / 2 - 0.5, img.h / 2 - 0.5, 1), 1.0), SLATE_DARK, 0.8)
    return img


# ------------------------------------------------------------ the sprites ---

def write_sprite(path, comment, atlas, base, animations):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<!-- %s Made by tools/make_menu_art.py. -->" % comment,
             "<Sprite>"]
    for name, mode, fps, loops, frames in animations:
        lines.append('  <Animation name="%s" playbackMode="%s" fps="%g" loopCount="%d" textureBasePath="%s"'
                     % (name, mode, fps, loops, base))
        lines.append('             atlas="%s">' % atlas)
        for frame in frames:
            if isinstance(frame, tuple):
                lines.append('    <Frame name="%s" repeat="%d"/>' % frame)
            else:
                lines.append('    <Frame name="%s"/>' % frame)
        lines.append("  </Animation>")
    lines.append("</Sprite>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


LOCK_SKELETON = """<?xml version="1.0" encoding="UTF-8"?>
<!-- The lock that hangs on a locked level pack's tile: one bone carrying the
     padlock sprite. Made by tools/make_menu_art.py. -->
<Skeleton name="pack_lock" animations="/Tarrow/Animations/pack_lock.xml">
  <Bone name="lock"><Sprite name="lock" relativePath="/Tarrow/Sprites/pack_lock.sprite" localLayer="0"/></Bone>
</Skeleton>
"""

LOCK_ANIMATIONS = """<?xml version="1.0" encoding="UTF-8"?>
<!-- The pack lock's moves: it waits shut. It has no unlock of its own: when
     its pack opens it leaves with the tile's lock layer. Made by
     tools/make_menu_art.py. -->
<Animations>
  <Animation name="idle" fps="30">
    <SpriteAnimationTrack sprite="lock">
      <SpriteAnimationEvent time="0" animationName="shut" loops="true"/>
    </SpriteAnimationTrack>
  </Animation>
</Animations>
"""

LOCK_ACTOR = """<?xml version="1.0" encoding="UTF-8"?>
<!-- The pack lock as an actor: "Idle" while its pack is locked; when the
     stars open the pack, the tile's fade takes the lock away. Made by
     tools/make_menu_art.py. -->
<AnimationList>
  <Scenes>
    <Scene name="world"/>
  </Scenes>
  <Groups>
    <Group name="none"/>
  </Groups>
  <Animations>
    <Animation name="Idle" armatureName="idle"/>
  </Animations>
</AnimationList>
"""


def write_lock_character():
    content = os.path.join(HERE, "..", "Content", "Tarrow")
    for folder, name, text in (("Skeletons", "pack_lock.skeleton", LOCK_SKELETON),
                               ("Animations", "pack_lock.xml", LOCK_ANIMATIONS),
                               ("Actors", "pack_lock.xml", LOCK_ACTOR)):
        with open(os.path.join(content, folder, name), "w") as f:
            f.write(text)
    write_sprite(os.path.join(SPRITES, "pack_lock.sprite"),
                 "The pack lock's padlock: \"shut\" while it waits, \"open\" lifts and swings the shackle.",
                 "/Tarrow/Textures/world_select_atlas_lite.imagelist", "/Tarrow/Textures/worlds/",
                 [("shut", "loop", 1, -1, ["lock.png"]),
                  ("open", "once", 10, 0, ["lock.png", "lock_open_0.png", ("lock_open_1.png", 3)])])


def main():
    ui = [
        ("menu/button.png", button(96, 32, shade(AMBER, 1.12), AMBER_DARK, BROWN_DARK)),
        ("menu/button_down.png", button(96, 32, shade(AMBER, 1.2), shade(AMBER, 0.95), BROWN_DARK, pressed=True)),
        ("menu/button_slate.png", button(96, 32, SLATE_LIGHT, SLATE, SLATE_DARK)),
        ("menu/button_slate_down.png", button(96, 32, SLATE_LIGHT, SLATE, SLATE_DARK, pressed=True)),
        ("menu/banner.png", banner(256, 44)),
        ("menu/panel.png", panel(256, 384)),
        ("menu/tile_frame.png", tile_frame(112, 128)),
        ("menu/star.png", star(24, GOLD, GOLD_DARK)),
        ("menu/lock.png", padlock(40)),
        ("menu/slider_bg.png", slider_piece(64, 16, SLATE, SLATE_DARK)),
        ("menu/slider_line.png", slider_piece(64, 4, CYAN_DARK, SLATE_DARK)),
        ("menu/slider_handle.png", slider_piece(20, 20, AMBER, BROWN_DARK)),
        ("menu/slider_step.png", slider_piece(6, 6, CREAM, BROWN_DARK)),
        ("menu/progress_bg.png", progress(128, 16, False)),
        ("menu/progress_fill.png", progress(128, 16, True)),
        ("menu/faucet.png", faucet(48)),
        ("menu/drop.png", drop(12, 16)),
        ("menu/leaf_0.png", leaf(16, MOSS, 0.6)),
        ("menu/leaf_1.png", leaf(16, (170, 130, 50), -0.4)),
        ("door/frame.png", door_frame(96, 108)),
        ("menu/button_trophy.png", icon_button("trophy")),
        ("menu/button_trophy_down.png", icon_button("trophy", True)),
        ("menu/button_gem.png", icon_button("gem")),
        ("menu/button_gem_down.png", icon_button("gem", True)),
    ] + [("door/door_%d.png" % i, door(80, 96, i / 4.0)) for i in range(5)]
    write_atlas("ui_atlas", ui, 512, "The menus' buttons, banners, panels, stars, slider, tube, faucet and leaves.")

    flags = [("ZKF_UI_lg_%s.png" % name, flag_image(draw)) for name, draw in make_language_flags.FLAGS.items()]
    write_atlas("Languages", flags, 256, "The language flags, drawn by tools/make_language_flags.py.")

    worlds = [
        ("worlds/pack_springs.png", pack_tile(96, 112, (90, 150, 170), (140, 100, 60), GOLD, 1)),
        ("worlds/pack_caverns.png", pack_tile(96, 112, (50, 60, 80), (110, 80, 60), CYAN, 2)),
        ("worlds/pack_mirror.png", pack_tile(96, 112, (120, 160, 200), (100, 95, 120), (235, 240, 250), 4)),
        ("worlds/pack_bonus.png", pack_tile(96, 112, (120, 90, 60), (150, 110, 70), GOLD, 3, water=False)),
        ("worlds/pack_secret.png", pack_tile(96, 112, (60, 40, 70), (90, 70, 90), PURPLE, 5)),
        # The lock character's skeleton is laid out y up, so its pictures
        # stand upside down in the atlas.
        ("worlds/lock.png", flipped(padlock(40))),
        ("worlds/lock_open_0.png", flipped(padlock_open(40, 3))),
        ("worlds/lock_open_1.png", flipped(padlock_open(40, 7))),
    ]
    write_atlas("world_select_atlas_lite", worlds, 512, "The level packs' pictures, the locked tile and the lock.")

    slate_face = speckled(SLATE, 0.2, 21, 2)
    icons = []
    for stars in range(4):
        icons.append(("ui_lev_icon_%d_goblins.png" % stars, stone_button(48, BROWN_DARK, slate_face, stars=stars)))
        icons.append(("ui_lev_icon_%d_goblins_highlight.png" % stars,
                      stone_button(48, BROWN_DARK, slate_face, pressed=True, stars=stars)))
    icons.append(("ui_lev_locked.png", stone_button(48, SLATE_DARK, speckled(SLATE_DARK, 0.2, 22, 2), locked=True)))
    cal_colours = [RED, CYAN_DARK, MOSS]
    gift_colours = [(RED, GOLD), (CYAN_DARK, CREAM), (PURPLE, GOLD)]
    for n in range(3):
        icons.append(("calendar_%02d_4.png" % (n + 1), calendar(40, 48, cal_colours[n], 0)))
        for f in range(2):
            icons.append(("calendar/c%d_idle_%d.png" % (n + 1, f), calendar(40, 48, cal_colours[n], f)))
        for f in range(4):
            icons.append(("calendar/c%d_open_%d.png" % (n + 1, f), gift(40, 48, gift_colours[n][0], gift_colours[n][1], f)))
    icons += [
        ("gift_particle_yellow_01.png", sparkle(16, GOLD, 4)),
        ("gift_particle_yellow_02.png", sparkle(16, GOLD, 5)),
        ("gift_particle_purple_01.png", sparkle(16, PURPLE, 4)),
        ("gift_particle_purple_02.png", sparkle(16, PURPLE, 5)),
        ("Bubble_0.png", bubble(16, CYAN)),
        ("Bubble_1.png", bubble(16, (150, 220, 240))),
        ("clear.png", clear(8)),
    ]
    write_atlas("calendar_level_icons", icons, 256,
                "Level buttons by stars earned, calendars and gifts of dated levels, and their sparkles.")

    hub = [
        ("hub/row_main.png", hub_row(240, 104)),
        ("hub/row_frame.png", hub_frame(252, 112)),
        ("hub/row_demo.png", hub_demo(240, 104)),
        ("hub/title_main.png", banner(192, 40)),
    ]
    write_atlas("hub_screen_jpg", hub, 512, "The hub's storyline rows: pictures, frame and title plate.")

    gob = [("goblin/goblin_%d.png" % pose, goblin(pose)) for pose in range(4)]
    write_atlas("goblins", gob, 256, "The main menu's goblin: crouched, peeking, standing, waving.")

    quorrel = [
        ("quorrel/stalactites.png", stalactites(256, 48)),
    ]
    write_atlas("ui_quorrel_atlas", quorrel, 512, "The menu backdrop's hanging rock.")

    # Tiled and scrolled pictures stand alone: a tile repeats its whole
    # texture, which a piece of an atlas cannot do. The tube's segment is
    # copied by its bare file name, so it lies in the textures' root.
    tiled = [
        ("ui_tube_segment.png", tube(44, 48)),
        ("ui_tube_step.png", tube(44, 48, step=True)),
        # The title scene's ground and the floor under the cliff, each larger
        # than one of its tiles is shown at on a phone; sides of powers of
        # two, which a picture that repeats needs. The tree stands alone.
        ("menu/ground.png", earth(128, 128, 41, 0.52, 2.5)),
        ("menu/tree.png", tree(128, 256, 43)),
        ("menu/floor.png", earth(128, 64, 47, 0.55, 1.5)),
        ("worlds/pack_locked.png", locked_tile(64, 64)),
        ("quorrel/rock_moss.png", rock_band(128, 128, 31, BROWN, moss=True)),
        ("quorrel/rock.png", rock_band(128, 128, 37, shade(BROWN, 0.85))),
        ("quorrel/cave_far.png", backdrop_far(128, 128)),
    ]
    for name, img in tiled:
        write_loose(name, img)

    # Read by file before any atlas: the calendars' aspect and the blank look.
    for name, img in icons:
        if name.startswith("calendar_") or name == "clear.png":
            write_loose(name, img)

    atlas = "/Tarrow/Textures/calendar_level_icons.imagelist"
    for n in range(3):
        write_sprite(os.path.join(SPRITES, "calendar_%02d.sprite" % (n + 1)),
                     "Calendar %d of a level that opens on a date: \"idle\" turns its page while the level waits; "
                     "\"open\" unwraps it as a gift on the day it opens." % (n + 1),
                     atlas, "/Tarrow/Textures/calendar/",
                     [("idle", "pingpongs", 2, -1, ["c%d_idle_0.png" % (n + 1), "c%d_idle_1.png" % (n + 1)]),
                      ("open", "once", 8, 0, ["c%d_open_%d.png" % (n + 1, f) for f in range(3)]
                       + [("c%d_open_3.png" % (n + 1), 2)])])
    write_lock_character()

    atlas = "/Tarrow/Textures/ui_atlas.imagelist"
    write_sprite(os.path.join(SPRITES, "ui_door.sprite"),
                 "The tube's door: \"CLOSED\" until the player picks a door, then \"OPEN\" plays once and its "
                 "end lets the screen move on.", atlas, "/Tarrow/Textures/door/",
                 [("CLOSED", "loop", 1, -1, ["door_0.png"]),
                  ("OPEN", "once", 12, 0, ["door_%d.png" % i for i in range(4)] + [("door_4.png", 2)])])
    write_sprite(os.path.join(SPRITES, "ui_door_frame.sprite"), "The stone arch around the tube's door.",
                 atlas, "/Tarrow/Textures/door/", [("still", "loop", 1, -1, ["frame.png"])])

    g = ["goblin_%d.png" % p for p in range(4)]
    write_sprite(os.path.join(SPRITES, "goblinanim.sprite"),
                 "The main menu's goblin: \"goblin\" idles in view, \"up\" and \"treegnenter\" bring him out, "
                 "\"down\" and \"treegnexit\" hide him.",
                 "/Tarrow/Textures/goblins.imagelist", "/Tarrow/Textures/goblin/",
                 [("goblin", "pingpongs", 3, -1, [g[2], (g[3], 1), g[2]]),
                  ("up", "once", 10, 0, [g[0], g[1], (g[2], 2)]),
                  ("down", "once", 10, 0, [g[2], g[1], (g[0], 2)]),
                  ("treegnenter", "once", 8, 0, [g[0], g[1], g[2], (g[3], 2)]),
                  ("treegnexit", "once", 8, 0, [g[3], g[2], g[1], (g[0], 2)])])


if __name__ == "__main__":
    main()
