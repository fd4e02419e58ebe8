#!/usr/bin/env python3
"""Makes the two characters of the results popup after a bonus level: Vex,
a goggled imp hanging from a balloon, and the Puffkin, the bellows machine
whose string holds the balloon.

    python3 tools/make_popup_characters.py

Writes under Content/Tarrow/ (standard library only; the outputs are committed):
  Textures/popup_characters.png + .xml    the atlas (pictures under /Tarrow/Textures/popup/)
  Sprites/popup_*.xml                     one still sprite per part
  Skeletons/vex_puffkin.skeleton          Vex: the balloon above, the imp below
  Skeletons/puffkin.skeleton              the Puffkin; its bone "ikBoneName123" is
                                          where the popup ties the balloon's string
  Animations/vex_puffkin.xml, puffkin.xml the names the popup plays (BALLOON_IDLE,
                                          BALLOON_1 .. BALLOON_10, puffkin_idle, and
                                          the group "Tap" a tap on the tube plays)
  Animations/*-moves.xml, Curves/Popup/   the moves: a slow bob, a wobble, a puff,
                                          a squeeze of the bellows
Skeletons are y up; the popup flips them for its downward screen.
"""

import math
import os

import art_kit as K
from make_screen_art import (BRASS_LINE, GOLD_DARK, GOLD_LIGHT, ROCK_DARK, ROCK_LIGHT, SLATE_DARK, WATER_LIGHT,
                             Canvas, capsule, circle, ellipse, mix, polygon, radial, rbox, rgba, shell_of, vertical,
                             write_atlas)

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "Content", "Tarrow")
BASE = "/Tarrow/Textures/popup/"
ATLAS = "/Tarrow/Textures/popup_characters.xml"
STRING_BONE = "ikBoneName123"


def balloon():
    c = Canvas(48, 60)
    body = ellipse(24, 24, 21, 23)
    c.paint(lambda x, y: body(x, y) - 1.0, rgba((110, 30, 30)))
    c.paint(body, radial((255, 150, 120), (190, 50, 50), 17, 15, 30))
    c.paint(ellipse(16, 14, 5, 8), (255, 255, 255, 110), soft=3)
    c.paint(polygon([(24, 45), (19, 52), (29, 52)]), rgba((170, 50, 50)))
    return c


def imp():
    """Vex: a round slate imp with brass goggles, arms up to the balloon."""
    c = Canvas(48, 56)
    c.paint(capsule(12, 30, 8, 6, 3), rgba(SLATE_DARK))
    c.paint(capsule(36, 30, 40, 6, 3), rgba(SLATE_DARK))
    body = ellipse(24, 36, 16, 17)
    c.paint(lambda x, y: body(x, y) - 1.0, rgba((14, 18, 28)))
    c.paint(body, radial((120, 140, 170), SLATE_DARK, 19, 28, 24))
    for x in (17, 31):
        c.paint(circle(x, 31, 6), rgba(BRASS_LINE))
        c.paint(circle(x, 31, 4.6), radial((210, 250, 255), (40, 140, 180), x - 1.5, 29.5, 6))
    c.paint(rbox(24, 31, 2.5, 1.2, 1), rgba(BRASS_LINE))
    c.paint(capsule(19, 43, 29, 44, 1.2), rgba((30, 20, 20)))
    for x in (16, 32):
        c.paint(capsule(x, 50, x, 54, 3), rgba(SLATE_DARK))
    return c


def bellows():
    """The Puffkin: leather bellows on a brass foot with a nozzle on top."""
    c = Canvas(64, 72)
    c.paint(rbox(32, 64, 26, 6, 3), vertical(GOLD_LIGHT, GOLD_DARK, 58, 70))
    folds = polygon([(8, 58), (56, 58), (50, 22), (14, 22)])
    c.paint(lambda x, y: folds(x, y) - 1.0, rgba((50, 30, 20)))
    c.paint(folds, lambda x, y: mix(ROCK_LIGHT, ROCK_DARK, 0.5 + 0.5 * math.sin(y / 3.0)) + (255,))
    c.paint(rbox(32, 20, 20, 4, 2), vertical(GOLD_LIGHT, GOLD_DARK, 16, 24))
    c.paint(rbox(32, 10, 4, 7, 2), vertical(GOLD_LIGHT, GOLD_DARK, 3, 17))
    c.paint(circle(32, 4, 3), rgba(BRASS_LINE))
    for x in (22, 42):
        c.paint(circle(x, 40, 3.5), rgba((250, 250, 240)))
        c.paint(circle(x + 0.8, 40.5, 1.6), rgba((20, 20, 30)))
    return c


def puff():
    c = Canvas(32, 32)
    for x, y, r in ((12, 18, 8), (20, 14, 7), (18, 22, 6)):
        c.paint(circle(x, y, r), rgba(WATER_LIGHT, 150), soft=3)
    c.paint(shell_of(circle(16, 17, 11), 1.0), (255, 255, 255, 60))
    return c


def upside_down(c):
    """The popup lays its skeletons out y up on a downward screen, which also
    turns each sprite's picture over: the atlas keeps every picture upside
    down, as the hero's and the speakers' do, so that they show upright."""
    rows = [c.px[y * c.width:(y + 1) * c.width] for y in range(c.height)]
    c.px = [p for row in reversed(rows) for p in row]
    return c


def write(path, text):
    K.write_file(os.path.join(CONTENT, path), text)


def sprite(name, picture):
    still = K.sprite_animation("still", "loop", 1, ['name="%s"' % picture], BASE, ATLAS)
    write("Sprites/popup_%s.xml" % name, K.sprite_xml([still], "Written by tools/make_popup_characters.py."))


def curve(name, keys):
    write("Curves/Popup/%s.xml" % name, K.linear_curve_xml(keys, comment="Written by tools/make_popup_characters.py."))
    return "/Tarrow/Curves/Popup/%s.xml" % name


def wave(seconds, amplitude, steps=16, bias=0.0):
    """One period of a sine, sampled: it loops without a seam."""
    return [(seconds * i / steps, bias + amplitude * math.sin(2 * math.pi * i / steps)) for i in range(steps + 1)]


def main():
    pictures = {"balloon.png": balloon(), "imp.png": imp(), "bellows.png": bellows(), "puff.png": puff()}
    write_atlas("popup_characters", {name: upside_down(c) for name, c in pictures.items()}, 256, "The bonus popup's characters", base=BASE,
                extension=".xml")
    for name in ("balloon", "imp", "bellows", "puff"):
        sprite(name, name + ".png")

    bob = curve("vex_bob_y", wave(2.0, 4.0))
    sway = curve("vex_sway_a", wave(2.0, 0.06))
    wobble = curve("vex_wobble_a", [(0, 0), (0.15, 0.25), (0.35, -0.2), (0.55, 0.12), (0.75, -0.05), (1.0, 0)])
    breathe = curve("puffkin_breathe_sy", wave(1.6, 0.06, bias=1.0))
    puff_scale = curve("puffkin_puff_s", wave(1.6, 0.3, bias=0.9))
    # A tap squeezes the bellows flat, blows one big puff and lets them spring back.
    squeeze = curve("puffkin_tap_sy", [(0, 1.0), (0.15, 0.7), (0.35, 1.12), (0.5, 0.96), (0.65, 1.0)])
    blow = curve("puffkin_tap_s", [(0, 0.9), (0.2, 1.7), (0.45, 1.2), (0.65, 0.9)])

    write("Skeletons/vex_puffkin.skeleton", '''<?xml version="1.0" encoding="UTF-8"?>
<!-- Vex under the balloon, y up: the root is the hands' grip; the balloon
     floats above it and the imp hangs below. Written by tools/make_popup_characters.py. -->
<Skeleton name="vex" animations="/Tarrow/Animations/vex_puffkin-moves.xml">
  <Bone name="grip">
    <Bone name="balloon" localPos="0 34"><Sprite name="balloon" relativePath="/Tarrow/Sprites/popup_balloon.xml" localLayer="0"/></Bone>
    <Bone name="imp" localPos="0 -22"><Sprite name="imp" relativePath="/Tarrow/Sprites/popup_imp.xml" localLayer="1"/></Bone>
  </Bone>
</Skeleton>
''')
    write("Animations/vex_puffkin-moves.xml", '''<?xml version="1.0" encoding="UTF-8"?>
<!-- Vex's moves (tools/make_popup_characters.py): a slow bob with a sway, and a wobble. -->
<Animations>
  <Animation name="balloon_idle" fps="30">
    <NodeAnimationTrack node="grip" posYRelCurvePath="%s" angleRelCurvePath="%s"/>
  </Animation>
  <Animation name="balloon_wobble" fps="30">
    <NodeAnimationTrack node="grip" angleRelCurvePath="%s"/>
    <NodeAnimationTrack node="balloon" angleRelCurvePath="%s"/>
  </Animation>
</Animations>
''' % (bob, sway, wobble, wobble))
    groups = "\n".join('''    <Animation name="BALLOON_%d" armatureName="balloon_wobble"/>''' % n for n in range(1, 11))
    write("Animations/vex_puffkin.xml", '''<?xml version="1.0" encoding="UTF-8"?>
<!-- Vex in the bonus popup (tools/make_popup_characters.py): BALLOON_IDLE
     loops; the popup plays one of BALLOON_1 .. BALLOON_10 now and then, each
     a wobble, and goes back to the idle. -->
<AnimationList>
  <Animations>
    <Animation name="BALLOON_IDLE" armatureName="balloon_idle"/>
%s
  </Animations>
</AnimationList>
''' % groups)

    write("Skeletons/puffkin.skeleton", '''<?xml version="1.0" encoding="UTF-8"?>
<!-- The Puffkin, y up: the foot at the origin, the nozzle on top, where the
     balloon's string is tied (bone %s). Written by tools/make_popup_characters.py. -->
<Skeleton name="puffkin" animations="/Tarrow/Animations/puffkin-moves.xml">
  <Bone name="foot">
    <Bone name="body" localPos="0 36"><Sprite name="body" relativePath="/Tarrow/Sprites/popup_bellows.xml" localLayer="0"/></Bone>
    <Bone name="puff" localPos="14 74"><Sprite name="puff" relativePath="/Tarrow/Sprites/popup_puff.xml" localLayer="1"/></Bone>
    <Bone name="%s" localPos="0 72"/>
  </Bone>
</Skeleton>
''' % (STRING_BONE, STRING_BONE))
    write("Animations/puffkin-moves.xml", '''<?xml version="1.0" encoding="UTF-8"?>
<!-- The Puffkin's move (tools/make_popup_characters.py): the bellows breathe and puff. -->
<Animations>
  <Animation name="puffkin_idle" fps="30">
    <NodeAnimationTrack node="body" scaleYRelCurvePath="%s"/>
    <NodeAnimationTrack node="puff" scaleXRelCurvePath="%s" scaleYRelCurvePath="%s"/>
  </Animation>
  <Animation name="puffkin_tap" fps="30">
    <NodeAnimationTrack node="body" scaleYRelCurvePath="%s"/>
    <NodeAnimationTrack node="puff" scaleXRelCurvePath="%s" scaleYRelCurvePath="%s"/>
  </Animation>
</Animations>
''' % (breathe, puff_scale, puff_scale, squeeze, blow, blow))
    write("Animations/puffkin.xml", '''<?xml version="1.0" encoding="UTF-8"?>
<!-- The Puffkin in the bonus popup (tools/make_popup_characters.py): the
     idle loops; a tap on the tube plays the group Tap once, then the idle. -->
<AnimationList>
  <Groups>
    <Group name="Idle"/>
    <Group name="Tap">
      <NextAnimationGroup name="Idle" probability="1"/>
    </Group>
  </Groups>
  <Animations>
    <Animation name="puffkin_idle" armatureName="puffkin_idle">
      <Groups><Group name="Idle"/></Groups>
    </Animation>
    <Animation name="PuffkinTapSqueeze" armatureName="puffkin_tap">
      <Groups><Group name="Tap"/></Groups>
    </Animation>
  </Animations>
</AnimationList>
''')


if __name__ == "__main__":
    main()
