#!/usr/bin/env python3
"""Writes the earlier game's sample level: a level image (one pixel per grid
cell, in the level palette) and its meta file, under Content/Kessel/Levels/.

Run again after changing the layout; never edit the outputs by hand.
Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_widget_textures import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Kessel", "Levels")

# Palette index -> colour; the index is the cell's material code.
PALETTE = [
    (255, 255, 255),  # 0 empty
    (112, 91, 49),    # 1 dirt
    (71, 71, 71),     # 2 rock
    (166, 166, 166),  # 3 rock highlight
    (40, 40, 40),     # 4 rock shadow
    (25, 139, 38),    # 5 algae
    (178, 8, 21),     # 6 coal
    (255, 234, 0),    # 7 room marker
    (139, 25, 135),   # 8 contaminated water
    (43, 33, 254),    # 9 water
    (190, 101, 47),   # 10 lava
    (0, 3, 143),      # 11 steam
    (63, 50, 27),     # 12 mud
]

WIDTH = 48
HEIGHT = 64


def basin(x, y):
    """A basin of dirt in a rock frame: water on top, a room at the bottom left."""
    if x < 2 or x >= WIDTH - 2 or y >= HEIGHT - 2:
        return 2
    if x == 2 or x == WIDTH - 3:
        return 3 if y % 2 == 0 else 4
    if 6 <= y <= 14 and 12 <= x <= 35:
        return 9
    if 15 <= y <= 18 and 10 <= x <= 37:
        return 2
    if 19 <= y <= 44:
        if (x, y) in ((20, 30), (21, 30), (27, 36)):
            return 5
        if 40 <= y <= 41 and 30 <= x <= 34:
            return 6
        return 1
    if (x, y) in ((6, 50), (16, 58)):
        return 7
    return 0


META = """<?xml version="1.0" encoding="UTF-8"?>
<Objects>
  <Properties>
    <Property name="ShowBottomEdge" value="1"/>
    <Property name="WaterTurnsIntoMud" value="1"/>
  </Properties>
  <Object name="goal">
    <GridLocation value="11,56"/>
    <Properties>
      <Property name="Type" value="spout"/>
      <Property name="Filename" value="/Objects/basic_drain.hs"/>
      <Property name="SpoutType" value="drain"/>
      <Property name="Goal" value="1"/>
    </Properties>
  </Object>
  <Object>
    <GridLocation value="24,48"/>
    <Properties>
      <Property name="Type" value="star"/>
      <Property name="Filename" value="/Objects/star.hs"/>
    </Properties>
  </Object>
  <Object name="source">
    <GridLocation value="6,11"/>
    <Properties>
      <Property name="Type" value="spout"/>
      <Property name="Filename" value="/Objects/spout.hs"/>
      <Property name="SpoutType" value="openspout"/>
      <Property name="FluidType" value="water"/>
      <Property name="NumberParticles" value="80"/>
    </Properties>
  </Object>
  <Region tlCell="12,6" brCell="35,14">
    <Properties>
      <Property name="FluidType" value="water"/>
      <Property name="InitialVelocity" value="0 -2"/>
    </Properties>
  </Region>
</Objects>
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "sample_basin.png"), WIDTH, HEIGHT,
              lambda x, y: PALETTE[basin(x, y)] + (255,))
    with open(os.path.join(OUT, "sample_basin.xml"), "w", newline="\n") as f:
        f.write(META)


if __name__ == "__main__":
    main()
