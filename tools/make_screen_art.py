#!/usr/bin/env python3
"""Draws the pictures of the secondary screens (achievements, collection
album, credits, the list pages, the pause overlay, the results popup and the
iris before it) and packs the menu's image lists.

    python3 tools/make_screen_art.py

Writes under Content/Tarrow/Textures/:

  achievements_lite.png/.imagelist   a medal per row of the seed's Achievements
                                     table (named by its Image column), the
                                     locked medal, the "new" badge, the separator
  collectibles_lite.png/.imagelist   an icon per row of the seed's CollectibleInfo
                                     table (IconTexture), the slots of finds not
                                     yet made, the "new" badge, the separator
  collectibles.png/.imagelist        the large pictures (FullTexture) the album's
                                     dialogue shows
  collectible_screen.png/.imagelist  the gadget transition's pieces, the bonus-level
                                     button's looks and its key
  credits.png/.imagelist             the credits' emblem
  credits_band.png                   the credits' water band (tiles)
  Achievements/<Image>               the medals on their own, in the folder the
                                     achievement manager names for unlock notices
  <IconTexture>                      the collectible icons on their own, for the
                                     level screens, which run without the menu's lists
  list_backdrop.png                  the list pages' backdrop (tiles)
  ui_iris.png                        a leaf of the iris transition
  ../../Textures/credits_lighting.webp  the language page's light (the page asks
                                     for it in the content root, as a WebP)
  Popup/*.png                        the results popup: panel, star, the tube the
                                     hero falls through (water and walls tile),
                                     the bonus frame and the unknown find
  Pause/*.png                        the pause overlay's backdrop and emblem

Every image list names its pictures "/Tarrow/Textures/<name>", the folder the
screens look in. The pixels are premultiplied (colour times alpha), so they
need no texture settings but for tiling (Data/uiTextureSettings.xml). Run it
again after the seed gains achievements or collectibles; standard library
only, but for cwebp (Debian's webp package) for the one WebP; the outputs are
committed.
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from art_kit import circle, ellipse, intersect, polygon, star_points, subtract, union  # noqa: E402,F401

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTURES = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")
SEED = os.path.join(HERE, "..", "Content", "Tarrow", "Data", "tarrow-Lite.sql")
FOLDER = "/Tarrow/Textures/"

# The palette: warm brass and gold for frames, slate for faces, cyan water,
# earthy browns for rock.
GOLD_LIGHT = (250, 214, 120)
GOLD_DARK = (160, 100, 40)
BRASS_LINE = (110, 66, 26)
SLATE_LIGHT = (70, 92, 120)
SLATE_DARK = (28, 36, 54)
WATER_LIGHT = (150, 236, 250)
WATER_DARK = (24, 120, 180)
ROCK_LIGHT = (150, 112, 78)
ROCK_DARK = (84, 58, 40)
GREY_LIGHT = (170, 172, 178)
GREY_DARK = (82, 86, 96)


# --- drawing ---------------------------------------------------------------

class Canvas(K.Canvas):
    """An RGBA picture held premultiplied in floats (0..1), painted with
    straight RGBA colours."""

    def paint(self, sdf, colour, soft=1.0, box=None):
        """Lays `colour` (straight RGBA 0..255, or a function of x, y giving
        it) over the pixels inside `sdf` (signed distance in pixels, negative
        inside); the edge is smoothed over `soft` pixels."""
        self.paint_rgba(sdf, colour, soft, box)


rbox = K.box
capsule = K.segment
shell_of = K.shell


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def polyline(points, r):
    pairs = list(zip(points, points[1:]))
    return lambda x, y: min(segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in pairs) - r


def arc_points(cx, cy, r, a0, a1, steps=24):
    return [(cx + r * math.cos(a0 + (a1 - a0) * i / steps), cy + r * math.sin(a0 + (a1 - a0) * i / steps))
            for i in range(steps + 1)]


def mix(a, b, t):
    return K.mix(a, b, K.clamp01(t))


def vertical(top, bottom, y0, y1, alpha=255):
    return lambda x, y: mix(top, bottom, (y - y0) / max(1e-6, y1 - y0)) + (alpha,)


def radial(centre, edge, cx, cy, r, alpha=255):
    return lambda x, y: mix(centre, edge, math.hypot(x - cx, y - cy) / r) + (alpha,)


def rgba(colour, alpha=255):
    return tuple(colour) + (alpha,)


# --- shared pieces -----------------------------------------------------------

def drop_shadow(c, sdf, dy, alpha=90, soft=3.0):
    c.paint(lambda x, y: sdf(x, y - dy), (0, 0, 0, alpha), soft=soft)


def medal(c, cx, cy, r, rim=(GOLD_LIGHT, GOLD_DARK), face=(SLATE_LIGHT, SLATE_DARK), line=BRASS_LINE):
    """A round medal: a bevelled rim, a darker face and a soft shine."""
    drop_shadow(c, circle(cx, cy, r), 0.06 * r)
    c.paint(circle(cx, cy, r), vertical(rim[0], rim[1], cy - r, cy + r))
    c.paint(shell_of(circle(cx, cy, r - 0.5), 1.2), rgba(line, 200))
    c.paint(circle(cx, cy, 0.82 * r), vertical(rim[1], rim[0], cy - r, cy + r))
    c.paint(circle(cx, cy, 0.76 * r), radial(face[0], face[1], cx - 0.2 * r, cy - 0.3 * r, 1.2 * r))
    c.paint(ellipse(cx - 0.25 * r, cy - 0.45 * r, 0.42 * r, 0.2 * r), (255, 255, 255, 40), soft=0.2 * r)
    for k in range(8):
        a = math.pi / 8 + k * math.pi / 4
        c.paint(circle(cx + 0.91 * r * math.cos(a), cy + 0.91 * r * math.sin(a), 0.045 * r + 0.4),
                rgba(line, 170))


def water_drop(c, cx, cy, s):
    """A drop of water standing on its round end, `s` about half its height."""
    body = union(circle(cx, cy + 0.28 * s, 0.6 * s),
                 polygon([(cx, cy - 0.9 * s), (cx - 0.55 * s, cy + 0.08 * s), (cx + 0.55 * s, cy + 0.08 * s)]))
    c.paint(lambda x, y: body(x, y) - 0.04 * s, rgba((10, 50, 80), 160))
    c.paint(body, radial(WATER_LIGHT, WATER_DARK, cx - 0.15 * s, cy + 0.05 * s, 0.95 * s))
    c.paint(ellipse(cx - 0.22 * s, cy + 0.2 * s, 0.1 * s, 0.2 * s), (255, 255, 255, 190), soft=0.05 * s + 0.6)


def gold_star(c, cx, cy, r, outline=BRASS_LINE):
    shape = polygon(star_points(cx, cy, r, 0.45 * r))
    drop_shadow(c, shape, 0.08 * r, alpha=100)
    c.paint(lambda x, y: shape(x, y) - max(1.0, 0.07 * r), rgba(outline))
    c.paint(shape, vertical((255, 240, 160), (235, 150, 40), cy - r, cy + r))
    c.paint(polygon(star_points(cx - 0.05 * r, cy - 0.08 * r, 0.5 * r, 0.2 * r)), (255, 255, 230, 90),
            soft=0.1 * r + 0.5)


def padlock(c, cx, cy, s, body=(GREY_LIGHT, GREY_DARK)):
    shackle = polyline(arc_points(cx, cy - 0.1 * s, 0.42 * s, math.pi, 2 * math.pi), 0.1 * s)
    legs = union(capsule(cx - 0.42 * s, cy - 0.1 * s, cx - 0.42 * s, cy + 0.2 * s, 0.1 * s),
                 capsule(cx + 0.42 * s, cy - 0.1 * s, cx + 0.42 * s, cy + 0.2 * s, 0.1 * s))
    c.paint(union(shackle, legs), vertical((210, 212, 220), (120, 124, 134), cy - 0.6 * s, cy))
    box = rbox(cx, cy + 0.45 * s, 0.62 * s, 0.45 * s, 0.12 * s)
    c.paint(lambda x, y: box(x, y) - 0.05 * s, rgba((30, 30, 36), 200))
    c.paint(box, vertical(body[0], body[1], cy, cy + 0.9 * s))
    c.paint(union(circle(cx, cy + 0.38 * s, 0.12 * s), capsule(cx, cy + 0.4 * s, cx, cy + 0.62 * s, 0.05 * s)),
            rgba((30, 30, 36)))


def question_mark(c, cx, cy, s, colour):
    hook = arc_points(cx, cy - 0.3 * s, 0.36 * s, math.radians(200), math.radians(400), 20)
    hook.append((cx, cy + 0.2 * s))
    c.paint(polyline(hook, 0.1 * s), colour)
    c.paint(circle(cx, cy + 0.48 * s, 0.12 * s), colour)


def check_mark(c, cx, cy, s, colour):
    c.paint(polyline([(cx - 0.5 * s, cy), (cx - 0.15 * s, cy + 0.35 * s), (cx + 0.55 * s, cy - 0.4 * s)],
                     0.13 * s), colour)


def burst(c, cx, cy, r, colour, tips=8):
    shape = polygon(star_points(cx, cy, r, 0.6 * r, tips))
    c.paint(lambda x, y: shape(x, y) - 1.0, rgba((120, 40, 10), 220))
    c.paint(shape, colour)


def key(c, cx, cy, s):
    colour = vertical((255, 230, 140), (200, 130, 40), cy - s, cy + s)
    outline = rgba(BRASS_LINE, 220)
    bow = subtract(circle(cx - 0.45 * s, cy, 0.42 * s), circle(cx - 0.45 * s, cy, 0.17 * s))
    shaft = rbox(cx + 0.25 * s, cy, 0.55 * s, 0.1 * s, 0.05 * s)
    teeth = union(rbox(cx + 0.55 * s, cy + 0.2 * s, 0.08 * s, 0.14 * s, 0.02 * s),
                  rbox(cx + 0.75 * s, cy + 0.2 * s, 0.08 * s, 0.18 * s, 0.02 * s))
    shape = union(bow, shaft, teeth)
    c.paint(lambda x, y: shape(x, y) - 0.08 * s, outline)
    c.paint(shape, colour)


# --- the collectibles ---------------------------------------------------------

def draw_shell(c, cx, cy, s):
    """A spiral shell: ever smaller whorls curling in towards the tip, each
    laid over the last so that their rims mark the turns."""
    wx, wy = cx + 0.12 * s, cy - 0.02 * s
    whorls = []
    for i in range(28):
        t = i / 27.0
        shrink = math.exp(-2.1 * t)
        a = math.radians(150) + 3.2 * math.pi * t
        whorls.append((wx + 0.42 * s * shrink * math.cos(a), wy + 0.42 * s * shrink * math.sin(a), 0.5 * s * shrink))
    whole = union(*[circle(x, y, r) for x, y, r in whorls[:8]])
    drop_shadow(c, whole, 0.07 * s)
    c.paint(lambda x, y: whole(x, y) - max(0.8, 0.04 * s), rgba((130, 70, 60), 230))
    for k, (x, y, r) in enumerate(whorls):
        light = mix((255, 238, 218), (250, 206, 170), (k % 3) / 3.0)
        c.paint(circle(x, y, r), radial(light, (214, 134, 110), x - 0.3 * r, y - 0.35 * r, 1.3 * r + 0.5))
        c.paint(shell_of(circle(x, y, r), max(0.6, 0.05 * r)), (150, 80, 70, 170))
    x, y, r = whorls[0]
    c.paint(ellipse(x - 0.2 * r, y + 0.15 * r, 0.42 * r, 0.3 * r), rgba((120, 60, 56), 210), soft=0.1 * r + 0.5)
    c.paint(ellipse(wx - 0.3 * s, wy - 0.3 * s, 0.16 * s, 0.08 * s), (255, 255, 255, 90), soft=0.06 * s + 0.5)


def draw_pebble(c, cx, cy, s):
    """A smooth river pebble with a pale band and a wet glint."""
    body = ellipse(cx, cy + 0.1 * s, 0.95 * s, 0.68 * s)
    drop_shadow(c, body, 0.08 * s)
    c.paint(lambda x, y: body(x, y) - max(0.8, 0.04 * s), rgba((50, 38, 28), 230))
    c.paint(body, radial((176, 156, 134), ROCK_DARK, cx - 0.3 * s, cy - 0.25 * s, 1.3 * s))
    band = intersect(body, lambda x, y: abs((y - cy - 0.1 * s) + 0.35 * (x - cx)) - 0.1 * s)
    c.paint(band, (232, 222, 200, 200))
    for k, (dx, dy, r) in enumerate([(-0.45, 0.3, 0.05), (0.3, 0.38, 0.04), (0.55, -0.05, 0.035)]):
        c.paint(circle(cx + dx * s, cy + dy * s, r * s + 0.3), (60, 46, 34, 160))
    c.paint(ellipse(cx - 0.35 * s, cy - 0.22 * s, 0.28 * s, 0.12 * s), rgba(WATER_LIGHT, 120), soft=0.08 * s + 0.5)


def draw_lantern(c, cx, cy, s):
    """A brass lantern with a warm flame behind its glass."""
    c.paint(circle(cx, cy + 0.1 * s, 1.05 * s), (255, 210, 90, 60), soft=0.6 * s)
    handle = polyline(arc_points(cx, cy - 0.62 * s, 0.3 * s, math.pi, 2 * math.pi), 0.06 * s + 0.3)
    c.paint(handle, rgba(BRASS_LINE))
    cap = polygon([(cx - 0.5 * s, cy - 0.4 * s), (cx + 0.5 * s, cy - 0.4 * s),
                   (cx + 0.28 * s, cy - 0.64 * s), (cx - 0.28 * s, cy - 0.64 * s)])
    glass = rbox(cx, cy + 0.12 * s, 0.4 * s, 0.5 * s, 0.08 * s)
    base = rbox(cx, cy + 0.7 * s, 0.55 * s, 0.11 * s, 0.05 * s)
    frame = union(cap, base)
    drop_shadow(c, union(frame, glass), 0.07 * s)
    c.paint(glass, radial((255, 250, 200), (240, 150, 40), cx, cy + 0.2 * s, 0.6 * s))
    flame = union(circle(cx, cy + 0.25 * s, 0.13 * s),
                  polygon([(cx, cy - 0.12 * s), (cx - 0.12 * s, cy + 0.24 * s), (cx + 0.12 * s, cy + 0.24 * s)]))
    c.paint(flame, (255, 255, 240, 230), soft=0.03 * s + 0.6)
    c.paint(shell_of(glass, max(1.2, 0.06 * s)), rgba(BRASS_LINE))
    for dx in (-0.14, 0.14):
        c.paint(rbox(cx + dx * s, cy + 0.12 * s, 0.025 * s + 0.3, 0.5 * s, 0.0), rgba(BRASS_LINE, 220))
    c.paint(lambda x, y: frame(x, y) - max(0.8, 0.04 * s), rgba(BRASS_LINE))
    c.paint(frame, vertical(GOLD_LIGHT, GOLD_DARK, cy - 0.64 * s, cy + 0.8 * s))
    c.paint(circle(cx, cy - 0.66 * s, 0.08 * s + 0.3), rgba(GOLD_DARK))


def draw_gem(c, cx, cy, s):
    """A cut cave crystal: the look of any find without a drawing of its own."""
    outline = [(cx, cy - 0.9 * s), (cx + 0.6 * s, cy - 0.3 * s), (cx + 0.4 * s, cy + 0.7 * s),
               (cx - 0.4 * s, cy + 0.7 * s), (cx - 0.6 * s, cy - 0.3 * s)]
    body = polygon(outline)
    drop_shadow(c, body, 0.07 * s)
    c.paint(lambda x, y: body(x, y) - max(0.8, 0.04 * s), rgba((20, 60, 90), 230))
    c.paint(body, radial((210, 250, 255), WATER_DARK, cx - 0.2 * s, cy - 0.3 * s, 1.3 * s))
    c.paint(polygon([(cx, cy - 0.9 * s), (cx + 0.2 * s, cy - 0.1 * s), (cx - 0.25 * s, cy - 0.2 * s)]),
            (255, 255, 255, 110))


COLLECTIBLES = {"shell": draw_shell, "pebble": draw_pebble, "lantern": draw_lantern}
# Where each find stands in its large picture (fraction of the height), so
# that it rests on the ledge.
STANDING = {"shell": 0.5, "pebble": 0.52, "lantern": 0.47}


def drawing_of(base_name):
    return COLLECTIBLES.get(base_name, draw_gem), STANDING.get(base_name, 0.5)


def slot(c, cx, cy, r, lit):
    """The round hollow an album picture sits in."""
    c.paint(circle(cx, cy, r), rgba((120, 230, 220) if lit else (70, 110, 116), 255))
    c.paint(circle(cx, cy, r - 2.5), radial((20, 70, 78), (8, 30, 40), cx, cy - 0.3 * r, 1.3 * r))
    c.paint(shell_of(circle(cx, cy, r - 2.5), 1.0), (0, 0, 0, 120))


def collectible_icon(name, size=64):
    c = Canvas(size, size)
    h = size / 2.0
    slot(c, h, h, h - 1.0, True)
    drawing_of(name)[0](c, h, h + 0.02 * size, 0.37 * size)
    return c


def collectible_unknown(tint, place=0):
    """The slot of a find not yet made: a dim question mark, with one to
    three pips below it for the find's place in its row."""
    c = Canvas(64, 64)
    slot(c, 32, 32, 31, False)
    c.paint(shell_of(circle(32, 32, 24), 1.2), rgba(tint, 90))
    question_mark(c, 32, 29, 20, rgba(tint, 170))
    for k in range(place + 1):
        c.paint(circle(32 + 6 * (k - place / 2.0), 49, 1.8), rgba(tint, 150))
    return c


def collectible_full(name, size=192):
    """The album's large picture: the find on a lit shelf of wet stone."""
    c = Canvas(size, size)
    frame = rbox(size / 2, size / 2, size / 2 - 1, size / 2 - 1, 18)
    c.paint(frame, vertical(GOLD_LIGHT, GOLD_DARK, 0, size))
    inner = rbox(size / 2, size / 2, size / 2 - 8, size / 2 - 8, 12)
    c.paint(inner, radial((58, 92, 110), (18, 28, 40), size / 2, 0.4 * size, 0.8 * size))
    ledge_top = 0.74 * size
    c.paint(intersect(inner, lambda x, y: ledge_top + 4 * math.sin(x / 13.0) - y),
            vertical(ROCK_LIGHT, ROCK_DARK, ledge_top, size))
    c.paint(intersect(inner, lambda x, y: abs(y - ledge_top - 4 * math.sin(x / 13.0)) - 1.2),
            rgba(WATER_LIGHT, 150))
    for k in range(7):
        x = 0.15 * size + k * 0.12 * size
        c.paint(circle(x, ledge_top + 10 + 6 * math.sin(k * 2.1), 2.2), rgba(WATER_LIGHT, 90))
    c.paint(ellipse(size / 2, ledge_top + 2, 0.3 * size, 0.05 * size), (0, 0, 0, 70), soft=6)
    draw, standing = drawing_of(name)
    draw(c, size / 2, standing * size, 0.3 * size)
    c.paint(shell_of(inner, 2.0), rgba(BRASS_LINE))
    return c


# --- achievements --------------------------------------------------------------

def achievement_persistence():
    c = Canvas(64, 64)
    medal(c, 32, 32, 30)
    loop = arc_points(32, 32, 17, math.radians(-60), math.radians(230), 28)
    c.paint(polyline(loop, 2.2), (255, 244, 214, 235))
    end = loop[-1]
    a = math.radians(230)
    tangent = (-math.sin(a), math.cos(a))
    normal = (math.cos(a), math.sin(a))
    tip = (end[0] + 5.5 * tangent[0], end[1] + 5.5 * tangent[1])
    c.paint(polygon([(end[0] + 5 * normal[0], end[1] + 5 * normal[1]), tip,
                     (end[0] - 5 * normal[0], end[1] - 5 * normal[1])]), (255, 244, 214, 235))
    water_drop(c, 32, 31, 11.5)
    return c


def achievement_one_bonus():
    c = Canvas(64, 64)
    medal(c, 32, 32, 30, face=((60, 110, 90), (20, 44, 40)))
    gold_star(c, 32, 31, 17)
    for dx, dy, r in ((-15, -13, 2.2), (15, -12, 1.8), (14, 14, 1.6)):
        burst(c, 32 + dx, 32 + dy, 2.5 * r, (255, 250, 220, 230), tips=4)
    return c


def achievement_generic(image):
    """A medal for an achievement without a drawing of its own, its sign
    chosen from the picture's name: three stars for star sweeps, a shell
    for finds, a drop for pack runs, else one star."""
    c = Canvas(64, 64)
    name = image.lower()
    if "tri" in name or "three" in name:
        medal(c, 32, 32, 30, face=((110, 70, 40), (44, 26, 16)))
        for dx, dy, r in ((-11, 5, 9), (11, 5, 9), (0, -8, 11)):
            gold_star(c, 32 + dx, 32 + dy, r)
    elif "find" in name or "file" in name or "collect" in name:
        medal(c, 32, 32, 30, face=((40, 100, 104), (12, 40, 46)))
        draw_shell(c, 32, 30, 15)
    elif "lp_" in name or "pack" in name or "spring" in name or "cavern" in name:
        medal(c, 32, 32, 30)
        water_drop(c, 32, 31, 14)
    else:
        medal(c, 32, 32, 30)
        gold_star(c, 32, 32, 16)
    return c


def seed_rows(table):
    """The value tuples of the seed's INSERT INTO `table` statement, as lists
    of strings and numbers."""
    with open(SEED, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"INSERT INTO %s \([^)]*\) VALUES(.*?);" % table, text, re.S)
    if not match:
        return []
    rows = []
    for body in re.findall(r"\(((?:'[^']*'|[^()'])*)\)", match.group(1)):
        rows.append([v.strip().strip("'") for v in re.findall(r"'[^']*'|[^,]+", body)])
    return rows


def achievement_locked():
    c = Canvas(64, 64)
    medal(c, 32, 32, 30, rim=(GREY_LIGHT, GREY_DARK), face=((60, 64, 74), (26, 28, 34)), line=(50, 52, 60))
    padlock(c, 32, 26, 17)
    return c


def new_badge():
    c = Canvas(32, 32)
    c.paint(circle(16, 16, 15), (255, 200, 90, 70), soft=6)
    burst(c, 16, 16, 13, vertical((255, 220, 110), (240, 110, 40), 3, 29))
    c.paint(circle(16, 16, 4), (255, 252, 236, 255))
    return c


def separator(colour):
    c = Canvas(128, 8)
    c.paint(lambda x, y: abs(y - 4) - 1.3,
            lambda x, y: rgba(colour, int(255 * max(0.0, 1.0 - abs(x - 64) / 64.0) ** 0.6)))
    c.paint(polygon([(64, 0.5), (68, 4), (64, 7.5), (60, 4)]), rgba(colour))
    return c


# --- the list pages' gadget and the bonus button -------------------------------------

def pipe(width, height, joint=False, rivets=False):
    c = Canvas(width, height)
    h = height / 2.0
    tube = rbox(width / 2, h, width / 2 - 1, 0.34 * height, 0.3 * height)
    c.paint(lambda x, y: tube(x, y) - 1, rgba(BRASS_LINE))
    c.paint(tube, lambda x, y: mix((120, 74, 30), GOLD_LIGHT, 1.0 - abs(y - h + 0.1 * height) / h) + (255,))
    collars = [5, width - 6] + ([int(0.62 * width)] if joint else [])
    for x in collars:
        band = rbox(x, h, 3.5, h - 1, 1.5)
        c.paint(lambda px, py, b=band: b(px, py) - 0.8, rgba(BRASS_LINE))
        c.paint(band, vertical(GOLD_LIGHT, GOLD_DARK, 0, height))
    if rivets:
        for x in range(14, width - 14, 18):
            c.paint(circle(x, h, 1.6), rgba((255, 236, 170)))
    return c


def gadget_plate(lower):
    c = Canvas(96, 96)
    medal(c, 48, 48, 46, face=((40, 80, 100), (14, 30, 44)))
    if lower:
        for k in range(-2, 3):
            c.paint(rbox(48, 48 + 9 * k, 20 - 3 * abs(k), 2.2, 2), (8, 16, 24, 230))
            c.paint(rbox(48, 49.5 + 9 * k, 20 - 3 * abs(k), 0.7, 0.5), rgba(WATER_LIGHT, 90))
    else:
        c.paint(circle(48, 48, 24), radial((190, 248, 255), WATER_DARK, 40, 38, 32, 230))
        c.paint(shell_of(circle(48, 48, 24), 2.0), rgba(BRASS_LINE))
        c.paint(ellipse(40, 38, 10, 5), (255, 255, 255, 140), soft=3)
    return c


def orb_icon_secret():
    c = Canvas(42, 50)
    c.paint(circle(21, 25, 20), rgba(WATER_LIGHT, 80), soft=8)
    hole = union(circle(21, 19, 8.5), polygon([(21, 17), (13, 42), (29, 42)]))
    c.paint(lambda x, y: hole(x, y) - 2, rgba((14, 24, 34)))
    c.paint(hole, radial((230, 255, 255), WATER_DARK, 21, 22, 22))
    return c


def orb_icon_achievements():
    c = Canvas(42, 50)
    c.paint(polygon([(10, 2), (19, 2), (24, 20), (16, 22)]), rgba((200, 60, 50)))
    c.paint(polygon([(32, 2), (23, 2), (18, 20), (26, 22)]), rgba((60, 110, 200)))
    medal(c, 21, 31, 15)
    gold_star(c, 21, 31, 7)
    return c


def bonus_dress(kind, pressed):
    c = Canvas(128, 44)
    looks = {
        "locked": ((96, 104, 120), (44, 50, 64), (30, 34, 44)),
        "ready": ((255, 222, 130), (214, 126, 40), BRASS_LINE),
        "done": ((150, 230, 150), (40, 130, 70), (20, 70, 40)),
    }
    top, bottom, rim = looks[kind]
    if pressed:
        top, bottom = mix(top, (0, 0, 0), 0.25), mix(bottom, (0, 0, 0), 0.25)
    body = rbox(64, 22, 62, 20, 12)
    if kind == "ready":
        c.paint(rbox(64, 22, 63, 21.5, 13), (255, 230, 120, 120), soft=3)
    c.paint(body, rgba(rim))
    c.paint(rbox(64, 22, 59.5, 17.5, 10), vertical(top, bottom, 4, 40))
    c.paint(rbox(64, 12, 54, 5, 5), (255, 255, 255, 45), soft=2)
    if kind == "locked":
        padlock(c, 20, 16, 11)
    elif kind == "done":
        check_mark(c, 108, 22, 12, (240, 255, 240, 255))
    return c


def key_icon():
    c = Canvas(40, 40)
    key(c, 20, 20, 17)
    return c


# --- credits -------------------------------------------------------------------

def credits_band():
    """A band of running water that tiles from left to right; the credits
    page slides it sideways, so it lives in a file of its own (a picture
    inside an atlas cannot be tiled)."""
    c = Canvas(128, 16)

    def surface(x):
        return 5.0 + 1.6 * math.sin(2 * math.pi * x / 64.0) + 0.7 * math.sin(2 * math.pi * x / 32.0 + 1.0)
    c.paint(lambda x, y: surface(x) - y, vertical(WATER_LIGHT, WATER_DARK, 3, 16))
    c.paint(lambda x, y: abs(y - surface(x)) - 0.7, (235, 252, 255, 230))
    for k in range(8):
        x = 8 + 16 * k
        c.paint(circle(x + 4 * math.sin(k), 11 + 2 * math.cos(3 * k), 1.1), (230, 250, 255, 150))
    return c


def credits_emblem():
    c = Canvas(64, 64)
    medal(c, 32, 32, 30, face=((44, 86, 110), (16, 32, 46)))
    water_drop(c, 32, 30, 14)
    return c


# --- results popup and pause overlay ----------------------------------------------

def popup_panel():
    c = Canvas(192, 288)
    outer = rbox(96, 144, 95, 143, 20)
    drop_shadow(c, outer, 3, alpha=110, soft=4)
    c.paint(outer, vertical(GOLD_LIGHT, GOLD_DARK, 0, 288))
    inner = rbox(96, 144, 88, 136, 14)
    c.paint(inner, vertical((50, 66, 90), (22, 28, 42), 0, 288, 245))
    c.paint(shell_of(inner, 2.0), rgba(BRASS_LINE))
    c.paint(rbox(96, 30, 80, 18, 10), (255, 255, 255, 18))
    for x, y in ((14, 14), (178, 14), (14, 274), (178, 274)):
        c.paint(circle(x, y, 3.2), rgba(BRASS_LINE))
        c.paint(circle(x - 0.6, y - 0.6, 2.2), rgba((255, 236, 170)))
    return c


def popup_star():
    c = Canvas(64, 64)
    c.paint(circle(32, 32, 30), (255, 220, 110, 60), soft=10)
    gold_star(c, 32, 33, 27)
    return c


def tube_water():
    """The water inside the tube, tiling upwards, with rising bubbles."""
    c = Canvas(64, 64)
    c.paint(lambda x, y: -1.0, lambda x, y: mix(WATER_DARK, (60, 180, 220), 1.0 - abs(x - 32) / 32.0) + (255,))
    bubbles = [(14, 10, 3.0), (40, 22, 2.2), (26, 40, 3.6), (50, 52, 2.6), (8, 58, 1.8), (34, 4, 1.6)]
    for x, y, r in bubbles:
        for wrap in (-64, 0, 64):
            c.paint(shell_of(circle(x, y + wrap, r), 0.9), (225, 250, 255, 200))
            c.paint(circle(x - 0.35 * r, y + wrap - 0.35 * r, 0.35 * r), (255, 255, 255, 200))
    return c


def tube_wall():
    """The rock on both sides of the tube's water, open in the middle; tiles
    upwards."""
    c = Canvas(128, 64)
    for side in (0, 1):
        x0 = 0 if side == 0 else 106
        c.paint(rbox(x0 + 11, 32, 11, 40, 0), rgba((52, 36, 26)), box=(x0, 0, x0 + 22, 64))
        for row in range(4):
            y = 8 + 16 * row
            x = x0 + (4 if (row + side) % 2 == 0 else -4)
            for dx in (0, 16):
                stone = rbox(x + dx + 4, y, 7, 7, 3)
                c.paint(stone, vertical(ROCK_LIGHT, ROCK_DARK, y - 7, y + 7), box=(x0, 0, x0 + 22, 64))
        edge = x0 + (21.5 if side == 0 else 0.5)
        c.paint(lambda px, py, e=edge: abs(px - e) - 1.0, rgba(WATER_LIGHT, 120), box=(x0, 0, x0 + 22, 64))
    return c


def tube_glass():
    c = Canvas(80, 160)
    glass = rbox(40, 80, 30, 66, 14)
    c.paint(glass, (180, 230, 250, 40))
    c.paint(shell_of(glass, 2.2), (210, 245, 255, 170))
    c.paint(rbox(26, 80, 3, 52, 3), (255, 255, 255, 110), soft=2)
    c.paint(rbox(56, 84, 1.5, 40, 1.5), (255, 255, 255, 70), soft=1.5)
    for y in (10, 150):
        cap = rbox(40, y, 36, 8, 4)
        c.paint(lambda px, py, b=cap: b(px, py) - 1, rgba(BRASS_LINE))
        c.paint(cap, vertical(GOLD_LIGHT, GOLD_DARK, y - 8, y + 8))
        for x in (12, 28, 52, 68):
            c.paint(circle(x, y, 1.6), rgba((255, 236, 170)))
    return c


def bonus_frame():
    c = Canvas(160, 64)
    outer = rbox(80, 32, 79, 31, 12)
    c.paint(outer, vertical(GOLD_LIGHT, GOLD_DARK, 0, 64))
    inner = rbox(80, 32, 73, 25, 8)
    c.paint(inner, radial((46, 78, 96), (12, 22, 32), 80, 20, 90))
    c.paint(shell_of(inner, 1.5), rgba(BRASS_LINE))
    return c


def list_backdrop():
    """The list pages' backdrop: dark water over slate with drifting
    bubbles and faint ripples; tiles both ways."""
    c = Canvas(64, 64)
    c.paint(lambda x, y: -1.0,
            lambda x, y: mix((26, 44, 60), (18, 30, 44), 0.5 + 0.5 * math.sin(2 * math.pi * (x + 2 * y) / 64.0))
            + (255,))
    for k in range(3):
        y0 = 10 + 21 * k
        c.paint(lambda x, y, y0=y0: abs(y - y0 - 2.5 * math.sin(2 * math.pi * x / 32.0 + k)) - 0.6,
                rgba(WATER_LIGHT, 26))
    for x, y, r in ((12, 8, 2.4), (44, 20, 1.6), (30, 44, 2.8), (54, 56, 1.8), (6, 36, 1.4)):
        for wx in (-64, 0, 64):
            for wy in (-64, 0, 64):
                c.paint(shell_of(circle(x + wx, y + wy, r), 0.8), rgba(WATER_LIGHT, 70),
                        box=(x + wx - 4, y + wy - 4, x + wx + 4, y + wy + 4))
    return c


def list_frame(along_x):
    """A brass rod of the list pages' frame, shaded across its thickness: a
    dark line at both edges and a highlight along its upper (or left) third.
    One picture per direction, so the shading runs across the rod whichever
    way the page stretches it."""
    long_side, thick = 64, 16
    c = Canvas(long_side, thick) if along_x else Canvas(thick, long_side)

    def across(x, y):
        t = (y if along_x else x) / thick
        body = mix(GOLD_LIGHT, GOLD_DARK, min(1.0, abs(t - 0.35) * 2.2))
        edge = min(1.0, min(t, 1 - t) * 6)
        return mix(BRASS_LINE, body, edge) + (255,)
    c.paint(lambda x, y: -1.0, across)
    return c


def iris_blade():
    """One leaf of the iris that closes over a level before its results: a
    slate plate with a brass leading edge. The transition turns and scales it,
    so it is opaque to its edges."""
    c = Canvas(128, 128)
    c.paint(lambda x, y: -1.0, lambda x, y: mix(SLATE_LIGHT, SLATE_DARK, (x + y) / 256.0) + (255,))
    for k in range(1, 4):
        c.paint(lambda x, y, k=k: abs(x - y - 40 * k + 80) - 0.8, (255, 255, 255, 14))
    c.paint(lambda x, y: x - 7.0, lambda x, y: mix(GOLD_LIGHT, GOLD_DARK, y / 128.0) + (255,), soft=1.0)
    c.paint(lambda x, y: abs(x - 7.5) - 0.8, rgba(BRASS_LINE))
    for y in range(12, 128, 24):
        c.paint(circle(3.5, y, 1.8), rgba((255, 236, 170)))
    return c


def lighting():
    """The language page's light, laid over its backdrop by multiplying: clear
    (no change) in a warm middle, darkening towards the edges and corners."""
    c = Canvas(128, 192)

    def light(x, y):
        d = min(1.0, math.hypot((x - 64) / 76.0, (y - 84) / 118.0))
        dark = max(0.0, d - 0.35) / 0.65
        a = int(255 * min(1.0, 0.15 + 0.75 * dark * dark))
        warm = mix((255, 236, 200), (60, 70, 90), dark)
        return warm + (a,)
    c.paint(lambda x, y: -1.0, light)
    return c


def pause_backdrop():
    """Dims the level: darker at the edges, so the middle stays readable."""
    c = Canvas(64, 96)
    c.paint(lambda x, y: -1.0,
            lambda x, y: rgba(SLATE_DARK, int(140 + 80 * min(1.0, math.hypot((x - 32) / 32.0, (y - 48) / 48.0)))))
    return c


def pause_emblem():
    c = Canvas(48, 48)
    medal(c, 24, 24, 22)
    for dx in (-5, 5):
        bar = rbox(24 + dx, 24, 3, 9, 1.5)
        c.paint(bar, (245, 240, 225, 240))
    return c


# --- image lists -------------------------------------------------------------------

def write_atlas(stem, pictures, width, comment, base=FOLDER, extension=".imagelist"):
    """Packs the pictures (name -> Canvas) onto <stem>.png, two pixels apart,
    and writes its image list <stem><extension>."""
    K.pack_atlas(list(pictures.items()), stem + ".png", stem + extension, base_path=base, width=width,
                 comment="%s (tools/make_screen_art.py)" % comment, sheet_folder=FOLDER)


def main():
    drawn = {"ach_persistence.png": achievement_persistence, "ach_one_bonus.png": achievement_one_bonus}
    medals = {}
    for row in seed_rows("Achievements"):
        image = row[4]
        medals[image] = drawn[image]() if image in drawn else achievement_generic(image)
    write_atlas("achievements_lite", dict(medals, **{
        "ach_locked.png": achievement_locked(),
        "ach_new.png": new_badge(),
        "ach_separator.png": separator(GOLD_LIGHT),
    }), 256, "The achievements page: medals, the locked medal, the new badge, the row separator")
    for name, pic in medals.items():
        pic.save(os.path.join(TEXTURES, "Achievements", name))

    # Every collectible of the seed with pictures (its icon and its large
    # picture), and every find drawn here: a save made before a find left the
    # seed may still hold it.
    finds = [(row[6], row[4], row[5]) for row in seed_rows("CollectibleInfo") if row[4] and row[5]]
    finds += [(base, base + "_icon.png", base + "_full.png") for base in sorted(COLLECTIBLES)
              if base not in [f[0] for f in finds]]
    icons = {icon: collectible_icon(base) for base, icon, _ in finds}
    write_atlas("collectibles_lite", dict(icons, **{
        **{"collectible_unknown_find_%d.png" % (k + 1): collectible_unknown((240, 214, 170), k) for k in range(3)},
        **{"collectible_unknown_tool_%d.png" % (k + 1): collectible_unknown((150, 210, 230), k) for k in range(3)},
        "collectible_new.png": new_badge(),
        "collectible_separator.png": separator((120, 230, 220)),
    }), 256, "The collection album: icons, the slots of finds not yet made, the new badge, the separator")
    for name, pic in icons.items():
        pic.save(os.path.join(TEXTURES, name))

    write_atlas("collectibles", {full: collectible_full(base) for base, _, full in finds}, 512,
                "The large pictures the collection album shows")

    write_atlas("collectible_screen", {
        "ui_orb_top.png": gadget_plate(False),
        "ui_orb_bottom.png": gadget_plate(True),
        "ui_orb_arm.png": pipe(104, 22),
        "ui_orb_arm_top_2_left.png": pipe(160, 22, joint=True),
        "ui_orb_arm_bottom_2_left.png": pipe(160, 22, joint=True, rivets=True),
        "ui_orb_icon_secret.png": orb_icon_secret(),
        "ui_orb_icon_ach.png": orb_icon_achievements(),
        "bonus_locked.png": bonus_dress("locked", False),
        "bonus_ready.png": bonus_dress("ready", False),
        "bonus_ready_down.png": bonus_dress("ready", True),
        "bonus_done.png": bonus_dress("done", False),
        "bonus_done_down.png": bonus_dress("done", True),
        "bonus_key.png": key_icon(),
    }, 512, "The list pages' opening gadget and the bonus-level button's looks")

    write_atlas("credits", {"credits_emblem.png": credits_emblem()}, 64, "The credits page's emblem")
    credits_band().save(os.path.join(TEXTURES, "credits_band.png"))

    popup = os.path.join(TEXTURES, "Popup")
    popup_panel().save(os.path.join(popup, "panel.png"))
    popup_star().save(os.path.join(popup, "star.png"))
    tube_water().save(os.path.join(popup, "tube_water.png"))
    tube_wall().save(os.path.join(popup, "tube_wall.png"))
    tube_glass().save(os.path.join(popup, "tube_glass.png"))
    bonus_frame().save(os.path.join(popup, "bonus_frame.png"))
    unknown = collectible_unknown((240, 214, 170))
    unknown.save(os.path.join(popup, "collectible_unknown.png"))

    list_backdrop().save(os.path.join(TEXTURES, "list_backdrop.png"))
    list_frame(True).save(os.path.join(TEXTURES, "list_frame_h.png"))
    list_frame(False).save(os.path.join(TEXTURES, "list_frame_v.png"))
    iris_blade().save(os.path.join(TEXTURES, "ui_iris.png"))
    # The language page asks for this light as a WebP in the content root.
    lighting().save_webp(os.path.join(TEXTURES, "..", "..", "Textures", "credits_lighting.webp"))

    pause = os.path.join(TEXTURES, "Pause")
    pause_backdrop().save(os.path.join(pause, "backdrop.png"))
    pause_emblem().save(os.path.join(pause, "emblem.png"))


if __name__ == "__main__":
    main()
