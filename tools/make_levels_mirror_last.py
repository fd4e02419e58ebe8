#!/usr/bin/env python3
"""Writes the last two levels of the third chapter, Mirror Pools, to
Content/Tarrow/Levels/: for each its image (<name>.png, one pixel per cell in
the level palette), its object file (<name>.xml) and a scripted solution
(<name>.input, touches a test replays).

  mirror_03  "Windswept Pool": a rock slab spans the whole level. Its only way
             through is a pipe: an intake on the slab, a pipe laid through
             the rock and an outlet under it. The outlet pours into a hall
             over a bed of algae that drinks the water; a fan in the hall's
             wall would blow the stream across onto a pipe that slides it to
             the far side, but its tunnel is packed with dirt, and its wind
             stops at the dirt until the finger clears it.
  mirror_04  "Stolen Reflection": the chapter's finale. The water is in a
             balloon that fills on a spout deep in the ground; a shaft must be
             dug for it to rise into the hall above, where the villain's vacuum
             waits at the top of the roof, sucking in water and bursting
             balloons. A fan, freed from its dirt as in Windswept Pool, blows
             the balloon over the ridge of the hall's floor; a tap bursts it
             over the floor that falls towards the way down to the portal.
             Burst too soon and the water runs back down the shaft.

Both levels are drawn on 76 x 100 maps like the chapter levels (their
images are 76 x 113, tools/level_kit.py). Object positions and strokes are
in map pixels (x right, y down); see tools/make_levels_caverns.py, whose
Level class this script uses. Run again after changing this script; the
outputs are committed.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep tools/ free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels_caverns as caverns  # noqa: E402
from level_kit import write_levels  # noqa: E402

# One image pixel is one cell of 0.8 world units; pipe paths and reaches are
# given in world units.
CELL = 0.8


class Level(caverns.Level):
    maker = "tools/make_levels_mirror_last.py"

    def pipe(self, name, start, *points, **props):
        """A pipe laid from image pixel `start` through the image pixels
        `points` (its path is stored in world units from its start)."""
        x0, y0 = start
        path = ", ".join("%g %g" % ((x - x0) * CELL, (y0 - y) * CELL) for x, y in (start,) + points)
        self.obj(name, "pipe", "pipe.hs", x0, y0, PathPoints=path, **props)


def mirror_03():
    L = Level("mirror_03")
    # The pool, on a rock bed.
    L.rect(4, 10, 31, 31, ".")
    L.rect(5, 13, 31, 31, "w")
    L.rect(2, 31, 32, 34, "R")
    for x in range(2, 31):  # its bed slopes down to the right
        L.rect(x, 22 + x * 9 // 31, x + 1, 31, "R")
    # The slab that no finger digs, with the pipe's intake in a dimple on top
    # and its outlet under it at the left.
    L.rect(0, 44, 76, 54, "R")
    L.rect(33, 41, 39, 46, ".")
    L.obj("intake", "spout", "spout.hs", 36, 45, SpoutType="linkeddrain", FluidType="water",
          NumberParticles="0", ConnectedSpout0="outlet")
    L.pipe("pipe_a", (36, 45), (36, 49), (18, 49), (18, 54), GenerateCollision="0")
    L.obj("outlet", "spout", "spout.hs", 18, 55, FluidType="water", NumberParticles="0",
          ParticlesPerSecond="20")
    # The hall under the slab: a well in its floor that keeps what falls in,
    # the fan's tunnel in its left wall (packed with dirt), and a pipe that
    # slides what the wind brings over to the hall's far side.
    L.rect(2, 54, 14, 90, "R")
    L.rect(2, 59, 14, 67, "D")
    L.rect(14, 54, 46, 74, ".")
    L.rect(14, 74, 34, 88, ".")
    L.rect(34, 72, 37, 90, "R")
    L.rect(12, 88, 37, 90, "R")
    L.obj("fan_a", "fan", "fan.hs", 4, 63, Angle="-90", VacuumMaxD="30", VacuumMinAngle="-15",
          VacuumMaxAngle="15", VacuumForce="40")
    L.pipe("pipe_b", (28, 66), (46, 70))
    # The portal's cave, its drain right under the way down.
    L.rect(36, 86, 74, 93, ".")
    L.rect(49, 93, 59, 95, ".")
    L.rect(59, 90, 61, 95, "R")
    L.goal((54, 94), (43, 94), (68, 91))
    L.stars((35, 37), (25, 64), (53, 78))

    L.stroke((13, 63), (9, 63), (6, 63))
    L.stroke((44, 72), (50, 74), (53, 76), (53, 80), (53, 88))
    L.stroke((28, 29), (34, 31), (35, 37), (36, 42))
    L.expect(3, 1100)
    return L


def mirror_04():
    L = Level("mirror_04")
    # The hall under the roof: the roof sinks from the fan's corner to a low
    # point over the ridge, then climbs to the villain's vacuum.
    L.rect(2, 6, 74, 44, "R")
    for x in range(10, 74):
        if x < 40:
            roof = 21 + (x - 10) * 8 // 30
        elif x <= 64:
            roof = 29 - (x - 40) * 9 // 24
        else:
            roof = 20 + (x - 64) * 6 // 10
        L.rect(x, roof, x + 1, 44, ".")
    L.rect(60, 18, 69, 21, ".")
    L.obj("vacuum", "puffkinvacuum", "puffkin_vacuum.hs", 64, 21, Angle="180", PopsBalloons="1",
          VacuumOn="1", VacuumBaseAngle="90", VacuumCenterOffsetA="2.5 1.5", VacuumCenterOffsetB="2.5 -1.5",
          VacuumMaxD="9", VacuumMinAngle="-70", VacuumMaxAngle="70", VacuumForce="60", VacuumMaxForce="100")
    # The fan in the hall's left wall, its tunnel packed with dirt.
    L.rect(2, 26, 10, 34, "D")
    L.obj("fan_a", "fan", "fan.hs", 4, 30, Angle="-90", VacuumMaxD="32", VacuumMinAngle="-12",
          VacuumMaxAngle="12", VacuumForce="30")
    # The ridge in the hall's floor.
    L.rect(36, 37, 41, 44, "R")
    L.rect(20, 44, 41, 46, "R")
    for x in range(53, 74):  # the floor beyond it falls towards the way down
        L.rect(x, 44 - (x - 53) * 9 // 20, x + 1, 44, "R")
    # The balloon's chamber deep in the ground, walled off from the portal.
    L.rect(4, 76, 24, 95, ".")
    L.rect(24, 44, 29, 97, "R")
    L.obj("spout_b", "spout", "spout.hs", 13, 94, Angle="180", FluidType="water", NumberParticles="65")
    L.obj("balloon", "waterballoon", "water_balloon.hs", 13, 89, ConnectedSpout="spout_b",
          MaxParticles="65", MinScale="2 2", MaxScale="2.6 2.6")
    L.goal_basin()
    L.stars((50, 53), (47, 64), (42, 76))

    L.stroke((11, 76), (11, 60), (11, 44))
    L.stroke((16, 76), (16, 60), (16, 44))
    L.stroke((43, 43), (49, 46), (50, 53), (47, 64), (42, 76), (38, 86))
    L.stroke((9, 30), (5, 30))
    # The fan carries the balloon over the ridge; burst it there.
    L.frame = 604
    L.tap(44, 32)
    L.expect(3, 1200)
    return L


LEVELS = [mirror_03, mirror_04]


def main():
    write_levels(LEVELS, sys.argv[1:])


if __name__ == "__main__":
    main()
