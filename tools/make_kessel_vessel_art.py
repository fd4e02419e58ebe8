#!/usr/bin/env python3
"""Paints the earlier game's fluid converters, floating raft and water
balloon, and writes their object definition files, under Content/Kessel/:

  Textures/vessels.png, Textures/vessels.imagelist   one sheet of every frame
  Textures/Convert_Icon_Standalone_<Fluid>.png       the six converter icons
                                                     (upright: drawn through a mask)
  Objects/<part>_sprite.xml                          the sprites (animations)
  Objects/converter.hs, converter_dynamic.hs,        the object definitions
  floater.hs, balloon.hs

The raft and the balloon are soft bodies: their first shape's points carry a
texture coordinate each ("UVs") and a triangle fan ("VertIndices") whose
centre index is one past the last point (the body's centre). Their mesh
sprites are invisible as plain sprites: the body draws them stretched over
its points.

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

ATLAS = "/Textures/vessels.imagelist"
BASE = "/Textures/Vessels/"
NOTE = O.note_for("make_kessel_vessel_art.py")

POISON = (120, 170, 60)
STEAM = (225, 232, 238)
MUD = (120, 82, 48)
MUD_DRY = (170, 130, 84)
WOOD = (150, 100, 56)
RUBBER = (64, 170, 220)


# ---- Converter pictures -----------------------------------------------------------------


def converter_body():
    """A riveted slate drum with a brass pipe collar below and above."""
    c = K.Canvas(96, 96)
    c.paint(K.box(48, 10, 14, 10, 2), K.lit(K.BRASS, 48, 10, 14, rim=K.scale_rgb(K.BRASS, 0.6)))
    c.paint(K.box(48, 86, 14, 10, 2), K.lit(K.BRASS, 48, 86, 14, rim=K.scale_rgb(K.BRASS, 0.6)))
    c.paint(K.box(48, 48, 40, 36, 10), K.lit(K.SLATE, 48, 48, 40, rim=K.SLATE_DARK, grain=0.15, seed=3))
    for x, y in ((16, 18), (80, 18), (16, 78), (80, 78)):
        c.paint(K.circle(x, y, 3), K.lit(K.STEEL, x, y, 3, rim=K.SLATE_DARK))
    return c


def window(rgb, alpha=1.0):
    """The round icon window (the mask's frame) or its static glass."""
    c = K.Canvas(64, 64)
    c.paint(K.circle(32, 32, 27), K.radial(26, 26, 34, [(0.0, K.scale_rgb(rgb, 1.3)), (1.0, rgb)]), alpha)
    return c


def window_rim():
    """The brass ring round the window, with a glint."""
    c = K.Canvas(64, 64)
    c.paint(K.ring(32, 32, 28, 3.5), K.lit(K.BRASS, 32, 32, 30, light=0.5, rim=K.scale_rgb(K.BRASS, 0.55)))
    c.paint(K.ellipse(22, 18, 7, 3), (255, 255, 255), 0.35)
    return c


def lever():
    """A steel arm from the pivot (left end) to a red knob (right end)."""
    c = K.Canvas(96, 24)
    c.paint(K.segment(8, 12, 78, 12, 3.5), K.lit(K.STEEL, 40, 12, 40, rim=K.SLATE_DARK))
    c.paint(K.circle(82, 12, 9), K.lit((200, 60, 50), 82, 12, 9, light=0.6, rim=(110, 30, 25)))
    c.paint(K.circle(8, 12, 6), K.lit(K.BRASS, 8, 12, 6, rim=K.scale_rgb(K.BRASS, 0.6)))
    return c


def icon(kind):
    """One fluid as the window shows it, on a clear ground: steam puffs, a
    water drop, wet or dry mud, a poison drop with bubbles, an ooze blob."""
    c = K.Canvas(64, 64)
    if kind == "steam":
        for x, y, r in ((24, 36, 11), (38, 32, 13), (32, 22, 9)):
            c.paint(K.circle(x, y, r), K.lit(STEAM, x, y, r, light=0.2, shadow=0.25))
    elif kind in ("water", "poison"):
        rgb = K.WATER if kind == "water" else POISON
        drop = K.union(K.circle(32, 38, 14), K.polygon([(32, 10), (19, 33), (45, 33)]))
        c.paint(drop, K.lit(rgb, 32, 34, 16, light=0.5, rim=K.scale_rgb(rgb, 0.6)))
        c.paint(K.ellipse(27, 34, 3, 6), (255, 255, 255), 0.5)
        if kind == "poison":
            for x, y, r in ((46, 18, 3), (50, 28, 2), (17, 20, 2.5)):
                c.outline(K.circle(x, y, r), K.scale_rgb(POISON, 1.2), 1.2)
    elif kind in ("mudwet", "muddry"):
        rgb = MUD if kind == "mudwet" else MUD_DRY
        c.paint(K.lumpy(32, 36, 17, 3, 5, 7), K.lit(rgb, 32, 36, 17, grain=0.3, seed=5, rim=K.scale_rgb(rgb, 0.6)))
        if kind == "muddry":
            for a, b in (((22, 30), (30, 38)), ((30, 38), (40, 33)), ((30, 38), (31, 48))):
                c.paint(K.segment(a[0], a[1], b[0], b[1], 0.8), K.scale_rgb(rgb, 0.5))
        else:
            c.paint(K.ellipse(26, 30, 5, 2.5), (255, 255, 255), 0.35)
    else:  # ooze
        c.paint(K.lumpy(32, 34, 17, 4, 6, 11), K.lit(K.OOZE, 32, 34, 17, light=0.5, rim=K.scale_rgb(K.OOZE, 0.55)))
        c.glow(32, 34, 20, (255, 120, 200), 0.35)
    return c


# ---- Raft and balloon pictures -------------------------------------------------------------


def raft():
    """Three lashed planks seen from the side (the frame the raft's mesh stretches)."""
    c = K.Canvas(128, 32)
    for k, y in enumerate((6, 16, 26)):
        tone = K.scale_rgb(WOOD, 1.0 + 0.08 * (k - 1))
        c.paint(K.box(64, y, 60, 4.5, 3), K.lit(tone, 64, y, 60, grain=0.35, seed=20 + k, rim=K.scale_rgb(WOOD, 0.55)))
    for x in (22, 106):
        c.paint(K.box(x, 16, 3, 15, 1), (190, 160, 110))
    return c


def balloon_skin(rgb, alpha):
    """A round rubber skin: `rgb` at `alpha`, with a soft highlight (mesh frame)."""
    c = K.Canvas(64, 64)
    c.paint(K.circle(32, 32, 31), K.radial(24, 22, 44, [(0.0, K.scale_rgb(rgb, 1.35)), (0.6, rgb),
                                                         (1.0, K.scale_rgb(rgb, 0.6))]), alpha)
    c.paint(K.ellipse(22, 18, 8, 5), (255, 255, 255), 0.45 * alpha)
    return c


def mouth(tied):
    """The balloon's neck: a short rubber tube, tied off in a knot when free."""
    c = K.Canvas(24, 48)
    c.paint(K.box(12, 24, 5, 20, 3), K.lit(K.scale_rgb(RUBBER, 0.8), 12, 24, 10, rim=K.scale_rgb(RUBBER, 0.45)))
    if tied:
        c.paint(K.circle(12, 8, 6), K.lit(K.scale_rgb(RUBBER, 0.8), 12, 8, 6, rim=K.scale_rgb(RUBBER, 0.45)))
    return c


# ---- Sprites and definitions ----------------------------------------------------------------


def animation(name, frames, fps=1, loop=True):
    return O.animation(name, frames, fps, loop, BASE, ATLAS)


SPRITES = {
    "converter_body_sprite.xml": ("The converter's drum.", [animation("IDLE", ["converter_body"])]),
    "converter_glass_sprite.xml": ("A static converter's window.", [animation("IDLE", ["converter_glass"])]),
    "converter_window_sprite.xml": ("The icon window (mask).", [animation("IDLE", ["converter_window"])]),
    "converter_rim_sprite.xml": ("The window's brass rim.", [animation("IDLE", ["converter_rim"])]),
    "converter_lever_sprite.xml": ("The converter's lever.", [animation("IDLE", ["converter_lever"])]),
    "raft_sprite.xml": ("The raft's planks (mesh frame).", [animation("IDLE", ["raft"])]),
    "balloon_skin_sprite.xml": ("The balloon's skin (mesh frame).", [animation("IDLE", ["balloon_skin"])]),
    "balloon_poison_sprite.xml": ("Poison inside the balloon.", [animation("IDLE", ["balloon_poison"])]),
    "balloon_steam_sprite.xml": ("Steam inside the balloon.", [animation("IDLE", ["balloon_steam"])]),
    "balloon_mud_sprite.xml": ("Mud inside the balloon.", [animation("IDLE", ["balloon_mud"])]),
    "balloon_mouth_sprite.xml": ("The balloon's neck: tied when free, open on a spout.", [
        animation("IDLE", ["balloon_knot"]),
        animation("bind", ["balloon_neck", "balloon_knot"], 8, False),
        animation("spout", ["balloon_neck"])]),
}


def hidden_sprite(filename, size, ref="IDLE"):
    """A foreground sprite that only a soft body's mesh draws."""
    return sprite_line(filename, (0, 0), size, ref=ref).replace("/>", ' visible="false"/>')


def soft_body(points, uv_of):
    """The "UVs" and "VertIndices" elements of a ring of points: a fan round
    the centre, which is the index one past the last point (drawn at the
    body's position, with the last UV)."""
    n = len(points)
    lines = ["  <UVs>"] + ['    <UV pos="%g %g"/>' % tuple(round(v, 4) for v in uv_of(p)) for p in points]
    lines += ['    <UV pos="%g %g"/>' % tuple(round(v, 4) for v in uv_of((0.0, 0.0)))]  # the centre
    lines += ["  </UVs>", "  <VertIndices>"]
    for k in range(n):
        lines += ['    <Vert index="%d"/>' % i for i in (n, k, (k + 1) % n)]
    lines.append("  </VertIndices>")
    return "\n".join(lines)


def definition(note, shapes, sprites, properties, extra=""):
    text = O.definition("%s %s" % (note, NOTE), shapes, sprites, properties)
    if extra:
        text = text.replace("</InteractiveObject>", extra + "\n</InteractiveObject>")
    return text


def raft_outline():
    """Eight points round the raft, clockwise (y up), 14 x 3 cells."""
    return [(-7, -1.5), (-7.4, 0), (-7, 1.5), (0, 1.6), (7, 1.5), (7.4, 0), (7, -1.5), (0, -1.6)]


def balloon_outline():
    return circle_points(1.0, 12)  # clockwise from (1, 0); point 9 is the top


def definitions():
    converter_shape = rect_points(4.2, 4.6)
    raft = raft_outline()
    ball = balloon_outline()
    return {
        "converter.hs": definition(
            "A static fluid converter: its linked spouts pour the fluid the level entry names (\"FluidType\").",
            [converter_shape],
            [sprite_line("converter_lever_sprite.xml", (4.0, 0.6), (6, 1.5), ref="IDLE"),
             sprite_line("converter_body_sprite.xml", (0, 0), (9.6, 9.6), ref="IDLE"),
             sprite_line("converter_glass_sprite.xml", (0, 0.2), (5.2, 5.2), ref="IDLE"),
             sprite_line("converter_rim_sprite.xml", (0, 0.2), (5.6, 5.6), ref="IDLE")],
            [("ConverterType", "static"), ("HandleSpriteIndex", "0"), ("FluidType", "water")]),
        "converter_dynamic.hs": definition(
            "A fluid converter with a lever: each tap rolls its window on to the next fluid of its list.",
            [converter_shape],
            [sprite_line("converter_lever_sprite.xml", (4.0, 0.6), (6, 1.5), ref="IDLE"),
             sprite_line("converter_window_sprite.xml", (0, 0.2), (5.2, 5.2), ref="IDLE"),
             sprite_line("converter_rim_sprite.xml", (0, 0.2), (5.6, 5.6), ref="IDLE"),
             sprite_line("converter_body_sprite.xml", (0, 0), (9.6, 9.6), background=True)],
            [("ConverterType", "dynamic"), ("HandleSpriteIndex", "0"), ("MaskSpriteIndex", "1"),
             ("OutlineSpriteIndex", "2"), ("FluidType0", "water"), ("FluidType1", "steam")]),
        "floater.hs": definition(
            "A raft of lashed planks that floats on fluid.",
            [raft],
            [hidden_sprite("raft_sprite.xml", (14.8, 3.2))],
            # Light wood: a little fluid pressing from below keeps it riding high.
            [("PointMass", "0.6"), ("BuoyancyFactorMin", "0.5"), ("BuoyancyScalar", "80"),
             ("InternalSpring0", "1 5 600 1"), ("InternalSpring1", "3 7 600 1"),
             ("InternalSpring2", "0 4 400 1"), ("InternalSpring3", "2 6 400 1")],
            soft_body(raft, lambda p: ((p[0] + 7.4) / 14.8, (p[1] + 1.6) / 3.2))),
        "balloon.hs": definition(
            "A rubber balloon that fills from the spout it hangs on and pops into fluid.",
            [ball],
            [hidden_sprite("balloon_skin_sprite.xml", (2, 2)),
             sprite_line("balloon_mouth_sprite.xml", (0, 1.0), (0.45, 0.9), ref="IDLE"),
             hidden_sprite("balloon_poison_sprite.xml", (2, 2)),
             hidden_sprite("balloon_steam_sprite.xml", (2, 2)),
             hidden_sprite("balloon_mud_sprite.xml", (2, 2))],
            [("AttachVertIndex", "9"), ("MouthSpriteIndex", "1"), ("ContaminatedSpriteIndex", "2"),
             ("SteamSpriteIndex", "3"), ("MudSpriteIndex", "4"), ("PointMass", "1"),
             ("InternalSpring0", "0 6 400 1"), ("InternalSpring1", "3 9 400 1")],
            soft_body(ball, lambda p: ((p[0] + 1) / 2, (p[1] + 1) / 2))),
    }


ICONS = {"Steam": "steam", "Water": "water", "MudWet": "mudwet", "MudDry": "muddry", "Poison": "poison",
         "Ooze": "ooze"}


def main():
    pictures = {
        "converter_body": converter_body(),
        "converter_glass": window((40, 70, 90), 0.9),
        "converter_window": window((26, 40, 52)),
        "converter_rim": window_rim(),
        "converter_lever": lever(),
        "raft": raft(),
        "balloon_skin": balloon_skin(RUBBER, 0.9),
        "balloon_poison": balloon_skin(POISON, 0.95),
        "balloon_steam": balloon_skin(STEAM, 0.85),
        "balloon_mud": balloon_skin(MUD, 0.95),
        "balloon_knot": mouth(True),
        "balloon_neck": mouth(False),
    }
    O.write_object_content(pictures, "vessels", BASE, NOTE, SPRITES, definitions())
    for name, kind in ICONS.items():
        icon(kind).save(os.path.join(O.TEXTURES, "Convert_Icon_Standalone_%s.png" % name))


if __name__ == "__main__":
    main()
