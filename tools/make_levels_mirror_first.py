#!/usr/bin/env python3
"""Writes the first two levels of the third chapter, Mirror Pools, to
Content/Tarrow/Levels/: for each level its image, its object file and a
scripted solution, as tools/make_levels_caverns.py does for its levels.

  mirror_01  "Paddle Pool": the chapter's first level. The player opens a
             dirt plug in the floor of the pool; its trickle drops into a
             stone cup on a pillar, flanked by sealed pits. A spinning paddle
             turns over the cup and flings the water out over the pits to
             both sides of the cave, from where the player digs two ways
             down to the portal. Without the paddle the cup would only spill
             over its rim into the pits.
  mirror_02  "Stone Lid": the pool rests on a rock floor with one narrow hole,
             plugged by a rock block on a track. The player digs the way
             down first, then slides the block aside with a finger; the water
             falls through the hole and down the dug way, where the pebble
             (the chapter's find) lies buried.

Positions and strokes are in image pixels (x right, y down), as in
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


def mirror_01():
    L = Level("mirror_01")
    # The pool in a rock bowl whose floor slopes down to a dirt plug.
    L.rect(18, 12, 60, 34, "R")
    L.rect(22, 14, 56, 30, ".")
    L.rect(22, 16, 56, 30, "w")
    for i in range(6):
        L.rect(22 + i, 24 + i, 23 + i, 30, "R")
        L.rect(55 - i, 24 + i, 56 - i, 30, "R")
    L.rect(38, 30, 40, 34, "D")
    # The cave below; the plug's trickle drops into a stone cup on a pillar.
    # The paddle turns over the cup, once a second, its arms dipping into the
    # water and flinging it out to both sides.
    L.rect(12, 34, 68, 56, ".")
    L.obj("paddle_a", "paddle", "spinning_paddle.hs", 40, 44, DegreesPerSecond="360")
    L.rect(32, 47, 48, 55, "R")
    L.rect(36, 47, 44, 51, ".")
    L.rect(34, 55, 46, 76, "R")
    # Sealed pits hug the pillar: what merely spills over the cup's rim
    # drops into them; only flung water clears their outer walls.
    L.rect(25, 56, 29, 76, "R")
    L.rect(29, 72, 34, 76, "R")
    L.rect(29, 55, 34, 72, ".")
    L.rect(51, 56, 55, 76, "R")
    L.rect(46, 72, 51, 76, "R")
    L.rect(46, 55, 51, 72, ".")
    L.goal_basin(left=10)
    L.stars((15, 66), (65, 66), (56, 79))

    # A way down from each side of the cave to the goal ...
    L.wait(60)
    L.stroke((25, 56), (15, 60), (15, 66), (15, 76), (18, 82), (26, 86))
    L.stroke((55, 56), (65, 60), (65, 66), (62, 72), (56, 79), (46, 85))
    # ... then open the plug under the pool.
    L.stroke((39, 29), (39, 32), (39, 35), step=1)
    L.expect(3, 1500)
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
    L.obj("pebble", "collectible", "collectible.hs", 36, 58, CollectibleID="pebble")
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
