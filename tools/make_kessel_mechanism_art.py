#!/usr/bin/env python3
"""Paints the earlier game's switches, y-switches, fans and pumps, and writes
their object definition files, under Content/Kessel/:

  Textures/mechanisms.png, Textures/mechanisms.imagelist   one sheet of every frame
  Objects/<part>_sprite.xml                                the sprites (animations)
  Objects/switch.hs, momentary_switch.hs, y_switch.hs,     the object definitions
  fan.hs, pump.hs, fan_vacuum_tube.hs

Object units, shape winding and the upside-down sheet: see kessel_object_kit.py.
The pictures are drawn upright as seen in a level (y down on the canvas).

Deterministic: a rerun changes nothing. Standard library only.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
import kessel_object_kit as O  # noqa: E402
from kessel_object_kit import rect_points, sprite_line  # noqa: E402

ATLAS = "/Textures/mechanisms.imagelist"
BASE = "/Textures/Mechanisms/"
NOTE = O.note_for("make_kessel_mechanism_art.py")

PIPE = (84, 118, 128)      # slate-teal pipework
PIPE_DARK = (44, 62, 70)
LAMP_OFF = (70, 60, 50)
LAMP_ON = (120, 235, 255)


def shaded(base, cx, cy, r, **kw):
    return K.lit(base, cx, cy, r, **kw)


# ---- Pictures ---------------------------------------------------------------------------


def flip_switch(stage):
    """A brass cup on an iron post with a lever: stage 0 up (off) .. 2 down (on)."""
    c = K.Canvas(80, 96)
    c.paint(K.box(40, 80, 30, 12, 4), shaded(K.SLATE_DARK, 40, 80, 30, rim=(28, 30, 36)))
    c.paint(K.box(40, 58, 8, 16, 2), shaded(K.SLATE, 40, 58, 8, rim=K.SLATE_DARK))
    cup = K.subtract(K.box(40, 30, 26, 14, 6), K.box(40, 24, 20, 12, 4))
    c.paint(cup, shaded(K.BRASS, 40, 30, 26, rim=K.scale_rgb(K.BRASS, 0.55)))
    a = math.radians(-50 + 40 * stage)
    tip = (40 + 30 * math.cos(a), 64 + 30 * math.sin(a))
    c.paint(K.segment(40, 64, tip[0], tip[1], 3), K.STEEL)
    knob = K.mix((210, 70, 50), (90, 210, 110), stage / 2.0)
    c.paint(K.circle(tip[0], tip[1], 6), shaded(knob, tip[0], tip[1], 6, rim=K.scale_rgb(knob, 0.5)))
    c.paint(K.ellipse(30, 24, 6, 3), (255, 255, 255), 0.35)
    return c


def plate(lit):
    """The body of a pressure plate switch: an iron housing with a lamp."""
    c = K.Canvas(96, 56)
    body = K.box(48, 32, 44, 20, 6)
    c.paint(body, shaded(K.SLATE_DARK, 48, 32, 44, rim=(26, 28, 34)))
    c.paint(K.box(48, 14, 40, 4, 2), K.STEEL, 0.8)
    lamp = LAMP_ON if lit else LAMP_OFF
    if lit:
        c.glow(48, 34, 16, LAMP_ON, 0.8)
    c.paint(K.circle(48, 34, 8), shaded(lamp, 48, 34, 8, rim=K.scale_rgb(lamp, 0.5)))
    return c


def button():
    """A round red push button seen from the side."""
    c = K.Canvas(40, 28)
    c.paint(K.box(20, 20, 16, 6, 2), shaded(K.STEEL, 20, 20, 16, rim=K.SLATE_DARK))
    c.paint(K.ellipse(20, 12, 14, 9), shaded((205, 65, 50), 20, 12, 14, rim=(110, 30, 25)))
    c.paint(K.ellipse(15, 9, 5, 2.5), (255, 255, 255), 0.4)
    return c


def y_body():
    """A Y-shaped pipe junction: one inlet above, two outlets below."""
    c = K.Canvas(96, 96)
    pipe = K.union(K.segment(48, 8, 48, 48, 12), K.segment(48, 48, 16, 88, 12), K.segment(48, 48, 80, 88, 12))
    c.paint(pipe, lambda x, y, d: K.scale_rgb(PIPE, 0.8 + 0.35 * K.clamp01(-d / 10.0)))
    c.outline(pipe, PIPE_DARK, 1.5)
    c.paint(K.circle(48, 48, 18), shaded(K.BRASS, 48, 48, 18, rim=K.scale_rgb(K.BRASS, 0.5)))
    for cx, cy in ((48, 10), (17, 86), (79, 86)):
        c.paint(K.box(cx, cy, 14, 4, 1.5), K.STEEL)
    return c


def toggle():
    """The valve's pointer: a handle from the centre towards the right edge."""
    c = K.Canvas(64, 64)
    c.paint(K.segment(32, 32, 58, 32, 4), shaded(K.STEEL, 44, 32, 14, rim=K.SLATE_DARK))
    c.paint(K.circle(56, 32, 5), shaded((210, 70, 50), 56, 32, 5, rim=(110, 30, 25)))
    c.paint(K.circle(32, 32, 6), shaded(K.SLATE, 32, 32, 6, rim=K.SLATE_DARK))
    return c


def window():
    """The glass over the valve: a soft highlight on the lit side (top)."""
    c = K.Canvas(48, 48)
    c.paint(K.circle(24, 24, 20), (200, 240, 255), 0.18)
    c.paint(K.ellipse(24, 14, 12, 5), (255, 255, 255), 0.45)
    c.outline(K.circle(24, 24, 20), (230, 250, 255), 1.0, 0.5)
    return c


def plug():
    """A cork plug with its lit side up and to the right."""
    c = K.Canvas(32, 24)
    cork = K.box(16, 12, 12, 8, 3)
    c.paint(cork, shaded((190, 140, 90), 20, 9, 12, rim=(110, 75, 45), grain=0.15, seed=4))
    return c


def housing(vacuum):
    """The drum of a fan (open mouth to the right) or of a vacuum pump (a nozzle)."""
    c = K.Canvas(96, 96)
    body = K.box(44, 48, 34, 40, 10)
    base = K.COPPER if vacuum else K.SLATE
    c.paint(body, shaded(base, 44, 48, 40, rim=K.scale_rgb(base, 0.5), grain=0.06, seed=2))
    if vacuum:
        c.paint(K.box(84, 48, 10, 12, 3), shaded(K.BRASS, 84, 48, 12, rim=K.scale_rgb(K.BRASS, 0.5)))
        c.paint(K.box(90, 48, 4, 8, 1), (30, 26, 24))
    else:
        c.paint(K.box(74, 48, 6, 34, 2), (30, 34, 40))
        for k in range(5):
            c.paint(K.box(74, 22 + 13 * k, 7, 1.5, 0.5), K.STEEL)
    for k in range(4):
        a = k * math.pi / 2 + math.pi / 4
        c.paint(K.circle(44 + 26 * math.cos(a), 48 + 30 * math.sin(a), 3), K.STEEL)
    return c


def gear():
    """A brass gear wheel (turns while the machine runs)."""
    c = K.Canvas(48, 48)
    teeth = K.polygon(K.star_points(24, 24, 22, 17, 10))
    c.paint(K.union(teeth, K.circle(24, 24, 18)), shaded(K.BRASS, 24, 24, 22, rim=K.scale_rgb(K.BRASS, 0.5)))
    c.paint(K.circle(24, 24, 6), K.SLATE_DARK)
    return c


def blades(turn):
    """Four fan blades, each frame a further eighth of a quarter turn."""
    c = K.Canvas(80, 80)
    c.paint(K.circle(40, 40, 36), (40, 44, 52), 0.6)
    for k in range(4):
        a = k * math.pi / 2 + turn * math.pi / 8
        tip = (40 + 32 * math.cos(a), 40 + 32 * math.sin(a))
        c.paint(K.union(K.segment(40, 40, tip[0], tip[1], 7)), shaded(K.ICE, tip[0], tip[1], 20, rim=K.STEEL))
    c.paint(K.circle(40, 40, 8), shaded(K.SLATE, 40, 40, 8, rim=K.SLATE_DARK))
    return c


def tube():
    """A ribbed pump tube, its foot (the pivot) at the bottom."""
    c = K.Canvas(40, 96)
    body = K.box(20, 48, 12, 44, 5)
    c.paint(body, lambda x, y, d: K.scale_rgb(K.COPPER, 0.75 + 0.4 * K.clamp01(1 - abs(x - 16) / 12.0)))
    for k in range(7):
        c.paint(K.box(20, 12 + 12 * k, 13, 1.5, 0.5), K.scale_rgb(K.COPPER, 0.55))
    c.paint(K.box(20, 90, 15, 4, 1.5), K.STEEL)
    return c


# ---- Files ------------------------------------------------------------------------------


def animation(name, frames, fps, loop):
    return O.animation(name, frames, fps, loop, BASE, ATLAS)


SPRITES = {
    "switch_sprite.xml": ("A flip switch: its lever swings down when water fills the cup.", [
        animation("test", ["switch_0"], 1, True),
        animation("IDLE", ["switch_0"], 1, True),
        animation("TURN_ON", ["switch_0", "switch_1", "switch_2"], 10, False),
        animation("IDLE_ON", ["switch_2"], 1, True),
        animation("TURN_OFF", ["switch_2", "switch_1", "switch_0"], 10, False)]),
    "plate_sprite.xml": ("A pressure plate's housing: its lamp lights while pressed.", [
        animation("test", ["plate_off"], 1, True),
        animation("IDLE", ["plate_off"], 1, True),
        animation("TURN_ON", ["plate_off", "plate_on"], 10, False),
        animation("IDLE_ON", ["plate_on"], 1, True),
        animation("TURN_OFF", ["plate_on", "plate_off"], 10, False)]),
    "button_sprite.xml": ("A push button of a pressure plate.", [
        animation("test", ["button"], 1, True), animation("IDLE", ["button"], 1, True),
        animation("IDLE_ON", ["button"], 1, True), animation("TURN_ON", ["button"], 1, False),
        animation("TURN_OFF", ["button"], 1, False)]),
    "y_switch_sprite.xml": ("A y-switch's pipe junction.", [animation("test", ["y_body"], 1, True)]),
    "y_toggle_sprite.xml": ("A y-switch's pointer.", [animation("test", ["y_toggle"], 1, True)]),
    "y_window_sprite.xml": ("The glass over a y-switch.", [animation("test", ["y_window"], 1, True)]),
    "y_plug_sprite.xml": ("A y-switch's plug, wobbling when no way is open.", [animation("test", ["y_plug"], 1, True)]),
    "fan_housing_sprite.xml": ("A fan's drum.", [animation("test", ["fan_housing"], 1, True)]),
    "pump_housing_sprite.xml": ("A vacuum pump's drum.", [animation("test", ["pump_housing"], 1, True)]),
    "gear_sprite.xml": ("A gear wheel.", [animation("test", ["gear"], 1, True)]),
    "fan_blades_sprite.xml": ("Fan blades; the fan sets how fast they spin.", [
        animation("test", ["blades_0"], 1, True),
        animation("On", ["blades_0", "blades_1", "blades_2", "blades_3"], 16, True)]),
    "pump_tube_sprite.xml": ("A pump tube.", [animation("test", ["tube"], 1, True)]),
}


def definition(note, shapes, sprites, properties):
    return O.definition("%s %s" % (note, NOTE), shapes, sprites, properties)


# The fan's zone leaves its mouth on the right: a segment mouth 3 units tall.
FAN_MOUTH = [("VacuumCenterOffsetA", "2.6 -1.6"), ("VacuumCenterOffsetB", "2.6 1.6"), ("VacuumMaxD", "12"),
             ("VacuumMinAngle", "-25"), ("VacuumMaxAngle", "25")]

DEFINITIONS = {
    "switch.hs": definition(
        "A flip switch: the first drop in its cup throws the lever for good and starts what it is connected to.",
        [rect_points(2.4, 1.0, 0, 2.1), rect_points(2.8, 1.2, 0, -2.6)],
        [sprite_line("switch_sprite.xml", (0, 0), (6, 7.2), ref="test")],
        [("SwitchType", "flip"), ("SpoutCollisionIndex", "0")]),
    "momentary_switch.hs": definition(
        "A pressure plate: on while water presses its buttons, off half a second after.",
        [rect_points(3.4, 0.9, 0, 2.6), rect_points(3.6, 1.6, 0, 0)],
        [sprite_line("plate_sprite.xml", (0, 0), (7.2, 4.2), ref="test"),
         sprite_line("button_sprite.xml", (-1.6, 2.6), (2.4, 1.7), ref="test"),
         sprite_line("button_sprite.xml", (1.6, 2.6), (2.4, 1.7), ref="test")],
        [("SwitchType", "momentary"), ("SpoutCollisionIndex", "0"), ("Button0", "1"), ("Button1", "2"),
         ("ButtonIn", "2.4"), ("ButtonOut", "3.05"), ("MomentaryTimeout", "0.5")]),
    "y_switch.hs": definition(
        "A two-way valve: a tap sends the flow to the left or the right outlets.",
        [rect_points(1.6, 1.6)],
        [sprite_line("y_switch_sprite.xml", (0, 0), (7, 7), ref="test"),
         sprite_line("y_toggle_sprite.xml", (0, 0), (4, 4), ref="test"),
         sprite_line("y_window_sprite.xml", (0, 0), (3, 3), ref="test"),
         sprite_line("y_plug_sprite.xml", (0, 2.6), (1.8, 1.3), ref="test")],
        [("ToggleSpriteIndex", "1"), ("WindowSpriteIndex", "2"), ("PlugSpriteIndex", "3"),
         ("FirstLeftSpout", "0"), ("FirstRightSpout", "1"), ("YSwitchPosition", "1")]),
    "fan.hs": definition(
        "A fan that blows fluid away from its mouth while it runs.",
        [rect_points(2.4, 3.0, -0.4, 0)],
        [sprite_line("fan_blades_sprite.xml", (1.2, 0), (4.6, 4.6), background=True),
         sprite_line("fan_housing_sprite.xml", (0, 0), (7, 7), ref="test"),
         sprite_line("gear_sprite.xml", (-0.9, 0), (2.6, 2.6), ref="test")],
        [("FanType", "fan"), ("Fans", "0"), ("Gears", "1"), ("VacuumOn", "1"), ("VacuumBlows", "1"),
         ("VacuumForce", "30"), ("VacuumMaxForce", "40")] + FAN_MOUTH),
    "pump.hs": definition(
        "A vacuum pump that sucks fluid towards its nozzle and rattles while it runs.",
        [rect_points(2.4, 3.0, -0.4, 0)],
        [sprite_line("pump_housing_sprite.xml", (0, 0), (7, 7), ref="test"),
         sprite_line("gear_sprite.xml", (-0.9, 0), (2.6, 2.6), ref="test")],
        [("FanType", "vacuum"), ("Gears", "1"), ("VacuumOn", "1"), ("VacuumForce", "25"),
         ("VacuumMaxForce", "45"), ("VacuumCenterOffsetA", "3.4 0"), ("VacuumMaxD", "10"),
         ("VacuumMinAngle", "-35"), ("VacuumMaxAngle", "35")]),
    "fan_vacuum_tube.hs": definition(
        "A pump tube: a vacuum pump whose box it touches squashes it about its foot.",
        [rect_points(0.8, 3.0)],
        [sprite_line("pump_tube_sprite.xml", (0, 0), (2.2, 6.4), ref="test")],
        [("PumpRootPosition", "0 -3")]),
}


def main():
    pictures = {
        "switch_0": flip_switch(0), "switch_1": flip_switch(1), "switch_2": flip_switch(2),
        "plate_off": plate(False), "plate_on": plate(True), "button": button(),
        "y_body": y_body(), "y_toggle": toggle(), "y_window": window(), "y_plug": plug(),
        "fan_housing": housing(False), "pump_housing": housing(True), "gear": gear(),
        "blades_0": blades(0), "blades_1": blades(1), "blades_2": blades(2), "blades_3": blades(3),
        "tube": tube(),
    }
    O.write_object_content(pictures, "mechanisms", BASE, NOTE, SPRITES, DEFINITIONS)


if __name__ == "__main__":
    main()
