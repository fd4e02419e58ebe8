#!/usr/bin/env python3
"""Paints what the earlier game's Quorrel storyline needs beyond the plain
bobber, and writes it under Content/Kessel/:

  Textures/quorrel_objects.png, .imagelist   the sponge bobber's frames
  Textures/QD_stars_level_tile.jpg           the starry tile behind its levels
  Objects/sponge_body_sprite.xml             the sponge bobber's body
  Objects/star_baby.hs                       a baby bobber: small, three drops
  Objects/star_mega.hs                       a mega bobber: large, twelve drops
  Objects/star_sponge.hs                     a sponge bobber: soaks drops at once
  Objects/flap_sprite.xml, Objects/flap.hs   a stone flap on a hinge, which a
                                             switch swings open (level entries
                                             give it its swing)

The baby and mega bobbers wear the plain bobber's sprites (make_kessel_spout_art.py)
at their own sizes; a level entry says which kind a bobber is ("StarType").
Object units are grid cells; shapes clockwise (see kessel_object_kit).

Deterministic: a rerun changes nothing. Standard library only.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
import kessel_object_kit as O  # noqa: E402
from make_kessel_terrain_art import write_jpeg  # noqa: E402

ATLAS = "/Textures/quorrel_objects.imagelist"
BASE = "/Textures/Quorrel/"
NOTE = O.note_for("make_kessel_quorrel_art.py")

SPONGE = (236, 204, 92)
SPONGE_DARK = (170, 128, 44)
NIGHT = (22, 20, 48)
NIGHT_LIGHT = (48, 40, 92)


def sponge_body(scale, full):
    """A soft yellow sponge with pores; its alpha is the silhouette the water is painted into."""
    c = K.Canvas(80, 80)
    if scale <= 0.0:
        return c
    r = 30 * scale
    shape = K.lumpy(40, 42, r, 0.08, 5, 7)
    tint = K.mix(SPONGE, (150, 220, 240), 0.45) if full else SPONGE
    c.paint(shape, lambda x, y, d: K.mix(tint, SPONGE_DARK, K.clamp01((d + 5.0) / 5.0)), 0.92)
    for k in range(9):
        a = k * 2.39996
        d = r * (0.25 + 0.5 * ((k * 37) % 10) / 10.0)
        px, py = 40 + math.cos(a) * d, 42 + math.sin(a) * d
        c.paint(K.ellipse(px, py, 2.2 * scale + 0.6, 1.6 * scale + 0.5), SPONGE_DARK, 0.8)
    return c


def flap():
    """A slab of dressed stone with an iron hinge at its left end."""
    c = K.Canvas(200, 32)
    slab = K.box(102, 16, 96, 11, 3)
    c.paint(slab, K.lit(K.SLATE, 102, 12, 60, rim=K.SLATE_DARK, grain=0.3, seed=9))
    for x in (50, 100, 150):
        c.paint(K.segment(x, 7, x, 25, 1.0), K.SLATE_DARK, 0.6)
    c.paint(K.circle(12, 16, 10), K.lit(K.STEEL, 12, 16, 10, rim=(60, 64, 72)))
    c.paint(K.circle(12, 16, 3.5), (50, 54, 62))
    return c


def star_tile(x, y):
    """128 x 128, repeating: a deep violet night with scattered stars."""
    t = 0.5 + 0.5 * math.sin(2 * math.pi * (x + y) / 128.0)
    rgb = K.mix(NIGHT, NIGHT_LIGHT, 0.35 * t + 0.25 * K.noise(x, y, 32, 5))
    for sx, sy, size in ((17, 23, 2.2), (70, 12, 1.6), (101, 60, 2.6), (40, 88, 1.8), (88, 109, 1.4),
                         (9, 70, 1.3), (58, 52, 1.2), (120, 34, 1.5)):
        dx = min(abs(x - sx), 128 - abs(x - sx))
        dy = min(abs(y - sy), 128 - abs(y - sy))
        glow = K.clamp01(1.0 - math.hypot(dx, dy) / (size * 2.5))
        rgb = K.mix(rgb, (255, 240, 190), glow * glow)
    return rgb + (255,)


def animation(name, frames, fps, loop):
    return O.animation(name, frames, fps, loop, BASE, ATLAS)


SPRITES = {
    "sponge_body_sprite.xml": ("The sponge bobber's body, soaking up water.", [
        animation("BOBBER_EMPTY", ["sponge"], 1, True),
        animation("BOBBER_FULL", ["sponge_full"], 1, True),
        animation("appear", ["sponge_0", "sponge_1", "sponge_2", "sponge"], 16, False),
        animation("disappear", ["sponge", "sponge_2", "sponge_1", "sponge_0"], 16, False)]),
    "flap_sprite.xml": ("A stone flap on its hinge.", [animation("IDLE", ["flap"], 1, True)]),
}


def bobber_sprites(size, body="bobber_body_sprite.xml"):
    """The four sprites every bobber has (petals, glow, body, face) at `size` cells."""
    return [O.sprite_line("bobber_petals_sprite.xml", (0, 0), (1.5 * size, 1.5 * size), "IDLE"),
            O.sprite_line("bobber_glow_sprite.xml", (0, 0), (1.35 * size, 1.35 * size), "IDLE"),
            O.sprite_line(body, (0, 0), (size, size), "BOBBER_EMPTY"),
            O.sprite_line("bobber_face_sprite.xml", (0, 0), (size, size), "IDLE")]


def definition(note, shapes, sprites, properties):
    return O.definition("%s %s" % (note, NOTE), shapes, sprites, properties)


DEFINITIONS = {
    "star_baby.hs": definition(
        "A baby bobber: a small bobber that hatches after three drops; ten of them fill a level.",
        [O.circle_points(1.5)],
        bobber_sprites(3.8),
        [("NumParticlesToHatch", "3"), ("CutRadius", "2.5")]),
    "star_mega.hs": definition(
        "A mega bobber: a large bobber that needs twelve drops; its arrival blasts the ground round it.",
        [O.circle_points(3.6)],
        bobber_sprites(9),
        [("NumParticlesToHatch", "12"), ("CutRadius", "5")]),
    "star_sponge.hs": definition(
        "A sponge bobber: soaks up each drop at once and hatches after three pulses.",
        [O.circle_points(2.4)],
        bobber_sprites(6, "sponge_body_sprite.xml"),
        [("NumParticlesToHatch", "6"), ("IsSponge", "1")]),
    # The hinge is the object's origin: the flap swings about it.
    "flap.hs": definition(
        "A stone flap hinged at its left end; it swings the way its level entry says while a switch holds it.",
        [O.rect_points(5.0, 0.8, cx=5.0)],
        [O.sprite_line("flap_sprite.xml", (5.0, 0), (10.4, 1.7), "IDLE")],
        []),
}


def main():
    pictures = {
        "sponge": sponge_body(1.0, False), "sponge_full": sponge_body(1.0, True),
        "sponge_0": sponge_body(0.15, False), "sponge_1": sponge_body(0.45, False),
        "sponge_2": sponge_body(0.75, False), "flap": flap(),
    }
    O.write_object_content(pictures, "quorrel_objects", BASE, NOTE, SPRITES, DEFINITIONS)
    write_jpeg(os.path.join(O.TEXTURES, "QD_stars_level_tile.jpg"), 128, 128, star_tile)


if __name__ == "__main__":
    main()
