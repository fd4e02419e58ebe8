#!/usr/bin/env python3
"""Makes the game's hero, Tarrow: a small burrowing creature with round ears, a
cream belly and a cyan scarf, as the skeleton actor "TARROW".

    python3 tools/make_hero.py [repository root, default "."]

Writes (deterministic, standard library only), under Content/Tarrow/:
  Textures/hero_atlas.png + hero_atlas.xml  the atlas: shaded shapes with a dark
                                            outline, alpha premultiplied
  Sprites/hero_*.xml                        one sprite file per body part; the head
                                            has one sprite animation per mood
  Skeletons/tarrow-skel.skeleton            bones and sprites (y up, feet at 0)
  Animations/tarrow-skel-moves.xml          the armature animations: node tracks
                                            over curve files, head moods, markers
  Curves/Hero/*.xml                         those curve files (linear keys sampled
                                            from eased key poses)
  Animations/tarrow-skel.xml                the actor description: the scenes the
                                            screens place the hero in, the groups
                                            they play, next-group chains, sounds

Every name the screens ask for is in ACTOR_ANIMATIONS and GROUPS below: the level
screen ("Idle", "IdleVariation", "IdleTap", "Win", "Fail", "FailHot", "FailCold",
"FailSludge", "GoblinKilled", "Explosion", the tube rides and landings, the talk
animations), the results popup ("TubeFall...", "TapTube..."), the title screen
("PetIdle", "PetIdleTap", "TarrowNoiseTap", "s", "t"). The win animations pass
a marker (id 0) that opens the portal doors and then finish, which starts the
hero's exit and the results; the fail animations finish, which allows the retry.
Sound groups 150-154 are the hero's own (tools/make_game_sounds.py).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_widget_textures import write_png  # noqa: E402
import art_kit as K  # noqa: E402

TAU = 2.0 * math.pi

# ---- drawing -----------------------------------------------------------------------------

OUTLINE = (58, 34, 24)
FUR = (196, 126, 66)
FUR_DARK = (150, 88, 44)
BELLY = (242, 218, 172)
INNER_EAR = (226, 150, 132)
NOSE = (120, 52, 48)
EYE = (34, 24, 22)
SCARF = (52, 184, 204)
SCARF_DARK = (28, 120, 150)
CHEEK = (232, 142, 118)
SOOT = (70, 62, 60)
FROST = (150, 200, 235)
SLUDGE = (96, 150, 60)


class Canvas:
    """An RGBA canvas with straight alpha; shapes are drawn with coverage-based edges."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0.0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        a = min(1.0, coverage) * (colour[3] / 255.0 if len(colour) > 3 else 1.0)
        r0, g0, b0, a0 = self.px[y][x]
        out_a = a + a0 * (1.0 - a)
        if out_a <= 0.0:
            return
        mixc = [(c * a + c0 * a0 * (1.0 - a)) / out_a for c, c0 in zip(colour[:3], (r0, g0, b0))]
        self.px[y][x] = (mixc[0], mixc[1], mixc[2], out_a)

    def shape(self, x0, y0, x1, y1, distance, colour, shade=0.0, outline=1.2):
        """distance(x, y) -> signed distance in pixels (negative inside). Shade lightens
        the top left and darkens the bottom right; an outline of the given width rims it."""
        cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
        half = max(1.0, max(x1 - x0, y1 - y0) / 2.0)
        for y in range(int(y0) - 2, int(y1) + 3):
            for x in range(int(x0) - 2, int(x1) + 3):
                d = distance(x + 0.5, y + 0.5)
                cover = max(0.0, min(1.0, 0.5 - d))
                if cover <= 0.0:
                    continue
                light = shade * (-(x + 0.5 - cx) - (y + 0.5 - cy)) / (2.0 * half)
                c = tuple(max(0, min(255, v + 255 * light * (0.35 if light < 0 else 0.25))) for v in colour[:3])
                if outline > 0.0:
                    inner = max(0.0, min(1.0, -d - outline + 0.5))
                    self.blend(x, y, OUTLINE, cover)
                    self.blend(x, y, c, inner)
                else:
                    self.blend(x, y, c, cover)

    def ellipse(self, cx, cy, rx, ry, colour, shade=0.0, outline=1.2):
        self.shape(cx - rx, cy - ry, cx + rx, cy + ry, K.ellipse(cx, cy, rx, ry), colour, shade, outline)

    def capsule(self, ax, ay, bx, by, radius, colour, shade=0.0, outline=1.2):
        self.shape(min(ax, bx) - radius, min(ay, by) - radius, max(ax, bx) + radius, max(ay, by) + radius,
                   K.segment(ax, ay, bx, by, radius), colour, shade, outline)

    def arc(self, cx, cy, r, start, end, width, colour):
        """A stroke along a circle from angle start to end (radians, y down)."""
        def distance(x, y):
            a = math.atan2(y - cy, x - cx)
            if start <= a <= end or start <= a + TAU <= end:
                return abs(math.hypot(x - cx, y - cy) - r) - width / 2.0
            ends = [(cx + r * math.cos(t), cy + r * math.sin(t)) for t in (start, end)]
            return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2.0
        self.shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width, distance, colour, 0.0, 0.0)

    def rows(self):
        """Premultiplied rows, as the game's sprite art is stored (transparent texels are 0)."""
        out = []
        for row in self.px:
            flat = []
            for r, g, b, a in row:
                flat.extend((int(round(r * a)), int(round(g * a)), int(round(b * a)), int(round(255 * a))))
            out.append(flat)
        return out


ATLAS_W, ATLAS_H = 512, 128  # power-of-two sides: the texture loader pads other sizes
HEAD_W, HEAD_H = 42, 36
MOODS = ["open", "blink", "happy", "sad", "talk", "shock", "sooty", "cold", "slimed"]

IMAGES = {"head_%s.png" % m: (i * (HEAD_W + 1), 0, HEAD_W, HEAD_H) for i, m in enumerate(MOODS)}
IMAGES.update({
    "body.png": (0, 38, 40, 38),
    "ear.png": (41, 38, 14, 18),
    "arm.png": (56, 38, 11, 20),
    "foot.png": (68, 38, 17, 10),
    "tail.png": (86, 38, 16, 12),
    "scarf.png": (103, 38, 38, 13),
    "scarf_end.png": (142, 38, 10, 16),
})


def draw_head(c, x, y, mood):
    cx, cy = x + HEAD_W / 2.0, y + HEAD_H / 2.0 + 1
    fur = {"cold": FROST, "sooty": (150, 110, 80)}.get(mood, FUR)
    c.ellipse(cx, cy, 19.5, 16.0, fur, shade=0.6)
    c.ellipse(cx, cy + 6.5, 10.5, 7.0, BELLY, shade=0.3, outline=0.0)
    c.ellipse(cx, cy + 2.5, 3.2, 2.3, NOSE, shade=0.5, outline=0.0)
    for side in (-1, 1):
        ex = cx + side * 8.0
        if mood in ("open", "talk", "sooty", "slimed", "cold"):
            c.ellipse(ex, cy - 3.5, 3.0, 4.0, EYE, outline=0.0)
            c.ellipse(ex - 0.9, cy - 4.8, 1.1, 1.2, (255, 255, 255), outline=0.0)
        elif mood == "blink":
            c.capsule(ex - 2.8, cy - 3.0, ex + 2.8, cy - 3.0, 0.8, EYE, outline=0.0)
        elif mood == "happy":
            c.arc(ex, cy - 2.0, 3.0, math.pi * 1.1, math.pi * 1.9, 1.6, EYE)
        elif mood == "sad":
            c.ellipse(ex, cy - 3.0, 2.6, 3.2, EYE, outline=0.0)
            c.capsule(ex - side * 3.5, cy - 8.5, ex + side * 2.0, cy - 7.0, 0.7, OUTLINE, outline=0.0)
        elif mood == "shock":
            c.ellipse(ex, cy - 4.0, 3.8, 4.6, (255, 255, 255), outline=1.0)
            c.ellipse(ex, cy - 4.0, 1.6, 1.9, EYE, outline=0.0)
        if mood not in ("cold", "sooty", "slimed"):
            c.ellipse(cx + side * 13.0, cy + 3.5, 3.0, 2.0, CHEEK + (140,), outline=0.0)
    # Mouth.
    if mood in ("happy",):
        c.arc(cx, cy + 5.0, 3.5, 0.2, math.pi - 0.2, 1.4, OUTLINE)
    elif mood in ("sad", "slimed"):
        c.arc(cx, cy + 10.0, 3.0, math.pi + 0.4, TAU - 0.4, 1.3, OUTLINE)
    elif mood in ("talk", "shock"):
        c.ellipse(cx, cy + 7.5, 2.6, 2.4 if mood == "talk" else 3.0, (110, 40, 40), outline=1.0)
    elif mood == "cold":
        for i in range(4):
            c.capsule(cx - 4 + 2.7 * i, cy + 6.5, cx - 4 + 2.7 * i, cy + 8.5, 0.6, (255, 255, 255), outline=0.0)
        c.capsule(cx - 5, cy + 6.2, cx + 5, cy + 6.2, 0.5, OUTLINE, outline=0.0)
        c.capsule(cx - 5, cy + 8.8, cx + 5, cy + 8.8, 0.5, OUTLINE, outline=0.0)
    else:
        c.arc(cx, cy + 5.5, 2.5, 0.4, math.pi - 0.4, 1.2, OUTLINE)
    if mood == "sooty":
        for sx, sy, r in ((-11, -8, 3.5), (9, -10, 2.5), (13, 4, 3.0), (-6, 10, 2.0)):
            c.ellipse(cx + sx, cy + sy, r, r * 0.8, SOOT + (170,), outline=0.0)
    if mood == "slimed":
        c.ellipse(cx, cy - 11.0, 14.0, 5.0, SLUDGE + (230,), outline=0.0)
        for sx, length in ((-9, 7), (-2, 4), (6, 9), (12, 5)):
            c.capsule(cx + sx, cy - 10, cx + sx, cy - 10 + length, 1.6, SLUDGE + (230,), outline=0.0)
    if mood == "cold":
        for sx in (-14, -6, 5, 13):
            c.capsule(cx + sx, cy - 13, cx + sx + 0.5, cy - 9, 1.0, (235, 250, 255, 220), outline=0.0)


def draw_atlas(path):
    c = Canvas(ATLAS_W, ATLAS_H)
    for mood in MOODS:
        x, y, _, _ = IMAGES["head_%s.png" % mood]
        draw_head(c, x, y, mood)
    x, y, w, h = IMAGES["body.png"]
    c.ellipse(x + w / 2, y + h / 2, w / 2 - 1, h / 2 - 1, FUR, shade=0.6)
    c.ellipse(x + w / 2, y + h / 2 + 4, w / 2 - 9, h / 2 - 8, BELLY, shade=0.3, outline=0.0)
    x, y, w, h = IMAGES["ear.png"]
    c.ellipse(x + w / 2, y + h / 2, w / 2 - 1, h / 2 - 1, FUR, shade=0.5)
    c.ellipse(x + w / 2, y + h / 2 + 1, w / 2 - 4, h / 2 - 5, INNER_EAR, outline=0.0)
    x, y, w, h = IMAGES["arm.png"]
    c.capsule(x + w / 2, y + 4.5, x + w / 2, y + h - 5, 4.3, FUR, shade=0.5)
    c.ellipse(x + w / 2, y + h - 4.5, 3.8, 3.3, FUR_DARK, shade=0.4, outline=1.0)
    x, y, w, h = IMAGES["foot.png"]
    c.ellipse(x + w / 2, y + h / 2, w / 2 - 1, h / 2 - 1, FUR_DARK, shade=0.5)
    for i in (-1, 0, 1):
        c.capsule(x + w / 2 + 3.5 * i, y + 2.5, x + w / 2 + 3.5 * i, y + 4.5, 0.5, OUTLINE, outline=0.0)
    x, y, w, h = IMAGES["tail.png"]
    c.ellipse(x + w / 2, y + h / 2, w / 2 - 1, h / 2 - 1.5, FUR_DARK, shade=0.5)
    x, y, w, h = IMAGES["scarf.png"]
    c.capsule(x + 6, y + h / 2, x + w - 6, y + h / 2, 5.0, SCARF, shade=0.6)
    for i in range(3):
        c.capsule(x + 10 + 8 * i, y + 2.5, x + 7 + 8 * i, y + h - 2.5, 1.0, SCARF_DARK, outline=0.0)
    x, y, w, h = IMAGES["scarf_end.png"]
    c.capsule(x + w / 2, y + 4, x + w / 2 + 0.5, y + h - 4, 3.5, SCARF, shade=0.5)
    c.capsule(x + 2.5, y + h - 4, x + w - 2.5, y + h - 4, 0.7, SCARF_DARK, outline=0.0)
    # A skeleton lays its sprites out y up, so the sprite batch shows an image's
    # first row at the figure's feet: every image is stored upside down.
    for x, y, w, h in IMAGES.values():
        for row in range(h // 2):
            top, bottom = c.px[y + row], c.px[y + h - 1 - row]
            top[x:x + w], bottom[x:x + w] = bottom[x:x + w], top[x:x + w]
    rows = c.rows()
    write_png(path, ATLAS_W, ATLAS_H, lambda x, y: rows[y][4 * x:4 * x + 4])


def image_list():
    return K.image_list_xml("/Tarrow/Textures/hero_atlas.png", ATLAS_W, ATLAS_H, "/Tarrow/Textures/hero/",
                            [(name,) + rect for name, rect in IMAGES.items()])


# ---- sprites -------------------------------------------------------------------------------

def sprite_animation(name, mode, fps, frames):
    return K.sprite_animation(name, mode, fps, frames, "/Tarrow/Textures/hero/", "/Tarrow/Textures/hero_atlas.xml")


def sprite_file(comment, *animations):
    return K.sprite_xml(animations, comment)


def still(image, offset=None):
    frame = 'name="%s"' % image + (' offset="%s"' % offset if offset else "")
    return sprite_animation("still", "loop", 1, [frame])


SPRITES = {
    "hero_head.xml": sprite_file(
        "The hero's head, one animation per mood; \"idle\" blinks every two seconds.",
        sprite_animation("idle", "loop", 10, ['name="head_open.png" repeat="22"', 'name="head_blink.png"']),
        sprite_animation("happy", "loop", 1, ['name="head_happy.png"']),
        sprite_animation("sad", "loop", 4, ['name="head_sad.png" repeat="9"', 'name="head_blink.png"']),
        sprite_animation("talk", "loop", 9, ['name="head_talk.png"', 'name="head_open.png"', 'name="head_talk.png"',
                                             'name="head_talk.png"', 'name="head_open.png" repeat="2"']),
        sprite_animation("shock", "loop", 1, ['name="head_shock.png"']),
        sprite_animation("sooty", "loop", 4, ['name="head_sooty.png" repeat="7"', 'name="head_blink.png"']),
        sprite_animation("cold", "loop", 1, ['name="head_cold.png"']),
        sprite_animation("slimed", "loop", 1, ['name="head_slimed.png"'])),
    "hero_body.xml": sprite_file("The hero's body.", still("body.png")),
    "hero_ear.xml": sprite_file("An ear; it turns about its base.", still("ear.png", "0 7")),
    "hero_arm.xml": sprite_file("An arm; it hangs from the shoulder.", still("arm.png", "0 -7")),
    "hero_foot.xml": sprite_file("A foot.", still("foot.png")),
    "hero_tail.xml": sprite_file("The tail; it turns about its root.", still("tail.png", "-6 0")),
    "hero_scarf.xml": sprite_file("The scarf round the hero's neck.", still("scarf.png")),
    "hero_scarf_end.xml": sprite_file("The scarf's loose end.", still("scarf_end.png", "0 -5")),
}

# ---- skeleton ------------------------------------------------------------------------------

# Bind pose: name -> (x, y, angle). Angles in radians, counter-clockwise (y up).
BIND = {
    "hip": (0.0, 0.0, 0.0),
    "torso": (0.0, 19.0, 0.0),
    "head": (0.0, 24.0, 0.0),
    "earL": (-12.0, 13.0, 0.35),
    "earR": (12.0, 13.0, -0.35),
    "armL": (-16.0, 5.0, -0.25),
    "armR": (16.0, 5.0, 0.25),
    "tail": (-16.0, -10.0, 0.3),
    "scarfEnd": (8.0, -2.0, 0.2),
}

SKELETON = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Tarrow, the hero: y up; the feet stand on the ground at the skeleton's
     origin. The hip carries the whole figure (hops, spins and squashes); the
     head's sprite shows the mood. Written by tools/make_hero.py. -->
<Skeleton name="tarrow" animations="/Tarrow/Animations/tarrow-skel-moves.xml">
  <Bone name="hip">
    <Bone name="footL" localPos="-9 3"><Sprite name="footL" relativePath="/Tarrow/Sprites/hero_foot.xml" localLayer="0"/></Bone>
    <Bone name="footR" localPos="9 3"><Sprite name="footR" relativePath="/Tarrow/Sprites/hero_foot.xml" localLayer="4"/></Bone>
    <Bone name="torso" localPos="{torso}">
      <Bone name="tail" localPos="{tail}" localAngleRad="{tail_a}"><Sprite name="tail" relativePath="/Tarrow/Sprites/hero_tail.xml" localLayer="1"/></Bone>
      <Bone name="armL" localPos="{armL}" localAngleRad="{armL_a}"><Sprite name="armL" relativePath="/Tarrow/Sprites/hero_arm.xml" localLayer="2"/></Bone>
      <Sprite name="body" relativePath="/Tarrow/Sprites/hero_body.xml" localLayer="3"/>
      <Bone name="head" localPos="{head}">
        <Bone name="earL" localPos="{earL}" localAngleRad="{earL_a}"><Sprite name="earL" relativePath="/Tarrow/Sprites/hero_ear.xml" localLayer="5"/></Bone>
        <Bone name="earR" localPos="{earR}" localAngleRad="{earR_a}"><Sprite name="earR" relativePath="/Tarrow/Sprites/hero_ear.xml" localLayer="6"/></Bone>
        <Sprite name="head" relativePath="/Tarrow/Sprites/hero_head.xml" localLayer="7"/>
      </Bone>
      <Bone name="scarf" localPos="0 10">
        <Sprite name="scarf" relativePath="/Tarrow/Sprites/hero_scarf.xml" localLayer="8"/>
        <Bone name="scarfEnd" localPos="{scarfEnd}" localAngleRad="{scarfEnd_a}"><Sprite name="scarfEnd" relativePath="/Tarrow/Sprites/hero_scarf_end.xml" localLayer="9"/></Bone>
      </Bone>
      <Bone name="armR" localPos="{armR}" localAngleRad="{armR_a}"><Sprite name="armR" relativePath="/Tarrow/Sprites/hero_arm.xml" localLayer="10"/></Bone>
    </Bone>
  </Bone>
</Skeleton>
"""


def skeleton_text():
    values = {}
    for name, (x, y, a) in BIND.items():
        values[name] = "%g %g" % (x, y)
        values[name + "_a"] = "%g" % a
    return SKELETON.format(**values)


# ---- animations ----------------------------------------------------------------------------

SAMPLE_RATE = 15.0  # keys per second of the sampled curves

# Channels every animation drives, so a cross-fade never leaves a limb where the last one put it.
CHANNELS = ["hip.x", "hip.y", "hip.a", "hip.sx", "hip.sy", "torso.y", "torso.a", "head.a", "earL.a", "earR.a",
            "armL.a", "armR.a", "tail.a", "scarfEnd.a"]


def rest(channel):
    node, kind = channel.split(".")
    if kind in ("sx", "sy"):
        return 1.0
    x, y, a = BIND[node]
    return {"x": x, "y": y, "a": a}[kind]


def ease(a, b, t):
    return a + (b - a) * (0.5 - 0.5 * math.cos(math.pi * t))


def sample(keys, length, loop):
    """Eased key poses [(t, v)] sampled into linear keys over [0, length]."""
    keys = sorted(keys)
    if keys[0][0] > 0.0:
        keys.insert(0, (0.0, keys[0][1]))
    if keys[-1][0] < length:
        keys.append((length, keys[0][1] if loop else keys[-1][1]))
    steps = max(1, int(round(length * SAMPLE_RATE)))
    out = []
    for i in range(steps + 1):
        t = length * i / steps
        for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
            if t0 <= t <= t1:
                out.append((t, ease(v0, v1, (t - t0) / (t1 - t0) if t1 > t0 else 1.0)))
                break
    # Drop keys a straight line through their neighbours already gives.
    slim = [out[0]]
    for prev, cur, nxt in zip(out, out[1:], out[2:]):
        if abs(cur[1] - (prev[1] + nxt[1]) / 2.0) > 1e-4:
            slim.append(cur)
    slim.append(out[-1])
    return [(round(t, 4), round(v, 4)) for t, v in slim]


def wave(channel, length, amplitude, cycles, phase=0.0, base=None):
    """Keys of a sine about the rest value: `cycles` whole periods over the animation."""
    centre = rest(channel) if base is None else base
    n = max(4, int(cycles * 8))
    return [(length * i / n, centre + amplitude * math.sin(TAU * cycles * i / n + phase)) for i in range(n + 1)]


def hop(length, height, times, start=0.0, end=None):
    """hip.y keys for `times` hops between start and end."""
    end = length if end is None else end
    keys = [(0.0, 0.0), (start, 0.0)]
    span = (end - start) / times
    for i in range(times):
        t = start + i * span
        keys += [(t + 0.5 * span, height), (t + span, 0.0)]
    return keys


def squash(times):
    """hip.sx / hip.sy keys squashing at the given times."""
    sx, sy = [(0.0, 1.0)], [(0.0, 1.0)]
    for t in times:
        sx += [(max(0.0, t - 0.08), 1.0), (t, 1.18), (t + 0.12, 1.0)]
        sy += [(max(0.0, t - 0.08), 1.0), (t, 0.82), (t + 0.12, 1.0)]
    return sx, sy


class Move:
    """One armature animation: its length, its channel keys and its head mood."""

    def __init__(self, name, length, mood, loop=False, **channels):
        self.name, self.length, self.mood, self.loop = name, length, mood, loop
        self.channels = {k.replace("_", "."): v for k, v in channels.items()}


def idle_sway(length):
    return dict(torso_y=wave("torso.y", length, 0.8, 1), head_a=wave("head.a", length, 0.05, 1, 1.0),
                tail_a=wave("tail.a", length, 0.25, 2), earL_a=wave("earL.a", length, 0.06, 1),
                earR_a=wave("earR.a", length, 0.06, 1, 0.5), armL_a=wave("armL.a", length, 0.05, 1),
                armR_a=wave("armR.a", length, 0.05, 1, 0.4), scarfEnd_a=wave("scarfEnd.a", length, 0.15, 1, 1.0))


def flail(length, cycles):
    return dict(armL_a=wave("armL.a", length, 0.6, cycles, 0.0, -2.3), armR_a=wave("armR.a", length, 0.6, cycles, 1.6, 2.3),
                earL_a=wave("earL.a", length, 0.3, cycles, 0.5, 0.9), earR_a=wave("earR.a", length, 0.3, cycles, 2.0, -0.9),
                tail_a=wave("tail.a", length, 0.5, cycles), scarfEnd_a=wave("scarfEnd.a", length, 0.4, cycles, 0.0, 1.4))


def moves():
    m = []
    m.append(Move("idle_breathe", 2.4, "idle", True, **idle_sway(2.4)))
    look = idle_sway(3.0)
    look["head.a"] = [(0, 0), (0.5, 0.22), (1.3, 0.22), (1.8, -0.22), (2.5, -0.22), (3.0, 0)]
    look = {k.replace(".", "_"): v for k, v in look.items()}
    m.append(Move("idle_look", 3.0, "idle", **look))
    m.append(Move("idle_stretch", 2.2, "happy",
                  hip_sy=[(0, 1), (0.6, 1.1), (1.4, 1.1), (1.8, 0.95), (2.2, 1)],
                  armL_a=[(0, -0.25), (0.6, -2.9), (1.4, -2.9), (2.0, -0.25)],
                  armR_a=[(0, 0.25), (0.6, 2.9), (1.4, 2.9), (2.0, 0.25)],
                  earL_a=[(0, 0.35), (0.6, 0.1), (1.4, 0.1), (2.0, 0.35)],
                  earR_a=[(0, -0.35), (0.6, -0.1), (1.4, -0.1), (2.0, -0.35)],
                  head_a=[(0, 0), (0.7, 0.08), (1.4, -0.08), (2.0, 0)]))
    sx, sy = squash([0.15, 0.55])
    m.append(Move("tap_giggle", 1.0, "happy", hip_sx=sx, hip_sy=sy,
                  head_a=wave("head.a", 1.0, 0.15, 3), torso_a=wave("torso.a", 1.0, 0.06, 3, 1.0),
                  armL_a=[(0, -0.25), (0.2, -1.2), (0.8, -1.2), (1.0, -0.25)],
                  armR_a=[(0, 0.25), (0.2, 1.2), (0.8, 1.2), (1.0, 0.25)]))
    sx, sy = squash([0.05, 0.8])
    m.append(Move("tap_hop", 1.0, "happy", hip_y=hop(1.0, 12, 1, 0.1, 0.8), hip_sx=sx, hip_sy=sy,
                  armL_a=[(0, -0.25), (0.3, -1.8), (0.7, -1.0), (1.0, -0.25)],
                  armR_a=[(0, 0.25), (0.3, 1.8), (0.7, 1.0), (1.0, 0.25)],
                  earL_a=[(0, 0.35), (0.45, 0.9), (0.8, 0.35)], earR_a=[(0, -0.35), (0.45, -0.9), (0.8, -0.35)]))
    sx, sy = squash([0.35, 0.95, 1.55])
    m.append(Move("win_cheer", 2.2, "happy", hip_y=hop(2.2, 10, 2, 0.35, 1.55), hip_sx=sx, hip_sy=sy,
                  armL_a=[(0, -0.25), (0.3, -2.8), (1.8, -2.8), (2.2, -0.25)],
                  armR_a=[(0, 0.25), (0.3, 2.8), (1.8, 2.8), (2.2, 0.25)],
                  earL_a=wave("earL.a", 2.2, 0.3, 3), earR_a=wave("earR.a", 2.2, 0.3, 3, 1.0),
                  tail_a=wave("tail.a", 2.2, 0.5, 4), scarfEnd_a=wave("scarfEnd.a", 2.2, 0.4, 3)))
    sx, sy = squash([0.4, 1.7])
    m.append(Move("win_4_dive", 2.2, "happy", hip_y=[(0, 0), (0.4, -2), (1.05, 16), (1.7, 0), (2.2, 0)],
                  hip_a=[(0, 0), (0.45, 0), (1.6, TAU), (2.2, TAU)], hip_sx=sx, hip_sy=sy,
                  armL_a=[(0, -0.25), (0.4, 0.4), (0.6, -2.9), (1.6, -2.9), (2.2, -0.25)],
                  armR_a=[(0, 0.25), (0.4, -0.4), (0.6, 2.9), (1.6, 2.9), (2.2, 0.25)],
                  tail_a=wave("tail.a", 2.2, 0.5, 3)))
    m.append(Move("fail_sigh", 2.0, "sad", torso_y=[(0, 19), (0.6, 17.5), (2.0, 17.5)],
                  head_a=[(0, 0), (0.6, -0.25), (2.0, -0.25)],
                  earL_a=[(0, 0.35), (0.6, 1.3), (2.0, 1.3)], earR_a=[(0, -0.35), (0.6, -1.3), (2.0, -1.3)],
                  armL_a=[(0, -0.25), (0.6, -0.05), (2.0, -0.05)], armR_a=[(0, 0.25), (0.6, 0.05), (2.0, 0.05)],
                  tail_a=[(0, 0.3), (0.6, 1.0), (2.0, 1.0)]))
    sx, sy = squash([0.3, 0.7, 1.1, 1.5])
    m.append(Move("fail_hot", 2.0, "sooty", hip_y=hop(2.0, 7, 4, 0.1, 1.7), hip_sx=sx, hip_sy=sy,
                  armL_a=wave("armL.a", 2.0, 0.9, 6, 0.0, -1.6), armR_a=wave("armR.a", 2.0, 0.9, 6, 1.5, 1.6),
                  earL_a=[(0, 0.35), (0.3, 1.2), (2.0, 1.2)], earR_a=[(0, -0.35), (0.3, -1.2), (2.0, -1.2)]))
    m.append(Move("fail_cold", 2.0, "cold", hip_x=wave("hip.x", 2.0, 0.8, 16),
                  armL_a=[(0, -0.25), (0.3, 0.7), (2.0, 0.7)], armR_a=[(0, 0.25), (0.3, -0.7), (2.0, -0.7)],
                  earL_a=[(0, 0.35), (0.3, 1.0), (2.0, 1.0)], earR_a=[(0, -0.35), (0.3, -1.0), (2.0, -1.0)],
                  torso_y=[(0, 19), (0.3, 17.8), (2.0, 17.8)]))
    m.append(Move("fail_sludge", 2.2, "slimed", hip_sy=[(0, 1), (0.5, 0.9), (2.2, 0.9)],
                  hip_sx=[(0, 1), (0.5, 1.08), (2.2, 1.08)], head_a=[(0, 0), (0.5, -0.2), (1.2, 0.1), (2.2, -0.2)],
                  armL_a=[(0, -0.25), (0.5, -1.9), (1.2, -1.9), (1.6, -0.1), (2.2, -0.1)],
                  armR_a=[(0, 0.25), (0.5, 0.1), (2.2, 0.1)],
                  earL_a=[(0, 0.35), (0.5, 1.3), (2.2, 1.3)], earR_a=[(0, -0.35), (0.5, -1.3), (2.2, -1.3)]))
    m.append(Move("react_gasp", 1.4, "shock", hip_x=[(0, 0), (0.2, -3), (1.1, -3), (1.4, 0)],
                  armL_a=[(0, -0.25), (0.2, -2.2), (1.1, -2.2), (1.4, -0.25)],
                  armR_a=[(0, 0.25), (0.2, 2.2), (1.1, 2.2), (1.4, 0.25)],
                  earL_a=[(0, 0.35), (0.2, -0.1), (1.1, -0.1), (1.4, 0.35)],
                  earR_a=[(0, -0.35), (0.2, 0.1), (1.1, 0.1), (1.4, -0.35)]))
    m.append(Move("react_duck", 1.4, "shock", hip_sy=[(0, 1), (0.15, 0.78), (1.0, 0.78), (1.4, 1)],
                  hip_sx=[(0, 1), (0.15, 1.12), (1.0, 1.12), (1.4, 1)],
                  armL_a=[(0, -0.25), (0.15, -2.7), (1.0, -2.7), (1.4, -0.25)],
                  armR_a=[(0, 0.25), (0.15, 2.7), (1.0, 2.7), (1.4, 0.25)],
                  earL_a=[(0, 0.35), (0.15, 1.4), (1.0, 1.4), (1.4, 0.35)],
                  earR_a=[(0, -0.35), (0.15, -1.4), (1.0, -1.4), (1.4, -0.35)]))
    sx, sy = squash([0.45])
    m.append(Move("tube_land_up", 1.1, "happy", hip_y=[(0, 24), (0.45, 0), (1.1, 0)], hip_sx=sx, hip_sy=sy,
                  armL_a=[(0, -2.4), (0.45, -1.0), (1.1, -0.25)], armR_a=[(0, 2.4), (0.45, 1.0), (1.1, 0.25)],
                  earL_a=[(0, 1.0), (0.6, 0.35)], earR_a=[(0, -1.0), (0.6, -0.35)]))
    m.append(Move("tube_land_down", 1.3, "shock", hip_y=[(0, 60), (0.6, 8), (0.75, 0), (1.3, 0)],
                  hip_a=[(0, math.pi), (0.6, TAU), (1.3, TAU)], hip_sx=squash([0.75])[0], hip_sy=squash([0.75])[1],
                  armL_a=[(0, -2.4), (0.75, -1.0), (1.3, -0.25)], armR_a=[(0, 2.4), (0.75, 1.0), (1.3, 0.25)]))
    m.append(Move("tube_fall_up", 0.8, "happy", True, **flail(0.8, 2)))
    fall_down = flail(0.8, 2)
    m.append(Move("tube_fall_down", 0.8, "shock", True, hip_a=[(0, math.pi), (0.8, math.pi)], hip_y=[(0, 60), (0.8, 60)],
                  **fall_down))
    m.append(Move("tube_exit_rock_up", 1.2, "happy", hip_y=[(0, 0), (0.3, -2), (0.7, 18), (1.2, 22)],
                  hip_sx=[(0, 1), (0.6, 1), (1.2, 0.05)], hip_sy=[(0, 1), (0.3, 0.85), (0.6, 1.1), (1.2, 0.05)],
                  armL_a=[(0, -0.25), (0.4, -2.9), (1.2, -2.9)], armR_a=[(0, 0.25), (0.4, 2.9), (1.2, 2.9)]))
    m.append(Move("tube_exit_rock_down", 1.2, "shock", hip_y=[(0, 0), (0.3, -2), (0.7, 18), (1.2, 22)],
                  hip_a=[(0, 0), (0.3, 0), (0.8, math.pi), (1.2, math.pi)],
                  hip_sx=[(0, 1), (0.6, 1), (1.2, 0.05)], hip_sy=[(0, 1), (0.3, 0.85), (0.6, 1.1), (1.2, 0.05)],
                  armL_a=[(0, -0.25), (0.4, -2.9), (1.2, -2.9)], armR_a=[(0, 0.25), (0.4, 2.9), (1.2, 2.9)]))
    m.append(Move("tube_enter_rock", 1.0, "happy", hip_y=[(0, 26), (0.55, 0), (1.0, 0)],
                  hip_sx=[(0, 0.05), (0.4, 1), (0.55, 1.15), (0.7, 1), (1.0, 1)],
                  hip_sy=[(0, 0.05), (0.4, 1), (0.55, 0.85), (0.7, 1), (1.0, 1)]))
    m.append(Move("tube_tap_flipover", 0.8, "shock", hip_a=[(0, 0), (0.8, math.pi)],
                  hip_y=[(0, 0), (0.8, 60)], **flail(0.8, 1)))
    m.append(Move("tube_tap_flipback", 0.8, "happy", hip_a=[(0, math.pi), (0.8, TAU)],
                  hip_y=[(0, 60), (0.8, 0)], **flail(0.8, 1)))
    m.append(Move("tube_tap_wiggle_up", 0.6, "happy", hip_x=wave("hip.x", 0.6, 2.0, 2), **flail(0.6, 3)))
    m.append(Move("tube_tap_wiggle_down", 0.6, "shock", hip_a=[(0, math.pi), (0.6, math.pi)], hip_y=[(0, 60), (0.6, 60)],
                  hip_x=wave("hip.x", 0.6, 2.0, 2), **flail(0.6, 3)))
    m.append(Move("talk_in", 0.3, "talk", head_a=[(0, 0), (0.3, 0.1)], armR_a=[(0, 0.25), (0.3, 1.2)],
                  armL_a=[(0, -0.25), (0.3, -0.4)]))
    m.append(Move("talk_loop", 1.6, "talk", True, head_a=wave("head.a", 1.6, 0.08, 2, 0.0, 0.1),
                  armR_a=wave("armR.a", 1.6, 0.35, 2, 0.0, 1.2), armL_a=wave("armL.a", 1.6, 0.15, 1, 0.0, -0.4),
                  torso_y=wave("torso.y", 1.6, 0.6, 2), tail_a=wave("tail.a", 1.6, 0.25, 2)))
    m.append(Move("talk_out", 0.4, "idle", head_a=[(0, 0.1), (0.4, 0)], armR_a=[(0, 1.2), (0.4, 0.25)],
                  armL_a=[(0, -0.4), (0.4, -0.25)]))
    sx, sy = squash([0.1, 0.9])
    m.append(Move("main_jump_in_can", 1.4, "happy", hip_y=[(0, 0), (0.1, -2), (0.6, 26), (1.4, -60)],
                  hip_sx=sx, hip_sy=sy, armL_a=[(0, -0.25), (0.3, -2.9), (1.4, -2.9)],
                  armR_a=[(0, 0.25), (0.3, 2.9), (1.4, 2.9)]))
    m.append(Move("main_elevator_can", 1.6, "happy", hip_y=[(0, 0), (0.1, -2), (0.7, 26), (1.6, -60)],
                  hip_a=[(0, 0), (0.2, 0), (1.2, TAU), (1.6, TAU)], hip_sx=sx, hip_sy=sy,
                  armL_a=[(0, -0.25), (0.3, -2.9), (1.6, -2.9)], armR_a=[(0, 0.25), (0.3, 2.9), (1.6, 2.9)]))
    return m


class CurveFiles:
    """Curve files by content: identical key lists share one file."""

    def __init__(self):
        self.by_keys = {}
        self.files = {}

    def path(self, move, channel, keys, loop):
        key = tuple(keys)
        if key not in self.by_keys:
            name = "%s_%s" % (move, channel.replace(".", "_"))
            self.by_keys[key] = "/Tarrow/Curves/Hero/%s.xml" % name
            self.files[name + ".xml"] = K.linear_curve_xml(keys, post="Cycle" if loop else "Constant")
        return self.by_keys[key]


def animations_text(all_moves, curves):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- The hero's moves (tools/make_hero.py). Curve paths name files of",
             "     /Tarrow/Curves/Hero/; every move drives every joint. -->", "<Animations>"]
    for mv in all_moves:
        lines.append('  <Animation name="%s" fps="30">' % mv.name)
        keys = {}
        for channel in CHANNELS:
            given = mv.channels.get(channel)
            raw = given if given else [(0.0, rest(channel)), (mv.length, rest(channel))]
            keys[channel] = curves.path(mv.name, channel, sample(raw, mv.length, mv.loop), mv.loop)
        by_node = {}
        for channel in CHANNELS:
            node, kind = channel.split(".")
            by_node.setdefault(node, {})[kind] = keys[channel]
        for node, k in by_node.items():
            attrs = ['node="%s"' % node]
            if "a" in k:
                attrs.append('angleRelCurvePath="%s"' % k["a"])
            if "y" in k:
                attrs.append('posXRelCurvePath="%s"' % k.get("x", curves.path(mv.name, node + ".x", sample(
                    [(0.0, BIND[node][0]), (mv.length, BIND[node][0])], mv.length, mv.loop), mv.loop)))
                attrs.append('posYRelCurvePath="%s"' % k["y"])
            if "sx" in k:
                attrs.append('scaleXRelCurvePath="%s" scaleYRelCurvePath="%s"' % (k["sx"], k["sy"]))
            lines.append("    <NodeAnimationTrack %s/>" % " ".join(attrs))
        lines.append('    <SpriteAnimationTrack sprite="head">')
        lines.append('      <SpriteAnimationEvent time="0" animationName="%s" loops="true"/>' % mv.mood)
        lines.append("    </SpriteAnimationTrack>")
        lines.append("  </Animation>")
    lines.append("</Animations>")
    return "\n".join(lines) + "\n"


# ---- the actor description ------------------------------------------------------------------

SCENES = ["MainMenu", "FirstLevel", "GeneralLevel"]

# Group -> [(next group, probability)].
GROUPS = [
    ("none", []),
    ("Idle", [("Idle", 3), ("IdleVariation", 1)]),
    ("IdleVariation", [("Idle", 1)]),
    ("IdleTap", [("Idle", 1)]),
    ("Win", []),
    ("Fail", []),
    ("FailHot", []),
    ("FailCold", []),
    ("FailSludge", []),
    ("GoblinKilled", [("Idle", 1)]),
    ("Explosion", [("Idle", 1)]),
    ("TubeLandHeadUp", [("Idle", 1)]),
    ("TubeLandHeadDown", [("Idle", 1)]),
    ("TapTubeHeadUp", []),
    ("TapTubeHeadDown", []),
    ("TalkOut", [("Idle", 1)]),
    ("PetIdle", [("PetIdle", 1)]),
    ("PetIdleTap", [("PetIdle", 1)]),
]

LEVEL_SCENES = ["FirstLevel", "GeneralLevel"]

# (actor name, armature, groups, scenes (None: all), events). Events: list of
# (type, time or None, [actions]); an action is ("sound", group).
ACTOR_ANIMATIONS = [
    ("IdleBreathe", "idle_breathe", ["Idle"], LEVEL_SCENES, []),
    ("IdleLook", "idle_look", ["IdleVariation"], LEVEL_SCENES, []),
    ("IdleStretch", "idle_stretch", ["IdleVariation"], LEVEL_SCENES, []),
    ("IdleTapGiggle", "tap_giggle", ["IdleTap"], None, [("began", None, [("sound", 154)])]),
    ("IdleTapHop", "tap_hop", ["IdleTap"], None, [("began", None, [("sound", 150)]), ("marker", 0.8, [("sound", 151)])]),
    # The first marker of a win opens the portal's doors.
    ("WinCheer", "win_cheer", ["Win"], None, [("marker", 0.4, [("sound", 152)])]),
    ("WinDive", "win_4_dive", ["Win"], None, [("marker", 0.45, [("sound", 150)]), ("marker", 1.7, [("sound", 151)])]),
    ("FailSigh", "fail_sigh", ["Fail"], None, [("marker", 0.3, [("sound", 153)])]),
    ("FailHotHop", "fail_hot", ["FailHot"], None, [("marker", 0.2, [("sound", 153)])]),
    ("FailCold", "fail_cold", ["FailCold"], None, [("marker", 0.2, [("sound", 153)])]),
    ("FailSludge", "fail_sludge", ["FailSludge"], None, [("marker", 0.4, [("sound", 153)])]),
    ("GoblinKilledGasp", "react_gasp", ["GoblinKilled"], None, [("began", None, [("sound", 153)])]),
    ("ExplosionOccurred", "react_duck", ["Explosion"], None, []),
    ("TubeLandUp", "tube_land_up", ["TubeLandHeadUp"], None, [("marker", 0.45, [("sound", 151)])]),
    ("TubeLandDown", "tube_land_down", ["TubeLandHeadDown"], None, [("marker", 0.75, [("sound", 151)])]),
    ("TubeFallHeadUp", "tube_fall_up", [], None, []),
    ("TubeFallHeadDown", "tube_fall_down", [], None, []),
    ("TubeExitRockHeadUp", "tube_exit_rock_up", [], None, [("marker", 0.3, [("sound", 150)])]),
    ("TubeExitRockHeadDown", "tube_exit_rock_down", [], None, [("marker", 0.3, [("sound", 150)])]),
    ("TubeEnterRock", "tube_enter_rock", [], None, [("marker", 0.55, [("sound", 151)])]),
    ("TapTubeFlipOver", "tube_tap_flipover", ["TapTubeHeadUp"], None, [("began", None, [("sound", 154)])]),
    ("TapTubeWiggleUp", "tube_tap_wiggle_up", ["TapTubeHeadUp"], None, [("began", None, [("sound", 150)])]),
    ("TapTubeFlipBack", "tube_tap_flipback", ["TapTubeHeadDown"], None, [("began", None, [("sound", 154)])]),
    ("TapTubeWiggleDown", "tube_tap_wiggle_down", ["TapTubeHeadDown"], None, [("began", None, [("sound", 150)])]),
    ("PetIdle", "idle_breathe", ["PetIdle"], ["MainMenu"], []),
    ("PetIdleLook", "idle_look", ["PetIdle"], ["MainMenu"], []),
    ("TarrowNoiseTap", "tap_giggle", ["PetIdleTap"], None, [("began", None, [("sound", 154)])]),
    ("s", "main_jump_in_can", [], None, [("began", None, [("sound", 150)])]),
    ("t", "main_elevator_can", [], None, [("began", None, [("sound", 150)])]),
]
# The speakers the hero mimes while their lines play share one set of talk moves.
for speaker in ("Brassard", "Rolf", "Vex"):
    ACTOR_ANIMATIONS += [("Talk%sIn" % speaker, "talk_in", [], None, []),
                         ("Talk%sLoop" % speaker, "talk_loop", [], None, []),
                         ("Talk%sOut" % speaker, "talk_out", ["TalkOut"], None, [])]


def actor_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Tarrow as an actor (tools/make_hero.py): the scenes the screens place",
             "     the hero in, the groups they play and what follows each group, the",
             "     hero's own sounds (groups 150-154). A win's first marker opens the",
             "     portal doors; its end starts the exit. -->",
             "<AnimationList>", "  <Scenes>"]
    lines += ['    <Scene name="%s"/>' % s for s in SCENES]
    lines += ["  </Scenes>", "  <Groups>"]
    for name, nexts in GROUPS:
        if not nexts:
            lines.append('    <Group name="%s"/>' % name)
            continue
        lines.append('    <Group name="%s">' % name)
        lines += ['      <NextAnimationGroup name="%s" probability="%d"/>' % n for n in nexts]
        lines.append("    </Group>")
    lines += ["  </Groups>", "  <Animations>"]
    for name, armature, groups, scenes, events in ACTOR_ANIMATIONS:
        lines.append('    <Animation name="%s" armatureName="%s">' % (name, armature))
        if scenes:
            lines.append("      <Scenes>%s</Scenes>" % "".join('<Scene name="%s"/>' % s for s in scenes))
        if groups:
            lines.append("      <Groups>%s</Groups>" % "".join('<Group name="%s"/>' % g for g in groups))
        if events:
            lines.append("      <Events>")
            for kind, time, actions in events:
                at = ' time="%g"' % time if time is not None else ""
                lines.append('        <Event type="%s"%s>' % (kind, at))
                lines += ['          <SoundAction sound="%d"/>' % group for _, group in actions]
                lines.append("        </Event>")
            lines.append("      </Events>")
        lines.append("    </Animation>")
    lines += ["  </Animations>", "</AnimationList>"]
    return "\n".join(lines) + "\n"


# ---- writing ---------------------------------------------------------------------------------

write = K.write_file


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    content = os.path.join(root, "Content", "Tarrow")
    draw_atlas(os.path.join(content, "Textures", "hero_atlas.png"))
    write(os.path.join(content, "Textures", "hero_atlas.xml"), image_list())
    for name, text in SPRITES.items():
        write(os.path.join(content, "Sprites", name), text)
    write(os.path.join(content, "Skeletons", "tarrow-skel.skeleton"), skeleton_text())
    curves = CurveFiles()
    all_moves = moves()
    write(os.path.join(content, "Animations", "tarrow-skel-moves.xml"), animations_text(all_moves, curves))
    curve_dir = os.path.join(content, "Curves", "Hero")
    if os.path.isdir(curve_dir):
        for old in os.listdir(curve_dir):
            os.remove(os.path.join(curve_dir, old))
    for name, text in curves.files.items():
        write(os.path.join(curve_dir, name), text)
    write(os.path.join(content, "Animations", "tarrow-skel.xml"), actor_text())
    armatures = {mv.name for mv in all_moves}
    missing = sorted({a for _, a, _, _, _ in ACTOR_ANIMATIONS} - armatures)
    assert not missing, missing
    print("hero: %d moves, %d actor animations, %d curve files" %
          (len(all_moves), len(ACTOR_ANIMATIONS), len(curves.files)))


if __name__ == "__main__":
    main()
