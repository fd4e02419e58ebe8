#!/usr/bin/env python3
"""Paints the pictures of the level's objects and writes what shows them:

  Content/Tarrow/Textures/objects.png + objects.imagelist
      one sheet of every object picture (spouts, generators, portals, doors,
      star seeds, switches, bombs, fans, converters, grates, icicles, mirrors,
      blocks, paddles, floaters, balloons, collectibles, the vacuum);
      the image names live under /Tarrow/Textures/objects/
  Content/Tarrow/Textures/pipe_elbow.png, pipe_endcap.png, track_texture.png,
  track_joint.png
      pictures the pipes and motor-path tracks draw as whole textures
  Content/Tarrow/Objects/<name>_sprite.xml
      the sprite files the object definitions name (animations over the sheet)
  Content/Tarrow/Curves/rocking_curve.xml, StarScaleCurve.xml, test_curve_1.xml
      the curves the level's algae and star seeds move with

Object pictures are drawn upright in the object's own frame (up is up), at
64 pixels per world unit of the size the definition gives the sprite, lit
from the upper left, and stored premultiplied (objects are drawn with
one / one-minus-source-alpha). Run again after changing this script; the
outputs are committed.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OBJECTS = os.path.join(HERE, "..", "Content", "Tarrow", "Objects")
CURVES = os.path.join(HERE, "..", "Content", "Tarrow", "Curves")
BASE = "/Tarrow/Textures/objects/"


def shaded(base, cx, cy, r, **kw):
    return K.lit(base, cx, cy, r, **kw)


def bolt(c, x, y, r=2.5):
    c.paint(K.circle(x, y, r), shaded((170, 170, 160), x, y, r, light=0.6, shadow=0.6))


# ---- Water machines ---------------------------------------------------------------------------


def spout_body():
    """A brass faucet: a pipe coming down from the top into a flanged housing with a valve wheel."""
    c = K.Canvas(128, 96)
    c.paint(K.box(64, 14, 16, 16), shaded(K.STEEL, 64, 14, 16))
    c.paint(K.box(64, 30, 30, 5, 2), shaded(K.BRASS, 64, 30, 30))
    c.paint(K.box(64, 60, 40, 26, 10), shaded(K.BRASS, 64, 60, 40, rim=(110, 80, 34)))
    c.paint(K.box(64, 88, 18, 8, 3), shaded(K.BRASS, 64, 88, 18, rim=(110, 80, 34)))
    for x in (34, 94):
        bolt(c, x, 44)
        bolt(c, x, 76)
    # Valve wheel.
    wheel = K.subtract(K.circle(64, 58, 15), K.circle(64, 58, 11))
    spokes = K.union(K.segment(52, 58, 76, 58, 2.2), K.segment(64, 46, 64, 70, 2.2))
    c.paint(K.union(wheel, spokes), shaded((190, 60, 50), 64, 58, 15))
    c.paint(K.circle(64, 58, 4), shaded((220, 200, 150), 64, 58, 4))
    return c


def spout_mouth():
    c = K.Canvas(64, 64)
    c.paint(K.ellipse(32, 30, 26, 20), shaded(K.BRASS, 32, 30, 26, rim=(110, 80, 34)))
    c.paint(K.ellipse(32, 36, 16, 10), (30, 24, 20))
    c.paint(K.ellipse(32, 38, 10, 5), K.WATER, 0.7)
    return c


def generator(tint=None, glow=True):
    """A round machine with a glass window; the glow is its heart. `tint` marks a kill state."""
    c = K.Canvas(128, 128)
    c.paint(K.box(64, 112, 50, 14, 6), shaded(K.SLATE, 64, 112, 50, rim=K.SLATE_DARK))
    c.paint(K.circle(64, 60, 50), shaded(K.SLATE, 64, 60, 50, rim=K.SLATE_DARK, grain=0.15, seed=3))
    c.paint(K.ring(64, 60, 44, 3), shaded(K.BRASS, 64, 60, 44))
    for k in range(8):
        a = k * math.pi / 4 + math.pi / 8
        bolt(c, 64 + math.cos(a) * 44, 60 + math.sin(a) * 44, 3)
    core = tint or (90, 230, 255)
    c.paint(K.circle(64, 60, 34), K.radial(58, 54, 36, [(0, K.mix(core, (255, 255, 255), 0.7)), (0.6, core),
                                                        (1.0, K.scale_rgb(core, 0.4))]))
    if glow:
        c.glow(64, 60, 34, core, 0.5)
    c.paint(K.ellipse(50, 44, 12, 7), (255, 255, 255), 0.35)
    return c


def gear():
    c = K.Canvas(64, 64)
    teeth = []
    for k in range(10):
        a = k * math.pi / 5
        teeth.append(K.segment(32 + math.cos(a) * 18, 32 + math.sin(a) * 18,
                               32 + math.cos(a) * 27, 32 + math.sin(a) * 27, 4.0))
    body = K.subtract(K.union(K.circle(32, 32, 22), *teeth), K.circle(32, 32, 7))
    c.paint(body, shaded(K.BRASS, 32, 32, 27, rim=(110, 80, 34)))
    c.paint(K.ring(32, 32, 14, 1.2), (120, 90, 40), 0.7)
    return c


# ---- Goal ---------------------------------------------------------------------------------------


def portal():
    """The goal: a stone hut with a round-topped archway and a warm lamp above it."""
    c = K.Canvas(160, 192)
    stones = K.union(K.box(80, 120, 74, 70, 8), K.circle(80, 70, 74))
    mortar = (70, 62, 56)

    def masonry(x, y, d):
        row = int(y // 22)
        off = 16 if row % 2 else 0
        edge = min((x + off) % 32, y % 22)
        n = K.noise(x, y, 6, 17)
        base = K.mix((120, 108, 96), (158, 146, 128), n)
        if edge < 2:
            return mortar
        k = 1.0 + 0.25 * K.clamp01((80 - x + 120 - y) / 160)
        return K.scale_rgb(base, k)

    c.paint(K.intersect(stones, K.box(80, 110, 80, 90)), masonry)
    c.outline(K.intersect(stones, K.box(80, 110, 80, 90)), (60, 52, 46), 2.0)
    arch = K.union(K.box(80, 140, 40, 50), K.circle(80, 90, 40))
    c.paint(arch, (28, 22, 24))
    c.paint(K.subtract(K.union(K.box(80, 140, 46, 50), K.circle(80, 90, 46)), arch),
            shaded((176, 160, 140), 80, 100, 46))
    c.outline(arch, (60, 52, 46), 1.5)
    # The lamp over the arch.
    c.glow(80, 30, 28, K.WARM, 0.6)
    c.paint(K.circle(80, 30, 9), K.radial(78, 28, 9, [(0, (255, 255, 220)), (1, K.WARM)]))
    return c


def lamp(on):
    c = K.Canvas(32, 32)
    if on:
        c.glow(16, 16, 16, K.WARM, 0.8)
    c.paint(K.circle(16, 16, 8), K.radial(14, 14, 9, [(0, (255, 250, 210) if on else (120, 110, 90)),
                                                      (1, K.WARM if on else (70, 62, 50))]))
    c.outline(K.circle(16, 16, 8), (60, 50, 40), 1.5)
    return c


def door_panel(open_):
    c = K.Canvas(96, 128)
    if open_:
        c.paint(K.box(48, 64, 46, 62, 4), K.radial(48, 80, 70, [(0, (70, 60, 50)), (1, (20, 16, 18))]))
        c.paint(K.box(10, 64, 8, 62, 2), shaded((150, 100, 60), 10, 64, 8))
        return c
    for k in range(4):
        x = 12 + 24 * k
        c.paint(K.box(x, 64, 11.5, 62, 2),
                shaded(K.scale_rgb((150, 100, 60), 0.9 + 0.08 * (k % 2)), x, 64, 30, grain=0.25, seed=k))
    for y in (24, 104):
        c.paint(K.box(48, y, 46, 5, 2), shaded((60, 60, 66), 48, y, 46))
        for x in (10, 86):
            bolt(c, x, y, 2.2)
    c.paint(K.circle(78, 66, 5), shaded(K.BRASS, 78, 66, 5))
    return c


def door_frame():
    c = K.Canvas(116, 148)
    outer = K.box(58, 74, 57, 73, 6)
    inner = K.box(58, 76, 48, 64, 3)
    c.paint(K.subtract(outer, inner), shaded((120, 110, 100), 58, 74, 57, rim=(60, 54, 48), grain=0.3, seed=8))
    c.paint(K.box(58, 6, 57, 5, 3), shaded((90, 84, 80), 58, 6, 57))
    return c


# ---- Star seed ----------------------------------------------------------------------------------


def star_halo():
    c = K.Canvas(96, 96)
    for k in range(12):
        a = k * math.pi / 6
        c.paint(K.polygon([(48, 48), (48 + math.cos(a - 0.09) * 46, 48 + math.sin(a - 0.09) * 46),
                           (48 + math.cos(a + 0.09) * 46, 48 + math.sin(a + 0.09) * 46)]),
                (255, 230, 140), 0.35, soft=2.0)
    c.glow(48, 48, 40, (255, 210, 110), 0.5)
    return c


def star_ring():
    c = K.Canvas(96, 96)
    c.paint(K.ring(48, 48, 40, 3.5), shaded(K.BRASS, 48, 48, 40))
    for k in range(5):
        a = k * 2 * math.pi / 5 - math.pi / 2
        c.paint(K.circle(48 + math.cos(a) * 40, 48 + math.sin(a) * 40, 4), shaded((255, 230, 150), 48, 48, 40))
    return c


def star_fill(full):
    c = K.Canvas(96, 96)
    if full:
        K.gold_star(c, 48, 50, 44, 20)
    else:
        dark = K.radial(40, 38, 50, [(0, (70, 90, 110)), (1, (30, 40, 56))])
        c.paint(K.polygon(K.star_points(48, 50, 44, 20, 5)), dark, 0.85)
    return c


def star_outline():
    c = K.Canvas(96, 96)
    c.outline(K.polygon(K.star_points(48, 50, 44, 20, 5)), (255, 236, 170), 3.0)
    c.paint(K.ellipse(38, 36, 6, 3.5), (255, 255, 255), 0.5)
    return c


# ---- Switches, bombs, fans, converters ------------------------------------------------------------


def switch_plate(on):
    c = K.Canvas(256, 64)
    c.paint(K.box(128, 40, 124, 20, 8), shaded(K.SLATE, 128, 40, 124, rim=K.SLATE_DARK))
    c.paint(K.box(128, 22, 110, 6, 3), shaded((190, 180, 160), 128, 22, 110))
    light = (110, 255, 120) if on else (200, 60, 50)
    if on:
        c.glow(128, 44, 20, light, 0.6)
    c.paint(K.circle(128, 44, 8), K.radial(126, 42, 9, [(0, K.mix(light, (255, 255, 255), 0.5)), (1, light)]))
    for x in (20, 236):
        bolt(c, x, 44, 3)
    return c


def switch_button(on):
    c = K.Canvas(64, 64)
    colour = (110, 210, 110) if on else (210, 80, 60)
    c.paint(K.box(32, 50, 8, 12, 2), shaded(K.STEEL, 32, 50, 8))
    c.paint(K.ellipse(32, 28, 26, 18), shaded(colour, 32, 28, 26, rim=K.scale_rgb(colour, 0.5)))
    c.paint(K.ellipse(24, 20, 8, 4), (255, 255, 255), 0.45)
    return c


def bomb(flash):
    c = K.Canvas(64, 64)
    body = (200, 60, 40) if flash else (50, 50, 60)
    if flash:
        c.glow(32, 36, 30, (255, 120, 60), 0.7)
    c.paint(K.box(40, 14, 6, 5, 1), shaded(K.STEEL, 40, 14, 6))
    c.paint(K.segment(42, 10, 50, 4, 1.5), (150, 120, 80))
    c.paint(K.circle(52, 3.5, 3), (255, 220, 100))
    c.paint(K.circle(30, 38, 22), shaded(body, 30, 38, 22, light=0.6, shadow=0.5))
    c.paint(K.ellipse(22, 30, 6, 4), (255, 255, 255), 0.4)
    return c


def bomb_burst():
    c = K.Canvas(64, 64)
    c.glow(32, 32, 32, (255, 190, 90), 0.9)
    c.paint(K.polygon(K.star_points(32, 32, 30, 12, 8)), K.radial(32, 32, 30, [(0, (255, 255, 220)), (1, K.FIRE)]))
    return c


def fan_blades(turn=0.0):
    """Three blades; `turn` (radians) rotates them, for the frames of the spin."""
    c = K.Canvas(96, 96)
    parts = []
    for k in range(3):
        a = k * 2 * math.pi / 3 + turn
        tip = (48 + math.cos(a) * 44, 48 + math.sin(a) * 44)
        side = (48 + math.cos(a + 0.55) * 30, 48 + math.sin(a + 0.55) * 30)
        parts.append(K.polygon([(48, 48), side, tip, (48 + math.cos(a - 0.15) * 40, 48 + math.sin(a - 0.15) * 40)]))
    c.paint(K.union(*parts), shaded((170, 190, 200), 48, 48, 44, rim=(80, 90, 100)))
    c.paint(K.circle(48, 48, 9), shaded(K.BRASS, 48, 48, 9))
    return c


def fan_housing():
    c = K.Canvas(192, 128)
    c.paint(K.box(96, 96, 92, 28, 10), shaded(K.SLATE, 96, 96, 92, rim=K.SLATE_DARK))
    grille = K.box(96, 50, 70, 40, 6)
    c.paint(grille, shaded((80, 86, 96), 96, 50, 70))
    for k in range(7):
        x = 40 + k * 19
        c.paint(K.box(x, 50, 2.5, 38, 1), shaded((170, 178, 190), x, 50, 38))
    for x in (14, 178):
        bolt(c, x, 100, 3.5)
    return c


def converter_bulb(colour, bubbles):
    c = K.Canvas(64, 64)
    c.paint(K.circle(32, 32, 30), shaded(K.BRASS, 32, 32, 30, rim=(110, 80, 34)))
    c.paint(K.circle(32, 32, 23), K.radial(28, 26, 26, [(0, K.mix(colour, (255, 255, 255), 0.5)), (1, colour)]))
    for k in range(bubbles):
        x, y = 24 + 16 * K.hash01(k, 1, 31), 22 + 22 * K.hash01(k, 2, 31)
        c.outline(K.circle(x, y, 3 + 2 * K.hash01(k, 3, 31)), (255, 255, 255), 1.2, 0.6)
    c.paint(K.ellipse(24, 20, 8, 5), (255, 255, 255), 0.45)
    return c


def converter_handle():
    c = K.Canvas(32, 96)
    c.paint(K.box(16, 60, 4, 34, 2), shaded(K.STEEL, 16, 60, 8))
    c.paint(K.circle(16, 14, 12), shaded((200, 70, 50), 16, 14, 12))
    return c


# ---- Bars, blocks, paddles ------------------------------------------------------------------------


def grate():
    c = K.Canvas(256, 26)
    c.paint(K.box(128, 4, 126, 3.5, 2), shaded((90, 84, 80), 128, 4, 126))
    c.paint(K.box(128, 22, 126, 3.5, 2), shaded((90, 84, 80), 128, 22, 126))
    for k in range(16):
        x = 8 + k * 16
        c.paint(K.box(x, 13, 3, 12, 1.5), shaded((120, 116, 112), x, 13, 6))
    return c


def mirror():
    c = K.Canvas(256, 38)
    c.paint(K.box(128, 25, 126, 12, 4), shaded((110, 80, 50), 128, 25, 126))
    c.paint(K.box(128, 10, 124, 7, 2), lambda x, y, d: K.mix((250, 252, 255), (150, 170, 190),
                                                              0.5 + 0.5 * math.sin(x / 14.0)))
    return c


def rock_block():
    c = K.Canvas(128, 128)
    body = K.polygon([(8, 18), (30, 4), (96, 6), (122, 24), (124, 100), (104, 124), (26, 122), (4, 98)])
    c.paint(body, shaded(K.SLATE, 64, 64, 64, rim=K.SLATE_DARK, grain=0.35, seed=4))
    for a, b in (((30, 40), (60, 58)), ((60, 58), (58, 96)), ((80, 30), (100, 50))):
        c.paint(K.segment(a[0], a[1], b[0], b[1], 1.2), K.SLATE_DARK, 0.8)
    return c


def stopper():
    c = K.Canvas(128, 128)
    c.paint(K.box(64, 64, 60, 60, 10), shaded((150, 140, 170), 64, 64, 60, rim=(70, 60, 90), grain=0.2, seed=5))
    c.paint(K.circle(64, 64, 24), K.radial(58, 58, 26, [(0, (240, 240, 255)), (1, (130, 120, 170))]))
    c.outline(K.circle(64, 64, 24), (70, 60, 90), 2.0)
    return c


def paddle():
    c = K.Canvas(256, 16)
    c.paint(K.box(128, 8, 127, 7, 3), shaded((170, 120, 70), 128, 8, 127, rim=(90, 60, 30), grain=0.2, seed=6))
    return c


def hub(on):
    c = K.Canvas(64, 64)
    if on:
        c.glow(32, 32, 32, (120, 255, 200), 0.6)
    c.paint(K.circle(32, 32, 24), shaded(K.STEEL, 32, 32, 24, rim=(70, 76, 86)))
    c.paint(K.circle(32, 32, 9), (120, 255, 200) if on else (90, 100, 110))
    return c


def crate():
    c = K.Canvas(128, 128)
    wood = (176, 124, 70)
    c.paint(K.box(64, 64, 62, 62, 4), shaded(wood, 64, 64, 62, rim=(90, 60, 30), grain=0.3, seed=9))
    inner = K.box(64, 64, 46, 46)
    c.paint(inner, shaded(K.scale_rgb(wood, 0.85), 64, 64, 46, grain=0.3, seed=10))
    c.paint(K.intersect(K.segment(18, 18, 110, 110, 8), inner), shaded(wood, 64, 64, 62))
    for x, y in ((10, 10), (118, 10), (10, 118), (118, 118)):
        bolt(c, x, y, 3)
    return c


def vacuum():
    c = K.Canvas(256, 192)
    c.paint(K.polygon([(20, 4), (236, 4), (170, 90), (86, 90)]), shaded((130, 80, 150), 128, 50, 110, rim=(60, 30, 70)))
    c.paint(K.box(128, 140, 90, 50, 16), shaded((110, 70, 130), 128, 140, 90, rim=(60, 30, 70), grain=0.15, seed=12))
    c.paint(K.circle(128, 140, 26), K.radial(122, 134, 28, [(0, (255, 220, 255)), (1, (200, 80, 200))]))
    c.paint(K.ellipse(128, 10, 104, 6), (40, 20, 40), 0.8)
    return c


def ray_emitter():
    c = K.Canvas(128, 128)
    c.paint(K.box(64, 80, 56, 44, 8), shaded(K.SLATE, 64, 80, 56, rim=K.SLATE_DARK))
    c.paint(K.box(64, 26, 22, 22, 4), shaded(K.COPPER, 64, 26, 22))
    c.paint(K.ellipse(64, 8, 18, 5), (255, 140, 60))
    c.paint(K.circle(64, 84, 18), K.radial(60, 80, 20, [(0, (255, 230, 160)), (1, (220, 80, 30))]))
    return c


def hot_ball():
    c = K.Canvas(128, 128)
    c.glow(64, 64, 64, (255, 140, 60), 0.5)
    hot = K.radial(50, 50, 64, [(0, (255, 250, 200)), (0.5, (255, 150, 50)), (1, (170, 40, 10))])
    c.paint(K.circle(64, 64, 54), hot)
    c.paint(K.ellipse(46, 42, 14, 8), (255, 255, 255), 0.4)
    return c


def balloon():
    c = K.Canvas(128, 128)
    rubber = K.radial(46, 44, 76, [(0, (255, 170, 160)), (0.5, (220, 70, 70)), (1, (120, 20, 30))])
    c.paint(K.circle(64, 64, 60), rubber, 0.92)
    c.paint(K.ellipse(44, 38, 14, 9), (255, 255, 255), 0.5)
    return c


def balloon_knot():
    c = K.Canvas(32, 32)
    c.paint(K.polygon([(8, 6), (24, 6), (18, 26), (14, 26)]), shaded((220, 80, 80), 16, 14, 12))
    return c


def collectible_ring():
    c = K.Canvas(128, 128)
    c.glow(64, 64, 60, (255, 220, 140), 0.5)
    for k in range(8):
        a = k * math.pi / 4
        c.paint(K.segment(64 + math.cos(a) * 34, 64 + math.sin(a) * 34,
                          64 + math.cos(a) * 58, 64 + math.sin(a) * 58, 3), (255, 240, 190), 0.5, soft=2.0)
    c.paint(K.ring(64, 64, 32, 2.5), (255, 240, 190), 0.8)
    return c


def gem():
    c = K.Canvas(128, 128)
    top = [(30, 44), (50, 24), (78, 24), (98, 44)]
    body = K.polygon(top + [(64, 112)])
    colours = [(90, 220, 200), (40, 170, 170), (20, 120, 140), (120, 240, 220)]
    c.paint(body, colours[1])
    c.paint(K.polygon([(30, 44), (98, 44), (64, 112)]), colours[2])
    c.paint(K.polygon([(30, 44), (64, 44), (64, 112)]), colours[0])
    c.paint(K.polygon([(50, 24), (78, 24), (70, 44), (58, 44)]), colours[3])
    c.outline(body, (20, 80, 90), 2.0)
    c.paint(K.polygon(K.star_points(52, 34, 10, 2, 4)), (255, 255, 255), 0.9)
    return c


def icicle_body(shine):
    c = K.Canvas(128, 224)
    shape = K.polygon([(10, 8), (118, 8), (96, 60), (80, 150), (64, 218), (50, 140), (34, 70)])
    c.paint(shape, lambda x, y, d: K.mix((235, 250, 255), (120, 190, 240), K.clamp01((x - 10) / 110.0)), 0.9)
    c.outline(shape, (255, 255, 255), 1.5)
    c.paint(K.segment(40, 20, 60, 150, 2.5), (255, 255, 255), 0.6)
    if shine:
        c.paint(K.polygon(K.star_points(52, 60, 22, 3, 4)), (255, 255, 255))
    return c


def icicle_glow():
    c = K.Canvas(96, 144)
    for y in range(144):
        for x in range(96):
            r = math.hypot((x - 48) / 48.0, (y - 60) / 84.0)
            if r < 1:
                c.add(x, y, (140, 210, 255), 0.5 * (1 - r) ** 2)
    return c


def seaweed():
    c = K.Canvas(32, 64)
    c.paint(K.ellipse(16, 32, 12, 30), shaded(K.MOSS, 16, 32, 12, rim=(30, 70, 30)))
    c.paint(K.segment(16, 4, 16, 60, 1), (120, 190, 90), 0.8)
    return c


# ---- Whole textures (pipes and tracks) --------------------------------------------------------------


def pipe_elbow():
    """A round flanged joint: the same from every side, so it suits any turn."""
    c = K.Canvas(64, 64)
    c.paint(K.circle(32, 32, 30), shaded((140, 148, 160), 32, 32, 30, rim=(60, 64, 72)))
    c.paint(K.circle(32, 32, 20), shaded((170, 178, 190), 32, 32, 20))
    for k in range(6):
        a = k * math.pi / 3
        bolt(c, 32 + math.cos(a) * 25, 32 + math.sin(a) * 25, 2.5)
    return c


def pipe_endcap():
    c = K.Canvas(64, 64)
    c.paint(K.circle(32, 32, 30), shaded((140, 148, 160), 32, 32, 30, rim=(60, 64, 72)))
    c.paint(K.circle(32, 32, 17), (30, 30, 34))
    return c


def track_texture():
    """A rail: a dark bar along u with wooden sleepers across it, repeating in u."""
    c = K.Canvas(64, 32)
    for x in (8, 40):
        c.paint(K.box(x + 8, 16, 6, 15, 1.5), shaded((140, 100, 60), x + 8, 16, 15, grain=0.3, seed=x))
    c.paint(K.box(32, 16, 40, 4), shaded((110, 114, 124), 32, 16, 4))
    for y in (10, 22):
        c.paint(K.box(32, y, 40, 1.2), (70, 72, 80), 0.9)
    return c


def track_joint():
    c = K.Canvas(32, 32)
    c.paint(K.circle(16, 16, 8), shaded((110, 114, 124), 16, 16, 8, rim=(60, 62, 70)))
    return c


# ---- Sprite files -------------------------------------------------------------------------------------


def animation(name, frames, fps=1, loop=True):
    mode = 'playbackMode="loop" loopCount="-1"' if loop else 'playbackMode="once"'
    lines = ['  <Animation name="%s" %s fps="%g" textureBasePath="%s" atlas="/Tarrow/Textures/objects.imagelist">'
             % (name, mode, fps, BASE)]
    lines += ['    <Frame name="%s.png"/>' % f for f in frames]
    lines.append("  </Animation>")
    return "\n".join(lines)


def write_sprite(name, note, animations):
    text = ['<?xml version="1.0" encoding="UTF-8"?>',
            "<!-- %s Generated by tools/make_object_art.py. -->" % note, "<Sprite>"]
    text += animations
    text.append("</Sprite>")
    with open(os.path.join(OBJECTS, name), "w") as f:
        f.write("\n".join(text) + "\n")


def idle(frame):
    return [animation("IDLE", [frame])]


SPRITES = {
    "spout_body_sprite.xml": ("A faucet housing.", idle("spout_body")),
    "spout_mouth_sprite.xml": ("The spout's mouth.", idle("spout_mouth")),
    "generator_body_sprite.xml": ("A glowing generator; the kill animations show what killed it.", [
        animation("IDLE", ["generator"]),
        animation("GOO_KILL", ["generator", "generator_goo"], 4, False),
        animation("HEAT_KILL", ["generator", "generator_heat"], 4, False),
        animation("COLD_KILL", ["generator", "generator_cold"], 4, False)]),
    "gear_sprite.xml": ("A brass gear.", idle("gear")),
    "portal_sprite.xml": ("The goal hut with its arch.", idle("portal")),
    "lamp_sprite.xml": ("A small lamp, lit while running.", [animation("IDLE", ["lamp_off"]),
                                                           animation("IDLE_ON", ["lamp_on"])]),
    "door_sprite.xml": ("A plank door; OPEN shows the dark doorway.", [
        animation("IDLE", ["door_closed"]), animation("CLOSED", ["door_closed"]),
        animation("OPEN", ["door_open"])]),
    "door_frame_sprite.xml": ("The stone frame around a door.", idle("door_frame")),
    "star_halo_sprite.xml": ("The star seed's turning halo.", idle("star_halo")),
    "star_ring_sprite.xml": ("The star seed's ring.", idle("star_ring")),
    "star_fill_sprite.xml": ("The star seed's body: dark glass until it is full.", [
        animation("IDLE", ["star_empty"]), animation("EMPTY", ["star_empty"]), animation("FULL", ["star_full"])]),
    "star_outline_sprite.xml": ("The star seed's bright outline.", idle("star_outline")),
    "switch_sprite.xml": ("A pressure plate with a lamp: red when off, green when on.", [
        animation("IDLE", ["switch_plate_off"]), animation("IDLE_ON", ["switch_plate_on"]),
        animation("TURN_ON", ["switch_plate_off", "switch_plate_on"], 8, False),
        animation("TURN_OFF", ["switch_plate_on", "switch_plate_off"], 8, False)]),
    "switch_button_sprite.xml": ("The switch's push button.", [
        animation("IDLE", ["switch_button_off"]), animation("IDLE_ON", ["switch_button_on"]),
        animation("TURN_ON", ["switch_button_off", "switch_button_on"], 8, False),
        animation("TURN_OFF", ["switch_button_on", "switch_button_off"], 8, False)]),
    "bomb_sprite.xml": ("The bomb: resting, flashing while its fuse burns, bursting.", [
        animation("BOMB_IDLE", ["bomb"]),
        animation("BOMB_FLASH", ["bomb", "bomb_flash"] * 3, 6, False),
        animation("BOMB_EXPLODE", ["bomb_flash", "bomb_burst", "bomb_burst"], 8, False)]),
    "fan_blades_sprite.xml": ("Three fan blades; On spins them (the fan sets the speed).", [
        animation("IDLE", ["fan_blades_1"]),
        animation("On", ["fan_blades_%d" % (k + 1) for k in range(4)], 16)]),
    "fan_part_sprite.xml": ("The fan's housing and grille.", idle("fan_housing")),
    "fluid_converter_fluid_sprite.xml": ("A converter bulb of water.", [
        animation("IDLE", ["converter_water"]), animation("IN", ["converter_empty", "converter_water"], 6, False),
        animation("OUT", ["converter_water", "converter_empty"], 6, False)]),
    "converter_steam_sprite.xml": ("A converter bulb of steam.", [
        animation("IDLE", ["converter_steam"]), animation("IN", ["converter_empty", "converter_steam"], 6, False),
        animation("OUT", ["converter_steam", "converter_empty"], 6, False)]),
    "converter_ooze_sprite.xml": ("A converter bulb of black ooze.", [
        animation("IDLE", ["converter_ooze"]), animation("IN", ["converter_empty", "converter_ooze"], 6, False),
        animation("OUT", ["converter_ooze", "converter_empty"], 6, False)]),
    "converter_handle_sprite.xml": ("The converter's pull handle.", idle("converter_handle")),
    "grate_sprite.xml": ("Iron bars.", idle("grate")),
    "mirror_sprite.xml": ("A silvered plate on a wooden back.", idle("mirror")),
    "rock_block_sprite.xml": ("A slate boulder.", idle("rock_block")),
    "stopper_sprite.xml": ("A glassy block beams pass through.", idle("stopper")),
    "paddle_sprite.xml": ("A wooden paddle plank.", idle("paddle")),
    "paddle_hub_sprite.xml": ("A hub that glows while its motor runs.", [animation("IDLE", ["hub_off"]),
                                                                        animation("IDLE_ON", ["hub_on"])]),
    "crate_sprite.xml": ("A wooden crate.", idle("crate")),
    "vacuum_sprite.xml": ("The villain's vacuum with its funnel.", idle("vacuum")),
    "ray_emitter_sprite.xml": ("A temperature ray emitter.", [
        animation("IDLE", ["ray_emitter"]), animation("SHOOT", ["ray_emitter"]),
        animation("PRESSED", ["ray_emitter"])]),
    "balloon_knot_sprite.xml": ("A balloon's knot: hidden on a spout, tied again when it leaves.", [
        animation("IDLE", ["balloon_knot"]), animation("spout", ["balloon_knot"]),
        animation("bind", ["balloon_knot"])]),
    "balloon_sprite.xml": ("A red rubber balloon, stretched over its soft outline.", idle("balloon")),
    "temperature_ball_sprite.xml": ("A hot ball, stretched over its soft outline.", idle("hot_ball")),
    "collectible_backdrop_sprite.xml": ("Rays behind a buried gem.", idle("collectible_ring")),
    "collectible_item_sprite.xml": ("A cut gem.", idle("gem")),
    "icicle_sprite.xml": ("An icicle that glints now and then.", [
        animation("IDLE", ["icicle"]), animation("ICICLE_IDLE", ["icicle"]),
        animation("ICICLE_SHINE", ["icicle_shine", "icicle"], 6, False)]),
    "icicle_glow_sprite.xml": ("The cold glow around an icicle.", idle("icicle_glow")),
    "seaweed_sprite.xml": ("A seaweed leaf.", idle("seaweed")),
}


# ---- Motor-path tracks ------------------------------------------------------------------------------

TRACK = """<?xml version="1.0" encoding="UTF-8"?>
<!-- %s
     The level lays one along every motor path; fluid passes through it (no
     collision). The placeholder shape is replaced by the outline built from
     the path. Generated by tools/make_object_art.py. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="0 -0.3"/>
      <Point pos="1 -0.3"/>
      <Point pos="1 0.3"/>
      <Point pos="0 0.3"/>
    </Shape>
  </Shapes>
  <DefaultProperties>
    <Property name="Type" value="pipe"/>
    <Property name="PipeWidth" value="0.6"/>
    <Property name="GenerateCollision" value="0"/>
%s  </DefaultProperties>
  <Sprites/>
</InteractiveObject>
"""


def write_tracks():
    segmented = "".join('    <Property name="%s" value="%s"/>\n' % kv for kv in (
        ("PipeType", "segmented"),
        ("SegmentedSprite_StraightName", "/Tarrow/Textures/track_texture.png"),
        ("SegmentedSprite_StraightRepeatStep", "1.2"),
        ("SegmentedSpritesAreForeground", "0"),
        ("SegmentedCorners", "90:/Tarrow/Textures/track_joint, 135:/Tarrow/Textures/track_joint"),
        ("SegmentedSprite_CornerScaleFactor", "1.6")))
    smooth = "".join('    <Property name="%s" value="%s"/>\n' % kv for kv in (
        ("PipeType", "smooth"),
        ("Smooth_Texture", "/Tarrow/Textures/track_texture.png")))
    with open(os.path.join(OBJECTS, "obj_tracks.hs"), "w") as f:
        f.write(TRACK % ("A rail of straight pieces with round joints, under an object that runs on a motor path.",
                         segmented))
    with open(os.path.join(OBJECTS, "obj_tracks_smooth.hs"), "w") as f:
        f.write(TRACK % ("A rail bent smoothly along the motor path of an object that falls and swings.", smooth))


# ---- Curves -----------------------------------------------------------------------------------------


def write_curve(name, note, post_loop, keys):
    text = """<?xml version="1.0" encoding="UTF-8"?>
<!-- %s Generated by tools/make_object_art.py. -->
<XnaContent>
  <Asset Type="Framework:Curve">
    <PreLoop>Constant</PreLoop>
    <PostLoop>%s</PostLoop>
    <Keys>%s</Keys>
  </Asset>
</XnaContent>
""" % (note, post_loop, " ".join("%g %g 0 0 Smooth" % k for k in keys))
    with open(os.path.join(CURVES, name), "w") as f:
        f.write(text)


def main():
    pictures = {
        "spout_body": spout_body(), "spout_mouth": spout_mouth(),
        "generator": generator(), "generator_goo": generator((150, 70, 170), False),
        "generator_heat": generator((255, 90, 30)), "generator_cold": generator((210, 240, 255), False),
        "gear": gear(), "portal": portal(), "lamp_on": lamp(True), "lamp_off": lamp(False),
        "door_closed": door_panel(False), "door_open": door_panel(True), "door_frame": door_frame(),
        "star_halo": star_halo(), "star_ring": star_ring(), "star_empty": star_fill(False),
        "star_full": star_fill(True), "star_outline": star_outline(),
        "switch_plate_off": switch_plate(False), "switch_plate_on": switch_plate(True),
        "switch_button_off": switch_button(False), "switch_button_on": switch_button(True),
        "bomb": bomb(False), "bomb_flash": bomb(True), "bomb_burst": bomb_burst(),
        "fan_blades_1": fan_blades(0.0), "fan_blades_2": fan_blades(math.pi / 6),
        "fan_blades_3": fan_blades(math.pi / 3), "fan_blades_4": fan_blades(math.pi / 2), "fan_housing": fan_housing(),
        "converter_water": converter_bulb(K.WATER, 3), "converter_steam": converter_bulb((225, 230, 235), 5),
        "converter_ooze": converter_bulb((70, 40, 80), 2), "converter_empty": converter_bulb((60, 66, 76), 0),
        "converter_handle": converter_handle(), "grate": grate(), "mirror": mirror(), "rock_block": rock_block(),
        "stopper": stopper(), "paddle": paddle(), "hub_off": hub(False), "hub_on": hub(True), "crate": crate(),
        "vacuum": vacuum(), "ray_emitter": ray_emitter(), "balloon_knot": balloon_knot(),
        "balloon": balloon(), "hot_ball": hot_ball(),
        "collectible_ring": collectible_ring(), "gem": gem(), "icicle": icicle_body(False),
        "icicle_shine": icicle_body(True), "icicle_glow": icicle_glow(), "seaweed": seaweed(),
    }
    K.pack_atlas([(n + ".png", c) for n, c in sorted(pictures.items())], "objects.png", "objects.imagelist",
                 base_path=BASE, width=1024)
    for name, canvas in (("pipe_elbow.png", pipe_elbow()), ("pipe_endcap.png", pipe_endcap()),
                         ("track_texture.png", track_texture()), ("track_joint.png", track_joint())):
        canvas.save(os.path.join(K.TEXTURES, name))
    for name, (note, animations) in SPRITES.items():
        write_sprite(name, note, animations)

    write_tracks()
    write_curve("rocking_curve.xml", "A slow rock to and fro, repeating.", "Cycle",
                [(0, 0), (0.25, 1), (0.5, 0), (0.75, -1), (1, 0)])
    write_curve("StarScaleCurve.xml", "A star seed swelling as it takes a drop and settling back to 1.",
                "Constant", [(0, 1), (0.07, 1.2), (0.3, 1)])
    write_curve("test_curve_1.xml", "A star seed's gentle bob, one cycle per unit.", "Cycle",
                [(0, 0), (0.25, 0.12), (0.5, 0), (0.75, -0.12), (1, 0)])


if __name__ == "__main__":
    main()
