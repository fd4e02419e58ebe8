#!/usr/bin/env python3
"""Writes the first two levels of the third chapter, Mirror Pools, to
Content/Tarrow/Levels/: for each level its image, its object file and a
scripted solution, as tools/make_levels_caverns.py does for its levels.

  mirror_01  "Paddle Pool": the chapter's first level. The player opens a
             dirt plug in the floor of the pool; its trickle drops into a
             stone cup on a pillar, flanked by sealed pits. A spinning paddle
             turns over the cup and flings the water out over the pits; what
             lands on the dirt right of the cave runs down the way the player
             digs from there to the portal. Without the paddle the cup would
             only spill over its rim into the pits.
  mirror_02  "Stone Lid": the pool rests on a rock floor with one narrow hole,
             plugged by a rock block on a track. The player digs the way
             down first, then slides the block aside with a finger; the water
             falls through the hole and down the dug way, where the pebble
             (the chapter's find) lies buried.

Positions and strokes are in map pixels (x right, y down), as in
tools/make_levels_caverns.py, whose Level class this script reuses. Rock
thinner than three or four pixels between two open spaces does not survive
the terrain's smoothing, so every wall here is at least four pixels thick.

Run again after changing this script; the outputs are committed.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep tools/ free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels_caverns as caverns  # noqa: E402
from level_kit import write_levels  # noqa: E402


class Level(caverns.Level):
    maker = "tools/make_levels_mirror_first.py"


HINT_STROKE = caverns.HINT_STROKE
# Star a lies on the hint's slant.
STAR_A = (38, 52)


def mirror_01():
    L = Level("mirror_01")
    # The pool in a rock bowl whose floor slopes down to a dirt plug.
    L.rect(4, 8, 52, 26, "R")
    L.rect(6, 10, 50, 24, ".")
    L.rect(6, 12, 50, 24, "w")
    for i in range(5):
        L.rect(6 + i, 19 + i, 7 + i, 24, "R")
        L.rect(49 - i, 19 + i, 50 - i, 24, "R")
    L.rect(17, 24, 19, 26, "D")
    # The cave below; the plug's trickle drops into a stone cup on a pillar.
    # The paddle turns over the cup, once a second, its arms dipping into the
    # water and flinging it out to both sides.
    L.rect(8, 26, 40, 44, ".")
    L.obj("paddle_a", "paddle", "spinning_paddle.hs", 18, 35, DegreesPerSecond="360")
    # Small sealed pits hug the pillar: what merely spills over the cup's rim,
    # and what is flung against the left wall, drops into them; only water
    # flung to the right clears the right pit's outer wall and lands on the
    # dirt. Once the left pit is full, water flung left runs back to the cup.
    L.rect(8, 44, 12, 56, ".")
    L.rect(23, 44, 27, 56, ".")
    L.rect(27, 44, 31, 59, "R")
    L.rect(4, 56, 31, 59, "R")
    L.rect(4, 44, 8, 56, "R")
    L.rect(10, 38, 26, 46, "R")
    L.rect(14, 38, 22, 42, ".")
    L.rect(12, 46, 23, 56, "R")
    L.goal_basin(left=10)
    L.stars(STAR_A, (48, 69), (46, 78))

    # The way down from the cave's right floor to the goal, its first slant
    # the dig the first-level hint shows ...
    L.wait(150)
    L.stroke(*HINT_STROKE)
    L.stroke(HINT_STROKE[1], (48, 69), (46, 78), (39, 86), (37, 90))
    # ... then open the plug under the pool.
    L.stroke((18, 23), (18, 26), (18, 28), step=1)
    L.expect(3, 1100)
    return L


def mirror_02():
    L = Level("mirror_02")
    # The pool in a rock basin; its floor has one narrow hole, plugged by a
    # rock block that slides on a level track.
    L.rect(6, 14, 50, 38, "R")
    L.rect(10, 16, 46, 34, ".")
    L.rect(11, 20, 46, 34, "w")
    L.rect(26, 34, 27, 38, ".")
    L.obj("block_a", "rock", "rock_block.hs", 26, 34, Interactive="1", PathPos0="-6 0", PathPos1="6 0")
    # A rock knob on the way down; the pebble lies buried beside it.
    L.rect(14, 52, 30, 60, "R")
    L.obj("pebble", "collectible", "collectible_pebble.hs", 36, 58, CollectibleID="pebble")
    L.stars((27, 45), (38, 66), (36, 78))
    L.goal_basin()

    # Dig the way from the goal up to just under the plug first ...
    L.stroke((37, 90), (36, 78), (38, 66), (36, 58), (34, 50), (27, 45), (26, 39))
    # ... then slide the lid aside.
    L.stroke((26, 34), (26, 34), (28, 34), (31, 34), (32, 34), step=0.5)
    L.expect(3, 1200)
    return L


LEVELS = [mirror_01, mirror_02]


def main():
    write_levels(LEVELS, sys.argv[1:])


if __name__ == "__main__":
    main()
