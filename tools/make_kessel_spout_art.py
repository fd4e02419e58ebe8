#!/usr/bin/env python3
"""Paints the earlier game's spouts, drains and bobbers, and writes their object
definition files, textures and curves, under Content/Kessel/:

  Textures/spouts.png, Textures/spouts.imagelist   one sheet of every frame
  Textures/bobber_water_tile.png                   the water painted into a bobber
  Textures/bobber_teleport_empty_hud.png           the teleporting bobber's outline
  Textures/magic_star_yellow.png                   the spiral intro's stars
  Curves/test_curve_1.xml, Curves/StarScaleCurve.xml   the bob and the gulp
  Objects/<kind>_sprite.xml                        the sprites (animations)
  Objects/spout.hs, touch_spout.hs, basic_drain.hs, quorrel_drain.hs, intake.hs, star.hs

Object units are grid cells (the level scales each object by its cell size).
Shapes are listed clockwise (y up) so that each edge's normal, its direction
turned a quarter to the left, faces out of the object. A spout's mouth is its
+x end ("OffsetToMouth"); a bobber's four sprites share one place: 0 a turning
backdrop of petals, 1 a soft glow, 2 the glass body that the water fills, 3
the face drawn over it.

Deterministic: a rerun changes nothing. Standard library only.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
import kessel_object_kit as O  # noqa: E402

CURVES = os.path.join(O.ROOT, "Curves")
ATLAS = "/Textures/spouts.imagelist"
BASE = "/Textures/Spouts/"
NOTE = O.note_for("make_kessel_spout_art.py")

GLASS = (200, 235, 245)
GLASS_RIM = (60, 120, 150)
PETAL = (255, 214, 110)


# ---- Spout pictures -------------------------------------------------------------------------


def pipe(length, flange_glint):
    """A copper pipe lying along x, open at the right, with a bolted flange."""
    c = K.Canvas(length, 48)
    body = K.box(length / 2.0 - 6, 24, length / 2.0 - 8, 11, 3)
    c.paint(body, lambda x, y, d: K.scale_rgb(K.COPPER, 1.25 - 0.5 * K.clamp01((y - 13) / 22.0)))
    c.outline(body, (96, 52, 30), 1.4)
    flange = K.box(length - 10, 24, 6, 17, 2.5)
    c.paint(flange, K.lit(K.BRASS, length - 10, 24, 17, rim=(120, 85, 35)))
    for by in (12, 36):
        c.paint(K.circle(length - 10, by, 2.2), (110, 80, 40))
    c.paint(K.ellipse(length - 5, 24, 2.5, 9), (40, 28, 20))  # the dark opening
    c.paint(K.segment(10, 17, length - 22, 17, 1.5), (255, 220, 180), 0.5)
    if flange_glint:
        c.glow(length - 12, 12, 8, (255, 240, 200), 0.7)
    return c


def valve_wheel(open_mark):
    """A red hand wheel with four spokes; the marked spoke shows which way it is turned."""
    c = K.Canvas(48, 48)
    c.paint(K.ring(24, 24, 17, 3.2), K.lit((196, 56, 44), 24, 24, 20, rim=(110, 26, 20)))
    for k in range(4):
        a = k * math.pi / 2 + math.pi / 4
        c.paint(K.segment(24, 24, 24 + math.cos(a) * 16, 24 + math.sin(a) * 16, 2.0), (170, 48, 38))
    c.paint(K.circle(24, 24, 4.5), K.lit(K.BRASS, 24, 24, 5, rim=(120, 85, 35)))
    c.paint(K.circle(24 + 17 * math.cos(-math.pi / 4), 24 + 17 * math.sin(-math.pi / 4), 3.2),
            (255, 230, 120) if open_mark else (120, 40, 30))
    return c


def drain():
    """A stone basin with an iron grate: what reaches it drains away."""
    c = K.Canvas(96, 56)
    basin = K.union(K.box(48, 38, 44, 14, 6), K.box(48, 24, 46, 4, 2))
    c.paint(basin, K.lit(K.SLATE, 48, 34, 40, rim=K.SLATE_DARK, grain=0.25, seed=4))
    c.paint(K.box(48, 30, 36, 7, 2), (34, 36, 44))
    for k in range(9):
        x = 18 + k * 7.5
        c.paint(K.segment(x, 24, x, 36, 1.3), K.STEEL)
    c.paint(K.segment(12, 23, 84, 23, 1.4), K.STEEL)
    c.paint(K.segment(14, 45, 82, 45, 1.2), (255, 255, 255), 0.25)
    return c


def funnel():
    """A brass funnel whose narrow end feeds a pipe: an intake."""
    c = K.Canvas(64, 64)
    cone = K.polygon([(4, 6), (60, 6), (38, 36), (38, 60), (26, 60), (26, 36)])
    c.paint(cone, K.lit(K.BRASS, 32, 24, 30, rim=(120, 85, 35)))
    c.paint(K.ellipse(32, 8, 26, 4), (52, 40, 26))
    c.paint(K.segment(14, 12, 28, 32, 1.5), (255, 245, 210), 0.5)
    return c


def intake_grate():
    """A steel grate across the funnel's mouth. The second character's goal
    ("GoalPreset" "Grumbo") hides it: his intake takes his food whole."""
    c = K.Canvas(64, 16)
    c.paint(K.segment(6, 8, 58, 8, 1.6), K.STEEL)
    for k in range(7):
        x = 10 + k * 7.3
        c.paint(K.segment(x, 4, x, 12, 1.2), K.STEEL)
    c.paint(K.segment(8, 6, 56, 6, 0.8), (255, 255, 255), 0.3)
    return c


def shower_head(trim):
    """A brass shower rose on a pipe coming down from above: the room's spout."""
    c = K.Canvas(64, 64)
    c.paint(K.box(32, 14, 5, 14, 2), K.lit(K.COPPER, 32, 14, 14, rim=(96, 52, 30)))
    rose = K.polygon([(22, 30), (42, 30), (56, 50), (8, 50)])
    c.paint(rose, K.lit(K.BRASS, 32, 38, 26, rim=(120, 85, 35)))
    c.paint(K.box(32, 31, 11, 3, 1.5), trim)
    for k in range(7):
        c.paint(K.circle(14 + k * 6, 47, 1.4), (40, 30, 20))
    c.paint(K.segment(24, 34, 16, 45, 1.3), (255, 245, 210), 0.5)
    return c


# ---- Bobber pictures ------------------------------------------------------------------------


def petals(turn):
    """The bobber's backdrop: a ring of warm petals (it turns in the game)."""
    c = K.Canvas(96, 96)
    for k in range(8):
        a = turn + k * math.pi / 4
        cx, cy = 48 + math.cos(a) * 28, 48 + math.sin(a) * 28
        c.paint(K.lumpy(cx, cy, 12, 0.12, 2, k),
                K.lit(PETAL, cx, cy, 12, rim=(200, 130, 40)), 0.85)
    return c


def glow_disc(rgb):
    c = K.Canvas(96, 96)
    c.glow(48, 48, 46, rgb, 0.9, power=1.6)
    return c


def body(scale, full):
    """The glass bulb: its alpha is the silhouette the water is painted into."""
    c = K.Canvas(80, 80)
    if scale <= 0.0:
        return c
    r = 30 * scale
    bulb = K.union(K.circle(40, 44, r), K.ellipse(40, 44 - r * 0.75, r * 0.45, r * 0.4))
    tint = (225, 250, 255) if full else GLASS
    c.paint(bulb, lambda x, y, d: K.mix(tint, GLASS_RIM, K.clamp01((d + 4.0) / 4.0)), 0.9)
    c.paint(K.ellipse(40 - r * 0.35, 44 - r * 0.4, r * 0.22, r * 0.35), (255, 255, 255), 0.55)
    return c


def face(scale, blink):
    """Eyes and a smile over the body; `blink` closes the eyes."""
    c = K.Canvas(80, 80)
    if scale <= 0.0:
        return c
    r = 30 * scale
    for side in (-1, 1):
        ex, ey = 40 + side * r * 0.33, 42 - r * 0.05
        if blink:
            c.paint(K.segment(ex - r * 0.12, ey, ex + r * 0.12, ey, 1.2 * scale + 0.3), (30, 50, 70))
        else:
            c.paint(K.ellipse(ex, ey, r * 0.11, r * 0.16), (30, 50, 70))
            c.paint(K.circle(ex - r * 0.03, ey - r * 0.06, r * 0.045), (255, 255, 255))
    smile = K.intersect(K.ring(40, 46, r * 0.32, 1.1 * scale + 0.3), K.box(40, 46 + r * 0.3, r * 0.4, r * 0.18))
    c.paint(smile, (30, 50, 70))
    c.outline(K.circle(40, 44, r), (235, 250, 255), 1.5, 0.6)
    return c


def water_tile():
    """64 x 64, water below a bright surface line; the topmost rows are empty so
    that a fill offset clamped above the tile shows nothing. Repeats sideways."""
    c = K.Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            if y < 3:
                continue
            wave = 0.5 + 0.5 * math.sin(2 * math.pi * (x / 64.0) * 2 + y * 0.15)
            rgb = K.mix(K.WATER, (40, 130, 200), K.clamp01((y - 3) / 60.0))
            rgb = K.mix(rgb, K.WATER_LIGHT, 0.12 * wave)
            if y < 6:
                rgb = K.WATER_LIGHT
            c.blend(x, y, rgb, 0.92)
    return c


def teleport_outline():
    c = K.Canvas(80, 80)
    c.outline(K.circle(40, 44, 30), (180, 240, 255), 3.0)
    c.outline(K.ellipse(40, 21.5, 13.5, 12), (180, 240, 255), 2.0)
    return c


def magic_star():
    c = K.Canvas(32, 32)
    c.glow(16, 16, 15, K.WARM, 0.6)
    K.gold_star(c, 16, 16, 13, 5.5)
    return c


# ---- Files ----------------------------------------------------------------------------------


def animation(name, frames, fps, loop):
    return O.animation(name, frames, fps, loop, BASE, ATLAS)


SPRITES = {
    "spout_pipe_sprite.xml": ("A copper pipe whose open end pours.", [
        animation("IDLE", ["pipe", "pipe", "pipe", "pipe_glint"], 2, True)]),
    "spout_valve_sprite.xml": ("The hand wheel of a touch spout (turned by the game).", [
        animation("IDLE", ["valve_shut"], 1, True),
        animation("OPEN", ["valve_open"], 1, True)]),
    "drain_sprite.xml": ("A stone basin with a grate.", [animation("IDLE", ["drain"], 1, True)]),
    "intake_sprite.xml": ("A funnel that feeds a pipe.", [animation("IDLE", ["funnel"], 1, True)]),
    "intake_grate_sprite.xml": ("The grate across an intake's mouth.", [animation("IDLE", ["intake_grate"], 1, True)]),
    "shower_head_sprite.xml": ("The rose over the hero's room.", [animation("IDLE", ["shower"], 1, True)]),
    "shower_head_grumbo_sprite.xml": ("The rose over the second character's room.", [
        animation("IDLE", ["shower_grumbo"], 1, True)]),
    "bobber_petals_sprite.xml": ("The bobber's backdrop of petals.", [animation("IDLE", ["petals"], 1, True)]),
    "bobber_glow_sprite.xml": ("The soft light round a bobber.", [animation("IDLE", ["glow"], 1, True)]),
    "bobber_body_sprite.xml": ("The glass bulb that fills with water.", [
        animation("BOBBER_EMPTY", ["body"], 1, True),
        animation("BOBBER_FULL", ["body_full"], 1, True),
        animation("appear", ["body_0", "body_1", "body_2", "body"], 16, False),
        animation("disappear", ["body", "body_2", "body_1", "body_0"], 16, False)]),
    "bobber_face_sprite.xml": ("The bobber's face, blinking now and then.", [
        animation("IDLE", ["face"] * 9 + ["face_blink"], 4, True),
        animation("appear", ["face_0", "face_1", "face_2", "face"], 16, False),
        animation("disappear", ["face", "face_2", "face_1", "face_0"], 16, False)]),
}


def sprite_line(filename, pos, size, ref):
    return O.sprite_line(filename, pos, size, ref)


def definition(note, shapes, sprites, properties):
    return O.definition("%s %s" % (note, NOTE), shapes, sprites, properties)


PIPE = [sprite_line("spout_pipe_sprite.xml", (0, 0), (6, 3), "IDLE")]
SHOWER = [("SpoutType", "openspout"), ("OffsetToMouth", "0 -2.2"), ("ExpulsionAngle", "-90"),
          ("ParticlesPerSecond", "20"), ("ParticleSpeed", "0.5"), ("OffsetVariation", "1.2")]

DEFINITIONS = {
    "spout.hs": definition(
        "An open spout: a pipe that pours its supply from its right end.",
        [O.rect_points(2.8, 1.0, cx=-0.2)],
        PIPE,
        [("SpoutType", "openspout"), ("OffsetToMouth", "3.4 0"), ("OffsetToBlock", "0.8 0"),
         ("ParticlesPerSecond", "20"), ("ParticleSpeed", "8"), ("OffsetVariation", "0.3"),
         ("FluidType", "water"), ("NumberParticles", "120")]),
    "touch_spout.hs": definition(
        "A touch spout: pours while a finger holds it; its wheel turns open.",
        [O.rect_points(2.8, 1.0, cx=-0.2)],
        PIPE + [sprite_line("spout_valve_sprite.xml", (-0.8, 1.4), (2.4, 2.4), "IDLE")],
        [("SpoutType", "touchspout"), ("OffsetToMouth", "3.4 0"), ("ParticlesPerSecond", "20"),
         ("ParticleSpeed", "8"), ("ValveIndex", "1"), ("FluidType", "water")]),
    "basic_drain.hs": definition(
        "A drain: a basin that swallows every drop that reaches its grate.",
        [O.rect_points(4.4, 1.6, cy=-0.3)],
        [sprite_line("drain_sprite.xml", (0, 0), (9.6, 5.6), "IDLE")],
        [("SpoutType", "drain")]),
    # Shape 1, the grate's open mouth, is the hidden trigger: the level clears
    # the cells inside it when the drain loads, so fluid can reach it.
    "quorrel_drain.hs": definition(
        "A drain whose grate hides a way to a secret level; shown as a plain box until a drop reaches the grate.",
        [O.rect_points(4.4, 1.6, cy=-0.3), O.rect_points(2.4, 1.2, cy=2.5)],
        [sprite_line("drain_sprite.xml", (0, 0), (9.6, 5.6), "IDLE")],
        [("SpoutType", "drain"), ("IsQuorrelous", "1"), ("QuorrelShapeIndex", "1")]),
    "intake.hs": definition(
        "An intake: a funnel that hands what it catches to its connected spouts.",
        [[(-2.6, 2.6), (2.6, 2.6), (0.6, -2.4), (-0.6, -2.4)]],
        # Sprite 1, the grate, is what the second character's goal preset hides.
        [sprite_line("intake_sprite.xml", (0, 0), (6.4, 6.4), "IDLE"),
         sprite_line("intake_grate_sprite.xml", (0, 2.5), (5.6, 1.4), "IDLE")],
        [("SpoutType", "intake")]),
    # The room's spout pours what its intake hands it, straight down from the
    # rose; its definition has no supply of its own.
    "mudlin_shower_head.hs": definition(
        "The hero's room spout: a shower rose that pours what the goal's intake catches.",
        [[(-0.6, 3.2), (0.6, 3.2), (2.4, -1.8), (-2.4, -1.8)]],
        [sprite_line("shower_head_sprite.xml", (0, 0), (6.4, 6.4), "IDLE")],
        SHOWER),
    "shower_head_grumbo.hs": definition(
        "The second character's room spout: a shower rose that pours what the goal's intake catches.",
        [[(-0.6, 3.2), (0.6, 3.2), (2.4, -1.8), (-2.4, -1.8)]],
        [sprite_line("shower_head_grumbo_sprite.xml", (0, 0), (6.4, 6.4), "IDLE")],
        SHOWER),
    "star.hs": definition(
        "A bobber: swallows water one drop at a time until it hatches.",
        [O.circle_points(2.4)],
        [sprite_line("bobber_petals_sprite.xml", (0, 0), (9, 9), "IDLE"),
         sprite_line("bobber_glow_sprite.xml", (0, 0), (8, 8), "IDLE"),
         sprite_line("bobber_body_sprite.xml", (0, 0), (6, 6), "BOBBER_EMPTY"),
         sprite_line("bobber_face_sprite.xml", (0, 0), (6, 6), "IDLE")],
        [("NumParticlesToHatch", "5")]),
}


def xna_curve(note, keys, post):
    """A smooth curve in the engine's XNA-style curve format through (position, value) keys."""
    text = " ".join("%g %g 0 0 Smooth" % k for k in keys)
    return "\n".join(['<?xml version="1.0" encoding="UTF-8"?>', "<!-- %s %s -->" % (note, NOTE), "<XnaContent>",
                      '  <Asset Type="Framework:Curve">', "    <PreLoop>Constant</PreLoop>",
                      "    <PostLoop>%s</PostLoop>" % post, "    <Keys>%s</Keys>" % text, "  </Asset>",
                      "</XnaContent>"]) + "\n"


CURVE_FILES = {
    # Three gentle bobs per unit of phase; the bobber's phase grows by 2/15 a second.
    "test_curve_1.xml": xna_curve("A bobber floating up and down.",
                                  [(k / 6.0, 0.15 if k % 2 else -0.15) for k in range(7)], "Cycle"),
    "StarScaleCurve.xml": xna_curve("A bobber swelling as it gulps a drop and settling back to 1.",
                                    [(0, 1), (0.07, 1.25), (0.3, 1)], "Constant"),
}


def upside_down(canvas):
    """Textures drawn straight by the sprite batch lay their first row along the
    lower edge, as the sheet's frames do (see kessel_object_kit)."""
    flipped = K.Canvas(canvas.width, canvas.height)
    for y in range(canvas.height):
        flipped.px[y * canvas.width:(y + 1) * canvas.width] = canvas.px[(canvas.height - 1 - y) * canvas.width:
                                                                        (canvas.height - y) * canvas.width]
    return flipped


def main():
    pictures = {
        "pipe": pipe(96, False), "pipe_glint": pipe(96, True),
        "valve_shut": valve_wheel(False), "valve_open": valve_wheel(True),
        "drain": drain(), "funnel": funnel(), "intake_grate": intake_grate(),
        "shower": shower_head((200, 200, 210)), "shower_grumbo": shower_head((90, 150, 70)),
        "petals": petals(0.0), "glow": glow_disc((120, 220, 255)),
        "body": body(1.0, False), "body_full": body(1.0, True),
        "body_0": body(0.15, False), "body_1": body(0.45, False), "body_2": body(0.75, False),
        "face": face(1.0, False), "face_blink": face(1.0, True),
        "face_0": face(0.15, False), "face_1": face(0.45, False), "face_2": face(0.75, False),
    }
    O.write_sheet(pictures, "spouts", BASE, NOTE)
    # The water is painted into a bobber top row first (see drawMasked), so it stays upright.
    water_tile().save(os.path.join(O.TEXTURES, "bobber_water_tile.png"))
    upside_down(teleport_outline()).save(os.path.join(O.TEXTURES, "bobber_teleport_empty_hud.png"))
    upside_down(magic_star()).save(os.path.join(O.TEXTURES, "magic_star_yellow.png"))
    for name, (note, animations) in SPRITES.items():
        O.write_sprite(name, "%s %s" % (note, NOTE), animations)
    for name, text in DEFINITIONS.items():
        O.write_definition(name, text)
    for name, text in CURVE_FILES.items():
        K.write_file(os.path.join(CURVES, name), text)


if __name__ == "__main__":
    main()
