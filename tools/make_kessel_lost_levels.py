#!/usr/bin/env python3
"""Writes the levels of the earlier game's Lost pack (LP_LOST, the Lost
storyline) under Content/Kessel/Levels/lost/: two levels and the pack's bonus
level, which the level select's chest releases once both levels hold three
stars. Each level is a picture, a meta file and a scripted solution that wins
with three stars, made with the helpers of make_kessel_demo_levels.py (80 x
120 cells, a touch at view (4 c + 2, 4 r + 2) lands on cell (c, r)).

Run again after changing a layout; never edit the outputs by hand.
Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kessel_demo_levels import (  # noqa: E402
    BOBBER, CAMERA_VISIT_LEAD, DIRT, FLOATER, ROCK, SPOUT, WATER, Level)


def sunken_steps():
    """A pond high on the left; a stepped channel past three bobbers."""
    lv = Level("lost", "sunken_steps",
               "A pond hangs high on the left; dig it a way down in steps, past the three bobbers, to the funnel.")
    # The pack's first level: the camera visits the hero in his room first.
    lv.lead = CAMERA_VISIT_LEAD
    lv.frames = 1500
    lv.expect = "won, stars 3"
    lv.fill(2, 30, 77, 99, DIRT)
    # The pond's bowl, its dirt plug in the floor.
    lv.fill(6, 8, 9, 29, ROCK)
    lv.fill(34, 8, 37, 29, ROCK)
    lv.fill(6, 26, 37, 29, ROCK)
    lv.fill(18, 26, 25, 29, DIRT)
    lv.fill(10, 12, 33, 25, WATER)
    # A rock shelf under the first step: the way turns right over it.
    lv.fill(2, 52, 50, 55, ROCK)
    lv.pebbles([(50, 36, 2), (68, 42, 1.5), (10, 62, 2), (30, 88, 1.5)])
    lv.funnel_to(100, 40, 111)
    lv.room(50, 84, 76, 113)
    lv.shade()
    lv.goal((40, 111))
    lv.add("star", BOBBER, (22, 40), "first_step")
    lv.add("star", BOBBER, (40, 48), "second_step")
    lv.add("star", BOBBER, (60, 64), "third_step")
    lv.stroke(30, [(22, 27), (22, 48), (60, 48), (60, 76), (40, 76), (40, 102)],
              "dig the steps: down from the plug, right over the shelf, down past its end, left and down to the funnel")
    return lv


def crooked_well():
    """A spout fills a basin on the right; the channel crosses the level twice."""
    lv = Level("lost", "crooked_well",
               "A spout fills a basin in the upper right; dig a crooked well across the level and back, past the three bobbers.")
    lv.frames = 1500
    lv.expect = "won, stars 3"
    lv.fill(2, 22, 77, 99, DIRT)
    # The spout's basin, drained through a plug on the right.
    lv.fill(38, 18, 77, 21, ROCK)
    lv.fill(38, 2, 41, 17, ROCK)
    lv.fill(66, 18, 73, 21, DIRT)
    # Shelves that make the well turn.
    lv.fill(20, 44, 77, 47, ROCK)
    lv.fill(2, 80, 30, 83, ROCK)
    lv.pebbles([(14, 30, 2), (30, 58, 1.5), (66, 84, 2), (12, 92, 1.5)])
    lv.funnel_to(100, 40, 111)
    lv.room(50, 84, 76, 113)
    lv.shade()
    lv.add("spout", SPOUT, (70, 9), "source", SpoutType="openspout", ParticleSpeed=2)
    lv.goal((40, 111))
    lv.add("star", BOBBER, (70, 32), "first_turn")
    lv.add("star", BOBBER, (40, 40), "crossing")
    lv.add("star", BOBBER, (14, 60), "second_turn")
    lv.stroke(20, [(70, 19), (70, 40), (14, 40), (14, 76), (40, 76), (40, 102)],
              "dig the well: down from the basin, left over the shelf, down, right under the other and down to the funnel")
    return lv


def lost_bonus():
    """The chest's level, against the clock: three bobbers round a raft pond."""
    lv = Level("lost", "lost_bonus",
               "Bonus: a raft floats on a wide pond; dig a channel to each of the three bobbers before the clock runs out.")
    lv.prop("BonusLevel", 1)
    lv.prop("BonusTimer", 30)
    # The bonus countdown holds the fingers for its first seconds.
    lv.lead = 300
    lv.expect = "won, stars 3"
    lv.frames = 1350
    lv.fill(2, 40, 77, 115, DIRT)
    lv.fill(8, 14, 11, 43, ROCK)
    lv.fill(68, 14, 71, 43, ROCK)
    lv.fill(12, 24, 67, 39, WATER)
    # Pillars keep the three pockets apart.
    lv.fill(24, 64, 27, 115, ROCK)
    lv.fill(52, 64, 55, 115, ROCK)
    lv.pebbles([(6, 66, 1.5), (74, 60, 1.5), (40, 52, 1.5), (14, 106, 2), (66, 106, 2)])
    lv.shade()
    lv.add("floater", FLOATER, (40, 20), "raft")
    lv.add("star", BOBBER, (14, 78), "left")
    lv.add("star", BOBBER, (40, 96), "middle")
    lv.add("star", BOBBER, (66, 78), "right")
    frame = lv.stroke(30, [(40, 40), (40, 96)], "dig from the pond down to the middle bobber")
    frame = lv.stroke(frame + 30, [(18, 40), (14, 78)], "dig down to the left bobber")
    lv.stroke(frame + 30, [(62, 40), (66, 78)], "dig down to the right bobber")
    return lv


LEVELS = [sunken_steps, crooked_well, lost_bonus]


def main():
    for make in LEVELS:
        make().write()


if __name__ == "__main__":
    main()
