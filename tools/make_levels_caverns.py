#!/usr/bin/env python3
"""Writes the cavern levels to Content/Tarrow/Levels/: for each level its
image (<name>.png, one pixel per cell in the level palette), its object file
(<name>.xml) and a scripted solution (<name>.input, touches a test replays).

  caverns_01  "Dripstone": black ooze sinks under water; a grate in the
              chamber's side lets the water on top out and keeps the ooze in.
              A second ooze pool drains into a converter spout that pours ooze
              until the player pulls the converter's handle over to water. An
              algae pocket beside the way down drinks careless water.
  caverns_02  "Low Ceiling": the water lies sealed under rock that no finger
              can dig; a trickle from a pocket above sets off a bomb whose
              blast opens the rock. A crate floats on the pool; a lantern (the
              pack's collectible) is buried on the way down.
  caverns_03  "Midwinter Melt": the water is frozen in an ice shelf. A one-shot
              heat ray fires up into the dirt; once its tunnel is dug, a mirror
              turns the beam onto the ice, through a mirror stopper propping the
              tunnel's roof. An icicle turns a pocket of steam into drops.
  caverns_04  "Gift Grotto": the pool rests on a lone door in the rock floor; a
              trickle from a second pocket presses a switch that swings the door
              down and lets the pool fall towards the portal.
  secret_01   "Hidden Spring": the spring is an ice plug; hot ooze melts it on
              touch and is spent. A grate below catches hot ooze that outlives
              the plug, and a pocket of cold ooze must be left alone, or it
              would freeze the water again.
  secret_02   "Deep Well": everything at once: an ooze converter (pull it to
              water), a heat ray whose beam two mirrors carry onto an ice shelf,
              and a bomb that blasts the well's rock floor open to the portal.

All levels are drawn on a 76 x 100 map that tools/level_kit.py writes as a
76 x 113 image (13 rows above the map): with the extra grid columns and rows
the level is exactly the size of the game's view (80 x 120 cells of 0.8 units
= 64 x 96 units). Object positions below are given in map pixels (x right,
y down); the object file stores grid cells, the column shifted by the two
extra columns and the row by the 13 rows above the map.

Solutions are written as strokes of one finger in the same map pixels; the
game's view maps pixel (x, y) to view point (4 x + 10, 4 y + 2); the top
rows lie under the heads-up display, so play happens below row 10.

Run again after changing this script; the outputs are committed.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep tools/ free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_kit import (WIDTH, HEIGHT, view_point, new_rows, fill_rect, fill_ice, object_entry,  # noqa: E402
                       objects_xml, input_header, write_level, write_levels)

# The level fades in and the camera shows the hero first; touches reach the
# ground only once the camera has come home (about four seconds).
FIRST_INPUT_FRAME = 250


class Level:
    """A level under construction: a character map, objects, regions, and a
    finger script."""

    # The script that writes the level, named in its files.
    maker = "tools/make_levels_caverns.py"

    def __init__(self, name):
        self.name = name
        self.tag = name
        self.rows = new_rows("D")
        self.objects = []
        self.regions = []
        self.properties = [("LevelTag", name), ("ShowTopEdge", "0"), ("ShowBottomEdge", "1")]
        self.events = []
        self.frame = FIRST_INPUT_FRAME
        self.expect_stars = 0
        self.frames = 0
        self.frame_rock()

    # ---- terrain -------------------------------------------------------------------

    def rect(self, x0, y0, x1, y1, ch):
        """Paint the pixels x0 <= x < x1, y0 <= y < y1."""
        fill_rect(self.rows, x0, y0, x1, y1, ch)

    def ice(self, x0, y0, x1, y1, icicles=(), rim=0):
        """An ice block grown over the box x0 <= x < x1, y0 <= y < y1, with
        icicles (x, length) under it and a rim `rim` pixels deep round its
        sides (level_kit.fill_ice)."""
        fill_ice(self.rows, x0, y0, x1, y1, icicles, rim)

    def disc(self, cx, cy, r, ch):
        for y in range(max(0, int(cy - r)), min(HEIGHT, int(cy + r) + 1)):
            for x in range(max(0, int(cx - r)), min(WIDTH, int(cx + r) + 1)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.rows[y][x] = ch

    def frame_rock(self, top=6):
        """Rock along the sides and the floor; open sky above `top`."""
        self.rect(0, 0, WIDTH, top, ".")
        self.rect(0, top, 2, HEIGHT, "R")
        self.rect(WIDTH - 2, top, WIDTH, HEIGHT, "R")
        self.rect(0, HEIGHT - 3, WIDTH, HEIGHT, "R")

    # ---- objects -------------------------------------------------------------------

    def obj(self, name, kind, filename, x, y, **props):
        self.objects.append((name, kind, filename, x, y, props))

    def goal(self, drain_at, generator_at, portal_at, suffix="a", fluid="water"):
        """A drain feeding a generator that lights the portal's door. Portal
        doors are numbered in turn across the portals, so this portal's first
        door comes after every door of the portals placed before it."""
        n = sum(int(o[5].get("NumberDoors", 1)) for o in self.objects if o[1] == "portal")
        self.obj("drain_" + suffix, "spout", "spout.hs", *drain_at, SpoutType="linkeddrain",
                 FluidType=fluid, NumberParticles="0", ConnectedGenerator0="generator_" + suffix)
        self.obj("generator_" + suffix, "generator", "generator.hs", *generator_at,
                 ConnectedDoor0="PORTAL_DOOR_%d" % n)
        self.obj("portal_" + suffix, "portal", "portal.hs", *portal_at)

    def goal_basin(self, top=84, left=30, right=74):
        """The open chamber at the bottom right with a pit for the drain, the
        generator beside it and the portal."""
        self.rect(left, top, right, 93, ".")
        self.rect(35, 93, 40, 97, ".")
        self.goal((37, 95), (46, 94), (64, 91))

    def converter_pool(self, x0, x1, ooze_top, spout_y, niche, converter_at):
        """An ooze pool in a funnel over a drain; the drain hands what it takes
        to a spout further down, whose fluid the converter in `niche` chooses.
        The converter starts on ooze: the player pulls it over to water."""
        cx = (x0 + x1) // 2
        self.rect(x0, 15, x1, 28, ".")
        self.rect(x0 + 1, ooze_top, x1 - 1, 28, "o")
        for i in range(6):
            self.rect(x0 + i, 22 + i, x0 + i + 1, 28, "R")
            self.rect(x1 - 1 - i, 22 + i, x1 - i, 28, "R")
        self.rect(x0 - 4, 28, x1 + 4, 30, "R")
        self.rect(cx - 2, 28, cx + 2, 30, ".")
        self.obj("ooze_drain", "spout", "spout.hs", cx, 29, SpoutType="linkeddrain", FluidType="water",
                 NumberParticles="0", ConnectedSpout0="converter_spout")
        self.obj("converter_spout", "spout", "spout.hs", cx, spout_y, FluidType="water", NumberParticles="0",
                 ParticlesPerSecond="15", ConnectedConverter="converter_a")
        self.rect(*niche, ".")
        self.obj("converter_a", "fluidconverter", "fluid_converter.hs", *converter_at,
                 StartingFluidType="blackooze")

    def stars(self, *places):
        """Star seeds star_a, star_b, ... at the given pixels."""
        for i, (x, y) in enumerate(places):
            self.obj("star_" + "abc"[i], "star", "star_seed.hs", x, y)

    def region(self, x0, y0, x1, y1, fluid, velocity):
        self.regions.append((x0, y0, x1, y1, fluid, velocity))

    # ---- the finger script ---------------------------------------------------------

    def wait(self, frames):
        self.frame += frames

    def tap(self, x, y, hold=3):
        vx, vy = view_point(x, y)
        self.events.append((self.frame, "down", vx, vy))
        self.events.append((self.frame + hold, "up", vx, vy))
        self.frame += hold + 2

    def stroke(self, *points, step=2.0):
        """Drag one finger through the image pixels `points`, `step` pixels a frame."""
        x, y = points[0]
        self.events.append((self.frame, "down") + view_point(x, y))
        for nx, ny in points[1:]:
            n = max(1, int(math.ceil(math.hypot(nx - x, ny - y) / step)))
            for i in range(1, n + 1):
                self.frame += 1
                px = x + (nx - x) * i / n
                py = y + (ny - y) * i / n
                self.events.append((self.frame, "move") + view_point(px, py))
            x, y = nx, ny
        self.frame += 1
        self.events.append((self.frame, "up") + view_point(x, y))
        self.frame += 2

    def expect(self, stars, frames):
        self.expect_stars = stars
        self.frames = frames

    # ---- output --------------------------------------------------------------------

    def write(self):
        png = write_level(self.name, self.rows, self.xml(), self.script())
        print("wrote", png[:-len(".png")] + ".png/.xml/.input")

    def xml(self):
        objects = [object_entry(name, x + 2, y, kind, filename, props.items())
                   for name, kind, filename, x, y, props in self.objects]
        return objects_xml("Written by %s; edit the script, not this file." % self.maker,
                           self.properties, objects, self.regions)

    def script(self):
        out = input_header(self.expect_stars, self.frames) + [
            "# %s: scripted solution written by %s" % (self.name, self.maker),
            "# <frame> <finger> <down|move|up> <x> <y>"]
        for frame, kind, x, y in sorted(self.events, key=lambda e: e[0]):
            out.append("%d 0 %s %.1f %.1f" % (frame, kind, x, y))
        return "\n".join(out) + "\n"


# ---- the levels ----------------------------------------------------------------------

# The dig the first-level hint shows on a pack's first level: its pointer
# glides from view point (138, 176) to (190, 252), in map pixels this.
HINT_STROKE = ((32, 43.5), (45, 62.5))



def caverns_01():
    L = Level("caverns_01")
    # Black ooze sinks under water: the chamber's side opening is barred by a
    # grate that lets the water on top out and keeps the ooze below in.
    L.rect(6, 16, 28, 33, ".")
    L.rect(7, 18, 28, 30, "w")
    L.rect(7, 30, 28, 33, "o")
    L.rect(4, 33, 32, 35, "R")
    L.rect(28, 14, 31, 35, "R")
    L.rect(28, 22, 31, 31, ".")
    L.obj("grate_a", "grate", "grate.hs", 29, 26, Angle="90")
    # A second ooze pool drains into the converter's spout, which pours ooze
    # until the converter's handle is pulled over to water.
    L.converter_pool(48, 66, 16, 41, (63, 35, 72, 44), (67, 40))
    # An algae pocket beside the way down.
    L.rect(4, 50, 14, 60, ".")
    L.obj("algae_a", "algaehider", "algae_hider.hs", 8, 55, AlgaeCount="12")
    # The goal at the bottom right.
    L.goal_basin()
    L.stars((38, 52), (43, 74), (57, 54))

    # The way down runs under the grate, slants across the middle through
    # star a (the first-level hint shows this slant) and falls past star b
    # to the goal; the converter's stream joins it at the slant's foot.
    L.wait(150)  # the pack's first level opens with a longer look round
    L.stroke(*HINT_STROKE)
    L.tap(67, 39)
    L.wait(30)
    L.stroke((34, 22), (33, 36), HINT_STROKE[0])
    L.stroke(HINT_STROKE[1], (44, 70), (43, 76), (39, 86), (37, 88))
    L.stroke((57, 43), (57, 56), (50, 62), HINT_STROKE[1])
    L.expect(3, 1000)
    return L


def caverns_02():
    L = Level("caverns_02")
    # The water lies sealed in rock under a low ceiling, a crate afloat on it.
    L.rect(4, 14, 38, 38, "R")
    L.rect(6, 22, 34, 34, ".")
    L.rect(6, 26, 34, 34, "w")
    L.obj("floater_a", "floater", "floater.hs", 14, 24)
    # A bomb in the dirt by the chamber's corner: a trickle from the small
    # pocket above sets it off and the blast opens the rock.
    L.rect(50, 16, 64, 23, ".")
    L.rect(51, 18, 63, 23, "w")
    L.obj("bomb_a", "bomb", "bomb.hs", 37, 39, BlastRadius="8")
    # The way down, the lantern buried on it.
    L.obj("lantern", "collectible", "collectible_lantern.hs", 43, 61, CollectibleID="lantern")
    L.stars((40, 55), (40, 66), (40, 77))
    L.goal_basin()

    L.stroke((56, 24), (48, 32), (37, 38))
    L.stroke((41, 48), (40, 55), (42, 61), (40, 66), (40, 86), (37, 90))
    L.expect(3, 1000)
    return L


def caverns_03():
    L = Level("caverns_03")
    # The water is frozen in an ice shelf.
    L.ice(24, 36, 48, 54, icicles=((29, 4), (32, 6), (36, 3), (39, 5), (42, 3)))
    # A one-shot heat ray at the bottom left fires up into the dirt; a mirror
    # in the pocket above turns the beam right towards the ice, through a
    # mirror stopper that props the ceiling of the beam's tunnel.
    L.rect(3, 86, 12, 93, ".")
    L.obj("ray_a", "temperatureray", "temperature_ray.hs", 7, 90)
    L.rect(3, 40, 14, 52, ".")
    L.obj("mirror_a", "mirror", "mirror.hs", 7, 46, Angle="-135", Draggable="0")
    L.obj("stopper_a", "mirror_stopper", "mirror_stopper.hs", 17, 45)
    # Steam trapped under an icicle condenses into drops.
    L.rect(56, 38, 72, 52, ".")
    L.rect(57, 44, 71, 49, "s")
    L.rect(57, 49, 71, 52, "w")
    L.obj("icicle_a", "icyhot", "icicle.hs", 64, 41)
    L.stars((36, 64), (36, 75), (64, 62))
    L.goal_basin()

    L.stroke((64, 53), (64, 62), (62, 72), (60, 84))
    L.wait(120)
    L.stroke((36, 57), (36, 64), (36, 75), (37, 88))
    L.stroke((7, 84), (7, 70), (7, 56))
    L.stroke((14, 46), (19, 46), (23, 46))
    L.expect(3, 850)
    return L


def caverns_04():
    L = Level("caverns_04")
    # The pool rests on a lone door hinged in the rock floor.
    L.rect(4, 14, 34, 33, "R")
    L.rect(6, 18, 32, 30, ".")
    L.rect(7, 21, 31, 30, "w")
    L.rect(13, 30, 20, 33, ".")
    L.obj("door_a", "door", "lone_door.hs", 12, 31)
    # A trickle from the pocket on the right presses the switch that swings it.
    L.rect(48, 16, 68, 24, ".")
    L.rect(49, 18, 67, 24, "w")
    L.obj("switch_a", "switch", "switch.hs", 58, 42, SwitchType="flip", ConnectedObject0="door_a")
    L.stars((17, 46), (22, 60), (28, 73))
    L.goal_basin()

    L.stroke((58, 25), (58, 33), (58, 41))
    L.stroke((16, 35), (17, 46), (22, 60), (28, 73), (34, 84), (37, 88))
    L.expect(3, 900)
    return L


def secret_01():
    L = Level("secret_01")
    # The spring is frozen in an ice plug; hot ooze up on the right melts it
    # on touch and is spent doing so.
    L.ice(20, 30, 44, 46, icicles=((26, 3), (32, 2), (37, 4)), rim=2)
    L.rect(50, 15, 70, 27, ".")
    L.rect(51, 20, 69, 27, "h")
    # Cold ooze on the left would freeze the spring again.
    L.rect(4, 48, 16, 62, ".")
    L.rect(5, 53, 15, 62, "c")
    # A grate on the way down catches hot ooze that outlives the plug.
    L.obj("grate_a", "grate", "grate.hs", 32, 55)
    L.stars((32, 64), (34, 73), (36, 81))
    L.goal_basin(top=86)

    L.stroke((32, 48), (32, 64), (34, 73), (36, 81), (37, 88))
    L.stroke((60, 28), (54, 33), (47, 38))
    L.expect(3, 850)
    return L


def secret_02():
    L = Level("secret_02")
    # Ooze drains into a converter spout (pull the handle over to water).
    L.converter_pool(6, 26, 17, 37, (3, 33, 10, 42), (6, 37))
    # A heat ray in the right wall; two mirrors carry its beam over and down
    # onto an ice shelf, once the dirt plug in the beam's tunnel is dug out.
    L.rect(66, 24, 73, 64, ".")
    L.obj("ray_a", "temperatureray", "temperature_ray.hs", 70, 61)
    L.obj("mirror_a", "mirror", "mirror.hs", 70, 28, Angle="135", Draggable="0")
    L.rect(46, 24, 66, 32, ".")
    L.rect(56, 24, 61, 32, "D")
    L.obj("mirror_b", "mirror", "mirror.hs", 50, 28, Angle="-135", Draggable="0")
    L.rect(47, 32, 54, 40, ".")
    L.ice(42, 40, 58, 52, icicles=((46, 3), (49, 5), (52, 3)))
    # The well's floor is rock; a bomb above it opens the way to the portal.
    L.rect(3, 76, 73, 80, "R")
    L.obj("bomb_a", "bomb", "bomb.hs", 36, 73, BlastRadius="8")
    L.stars((16, 46), (50, 62), (16, 56))
    L.goal_basin(top=80, left=3, right=73)

    L.tap(6, 36)
    L.stroke((50, 54), (50, 62), (40, 70), (37, 72))
    L.stroke((55, 28), (58, 28), (62, 28))
    L.wait(30)
    L.stroke((16, 39), (16, 48), (16, 58), (24, 64), (33, 68), (36, 71))
    L.expect(3, 900)
    return L


LEVELS = [caverns_01, caverns_02, caverns_03, caverns_04, secret_01, secret_02]


def main():
    write_levels(LEVELS, sys.argv[1:])


if __name__ == "__main__":
    main()
