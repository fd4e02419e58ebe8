#!/usr/bin/env python3
"""Makes the game's three speakers as skeleton characters for the animation
viewer: Rolf (a lanky engineer in a teal-blue coat), Major Brassard (a stout
officer in green with brass) and Vexmundt (the goggled slate imp of the bonus
popup, in a purple waistcoat, with a tail).

    python3 tools/make_speaker_characters.py

Writes under Content/Tarrow/ (standard library only; the outputs are committed):
  Textures/speaker_characters.png + .xml   the atlas (pictures under /Tarrow/Textures/speakers/)
  Sprites/speaker_*.xml                    one sprite per part; the heads also
                                           have "talk", the mouth opening and closing
  Skeletons/Rolf.skeleton, brassard.skeleton, Vex.skeleton
  Animations/Rolf.xml, brassard.xml, Vex.xml   the actor descriptions
  Animations/*-moves.xml, Curves/Speakers/     the moves: breathing, talking, a gesture or two
Skeletons are y up with the origin at the character's middle, so that a
screen-space actor placed at the view's centre stands upright and centred;
the atlas holds the pictures upside down, as a y-up skeleton draws them.
Sizes are points at scale 1 (the viewer draws them so): 130 to 190 tall.
"""

import math
import os

import art_kit as K
from make_screen_art import (BRASS_LINE, GOLD_DARK, GOLD_LIGHT, SLATE_DARK, SLATE_LIGHT, Canvas, capsule, circle,
                             ellipse, mix, polygon, radial, rbox, rgba, vertical, write_atlas)

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "Content", "Tarrow")
BASE = "/Tarrow/Textures/speakers/"
ATLAS = "/Tarrow/Textures/speaker_characters.xml"
NOTE = "Written by tools/make_speaker_characters.py."

# The speakers' subtitle colours, so that a face matches its lines.
ROLF = (40, 98, 119)
BRASSARD = (6, 125, 84)
VEX = (116, 34, 179)

# Vexmundt is drawn in the popup imp's units and shown this much larger.
VEX_SCALE = 1.3

SKIN = (238, 196, 160)
SKIN_DARK = (196, 140, 106)
INK = (24, 20, 26)
BOOT = (40, 32, 30)


def light(colour, k):
    return mix(colour, (255, 255, 255), k)


def dark(colour, k):
    return mix(colour, (0, 0, 0), k)


def outlined(c, shape, fill, line=INK, width=1.6):
    """A part's shape with a dark rim, the way the popup's characters are drawn."""
    c.paint(lambda x, y: shape(x, y) - width, rgba(line))
    c.paint(shape, fill)


def eyes(c, cx, cy, apart, r=3.2):
    for x in (cx - apart, cx + apart):
        c.paint(circle(x, cy, r), rgba((252, 250, 244)))
        c.paint(circle(x + 0.6, cy + 0.4, r * 0.55), rgba(INK))


def mouth(c, cx, cy, w, talking, colour=(110, 30, 40)):
    if talking:
        c.paint(ellipse(cx, cy + 1, w * 0.55, 4.5), rgba(colour))
        c.paint(ellipse(cx, cy + 3, w * 0.3, 1.6), rgba((220, 110, 120)))
    else:
        c.paint(capsule(cx - w / 2, cy, cx + w / 2, cy + 0.5, 1.2), rgba(colour))


# --- Rolf ------------------------------------------------------------------

def rolf_head(talking):
    c = Canvas(52, 60)
    face = ellipse(26, 34, 18, 21)
    outlined(c, face, radial(light(SKIN, 0.2), SKIN_DARK, 20, 28, 26))
    hair = polygon([(8, 30), (10, 14), (20, 6), (34, 5), (44, 14), (45, 28), (38, 18), (28, 22), (16, 18)])
    outlined(c, hair, vertical((70, 52, 40), (40, 28, 22), 4, 30), width=1.2)
    c.paint(ellipse(26, 42, 3, 2.2), rgba(SKIN_DARK))  # nose
    eyes(c, 26, 34, 7.5)
    mouth(c, 26, 48, 10, talking)
    return c


def rolf_body():
    c = Canvas(50, 76)
    coat = polygon([(10, 6), (40, 6), (46, 70), (4, 70)])
    outlined(c, lambda x, y: coat(x, y) - 3, vertical(light(ROLF, 0.25), dark(ROLF, 0.25), 4, 72))
    c.paint(polygon([(16, 4), (25, 22), (34, 4)]), rgba(light(ROLF, 0.55)))  # collar
    c.paint(capsule(25, 22, 25, 68, 1.0), rgba(dark(ROLF, 0.5)))
    c.paint(rbox(25, 46, 22, 3, 1), rgba((60, 40, 30)))  # belt
    c.paint(rbox(25, 46, 3.5, 3.5, 1), rgba(GOLD_LIGHT))
    for y in (30, 38, 56):
        c.paint(circle(29, y, 1.6), rgba(light(ROLF, 0.6)))
    return c


def rolf_arm():
    c = Canvas(16, 62)
    sleeve = capsule(8, 7, 8, 46, 5.5)
    outlined(c, sleeve, vertical(light(ROLF, 0.15), dark(ROLF, 0.2), 0, 50))
    c.paint(rbox(8, 48, 6, 2, 1), rgba(light(ROLF, 0.55)))  # cuff
    outlined(c, circle(8, 55, 5), rgba(SKIN))
    return c


def rolf_leg():
    c = Canvas(22, 66)
    outlined(c, capsule(9, 6, 9, 52, 5.5), vertical((60, 62, 72), (36, 38, 46), 0, 56))
    outlined(c, rbox(12, 58, 9, 5, 3), vertical((90, 60, 40), BOOT, 52, 64))
    return c


# --- Major Brassard ----------------------------------------------------------------

def brassard_head(talking):
    c = Canvas(60, 66)
    face = ellipse(30, 40, 19, 20)
    outlined(c, face, radial(light(SKIN, 0.15), SKIN_DARK, 24, 34, 26))
    # The peaked cap: a green crown, a brass band and badge, a dark peak.
    crown = polygon([(10, 26), (12, 8), (48, 8), (50, 26)])
    outlined(c, crown, vertical(light(BRASSARD, 0.2), dark(BRASSARD, 0.3), 6, 26))
    c.paint(rbox(30, 24, 21, 2.5, 1), rgba(GOLD_DARK))
    c.paint(circle(30, 15, 4.5), radial(GOLD_LIGHT, GOLD_DARK, 29, 14, 5))
    outlined(c, ellipse(30, 28, 22, 3.5), rgba((24, 30, 26)), width=1.0)
    eyes(c, 30, 36, 7, r=2.8)
    c.paint(capsule(20, 31.5, 26, 32.5, 1.1), rgba((120, 120, 120)))  # brows
    c.paint(capsule(34, 32.5, 40, 31.5, 1.1), rgba((120, 120, 120)))
    c.paint(ellipse(30, 43, 3.5, 3), rgba(dark(SKIN_DARK, 0.1)))  # nose
    mouth(c, 30, 53, 9, talking)
    # The moustache, grey and bristling out to both sides.
    for side in (-1, 1):
        c.paint(polygon([(30, 47), (30 + side * 15, 45), (30 + side * 19, 50), (30 + side * 4, 51)]),
                rgba((150, 150, 146)))
    return c


def brassard_body():
    c = Canvas(84, 80)
    belly = ellipse(42, 44, 36, 34)
    outlined(c, belly, radial(light(BRASSARD, 0.25), dark(BRASSARD, 0.3), 32, 36, 42))
    c.paint(rbox(42, 58, 33, 4, 1.5), rgba((54, 38, 26)))  # belt
    c.paint(rbox(42, 58, 5, 5, 1.5), rgba(GOLD_LIGHT))
    c.paint(rbox(42, 58, 2.5, 2.5, 1), rgba(GOLD_DARK))
    for y in (22, 34, 46, 70):
        c.paint(circle(42, y, 2.8), radial(GOLD_LIGHT, GOLD_DARK, 41, y - 1, 3))
    for x in (12, 72):  # epaulettes
        outlined(c, ellipse(x, 16, 11, 5), radial(GOLD_LIGHT, GOLD_DARK, x, 14, 11), width=1.0)
    c.paint(polygon([(52, 26), (62, 26), (62, 34), (52, 34)]), rgba((180, 40, 40)))  # ribbon
    c.paint(rbox(57, 30, 5, 1.5, 0), rgba(GOLD_LIGHT))
    return c


def brassard_arm():
    c = Canvas(22, 58)
    sleeve = capsule(11, 8, 11, 40, 8)
    outlined(c, sleeve, vertical(light(BRASSARD, 0.1), dark(BRASSARD, 0.3), 0, 48))
    c.paint(rbox(11, 44, 8, 2.5, 1), rgba(GOLD_LIGHT))  # brass cuff
    outlined(c, circle(11, 51, 5.5), rgba((240, 240, 234)))  # white glove
    return c


def brassard_leg():
    c = Canvas(26, 44)
    outlined(c, capsule(12, 6, 12, 26, 7.5), vertical(dark(BRASSARD, 0.2), dark(BRASSARD, 0.45), 0, 34))
    c.paint(capsule(12, 4, 12, 28, 1.2), rgba(GOLD_DARK))  # trouser stripe
    outlined(c, rbox(14, 36, 10, 5.5, 3), vertical((80, 80, 86), (16, 16, 20), 30, 42))
    return c


# --- Vexmundt --------------------------------------------------------------------

class VexCanvas(Canvas):
    """A canvas VEX_SCALE times the size asked for, painted in the asked-for units."""

    def __init__(self, width, height):
        super().__init__(int(round(width * VEX_SCALE)), int(round(height * VEX_SCALE)))

    def paint(self, sdf, colour, soft=1.0, box=None):
        k = VEX_SCALE
        fill = (lambda x, y: colour(x / k, y / k)) if callable(colour) else colour
        super().paint(lambda x, y: sdf(x / k, y / k) * k, fill, soft, box)


def vex_head(talking):
    c = VexCanvas(60, 54)
    for side in (-1, 1):  # horns, then pointed ears
        outlined(c, polygon([(30 + side * 10, 14), (30 + side * 18, 2), (30 + side * 17, 16)]),
                 rgba((200, 190, 170)), width=1.0)
        outlined(c, polygon([(30 + side * 17, 26), (30 + side * 29, 20), (30 + side * 18, 34)]),
                 rgba(SLATE_LIGHT), width=1.0)
    face = ellipse(30, 30, 19, 18)
    outlined(c, face, radial((120, 140, 170), SLATE_DARK, 24, 24, 28))
    c.paint(rbox(30, 26, 19, 2, 1), rgba(BRASS_LINE))  # the goggles' strap
    for x in (22, 38):
        c.paint(circle(x, 26, 7.5), rgba(BRASS_LINE))
        c.paint(circle(x, 26, 6), radial((230, 200, 255), VEX, x - 2, 24, 8))
        c.paint(circle(x - 2.5, 23.5, 1.6), rgba((255, 255, 255), 200))
    c.paint(rbox(30, 26, 2.5, 1.3, 1), rgba(BRASS_LINE))
    if talking:
        c.paint(ellipse(30, 40, 8, 5), rgba((50, 10, 30)))
        c.paint(polygon([(24, 37), (27, 37), (25.5, 40)]), rgba((250, 250, 240)))
        c.paint(polygon([(33, 37), (36, 37), (34.5, 40)]), rgba((250, 250, 240)))
    else:  # a wide grin with two fangs
        c.paint(polygon([(20, 37), (40, 37), (30, 43)]), rgba((50, 10, 30)))
        c.paint(polygon([(24, 37), (27, 37), (25.5, 40)]), rgba((250, 250, 240)))
        c.paint(polygon([(33, 37), (36, 37), (34.5, 40)]), rgba((250, 250, 240)))
    return c


def vex_body():
    c = VexCanvas(54, 50)
    body = ellipse(27, 25, 22, 21)
    outlined(c, body, radial((110, 128, 160), SLATE_DARK, 20, 18, 30))
    vest = polygon([(9, 16), (22, 8), (27, 30), (32, 8), (45, 16), (44, 38), (10, 38)])
    c.paint(lambda x, y: max(vest(x, y), body(x, y) + 1), vertical(light(VEX, 0.2), dark(VEX, 0.3), 8, 40))
    for y in (18, 26, 34):
        c.paint(circle(27, y, 1.8), rgba(GOLD_LIGHT))
    return c


def vex_arm():
    c = VexCanvas(14, 40)
    outlined(c, capsule(7, 5, 7, 30, 3.2), vertical(SLATE_LIGHT, SLATE_DARK, 0, 34))
    for dx in (-3, 0, 3):  # claws
        c.paint(capsule(7 + dx * 0.6, 31, 7 + dx, 37, 1.2), rgba((220, 210, 190)))
    return c


def vex_foot():
    c = VexCanvas(24, 26)
    outlined(c, capsule(10, 4, 10, 14, 4), vertical(SLATE_LIGHT, SLATE_DARK, 0, 18))
    outlined(c, ellipse(13, 19, 9, 4.5), rgba(SLATE_DARK))
    return c


def vex_tail():
    c = VexCanvas(36, 46)
    points = [(4, 4), (10, 16), (14, 28), (22, 36), (30, 36)]
    pairs = list(zip(points, points[1:]))
    tail = (lambda x, y: min(capsule(a[0], a[1], b[0], b[1], 2.6)(x, y) for a, b in pairs))
    outlined(c, tail, rgba(SLATE_DARK), width=1.0)
    outlined(c, polygon([(26, 30), (35, 36), (26, 43)]), rgba(VEX), width=1.0)
    return c


# --- content files ------------------------------------------------------------

def upside_down(c):
    """A skeleton lays its sprites out y up, so the sprite batch shows an
    image's first row at the part's lower end: the atlas keeps each picture
    upside down, as the hero's does."""
    rows = [c.px[y * c.width:(y + 1) * c.width] for y in range(c.height)]
    c.px = [p for row in reversed(rows) for p in row]
    return c


def write(path, text):
    K.write_file(os.path.join(CONTENT, path), text)


def sprite(name, still, talk=None):
    animations = [K.sprite_animation("still", "loop", 1, ['name="%s"' % still], BASE, ATLAS)]
    if talk:
        # Closed first, so that a head caught on its first frame keeps its mouth shut.
        animations.append(K.sprite_animation("talk", "loop", 8, ['name="%s"' % still, 'name="%s"' % talk],
                                             BASE, ATLAS))
    write("Sprites/speaker_%s.xml" % name, K.sprite_xml(animations, NOTE))


def curve(name, keys):
    write("Curves/Speakers/%s.xml" % name, K.linear_curve_xml(keys, comment=NOTE))
    return "/Tarrow/Curves/Speakers/%s.xml" % name


def wave(seconds, amplitude, steps=16, cycles=1):
    """Whole periods of a sine, sampled: it loops without a seam."""
    return [(seconds * i / steps, amplitude * math.sin(2 * math.pi * cycles * i / steps)) for i in range(steps + 1)]


def bone(name, pos, sprites=(), children=(), angle=0.0):
    """One <Bone> (position in points, angle in degrees) with its sprites
    (name, sprite file, local layer, local position) and child bones."""
    attrs = ' localPos="%g %g"' % pos
    if angle:
        attrs += ' localAngleDeg="%g"' % angle
    inner = ['<Sprite name="%s" relativePath="/Tarrow/Sprites/speaker_%s.xml" localLayer="%d" localPos="%g %g"/>'
             % (s[0], s[1], s[2], s[3][0], s[3][1]) for s in sprites]
    inner += children
    return '<Bone name="%s"%s>%s</Bone>' % (name, attrs, "".join(inner))


def skeleton(path, comment, name, moves_path, root):
    write("Skeletons/%s" % path, """<?xml version="1.0" encoding="UTF-8"?>
<!-- %s y up; the origin is the character's middle. %s -->
<Skeleton name="%s" animations="%s">
  %s
</Skeleton>
""" % (comment, NOTE, name, moves_path, root))


def animate(who, path, comment, rest, animations):
    """Writes the skeleton's animations. A node track sets its channels
    outright, so every animation poses every channel any of them moves: the
    moves are offsets from `rest` (node -> {"pos": (x, y), "angle": degrees,
    "scale": (x, y)}) for position and angle, and factors for scale, given as
    (name, seconds, {node: {channel: keys}}, head animation); a channel an
    animation leaves out holds its rest."""
    used = {}
    for _, _, moves, _ in animations:
        for node, channels in moves.items():
            used.setdefault(node, set()).update(channels)
    out = []
    for name, seconds, moves, head in animations:
        lines = []
        for node in sorted(used):
            attrs = []
            for channel in sorted(used[node]):
                keys = moves.get(node, {}).get(channel)
                base = rest[node][channel] if channel in rest.get(node, {}) else None
                stem = "%s_%s_%s" % (name, node, channel)
                if channel == "angle":
                    r = math.radians(base or 0.0)
                    keys = keys or [(0, 0), (seconds, 0)]
                    attrs.append('angleRelCurvePath="%s"' % curve(stem, [(t, r + v) for t, v in keys]))
                elif channel == "pos":
                    bx, by = base or (0.0, 0.0)
                    kx, ky = keys or ([(0, 0), (seconds, 0)], [(0, 0), (seconds, 0)])
                    attrs.append('posXRelCurvePath="%s" posYRelCurvePath="%s"'
                                 % (curve(stem + "x", [(t, bx + v) for t, v in kx]),
                                    curve(stem + "y", [(t, by + v) for t, v in ky])))
                else:
                    bx, by = base or (1.0, 1.0)
                    kx, ky = keys or ([(0, 1), (seconds, 1)], [(0, 1), (seconds, 1)])
                    attrs.append('scaleXRelCurvePath="%s" scaleYRelCurvePath="%s"'
                                 % (curve(stem + "x", [(t, bx * v) for t, v in kx]),
                                    curve(stem + "y", [(t, by * v) for t, v in ky])))
            lines.append('    <NodeAnimationTrack node="%s" %s/>' % (node, " ".join(attrs)))
        lines.append('    <SpriteAnimationTrack sprite="head"><SpriteAnimationEvent time="0" animationName="%s" '
                     'loops="true"/></SpriteAnimationTrack>' % head)
        out.append('  <Animation name="%s" fps="30">\n%s\n  </Animation>' % (name, "\n".join(lines)))
    write("Animations/%s" % path, """<?xml version="1.0" encoding="UTF-8"?>
<!-- %s (tools/make_speaker_characters.py) -->
<Animations>
%s
</Animations>
""" % (comment, "\n".join(out)))


def description(who, path, comment, names):
    """The actor description: one actor animation per skeleton animation."""
    rows = "\n".join('    <Animation name="%s" armatureName="%s_%s"/>' % (n.upper(), who, n) for n in names)
    write("Animations/%s" % path, """<?xml version="1.0" encoding="UTF-8"?>
<!-- %s (tools/make_speaker_characters.py) -->
<AnimationList>
  <Animations>
%s
  </Animations>
</AnimationList>
""" % (comment, rows))


def steps(*points):
    return list(points)


def make_rolf():
    # Legs hang from the hips at y -8; the coat rises from there to the
    # shoulders at 54, the head sits on the neck at 66: about 180 points.
    rest = {"torso": {"pos": (0, 0)}, "neck": {"pos": (0, 66)}, "armL": {"angle": -6}, "armR": {"angle": 6}}
    root = bone("hip", (0, -8), children=[
        bone("legL", (-9, 0), [("legL", "rolf_leg", 1, (0, -30))]),
        bone("legR", (9, 0), [("legR", "rolf_leg", 2, (0, -30))]),
        bone("torso", rest["torso"]["pos"], [("body", "rolf_body", 3, (0, 32))], [
            bone("armL", (-19, 62), [("armL", "rolf_arm", 0, (0, -26))], angle=rest["armL"]["angle"]),
            bone("armR", (19, 62), [("armR", "rolf_arm", 5, (0, -26))], angle=rest["armR"]["angle"]),
            bone("neck", rest["neck"]["pos"], [("head", "rolf_head", 4, (0, 22))]),
        ]),
    ])
    skeleton("Rolf.skeleton", "Rolf, a lanky engineer in a teal-blue coat:", "rolf",
             "/Tarrow/Animations/Rolf-moves.xml", root)
    flat = [(0, 0), (2.4, 0)]
    animate("rolf", "Rolf-moves.xml", "Rolf's moves: breathing, talking with a hand, a wave and a shrug", rest, [
        ("rolf_idle", 2.4, {"torso": {"scale": ([(0, 1), (2.4, 1)], [(t, 1 + v) for t, v in wave(2.4, 0.025)])},
                            "neck": {"angle": wave(2.4, 0.05)}}, "still"),
        ("rolf_talk", 1.2, {"neck": {"angle": wave(1.2, 0.08, cycles=2)},
                            "armR": {"angle": steps((0, 0), (0.3, 0.5), (0.6, 0.3), (0.9, 0.6), (1.2, 0))}}, "talk"),
        ("rolf_wave", 1.6, {"armR": {"angle": steps((0, 0), (0.3, 2.5), (0.5, 2.1), (0.7, 2.6), (0.9, 2.1),
                                                    (1.1, 2.6), (1.3, 2.1), (1.6, 0))},
                            "neck": {"angle": steps((0, 0), (0.3, -0.12), (1.3, -0.12), (1.6, 0))}}, "still"),
        ("rolf_shrug", 1.2, {"armL": {"angle": steps((0, 0), (0.3, -0.9), (0.9, -0.9), (1.2, 0))},
                             "armR": {"angle": steps((0, 0), (0.3, 0.9), (0.9, 0.9), (1.2, 0))},
                             "neck": {"pos": (flat, steps((0, 0), (0.3, -4), (0.9, -4), (1.2, 0))),
                                      "angle": steps((0, 0), (0.3, 0.15), (0.9, 0.15), (1.2, 0))}}, "still"),
    ])
    description("rolf", "Rolf.xml", "Rolf in the animation viewer", ["idle", "talk", "wave", "shrug"])


def make_brassard():
    # Short legs from the hips at y -34, the round tunic up to the shoulders
    # at 60, the capped head on the neck at 68: about 165 points, and wide.
    rest = {"hip": {"pos": (0, -34)}, "legL": {"pos": (-16, 2)}, "legR": {"pos": (16, 2)}, "torso": {"pos": (0, 0)},
            "armL": {"angle": -10}, "armR": {"angle": 10}, "neck": {"pos": (0, 68)}}
    root = bone("hip", rest["hip"]["pos"], children=[
        bone("legL", rest["legL"]["pos"], [("legL", "brassard_leg", 1, (0, -20))]),
        bone("legR", rest["legR"]["pos"], [("legR", "brassard_leg", 2, (0, -20))]),
        bone("torso", rest["torso"]["pos"], [("body", "brassard_body", 3, (0, 34))], [
            bone("armL", (-34, 60), [("armL", "brassard_arm", 0, (0, -22))], angle=rest["armL"]["angle"]),
            bone("armR", (34, 60), [("armR", "brassard_arm", 5, (0, -22))], angle=rest["armR"]["angle"]),
            bone("neck", rest["neck"]["pos"], [("head", "brassard_head", 4, (0, 24))]),
        ]),
    ])
    skeleton("brassard.skeleton", "Major Brassard, a stout officer in green with brass:", "brassard",
             "/Tarrow/Animations/brassard-moves.xml", root)
    flat = [(0, 0), (1.0, 0)]
    breathe = [(t, 1 + v) for t, v in wave(3.0, 0.03)]
    animate("brassard", "brassard-moves.xml",
            "Major Brassard's moves: breathing, a speech, a salute and marking time", rest, [
                ("brassard_idle", 3.0, {"torso": {"scale": (breathe, breathe)},
                                        "hip": {"pos": ([(0, 0), (3.0, 0)], wave(3.0, 1.5))}}, "still"),
                ("brassard_talk", 1.4, {"neck": {"angle": steps((0, 0), (0.2, -0.1), (0.4, 0.04), (0.8, -0.1),
                                                                (1.0, 0.04), (1.4, 0))},
                                        "armR": {"angle": steps((0, 0), (0.25, 1.6), (1.1, 1.6), (1.4, 0))}}, "talk"),
                ("brassard_salute", 1.9, {"armR": {"angle": steps((0, 0), (0.3, 2.9), (1.5, 2.9), (1.9, 0))},
                                          "neck": {"angle": steps((0, 0), (0.3, 0.08), (1.5, 0.08), (1.9, 0))}},
                 "still"),
                ("brassard_march", 1.0, {"legL": {"pos": (flat, steps((0, 0), (0.25, 6), (0.5, 0), (1.0, 0)))},
                                         "legR": {"pos": (flat, steps((0, 0), (0.5, 0), (0.75, 6), (1.0, 0)))},
                                         "torso": {"pos": (flat, wave(1.0, 2.0, cycles=2))},
                                         "armL": {"angle": wave(1.0, 0.35)}, "armR": {"angle": wave(1.0, 0.35)}},
                 "still"),
            ])
    description("brassard", "brassard.xml", "Major Brassard in the animation viewer",
                ["idle", "talk", "salute", "march"])


def make_vex():
    # In the popup imp's units, VEX_SCALE larger: feet below the body's
    # middle, the head above it, the tail behind; about 140 points from the
    # horns' tips to the feet.
    k = VEX_SCALE

    def at(x, y):
        return (x * k, y * k)

    rest = {"body": {"pos": at(0, -10)}, "tail": {"angle": 0}, "armL": {"angle": -25}, "armR": {"angle": 25},
            "neck": {"pos": at(0, 16)}}
    root = bone("body", rest["body"]["pos"], [("body", "vex_body", 3, (0, 0))], [
        bone("tail", at(-16, -10), [("tail", "vex_tail", 0, at(-14, -8))]),
        bone("footL", at(-10, -18), [("footL", "vex_foot", 1, at(0, -12))]),
        bone("footR", at(10, -18), [("footR", "vex_foot", 2, at(0, -12))]),
        bone("armL", at(-19, 8), [("armL", "vex_arm", 4, at(0, -16))], angle=rest["armL"]["angle"]),
        bone("armR", at(19, 8), [("armR", "vex_arm", 6, at(0, -16))], angle=rest["armR"]["angle"]),
        bone("neck", rest["neck"]["pos"], [("head", "vex_head", 5, at(0, 22))]),
    ])
    skeleton("Vex.skeleton", "Vexmundt, the goggled slate imp in a purple waistcoat:", "vexmundt",
             "/Tarrow/Animations/Vex-moves.xml", root)
    flat = [(0, 0), (2.0, 0)]
    one = [(0, 1), (2.0, 1)]
    animate("vex", "Vex-moves.xml", "Vexmundt's moves: a fidgety idle, talking, a cackle and a hop", rest, [
        ("vex_idle", 2.0, {"body": {"pos": (flat, wave(2.0, 2.5 * k)),
                                    "scale": (one, [(t, 1 + v) for t, v in wave(2.0, 0.04)])},
                           "tail": {"angle": wave(2.0, 0.25)}}, "still"),
        ("vex_talk", 1.0, {"neck": {"pos": ([(0, 0), (1.0, 0)], [(0, 0), (1.0, 0)]),
                                    "angle": wave(1.0, 0.12, cycles=2)},
                           "armR": {"angle": steps((0, 0), (0.2, 1.2), (0.4, 0.8), (0.6, 1.3), (0.8, 0.8), (1.0, 0))},
                           "tail": {"angle": wave(1.0, 0.25)}}, "talk"),
        ("vex_cackle", 1.2, {"body": {"angle": wave(1.2, 0.1, steps=24, cycles=6)},
                             "armL": {"angle": steps((0, 0), (0.2, -2.2), (1.0, -2.2), (1.2, 0))},
                             "armR": {"angle": steps((0, 0), (0.2, 2.2), (1.0, 2.2), (1.2, 0))},
                             "tail": {"angle": wave(1.2, 0.4, cycles=3)}}, "talk"),
        ("vex_hop", 1.0, {"body": {"pos": ([(0, 0), (1.0, 0)],
                                           [(t, v * k) for t, v in steps((0, 0), (0.15, -5), (0.45, 40), (0.75, 0),
                                                                         (0.85, -4), (1.0, 0))]),
                                   "scale": (steps((0, 1), (0.15, 1.12), (0.3, 0.92), (0.75, 1), (0.85, 1.1), (1.0, 1)),
                                             steps((0, 1), (0.15, 0.88), (0.3, 1.1), (0.75, 1), (0.85, 0.9),
                                                   (1.0, 1)))}}, "still"),
    ])
    description("vex", "Vex.xml", "Vexmundt in the animation viewer", ["idle", "talk", "cackle", "hop"])


def main():
    pictures = {
        "rolf_head.png": rolf_head(False), "rolf_head_talk.png": rolf_head(True), "rolf_body.png": rolf_body(),
        "rolf_arm.png": rolf_arm(), "rolf_leg.png": rolf_leg(),
        "brassard_head.png": brassard_head(False), "brassard_head_talk.png": brassard_head(True),
        "brassard_body.png": brassard_body(), "brassard_arm.png": brassard_arm(), "brassard_leg.png": brassard_leg(),
        "vex_head.png": vex_head(False), "vex_head_talk.png": vex_head(True), "vex_body.png": vex_body(),
        "vex_arm.png": vex_arm(), "vex_foot.png": vex_foot(), "vex_tail.png": vex_tail(),
    }
    pictures = {name: upside_down(c) for name, c in pictures.items()}
    write_atlas("speaker_characters", pictures, 256, "The speakers' skeleton characters", base=BASE,
                extension=".xml")
    for who in ("rolf", "brassard", "vex"):
        sprite("%s_head" % who, "%s_head.png" % who, "%s_head_talk.png" % who)
    for part in ("rolf_body", "rolf_arm", "rolf_leg", "brassard_body", "brassard_arm", "brassard_leg", "vex_body",
                 "vex_arm", "vex_foot", "vex_tail"):
        sprite(part, part + ".png")
    make_rolf()
    make_brassard()
    make_vex()


if __name__ == "__main__":
    main()
