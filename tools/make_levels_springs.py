#!/usr/bin/env python3
"""Writes the levels of the springs pack and its bonus level to
Content/Tarrow/Levels/: for each, the level image (one pixel per cell, in the
level palette of make_sample_levels.py), the object file of the same base
name and a scripted solution (<level>.input: touches in view points). The
stars and frames in each script's header were measured by playing the script
headless: the win comes two seconds or more before the frame count, which
leaves room for the run-to-run spread of the fluid, and the run goes on to the
results, which is where a win is saved.

  springs_01  "First Drops"    one stroke of the finger through dirt lets a
                               pool fall onto a drain; the drain feeds a
                               generator that lights the portal's door. Teaches
                               digging and the drain -> generator -> door chain.
  springs_02  "Pebble Path"    rock cannot be dug: the channel has to wind
                               round boulders, past three star seeds that each
                               want five drops of water on the way down.
  springs_03  "Bubbling Over"  heat: a hot ball rests over a pool; dig it free
                               and the pool boils. Steam rises, so this time
                               the channel goes up, past three steam-loving
                               seeds, to a drain that feeds a steam generator.
  springs_04  "Steam Vent"     machines: water poured on a flip switch starts
                               a fan, whose wind carries the steam of a dug-out
                               vent along a gallery to an icicle (an icy-hot
                               condenser); it drips the steam back as water onto
                               a pipe that rolls it into the drain. Without the
                               wind the steam idles under the roof. A shell is
                               buried on the way from the pool to the switch.
  bonus_01    "Side Channel"   the bonus level: a balloon tied to a spout
                               fills, lets go and rises under the dirt; dig a
                               channel wide enough for it (coal pops it) up to
                               the villain's balloon vacuum.

All levels are drawn on 76 x 100 maps, written as 76 x 113 images (13 rows
above the map, tools/level_kit.py): with the extra grid columns and rows that
is exactly the size of the view (80 x 120 cells of 0.8 units), and the whole
map shows without scrolling. Grid column = map x + 2, grid row = map y + 13;
a view point of the 320 x 480 view lies over map pixel
((px - 10) / 4, (py - 2) / 4) once the level has settled on the screen.

Run again after changing this script; the outputs are committed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_kit import (OUT, WIDTH, HEIGHT, view_point, new_rows, fill_rect, object_entry,  # noqa: E402
                       objects_xml, input_header, write_level)


class Level:
    """A level under construction: a character map and its objects."""

    def __init__(self, name, about, fill="D"):
        self.name = name
        self.about = about
        self.rows = new_rows(fill)
        self.objects = []
        self.properties = [("LevelTag", name), ("ShowTopEdge", "0"), ("ShowBottomEdge", "1")]
        self.events = []      # the scripted solution: (frame, finger, action, x, y) in view points
        self.expect = None    # (stars, frames) the script earns and needs

    def stroke(self, frame, points, step=2, finger=0):
        """A finger drawn through image pixels `points`: down at the first,
        one move every `step` frames per 6 view points along the way, up at the
        last. Returns the frame after the finger lifted."""
        views = [view_point(x, y) for x, y in points]
        self.events.append((frame, finger, "down") + views[0])
        for (ax, ay), (bx, by) in zip(views, views[1:]):
            n = max(1, int(max(abs(bx - ax), abs(by - ay)) / 6 + 0.5))
            for i in range(1, n + 1):
                frame += step
                self.events.append((frame, finger, "move", ax + (bx - ax) * i / n, ay + (by - ay) * i / n))
        frame += step
        self.events.append((frame, finger, "up") + views[-1])
        return frame + step

    def tap(self, frame, point, hold=4, finger=0):
        """A short tap on image pixel `point`."""
        v = view_point(*point)
        self.events.append((frame, finger, "down") + v)
        self.events.append((frame + hold, finger, "up") + v)
        return frame + hold + 2

    def fill(self, x0, y0, x1, y1, ch):
        """Paints the pixels x0 <= x < x1, y0 <= y < y1."""
        fill_rect(self.rows, x0, y0, x1, y1, ch)

    def disc(self, cx, cy, r, ch):
        """Paints the pixels whose centres lie within r of (cx, cy)."""
        for y in range(max(0, int(cy - r) - 1), min(HEIGHT, int(cy + r) + 2)):
            for x in range(max(0, int(cx - r) - 1), min(WIDTH, int(cx + r) + 2)):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.rows[y][x] = ch

    def add(self, name, kind, definition, x, y, angle=0, **properties):
        """An object at the centre of image pixel (x, y)."""
        extra = [("Angle", angle)] if angle else []
        extra.extend(properties.items())
        self.objects.append(object_entry(name, x + 2, y, kind, definition, extra))

    def xml(self):
        return objects_xml("Made by tools/make_levels_springs.py. %s" % self.about, self.properties, self.objects)

    def script(self):
        stars, frames = self.expect
        out = input_header(stars, frames) + ["# %s (made by tools/make_levels_springs.py)" % self.about]
        for frame, finger, action, x, y in self.events:
            out.append("%d %d %s %d %d" % (frame, finger, action, round(x), round(y)))
        return "\n".join(out) + "\n"

    def write(self):
        png = write_level(self.name, self.rows, self.xml(), self.script() if self.expect else None)
        print("wrote", png, "and its object file")


def goal_chain(level, drain_at, generator_at, portal_at, fluid="water"):
    """A linked drain feeding a generator that lights the portal's one door:
    twenty particles of `fluid` through the drain win the level."""
    level.add("drain", "spout", "spout.hs", *drain_at, SpoutType="linkeddrain",
              FluidType=fluid, NumberParticles=0, ConnectedGenerator0="generator")
    level.add("generator", "generator", "generator.hs", *generator_at,
              AllowedFluids=fluid, ConnectedDoor0="PORTAL_DOOR_0")
    level.add("portal", "portal", "portal.hs", *portal_at)


def springs_01():
    lv = Level("springs_01", "First Drops: one stroke lets the pool fall onto the drain.")
    lv.fill(6, 22, 31, 42, ".")          # the pool's cave
    lv.fill(6, 30, 31, 42, "w")          # its water
    lv.fill(4, 42, 33, 45, "R")          # a rock bed under the pool
    lv.fill(42, 62, 72, 80, ".")         # the drain's cave
    lv.fill(36, 80, 76, 100, "R")        # its rock floor
    lv.fill(0, 88, 76, 100, "R")         # bedrock
    lv.fill(48, 16, 70, 34, ".")         # the portal's alcove
    lv.fill(46, 34, 72, 37, "R")         # its ledge
    lv.add("star_1", "star", "star_seed.hs", 34, 47)
    lv.add("star_2", "star", "star_seed.hs", 40, 56)
    lv.add("star_3", "star", "star_seed.hs", 50, 76)
    goal_chain(lv, drain_at=(56, 79), generator_at=(68, 77), portal_at=(59, 28))
    lv.stroke(330, [(28, 38), (46, 64)])  # after the opening look at the portal
    lv.expect = (3, 1140)
    return lv


def springs_02():
    lv = Level("springs_02", "Pebble Path: wind the channel round the boulders, past three seeds.")
    lv.fill(4, 12, 29, 30, ".")          # the pool's cave
    lv.fill(4, 20, 29, 30, "w")
    lv.fill(2, 30, 20, 33, "R")          # its rock bed
    lv.disc(24, 48, 8, "R")              # boulders that block the straight way down
    lv.disc(62, 40, 6, "R")
    lv.disc(60, 70, 7, "R")
    lv.disc(36, 62, 4, "R")
    lv.fill(10, 78, 44, 88, ".")         # the drain's cave
    lv.fill(0, 88, 76, 100, "R")         # bedrock
    lv.fill(52, 10, 72, 26, ".")         # the portal's alcove
    lv.fill(50, 26, 74, 29, "R")
    lv.add("star_1", "star", "star_seed.hs", 40, 38)
    lv.add("star_2", "star", "star_seed.hs", 50, 54)
    lv.add("star_3", "star", "star_seed.hs", 44, 72)
    goal_chain(lv, drain_at=(36, 87), generator_at=(14, 85), portal_at=(62, 20))
    # The channel runs just above the seeds, so the water rolls over them.
    lv.stroke(60, [(24, 29), (34, 33), (40, 35), (51, 51), (44, 69), (36, 81)])
    lv.expect = (3, 1020)
    return lv


def springs_03():
    lv = Level("springs_03", "Bubbling Over: drop the hot ball in the pool, lead the steam up.")
    lv.fill(14, 66, 62, 84, ".")         # the pool's cave
    lv.fill(14, 74, 62, 84, "w")
    lv.fill(0, 84, 76, 100, "R")         # bedrock
    lv.fill(33, 51, 44, 60, ".")         # the hot ball's nook, on a dirt shelf
    lv.fill(33, 49, 46, 51, "R")         # with a rock roof
    lv.fill(18, 8, 56, 18, ".")          # the steam drain's cave at the top
    lv.fill(0, 0, 76, 8, "R")            # its rock ceiling
    lv.fill(58, 12, 74, 30, ".")         # the portal's alcove
    lv.fill(56, 30, 76, 33, "R")
    lv.add("hot_ball", "temperatureball", "temperature_ball.hs", 38, 58, TemperatureType="hot")
    steam_star = dict(AllowedFluid="steam", IgnoreFluid="water")
    lv.add("star_1", "star", "star_seed.hs", 28, 46, **steam_star)
    lv.add("star_2", "star", "star_seed.hs", 22, 36, **steam_star)
    lv.add("star_3", "star", "star_seed.hs", 30, 26, **steam_star)
    goal_chain(lv, drain_at=(37, 9), generator_at=(52, 15), portal_at=(66, 24), fluid="steam")
    frame = lv.stroke(60, [(35, 53), (28, 46), (22, 36), (30, 26), (36, 15)])
    lv.stroke(frame + 10, [(38, 63), (38, 69)])
    lv.expect = (3, 1320)
    return lv


def springs_04():
    lv = Level("springs_04", "Steam Vent: a switch starts the fan that carries steam to the condenser.")
    lv.fill(4, 10, 16, 20, ".")          # a small pool over the switch
    lv.fill(4, 13, 16, 20, "w")
    lv.fill(2, 20, 16, 22, "R")
    lv.fill(4, 70, 26, 88, ".")          # the steam vent, capped with dirt
    lv.fill(4, 73, 26, 88, "s")
    lv.fill(0, 88, 76, 100, "R")         # bedrock
    lv.fill(4, 40, 72, 52, ".")          # the long gallery
    lv.fill(0, 36, 76, 40, "R")          # under a rock roof
    lv.fill(28, 52, 76, 58, "R")         # and on a rock floor at its far end
    lv.fill(50, 10, 70, 26, ".")         # the portal's alcove
    lv.fill(48, 26, 72, 29, "R")
    lv.add("switch", "switch", "switch.hs", 20, 33, SwitchType="flip", ConnectedObject0="fan")
    lv.add("fan", "fan", "fan.hs", 6, 46, angle=-90, VacuumOn=0, VacuumMaxD=24,
           VacuumMinAngle=-12, VacuumMaxAngle=12)
    lv.add("condenser", "icyhot", "icicle.hs", 58, 41, ParticlesPerSecond=10)
    lv.add("shell", "collectible", "collectible_shell.hs", 17, 24, CollectibleID="shell")
    lv.add("star", "star", "star_seed.hs", 26, 30)
    steam_star = dict(AllowedFluid="steam", IgnoreFluid="water")
    lv.add("star_vent", "star", "star_seed.hs", 15, 60, **steam_star)
    lv.add("star_gallery", "star", "star_seed.hs", 34, 45, **steam_star)
    lv.add("pipe", "pipe", "pipe.hs", 52, 46, PathPoints="0 0, 14 -4")
    goal_chain(lv, drain_at=(69, 51), generator_at=(46, 49), portal_at=(60, 20))
    frame = lv.stroke(50, [(15, 72), (15, 50)])
    frame = lv.stroke(frame + 10, [(13, 17), (26, 30), (20, 30)])
    lv.stroke(frame + 10, [(14, 21), (18, 25), (21, 25)])   # the shell dug free
    lv.expect = (3, 1150)
    return lv


# The dig the first-level hint shows on a pack's first level: its pointer
# glides from view point (138, 176) to (190, 252), in image pixels this.
HINT_STROKE = [(32, 43.5), (45, 62.5)]


def bonus_01():
    lv = Level("bonus_01", "Side Channel: dig the side channel and the balloon rises to the vacuum.")
    lv.properties.append(("BonusLevel", "1"))
    for x in range(28, 64):              # the spout's cave: its rock roof climbs from
        top = 63 + abs(x - 45) // 2      # both sides to a gap under the dirt, where
        if abs(x - 45) > 6:              # the side channel is to be dug
            lv.fill(x, top - 3, x + 1, top, "R")
        lv.fill(x, top, x + 1, 90, ".")
    lv.fill(0, 90, 76, 100, "R")
    for x in range(0, WIDTH):            # the vacuum's hall: its roof rises to the vacuum,
        top = 14 + max(0, abs(x - 48) - 4)  # which hangs clear of the buttons
        lv.fill(x, 0, x + 1, top, "R")
        lv.fill(x, top, x + 1, 34, ".")
    lv.fill(0, 0, 3, 40, "R")
    lv.fill(73, 0, 76, 40, "R")
    lv.disc(22, 24, 3, "C")              # coal lumps that pop balloons
    lv.disc(53, 46, 3, "C")
    lv.disc(23, 55, 3, "C")
    lv.add("spout", "spout", "spout.hs", 45, 89, angle=180, FluidType="water", NumberParticles=25)
    lv.add("balloon", "waterballoon", "water_balloon.hs", 45, 84, ConnectedSpout="spout",
           MaxParticles=25, MaxScale="3 3")
    lv.add("vacuum", "puffkinvacuum", "puffkin_vacuum.hs", 48, 17, angle=180)
    # The channel slants up from the cave's gap (the stroke the hint shows),
    # widened either side, then climbs in a zigzag to the hall.
    frame = lv.stroke(330, HINT_STROKE)
    frame = lv.stroke(frame, [(35, 41.5), (48, 60.5)])
    frame = lv.stroke(frame, [(29, 45.5), (42, 64.5)])
    lv.stroke(frame, [(31, 46), (35, 40), (29, 37), (34, 33), (30, 29)])
    lv.expect = (0, 1000)
    return lv


def main():
    os.makedirs(OUT, exist_ok=True)
    for make in (springs_01, springs_02, springs_03, springs_04, bonus_01):
        make().write()


if __name__ == "__main__":
    main()
