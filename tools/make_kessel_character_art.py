#!/usr/bin/env python3
"""Makes what the second character needs in a level's room: its food, and the
way it behaves there (the actor description with its groups, and all its
moves: resting, grumbling, stomping, eating, cheering, sulking, looking hungry).

    python3 tools/make_kessel_character_art.py
    python3 tools/make_kessel_skeleton_art.py     # writes the moves and description it takes from here
    python3 tools/make_kessel_demo_archive.py     # packs the demo

Writes into Content/Kessel (standard library only; every run writes the same files):
  Textures/food.png, food.imagelist          the food pictures (under /Textures/Food/)
  Objects/food_drumstick.hs, Food_Berry.hs    the food objects: algae hiders whose few
  Objects/food_*_sprite.xml                   algae dots garnish the food; the
                                              drumstick is the default food
  Curves/Grumbo/*.xml                         the curves of the moves (rest_*: a bone
                                              held at its rest)

The character's skeleton, pictures and actor files are written by
tools/make_kessel_skeleton_art.py, which takes the actor description
(grumbo_actor_description) and the moves (grumbo_room_moves) from here.
The moves use that skeleton's bones and their rest positions (REST).

The bite: the armature animation "win_eat" carries one marker at BITE_TIME;
the level's world deletes the food when the character passes it, and the
marker's sound action plays the chomp (group CHOMP_GROUP, made by
tools/make_kessel_character_sounds.py).
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import art_kit as K  # noqa: E402
import kessel_object_kit as O  # noqa: E402
from make_kessel_character_sounds import CHOMP_GROUP  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", "Content", "Kessel"))
NOTE = O.note_for("make_kessel_character_art.py")
FOOD_BASE = "/Textures/Food/"
FOOD_ATLAS = "/Textures/food.imagelist"
BITE_TIME = 0.62   # seconds into "win_eat": the jaws close on the food

MEAT = (176, 92, 52)
MEAT_DARK = (96, 44, 24)
BONE = (240, 232, 212)
BONE_DARK = (150, 140, 120)
BERRY = (112, 52, 140)
BERRY_DARK = (54, 22, 72)
LEAF = (86, 150, 64)


# ---- Food pictures ----------------------------------------------------------------------


def drumstick():
    """A roast drumstick lying on its side, the bone to the lower right."""
    c = K.Canvas(64, 48)
    bone = K.segment(28, 24, 51, 36, 4.5)
    knob = K.union(K.circle(53, 31, 6), K.circle(56, 40, 6))
    c.paint(K.union(bone, knob), K.lit(BONE, 50, 34, 12, rim=BONE_DARK))
    meat = K.lumpy(24, 21, 18, 0.08, 4, 7)
    c.paint(meat, K.lit(MEAT, 24, 22, 18, light=0.45, rim=MEAT_DARK, grain=0.25, seed=3))
    c.paint(K.ellipse(18, 15, 6, 3), (255, 220, 180), opacity=0.45, soft=3)
    return c


def berries():
    """Three dark berries on a leaf."""
    c = K.Canvas(48, 48)
    c.paint(K.ellipse(24, 14, 13, 6), K.lit(LEAF, 24, 14, 12, rim=(40, 80, 30)))
    for x, y, r in ((16, 30, 9), (32, 30, 9), (24, 20, 8)):
        c.paint(K.circle(x, y, r), K.lit(BERRY, x, y, r, light=0.5, rim=BERRY_DARK))
        c.paint(K.circle(x - r * 0.35, y - r * 0.35, r * 0.25), (255, 255, 255), opacity=0.7, soft=2)
    return c


# name: (picture, grid size in cells, shape half extents in cells, algae dots)
FOODS = {
    "food_drumstick": (drumstick, (4.0, 3.0), (1.6, 1.1), 3),
    "Food_Berry": (berries, (3.0, 3.0), (1.2, 1.2), 3),
}


def food_content():
    pictures = {name: draw() for name, (draw, _, _, _) in FOODS.items()}
    sprites = {}
    definitions = {}
    for name, (_, size, (hw, hh), dots) in FOODS.items():
        sprite = "%s_sprite.xml" % name
        sprites[sprite] = ("The second character's food.",
                           [O.animation("IDLE", [name], 1, True, FOOD_BASE, FOOD_ATLAS)])
        definitions[name + ".hs"] = O.definition(
            "The second character's food: a few algae dots garnish it; eaten when the level is won. " + NOTE,
            [O.rect_points(hw, hh)], [O.sprite_line(sprite, (0, 0), size, ref="IDLE")],
            [("AlgaeCount", str(dots))])
    O.write_object_content(pictures, "food", FOOD_BASE, NOTE, sprites, definitions)


# ---- Moves ------------------------------------------------------------------------------

# A track sets its channels whole (position, scale, angle), so every curve is
# written as the bone's rest plus the move: these are the rest positions of
# the skeleton's bones (skeleton units, y up; scales rest at 1, angles at 0).
REST = {"hips": (0, 0), "body": (0, 128), "eyes": (0, 34), "arm_l": (-74, 10), "arm_r": (74, 10),
        "foot_l": (-44, 18), "foot_r": (44, 18)}

# Every move drives every one of these channels, holding the rest where it
# does not move: a cross-fade adds the incoming move's channels to the fading
# share of the outgoing one, so a channel that only the outgoing move drives
# would shrink towards zero (a scale of zero hides the bone's pictures).
CHANNELS = {"hips": ("pos",), "body": ("pos", "scale", "angle"), "eyes": ("pos",), "arm_l": ("angle",),
            "arm_r": ("angle",), "foot_l": ("pos",), "foot_r": ("pos",)}


def wave(seconds, amplitude, steps=16, bias=0.0, cycles=1):
    """Whole periods of a sine, sampled: they loop without a seam."""
    return [(seconds * i / steps, bias + amplitude * math.sin(2 * math.pi * cycles * i / steps))
            for i in range(steps + 1)]

# move: {bone: {channel: keys}}: positions are offsets from the rest in
# skeleton units, angles in radians (a negative angle turns clockwise,
# towards the food on the character's right), scales multiply.
MOVES = {
    # Resting: a slow breath.
    "idle": {"body": {"scaleX": wave(2.6, 0.035, bias=1.0), "scaleY": wave(2.6, 0.035, bias=1.0)}},
    # Grumbling: a shake with both fists up.
    "grumble": {
        "body": {"angle": wave(0.8, 0.07, steps=32, cycles=4)},
        "arm_l": {"angle": [(0, 0), (0.2, -0.9), (0.6, -0.7), (0.8, 0)]},
        "arm_r": {"angle": [(0, 0), (0.2, 0.9), (0.6, 0.7), (0.8, 0)]},
    },
    # Stomping: the left foot up and down, the body jolted by the thud.
    "stomp": {
        "foot_l": {"posY": [(0, 0), (0.3, 40), (0.45, 0), (0.9, 0)]},
        "body": {"scaleY": [(0, 1), (0.45, 1), (0.52, 0.9), (0.7, 1.0), (0.9, 1)]},
    },
    # Eating: lean over to the food, stretch open, snap shut at the bite, chew.
    "win_eat": {
        "hips": {"posX": [(0, 0), (0.35, 14), (BITE_TIME, 18), (1.2, 6), (1.6, 0)]},
        "body": {"angle": [(0, 0), (0.4, -0.32), (BITE_TIME, -0.22), (0.9, -0.05), (1.6, 0)],
                 "scaleY": [(0, 1), (0.5, 1.1), (BITE_TIME, 0.84), (0.75, 1.0), (0.88, 0.93), (1.0, 1.03),
                            (1.12, 0.94), (1.24, 1.0), (1.6, 1)]},
        "arm_r": {"angle": [(0, 0), (0.4, 1.3), (BITE_TIME, 0.8), (1.0, 0.1), (1.6, 0)]},
        "eyes": {"posY": [(0, 0), (0.5, 4), (BITE_TIME, -4), (0.8, -2), (1.6, 0)]},
    },
    # Cheering: hops with both arms up, squashed on landing.
    "happy": {
        "hips": {"posY": [(0, 0), (0.25, 12), (0.5, 0), (0.6, 0)]},
        "body": {"scaleY": [(0, 0.92), (0.1, 1.05), (0.45, 1.0), (0.52, 0.9), (0.6, 0.92)]},
        "arm_l": {"angle": [(0, -2.3), (0.3, -2.6), (0.6, -2.3)]},
        "arm_r": {"angle": [(0, 2.3), (0.3, 2.6), (0.6, 2.3)]},
    },
    # Sulking: slumped, eyes down, arms limp, a slow sigh.
    "sad": {
        "body": {"posY": [(0, -8), (1.0, -11), (2.0, -8)], "angle": [(0, 0.05), (1.0, 0.08), (2.0, 0.05)]},
        "eyes": {"posY": [(0, -7), (2.0, -7)]},
        "arm_l": {"angle": [(0, 0.25), (2.0, 0.25)]},
        "arm_r": {"angle": [(0, -0.25), (2.0, -0.25)]},
    },
    # Hungry: a look at the food and back, a lick of the lips (a bob).
    "hungry": {
        "eyes": {"posX": [(0, 0), (0.3, 9), (1.2, 9), (1.5, 0), (1.8, 0)]},
        "body": {"angle": [(0, 0), (0.4, -0.08), (1.2, -0.08), (1.6, 0), (1.8, 0)]},
        "hips": {"posY": [(0, 0), (0.7, 3), (0.9, 0), (1.1, 3), (1.3, 0), (1.8, 0)]},
    },
}

AXES = {"pos": ("posX", "posY"), "scale": ("scaleX", "scaleY"), "angle": ("angle",)}


class RoomMoves:
    """One character's moves as node tracks that each drive every channel
    of `channels` (bone: channel groups), rest held by one shared curve per
    bone and channel. `rest`: the bones' rest positions; `moves`: {move:
    {bone: {channel: keys}}} as offsets from the rest; curves go to
    Curves/<folder>/."""

    def __init__(self, folder, rest, channels, moves, comment):
        self.folder, self.rest, self.channels, self.moves, self.comment = folder, rest, channels, moves, comment

    def curves_of(self, move, bone, channels):
        """{channel: (curve name, absolute keys)} for one bone's track in `move`."""
        rest_x, rest_y = self.rest[bone]
        base = {"posX": rest_x, "posY": rest_y, "scaleX": 1.0, "scaleY": 1.0, "angle": 0.0}
        out = {}
        for group in self.channels[bone]:
            for channel in AXES[group]:
                if channel in channels:
                    offset = base[channel] if group == "pos" else 0.0
                    out[channel] = ("%s_%s_%s" % (move, bone, channel),
                                    [(t, round(v + offset, 4)) for t, v in channels[channel]])
                else:
                    out[channel] = ("rest_%s_%s" % (bone, channel), [(0, base[channel])])
        return out

    def all_curves(self):
        curves = {}
        for move, bones in self.moves.items():
            for bone in self.channels:
                for name, keys in self.curves_of(move, bone, bones.get(bone, {})).values():
                    curves[name] = keys
        return curves

    def curve_path(self, name):
        return "/Curves/%s/%s.xml" % (self.folder, name)

    def write_curves(self):
        curves = self.all_curves()
        for name, keys in sorted(curves.items()):
            K.write_file(os.path.join(ROOT, "Curves", self.folder, name + ".xml"),
                         K.linear_curve_xml(keys, comment=self.comment))
        return len(curves)

    def animations(self):
        """The <Animation> elements of every move, for the skeleton's moves file."""
        out = []
        for move, bones in self.moves.items():
            out.append('  <Animation name="%s" fps="30">' % move)
            for bone in self.channels:
                curves = self.curves_of(move, bone, bones.get(bone, {}))
                attributes = " ".join('%sRelCurvePath="%s"' % (channel, self.curve_path(name))
                                      for channel, (name, _) in sorted(curves.items()))
                out.append('    <NodeAnimationTrack node="%s" %s/>' % (bone, attributes))
            out.append("  </Animation>")
        return "\n".join(out)


GRUMBO_MOVES = RoomMoves("Grumbo", REST, CHANNELS, MOVES, "The second character's moves. " + NOTE)


def curve_path(name):
    return GRUMBO_MOVES.curve_path(name)


def write_curves():
    return GRUMBO_MOVES.write_curves()


def grumbo_room_moves():
    """The <Animation> elements of every move of the character (the viewer's
    idle, grumble and stomp, and the room's win_eat, happy, sad and hungry),
    each driving every channel of CHANNELS, for the skeleton's moves file."""
    return GRUMBO_MOVES.animations()


# Actor animations: (name, armature animation, groups, extra XML inside).
LOSSES = ("LoseNoMoreFluid", "LoseSludge", "LoseWater", "LoseContaminatedWater")
ACTOR_ANIMATIONS = [
    ("idle", "idle", ["Idle"], ""),
    ("grumble", "grumble", [], ""),
    ("stomp", "stomp", [], ""),
    ("IdleBreathe", "idle", ["Idle"], ""),
    ("IdleHungry", "hungry", ["Idle"], ""),
    ("IdleFrustratedStrong", "grumble", [], ""),
    ("WinEat", "win_eat", ["Win"],
     '      <Events>\n        <Event type="marker" time="%g"><SoundAction sound="%d"/></Event>\n      </Events>\n'
     % (BITE_TIME, CHOMP_GROUP)),
    ("WinCheer", "happy", ["Happy"], ""),
] + [(loss, "sad", [loss], "") for loss in LOSSES] + [
    ("Sulk", "sad", ["Sad"], ""),
    ("BombExplodesStart", "grumble", ["BombStart"], ""),
    ("BombExplodesReaction", "stomp", ["BombExplodes"], ""),
    ("TouchChuckle", "happy", ["Touch"], ""),
]

# Group: what may follow it (group, weight).
GROUPS = [
    ("none", []),
    ("Idle", [("Idle", 1)]),
    ("Win", [("Happy", 1)]),
    ("Happy", [("Happy", 1)]),
] + [(loss, [("Sad", 1)]) for loss in LOSSES] + [
    ("Sad", [("Sad", 1)]),
    ("BombStart", [("Idle", 1)]),
    ("BombExplodes", [("Idle", 1)]),
    ("Touch", [("Idle", 1)]),
]


# "BelowMudlin": the second character peeking up below a tall level's floor.
SCENES = ("GeneralLevel", "FirstLevel", "MainMenu", "LevelResults", "BelowMudlin")


def actor_description(comment, groups, animations, scenes=SCENES):
    """The text of an actor description: scenes, groups (name, [(next group,
    weight)]) and animations (name, armature animation, groups, extra XML
    inside); the viewer steps through the animations in this order.
    `comment`: the lines of the heading comment."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<!-- " + "\n     ".join(comment) + " -->",
           "<AnimationList>", "  <Scenes>"]
    out += ['    <Scene name="%s"/>' % scene for scene in scenes]
    out += ["  </Scenes>", "  <Groups>"]
    for name, following in groups:
        if not following:
            out.append('    <Group name="%s"/>' % name)
            continue
        out.append('    <Group name="%s">' % name)
        out.extend('      <NextAnimationGroup name="%s" probability="%d"/>' % f for f in following)
        out.append("    </Group>")
    out += ["  </Groups>", "  <Animations>"]
    for name, armature, member_of, extra in animations:
        inner = ""
        if member_of:
            inner += "      <Groups>%s</Groups>\n" % "".join('<Group name="%s"/>' % g for g in member_of)
        inner += extra
        if inner:
            out.append('    <Animation name="%s" armatureName="%s">\n%s    </Animation>' % (name, armature, inner))
        else:
            out.append('    <Animation name="%s" armatureName="%s"/>' % (name, armature))
    out += ["  </Animations>", "</AnimationList>"]
    return "\n".join(out) + "\n"


def grumbo_actor_description():
    """The text of Animations/GrumboNew.xml."""
    return actor_description(["Grumbo as an actor: rests (Idle), eats the food and cheers after a win, sulks after a",
                              "loss, grumbles at bombs. WinEat's marker is the bite. %s" % NOTE],
                             GROUPS, ACTOR_ANIMATIONS)


def main():
    food_content()
    count = write_curves()
    print("wrote the food, its objects and", count, "curves under", os.path.relpath(ROOT))


if __name__ == "__main__":
    main()
