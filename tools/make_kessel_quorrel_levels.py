#!/usr/bin/env python3
"""Writes the levels of the earlier game's Quorrel pack (LP_QUORREL, the
Quorrel storyline, where every level is played in its platinum layout) under
Content/Kessel/Levels/quorrel/. Each level is a picture, a meta file and a
scripted solution, made with the helpers of make_kessel_demo_levels.py (80 x
120 cells, a touch at view (4 c + 2, 4 r + 2) lands on cell (c, r)).

The pack shows the storyline's special bobbers and the objects that go with
them:

  ten_little_bobbers   ten baby bobbers down one shaft: all ten saved open the
                       next level (the storyline's rule for baby bobbers)
  poison_well          a mega bobber whose arrival blasts a hole through rock,
                       a sponge bobber, and a static converter that turns the
                       pond's poison into water on its way through a pipe
  hopping_lights       a teleporting bobber that hops down its shaft, and a
                       pressure plate (momentary switch) that holds a flap open
                       only while water presses it

Run again after changing a layout; never edit the outputs by hand.
Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kessel_demo_levels import (  # noqa: E402
    CAMERA_VISIT_LEAD, DIRT, EMPTY, INTAKE, POISON, ROCK, WATER, Level)

BABY_BOBBER = "/Objects/star_baby.hs"
MEGA_BOBBER = "/Objects/star_mega.hs"
SPONGE_BOBBER = "/Objects/star_sponge.hs"
BOBBER = "/Objects/star.hs"
STATIC_CONVERTER = "/Objects/converter.hs"
MOMENTARY_SWITCH = "/Objects/momentary_switch.hs"
FLAP = "/Objects/flap.hs"

PACK = "quorrel"


def ten_little_bobbers():
    """Ten baby bobbers line the shaft under a pond."""
    lv = Level(PACK, "ten_little_bobbers",
               "Ten baby bobbers wait down the shaft under the pond; dig straight down past all ten, for only ten saved open the next level.")
    # The full baby intro: the camera visits the light that becomes the ten.
    lv.prop("HeavyIntro", 1)
    # The pack's first level: the camera visits the hero in his room first.
    lv.lead = CAMERA_VISIT_LEAD
    lv.frames = 1500
    lv.expect = "won, stars 1"
    lv.fill(2, 32, 77, 99, DIRT)
    # The pond's bowl with a dirt plug in its floor.
    lv.fill(12, 10, 15, 35, ROCK)
    lv.fill(64, 10, 67, 35, ROCK)
    lv.fill(12, 32, 67, 35, ROCK)
    lv.fill(36, 32, 43, 35, DIRT)
    lv.fill(16, 14, 63, 31, WATER)
    lv.pebbles([(22, 50, 2), (58, 46, 1.5), (18, 76, 1.5), (26, 92, 2)])
    lv.funnel_to(100, 40, 111)
    lv.room(50, 84, 76, 113)
    lv.shade()
    lv.goal((40, 111))
    # Ten babies, one every six rows, a little to either side of the shaft.
    for k in range(10):
        lv.add("star", BABY_BOBBER, (39 + 2 * (k % 2), 40 + 6 * k), "baby%d" % k, StarType="baby",
               PlatinumType="platinum")
    # A teleport entry after the babies marks the point their intro starts from.
    lv.add("star", BABY_BOBBER, (40, 66), "light", StarType="teleport", PlatinumType="platinum")
    lv.stroke(30, [(40, 33), (40, 102)], "dig straight down from the pond's plug, past the ten babies, to the funnel")
    return lv


def poison_well():
    """Poison through a converter pipe; a mega bobber opens the floor."""
    lv = Level(PACK, "poison_well",
               "The pond is poison: dig it into the intake, whose pipe pours it out through the converter as water onto the sponge bobber; the mega bobber's arrival blasts a hole in the rock floor below it, on the way to the funnel.")
    lv.frames = 1500
    lv.expect = "won, stars 1"
    lv.fill(2, 30, 43, 99, DIRT)
    # The poison pond, top left, with its plug and the intake's pocket under it.
    lv.fill(4, 6, 7, 29, ROCK)
    lv.fill(32, 6, 35, 29, ROCK)
    lv.fill(4, 26, 35, 29, ROCK)
    lv.fill(16, 26, 23, 29, DIRT)
    lv.fill(8, 10, 31, 25, POISON)
    lv.fill(10, 40, 29, 54, ROCK)
    lv.fill(17, 40, 23, 44, EMPTY)
    # The chamber the pipe pours into, walled off from the pond's side.
    lv.fill(44, 2, 47, 58, ROCK)
    lv.fill(48, 2, 77, 49, EMPTY)
    # Its rock floor: only the mega bobber's blast breaks it.
    lv.fill(44, 50, 77, 58, ROCK)
    lv.fill(44, 59, 77, 99, DIRT)
    lv.pebbles([(8, 64, 2), (34, 70, 1.5), (70, 80, 2), (14, 88, 1.5)])
    lv.funnel_to(100, 56, 111, left=33)
    lv.room(4, 84, 30, 113)
    lv.shade()
    lv.add("spout", INTAKE, (20, 47), "intake", SpoutType="intake", ConnectedSpout0="pipe")
    # The pipe pours only what the intake hands it, turned into the
    # converter's fluid (see two_ways_round for the intake definition and
    # why fluids pass through it).
    lv.add("spout", INTAKE, (54, 6), "pipe", SpoutType="openspout", Angle=-90, ParticleSpeed=1,
           ParticlesPerSecond=20, ConnectedConverter="converter", FluidsCollide=0)
    lv.add("fluidconverter", STATIC_CONVERTER, (70, 22), "converter", ConverterType="static", FluidType="water")
    lv.goal((56, 111))
    lv.add("star", MEGA_BOBBER, (54, 54), "mega", StarType="mega", PlatinumType="platinum")
    lv.add("star", SPONGE_BOBBER, (54, 28), "sponge", IsSponge=1)
    frame = lv.stroke(30, [(20, 27), (20, 41)], "dig through the pond's plug to the intake")
    lv.stroke(frame + 40, [(54, 60), (56, 80), (56, 102)],
              "dig from the hole the mega bobber blasted down to the funnel")
    return lv


def hopping_lights():
    """A pressure plate holds a flap open; a teleporting bobber hops below."""
    lv = Level(PACK, "hopping_lights",
               "Dig the pond down onto the pressure plate: while water presses it, the flap in the floor swings open, and the water falls down the shaft where the teleporting bobber hops.")
    lv.frames = 1500
    lv.expect = "won, stars 1"
    lv.fill(2, 32, 77, 99, DIRT)
    # The pond, its plug on the left of its floor.
    lv.fill(20, 8, 23, 31, ROCK)
    lv.fill(64, 8, 67, 31, ROCK)
    lv.fill(20, 28, 67, 31, ROCK)
    lv.fill(30, 28, 37, 31, DIRT)
    lv.fill(24, 12, 63, 27, WATER)
    # The plate's chamber; its rock floor has a gap that the flap closes.
    lv.fill(16, 44, 62, 58, EMPTY)
    lv.fill(2, 59, 77, 62, ROCK)
    lv.fill(45, 59, 54, 62, EMPTY)
    lv.pebbles([(10, 40, 2), (70, 40, 1.5), (24, 76, 2), (66, 84, 1.5)])
    lv.funnel_to(100, 50, 111)
    lv.room(4, 84, 30, 113)
    lv.shade()
    lv.add("switch", MOMENTARY_SWITCH, (33, 57), "plate", ConnectedObject0="flap")
    # Held by the plate, the flap swings down (clockwise) about its hinge.
    lv.add("", FLAP, (45, 59), "flap", DegreesPerSecond=-150, SwitchBehavior="Gravity", MaxRelativeAngle=80)
    # The teleporting bobber waits at the top of its shaft, then hops down twice.
    lv.add("star", BOBBER, (50, 70), "hopper", StarType="teleport", TeleportID=1, TeleportWaitTime=5,
           PlatinumType="platinum")
    lv.add("star", BOBBER, (50, 80), None, StarType="teleport", TeleportID=1, TeleportWaitTime=3,
           TeleportMoveTime=1, PlatinumType="platinum")
    lv.add("star", BOBBER, (50, 90), None, StarType="teleport", TeleportID=1, TeleportWaitTime=3,
           TeleportMoveTime=1, PlatinumType="platinum")
    lv.goal((50, 111))
    frame = lv.stroke(30, [(33, 29), (33, 45)], "dig through the pond's plug down onto the plate's chamber")
    lv.stroke(frame + 30, [(50, 63), (50, 102)], "dig the shaft under the flap, past the bobber's perches, to the funnel")
    return lv


LEVELS = [ten_little_bobbers, poison_well, hopping_lights]


def main():
    for make in LEVELS:
        make().write()


if __name__ == "__main__":
    main()
