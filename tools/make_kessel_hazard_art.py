#!/usr/bin/env python3
"""Paints the earlier game's bombs, collectibles, hot and cold emitters and
dirty walls, and writes their object definition files, under Content/Kessel/:

  Textures/hazards.png, Textures/hazards.imagelist   one sheet of every frame
  Objects/<kind>_sprite.xml                          the sprites (animations)
  Objects/bomb.hs, collectible.hs, icicle.hs,        the object definitions
  heat_block.hs, dirty_wall.hs, algae_hider.hs

Object units, shape winding and the upside-down sheet: see kessel_object_kit.py.

Deterministic: a rerun changes nothing. Standard library only.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
import kessel_object_kit as O  # noqa: E402
from kessel_object_kit import circle_points, rect_points, sprite_line  # noqa: E402

ATLAS = "/Textures/hazards.imagelist"
BASE = "/Textures/Hazards/"
NOTE = O.note_for("make_kessel_hazard_art.py")


def shaded(base, cx, cy, r, **kw):
    return K.lit(base, cx, cy, r, **kw)


# ---- Pictures ---------------------------------------------------------------------------


def bomb(fuse_lit, flash):
    """A round iron bomb with a brass cap and a fuse; `flash` glows it red hot."""
    c = K.Canvas(80, 80)
    body = (205, 70, 45) if flash else K.SLATE_DARK
    if flash:
        c.glow(38, 46, 36, (255, 130, 60), 0.8)
    c.paint(K.circle(38, 46, 28), shaded(body, 38, 46, 28, light=0.6, shadow=0.55, rim=K.scale_rgb(body, 0.55)))
    c.paint(K.ring(38, 46, 20, 1.2), K.scale_rgb(body, 1.3), 0.35)
    c.paint(K.box(50, 18, 8, 6, 1.5), shaded(K.BRASS, 50, 18, 8, rim=K.scale_rgb(K.BRASS, 0.6)))
    c.paint(K.segment(54, 12, 64, 5, 1.6), (120, 92, 60))
    if fuse_lit:
        c.glow(66, 4, 8, K.WARM, 0.9)
        c.paint(K.polygon(K.star_points(66, 5, 5, 1.5, 4)), (255, 245, 200))
    c.paint(K.ellipse(27, 35, 7, 4), (255, 255, 255), 0.35)
    return c


def burst(stage):
    """The explosion: a white core that opens into a ring of fire and smoke."""
    c = K.Canvas(80, 80)
    r = 16 + 12 * stage
    c.glow(40, 40, r + 10, K.FIRE, 0.9 - 0.2 * stage)
    if stage:
        for k in range(6):
            a = k * math.pi / 3 + 0.4
            c.paint(K.lumpy(40 + math.cos(a) * r * 0.9, 40 + math.sin(a) * r * 0.9, 7, 0.2, 3, k),
                    (110, 100, 95), 0.6)
    c.paint(K.polygon(K.star_points(40, 40, r, r * 0.45, 9, turn=0.3 * stage)),
            K.radial(40, 40, r, [(0, (255, 255, 225)), (0.45, K.WARM), (1, K.FIRE)]), 1.0 - 0.15 * stage)
    return c


def rays():
    """The soft fan of light behind a buried shell."""
    c = K.Canvas(96, 96)
    c.glow(48, 48, 46, (255, 225, 150), 0.55)
    for k in range(10):
        a = k * math.pi / 5
        c.paint(K.segment(48 + math.cos(a) * 22, 48 + math.sin(a) * 22,
                          48 + math.cos(a) * 44, 48 + math.sin(a) * 44, 2.5), (255, 240, 200), 0.45, soft=2.0)
    return c


def shell():
    """A ribbed scallop shell in warm pink and cream."""
    c = K.Canvas(96, 96)
    fan = K.intersect(K.circle(48, 60, 38), K.box(48, 40, 40, 38))
    c.paint(fan, shaded((235, 175, 150), 48, 44, 38, rim=(150, 85, 70)))
    for k in range(-3, 4):
        a = -math.pi / 2 + k * 0.32
        c.paint(K.segment(48, 62, 48 + math.cos(a) * 34, 62 + math.sin(a) * 34, 1.6), (175, 105, 90), 0.7)
    c.paint(K.box(48, 70, 12, 6, 2), shaded((220, 160, 135), 48, 70, 12, rim=(150, 85, 70)))
    c.paint(K.ellipse(38, 36, 9, 5), (255, 255, 255), 0.4)
    return c


def icicle(shine):
    """A hanging icicle, brighter to the left, with a glint when it shines."""
    c = K.Canvas(64, 128)
    shape = K.polygon([(6, 4), (58, 4), (46, 40), (38, 84), (31, 124), (24, 80), (16, 36)])
    c.paint(shape, lambda x, y, d: K.mix((240, 252, 255), (110, 180, 235), K.clamp01((x - 6) / 52.0)), 0.92)
    c.outline(shape, (255, 255, 255), 1.2)
    c.paint(K.segment(22, 12, 30, 90, 1.8), (255, 255, 255), 0.55)
    if shine:
        c.glow(26, 40, 16, (255, 255, 255), 0.8)
        c.paint(K.polygon(K.star_points(26, 40, 13, 2.5, 4)), (255, 255, 255))
    return c


def glow(rgb, width, height):
    """A soft oval of light; drawn multiplied into the scene below."""
    c = K.Canvas(width, height)
    for y in range(height):
        for x in range(width):
            r = math.hypot((x - width / 2.0) / (width / 2.0), (y - height / 2.0) / (height / 2.0))
            c.blend(x, y, K.mix((255, 255, 255), rgb, K.clamp01(1.2 - r)), 1.0)
    return c


def heat_block(hot_rows):
    """A brazier of glowing coals in an iron cradle."""
    c = K.Canvas(96, 64)
    c.paint(K.box(48, 44, 42, 16, 4), shaded(K.SLATE_DARK, 48, 44, 42, rim=(30, 32, 38)))
    for k in range(7):
        cx = 14 + k * 11
        cy = 30 + (k % 2) * 5
        ember = K.mix(K.FIRE, K.WARM, ((k + hot_rows) % 3) / 2.0)
        c.paint(K.lumpy(cx, cy, 7, 0.15, 3, k), shaded(ember, cx, cy, 7, rim=(120, 40, 20)))
    c.paint(K.box(48, 56, 44, 3, 1), K.STEEL, 0.8)
    return c


def dirty_wall():
    """A slab of grimy, mossy rock that water washes away."""
    c = K.Canvas(48, 160)
    slab = K.box(24, 80, 20, 76, 6)

    def grime(x, y, d):
        base = K.mix(K.DIRT, K.DIRT_DARK, K.noise(x, y, 9.0, 3))
        base = K.mix(base, K.MOSS, 0.5 * K.clamp01(K.noise(x, y, 14.0, 8) * 2 - 0.8))
        return K.scale_rgb(base, 0.9 + 0.25 * K.clamp01(-d / 6.0) - 0.2 * K.clamp01((x - 24) / 20.0))

    c.paint(slab, grime)
    c.outline(slab, (50, 34, 20), 1.5)
    for k in range(6):
        c.paint(K.lumpy(12 + (k * 17) % 26, 18 + k * 25, 4, 0.3, 3, k), K.DIRT_DARK, 0.7)
    return c


# ---- Files ------------------------------------------------------------------------------


def animation(name, frames, fps, loop):
    return O.animation(name, frames, fps, loop, BASE, ATLAS)


SPRITES = {
    "bomb_sprite.xml": ("The bomb: resting with its fuse sparking, flashing while it burns down, bursting.", [
        animation("BOMB_IDLE", ["bomb", "bomb_spark"], 4, True),
        animation("BOMB_FLASH", ["bomb_spark", "bomb_hot"] * 4, 8, False),
        animation("BOMB_EXPLODE", ["bomb_hot", "burst_1", "burst_2", "burst_3"], 10, False)]),
    "collectible_rays_sprite.xml": ("The light behind a buried shell (turns slowly).",
                                    [animation("IDLE", ["collectible_rays"], 1, True)]),
    "collectible_shell_sprite.xml": ("The buried shell.", [animation("IDLE", ["collectible_shell"], 1, True)]),
    "icicle_sprite.xml": ("An icicle that glints every few seconds.", [
        animation("IDLE", ["icicle"], 1, True),
        animation("ICICLE_IDLE", ["icicle"], 1, True),
        animation("ICICLE_SHINE", ["icicle_shine", "icicle_shine", "icicle"], 6, False)]),
    "icicle_glow_sprite.xml": ("The cold light round an icicle.", [animation("IDLE", ["glow_cold"], 1, True)]),
    "heat_block_sprite.xml": ("A brazier of coals that flicker.", [
        animation("IDLE", ["heat_block_1", "heat_block_2", "heat_block_3"], 3, True)]),
    "heat_glow_sprite.xml": ("The warm light round a brazier.", [animation("IDLE", ["glow_hot"], 1, True)]),
    "dirty_wall_sprite.xml": ("A slab of grime.", [animation("IDLE", ["dirty_wall"], 1, True)]),
}


def definition(note, shape, sprites, properties):
    return O.definition("%s %s" % (note, NOTE), [shape] if shape else [], sprites, properties)


DEFINITIONS = {
    "bomb.hs": definition(
        "A bomb: swallows the first drop that reaches it, flashes and blows up.",
        circle_points(2.2, 10),
        [sprite_line("bomb_sprite.xml", (0.15, 0.35), (5.5, 5.5), ref="BOMB_IDLE")],
        [("BlastRadius", "15"), ("BlastPower", "4000")]),
    "collectible.hs": definition(
        "A shell buried in the dirt; dig it free to collect it.",
        rect_points(1.5, 1.5),
        [sprite_line("collectible_rays_sprite.xml", (0, 0), (6, 6), background=True),
         sprite_line("collectible_shell_sprite.xml", (0, 0), (3.4, 3.4), background=True)],
        []),
    "icicle.hs": definition(
        "A hanging icicle: steam that reaches it drips back down as water.",
        [(-1.6, 3.6), (-0.9, 0.0), (0.0, -3.6), (0.9, 0.0), (1.6, 3.6)][::-1],
        [sprite_line("icicle_glow_sprite.xml", (0, 0), (7, 10), ref="IDLE"),
         sprite_line("icicle_sprite.xml", (0, 0), (3.6, 7.4), ref="ICICLE_IDLE")],
        [("TemperatureType", "cold"), ("ObjectType", "icicle"), ("SpawnOffset0", "0 -3.8"),
         ("ParticlesPerSecond", "4"), ("ParticleSpeed", "2"), ("OffsetVariation", "0.3")]),
    "heat_block.hs": definition(
        "A brazier: steam that reaches it condenses and drips from both ends.",
        rect_points(3.0, 1.2),
        [sprite_line("heat_glow_sprite.xml", (0, 0.4), (9, 6), ref="IDLE"),
         sprite_line("heat_block_sprite.xml", (0, 0), (6, 4), ref="IDLE")],
        [("TemperatureType", "hot"), ("SpawnOffset0", "-2.6 -1.6"), ("SpawnOffsetProbability0", "0.5"),
         ("SpawnOffset1", "2.6 -1.6"), ("SpawnOffsetProbability1", "0.5"), ("ParticlesPerSecond", "4")]),
    "dirty_wall.hs": definition(
        "A grimy wall that the first touch of water washes away.",
        rect_points(1.2, 4.8),
        [sprite_line("dirty_wall_sprite.xml", (0, 0), (3, 10), ref="IDLE")],
        [("ParticleArea", "2.4 9.6")]),
    "algae_hider.hs": definition(
        "An area whose free cells the level fills with algae when it loads; poisoned water eats it.",
        rect_points(4, 4), [], [("AlgaeCount", "24")]),
}


def main():
    pictures = {
        "bomb": bomb(False, False), "bomb_spark": bomb(True, False), "bomb_hot": bomb(True, True),
        "burst_1": burst(0), "burst_2": burst(1), "burst_3": burst(2),
        "collectible_rays": rays(), "collectible_shell": shell(),
        "icicle": icicle(False), "icicle_shine": icicle(True),
        "glow_cold": glow((150, 205, 255), 48, 64), "glow_hot": glow((255, 170, 90), 64, 48),
        "heat_block_1": heat_block(0), "heat_block_2": heat_block(1), "heat_block_3": heat_block(2),
        "dirty_wall": dirty_wall(),
    }
    O.write_object_content(pictures, "hazards", BASE, NOTE, SPRITES, DEFINITIONS)


if __name__ == "__main__":
    main()
