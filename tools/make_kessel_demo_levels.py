#!/usr/bin/env python3
"""Writes the earlier game's demo levels, those of its seed database's first
packs, under Content/Kessel/Levels/<pack>/, and its secret levels beside
them (Content/Kessel/Levels/<name>: the paths the main menu's hidden
sequences start, and the hidden level that super_c's grate starts; the
Lost pack's levels come from
make_kessel_lost_levels.py), and the levels only the tests play
(tests/earlier_game/levels/<name>): for each a level image (one pixel
per grid cell, in the level palette of make_kessel_levels.py), its meta file
(objects and level properties) and its scripted solution
(<name>.input: "<frame> <finger> <down|move|up> <x> <y>" in view points).

Every level is 80 x 120 cells: the whole 320 x 480 view at 4 points a cell,
so a touch at view (4 c + 2, 4 r + 2) lands on cell (c, r). The pack grows
in difficulty: dig a hole, dig a zig-zag, choose a pipe, fill three bobbers
against the clock, raise steam, drop a long way, clean algae with poison,
and finally change a spring's fluid.

Run again after changing a layout; never edit the outputs by hand.
Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kessel_levels import PALETTE  # noqa: E402
from make_widget_textures import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Kessel", "Levels")
# Levels that only the tests play, for branches that shipped play never takes.
TEST_OUT = os.path.join(HERE, "..", "tests", "earlier_game", "levels")

WIDTH = 80
HEIGHT = 120
POINTS_PER_CELL = 4
# Frames before a script's first touch, counted from the program's start: the
# title screen's first load (one picture sheet a frame) comes before the level,
# and the play screen's opening camera move takes the first touches to hurry
# itself.
LEAD_IN = 198
# On a pack's first level the camera first visits the room's character and
# holds the fingers for about four seconds: the script waits it out.
CAMERA_VISIT_LEAD = 498

# Material codes (palette indices).
EMPTY, DIRT, ROCK, ROCK_LIGHT, ROCK_DARK, ALGAE, COAL, ROOM = range(8)
POISON, WATER, LAVA, STEAM, MUD = range(8, 13)
OPEN = (EMPTY, POISON, WATER, LAVA, STEAM, MUD)

# Object definition files.
SPOUT = "/Objects/spout.hs"
TOUCH_SPOUT = "/Objects/touch_spout.hs"
INTAKE = "/Objects/intake.hs"
DRAIN = "/Objects/basic_drain.hs"
QUORREL_DRAIN = "/Objects/quorrel_drain.hs"
BOBBER = "/Objects/star.hs"
BOMB = "/Objects/bomb.hs"
COLLECTIBLE = "/Objects/collectible.hs"
ICICLE = "/Objects/icicle.hs"
HEAT_BLOCK = "/Objects/heat_block.hs"
DIRTY_WALL = "/Objects/dirty_wall.hs"
ALGAE_HIDER = "/Objects/algae_hider.hs"
YSWITCH = "/Objects/y_switch.hs"
SWITCH = "/Objects/switch.hs"
FAN = "/Objects/fan.hs"
PUMP = "/Objects/pump.hs"
PUMP_TUBE = "/Objects/fan_vacuum_tube.hs"
CONVERTER = "/Objects/converter_dynamic.hs"
FLOATER = "/Objects/floater.hs"
BALLOON = "/Objects/balloon.hs"


class Level:
    def __init__(self, pack, name, idea, root=OUT, height=HEIGHT):
        self.height = height
        self.pack = pack
        self.name = name
        self.idea = idea
        self.root = root
        self.cells = [[EMPTY] * WIDTH for _ in range(height)]
        self.properties = []
        self.objects = []
        self.events = []
        self.steps = []
        # What a headless run of the script must print, and how long it runs.
        self.frames = 1000
        self.expect = "won, stars 1"
        self.lead = LEAD_IN
        # The run being recorded (file suffix, heading) and the ones before it
        # (another_run): (suffix, heading, events, steps, frames, expect).
        self.suffix = ""
        self.heading = "Scripted solution"
        self.other_runs = []
        self.prop("ShowBottomEdge", 1)
        self.frame()

    # --- painting -------------------------------------------------------------

    def fill(self, x0, y0, x1, y1, code):
        """Paints the cells of the box, corners included."""
        for y in range(max(0, y0), min(self.height - 1, y1) + 1):
            for x in range(max(0, x0), min(WIDTH - 1, x1) + 1):
                self.cells[y][x] = code

    def disc(self, cx, cy, r, code, only=None):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if 0 <= x < WIDTH and 0 <= y < self.height and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    if only is None or self.cells[y][x] in only:
                        self.cells[y][x] = code

    def frame(self):
        """Rock walls left, right, above and below."""
        self.fill(0, 0, 1, self.height - 1, ROCK)
        self.fill(WIDTH - 2, 0, WIDTH - 1, self.height - 1, ROCK)
        self.fill(0, self.height - 3, WIDTH - 1, self.height - 1, ROCK)
        self.fill(0, 0, WIDTH - 1, 1, ROCK)

    def funnel_to(self, top, cx, cy, left=2, right=WIDTH - 3):
        """Rock slopes from the walls at `left` and `right` (row `top`) down to a
        pit at column `cx` that holds the goal's intake at row `cy`: every drop
        that slides down the slopes falls onto the intake. Rock below."""
        last = cy - 3
        for y in range(top, last + 1):
            t = (y - top + 1) / (last - top + 1)
            self.fill(left, y, int(left + t * (cx - 4 - left)), y, ROCK)
            self.fill(int(round(right - t * (right - (cx + 4)))), y, right, y, ROCK)
        self.fill(left, last + 1, right, self.height - 3, ROCK)
        self.fill(cx - 3, last, cx + 3, cy + 2, EMPTY)

    def pond(self, x0, x1, top, bottom, plug):
        """Water in a rock bowl four cells thick, from column x0 to x1 and row
        top to bottom, whose floor has a plug of dirt in columns plug[0] to
        plug[1]: dig the plug and the pond drains."""
        self.fill(x0, top, x0 + 3, bottom, ROCK)
        self.fill(x1 - 3, top, x1, bottom, ROCK)
        self.fill(x0, bottom - 3, x1, bottom, ROCK)
        self.fill(plug[0], bottom - 3, plug[1], bottom, DIRT)
        self.fill(x0 + 4, top + 4, x1 - 4, bottom - 4, WATER)

    def pebbles(self, spots):
        """Small rock lumps that dress the dirt."""
        for x, y, r in spots:
            self.disc(x, y, r, ROCK, only=(DIRT,))

    def room(self, x0, y0, x1, y1):
        """The character's room: a rock box whose open inside holds the marker
        cells at its top-left and bottom-right corners (they place the room's
        picture) and catches what the room's spout pours. The game hangs that
        spout a fixed way up and left of the room's middle (right for the second
        character), so a room is at least 18 cells wide and 19 tall."""
        assert x1 - x0 >= 17 and y1 - y0 >= 18, "room too small for its spout"
        self.fill(x0 - 2, y0 - 2, x1 + 2, y1 + 2, ROCK)
        self.fill(x0, y0, x1, y1, EMPTY)
        self.cells[y0][x0] = ROOM
        self.cells[y1][x1] = ROOM

    def shade(self):
        """Rock lit from above: a highlight on faces open upwards, a shadow on faces open downwards."""
        def open_at(x, y):
            return 0 <= x < WIDTH and 0 <= y < self.height and self.cells[y][x] in OPEN + (DIRT,)
        shaded = [row[:] for row in self.cells]
        for y in range(self.height):
            for x in range(WIDTH):
                if self.cells[y][x] != ROCK:
                    continue
                if open_at(x, y - 1):
                    shaded[y][x] = ROCK_LIGHT
                elif open_at(x, y + 1):
                    shaded[y][x] = ROCK_DARK
        self.cells = shaded

    # --- meta file ------------------------------------------------------------

    def prop(self, key, value):
        self.properties.append((key, value))

    def add(self, kind, filename, cell, name=None, **props):
        entry = [("Type", kind)] if kind else []
        entry.append(("Filename", filename))
        entry.extend((key, str(value)) for key, value in props.items())
        self.objects.append((name, cell, entry))

    def goal(self, cell, preset=None):
        """The level's goal: an intake at the end of the water's way, marked
        "Goal", that pipes every drop to the room's spout ("MUDLIN_SPOUT", made
        by the game over the room); what arrives there is counted and poured
        into the room."""
        extra = {"GoalPreset": preset} if preset else {}
        self.add("spout", INTAKE, cell, "goal", SpoutType="intake", Goal=1, ConnectedSpout0="MUDLIN_SPOUT", **extra)

    def meta(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               "<!-- %s: %s Generated by tools/make_kessel_demo_levels.py. -->" % (self.path(), self.idea),
               "<Objects>"]
        if self.properties:
            out.append("  <Properties>")
            out.extend('    <Property name="%s" value="%s"/>' % kv for kv in self.properties)
            out.append("  </Properties>")
        for name, cell, entry in self.objects:
            out.append('  <Object name="%s">' % name if name else "  <Object>")
            out.append('    <GridLocation value="%d,%d"/>' % cell)
            out.append("    <Properties>")
            out.extend('      <Property name="%s" value="%s"/>' % kv for kv in entry)
            out.append("    </Properties>")
            out.append("  </Object>")
        out.append("</Objects>")
        return "\n".join(out) + "\n"

    # --- scripted solution ----------------------------------------------------

    @staticmethod
    def view(cell):
        return (int(round(cell[0] * POINTS_PER_CELL + POINTS_PER_CELL / 2)),
                int(round(cell[1] * POINTS_PER_CELL + POINTS_PER_CELL / 2)))

    def _event(self, frame, finger, kind, cell):
        x, y = self.view(cell)
        self.events.append((frame + self.lead, finger, kind, x, y))

    def tap(self, frame, cell, why, finger=0):
        self.steps.append("frame %d: %s" % (frame + self.lead, why))
        self._event(frame, finger, "down", cell)
        self._event(frame + 4, finger, "up", cell)
        return frame + 4

    def hold(self, frame, cell, frames, why, finger=0):
        self.steps.append("frame %d: %s" % (frame + self.lead, why))
        self._event(frame, finger, "down", cell)
        self._event(frame + frames, finger, "up", cell)
        return frame + frames

    def stroke(self, frame, points, why, finger=0, speed=2.0):
        """A drag through `points` (cells), `speed` cells per move, one move every two frames."""
        self.steps.append("frame %d: %s" % (frame + self.lead, why))
        self._event(frame, finger, "down", points[0])
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            length = max(abs(x1 - x0), abs(y1 - y0))
            moves = max(1, int(round(length / speed)))
            for i in range(1, moves + 1):
                frame += 2
                t = i / moves
                self._event(frame, finger, "move", (x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
        frame += 2
        self._event(frame, finger, "up", points[-1])
        return frame

    def another_run(self, suffix, idea, expect, frames=None):
        """Keeps the touches recorded so far and records from here on a further
        run, written to <name>.<suffix>.input, that must end as `expect`
        (e.g. "lost"). The first run is the level's solution."""
        self.other_runs.append((self.suffix, self.heading, self.events, self.steps, self.frames, self.expect))
        self.suffix = "." + suffix
        self.heading = "Scripted run (%s)" % idea
        self.events = []
        self.steps = []
        self.expect = expect
        self.frames = frames or self.frames

    def scripts(self):
        """(file suffix, text) of every scripted run: "" for the solution."""
        runs = self.other_runs + [(self.suffix, self.heading, self.events, self.steps, self.frames, self.expect)]
        return [(run[0], self.script(*run[1:])) for run in runs]

    def script(self, heading, events, steps, frames, expect):
        out = ["# %s: %s" % (self.path(), self.idea),
               "# %s, generated by tools/make_kessel_demo_levels.py." % heading,
               "# <frame> <finger> <down|move|up> <x> <y>  (view points, 320 x 480)",
               "# frames: %d" % frames,
               "# expect: %s" % expect]
        out.extend("# " + step for step in steps)
        events = sorted(events, key=lambda e: e[0])
        out.extend("%d %d %s %d %d" % e for e in events)
        return "\n".join(out) + "\n"

    # --- output ---------------------------------------------------------------

    def path(self):
        """The level's name under /Levels: "<pack>/<name>", or "<name>" for a
        level outside every pack folder (the secret levels)."""
        return "%s/%s" % (self.pack, self.name) if self.pack else self.name

    def write(self):
        folder = os.path.join(self.root, self.pack)
        os.makedirs(folder, exist_ok=True)
        base = os.path.join(folder, self.name)
        write_png(base + ".png", WIDTH, self.height, lambda x, y: PALETTE[self.cells[y][x]] + (255,))
        with open(base + ".xml", "w", newline="\n") as f:
            f.write(self.meta())
        # A level nobody plays through (only shown) has no script to replay.
        for suffix, text in (self.scripts() if self.events or self.other_runs else []):
            with open(base + suffix + ".input", "w", newline="\n") as f:
                f.write(text)


# --- the levels ---------------------------------------------------------------


def first_drip():
    """Dig one hole: a pond above, the goal below, dirt between."""
    lv = Level("puddles", "first_drip",
               "A pond sits on a plug of dirt; dig straight down and the water finds the funnel to the shower.")
    # The pack's first level: the camera visits the hero in his room first.
    lv.lead = CAMERA_VISIT_LEAD
    lv.frames = 1300
    lv.fill(2, 36, 77, 99, DIRT)
    lv.pond(12, 67, 12, 35, (35, 44))
    # Rock slabs that dirt hides: digging stops at rock.
    lv.fill(8, 56, 26, 59, ROCK)
    lv.fill(54, 74, 72, 77, ROCK)
    lv.pebbles([(60, 46, 2), (18, 44, 1.5), (66, 90, 2), (12, 80, 1.5), (30, 92, 1.5)])
    # The cavern below narrows to the goal.
    lv.funnel_to(100, 40, 111)
    # The hero's room, as wide as its picture, beside the cavern.
    lv.room(50, 84, 76, 113)
    lv.shade()
    lv.goal((40, 111))
    # Three bobbers on the way down: a straight dig saves them all.
    lv.add("star", BOBBER, (40, 46), "upper")
    lv.add("star", BOBBER, (40, 66), "bobber")
    lv.add("star", BOBBER, (40, 86), "lower")
    lv.expect = "won, stars 3"
    lv.add("collectible", COLLECTIBLE, (20, 84), "pebble", CollectibleID=1)
    lv.stroke(30, [(40, 33), (40, 102)], "dig straight down from the pond's plug, through the three bobbers, to the cavern")
    return lv


def down_the_chute():
    """Dig a zig-zag round rock shelves; the bomb opens the last floor."""
    lv = Level("puddles", "down_the_chute",
               "A spout fills a basin; dig a zig-zag past the shelves to the bomb, whose blast opens the goal's cave.")
    lv.frames = 1350
    lv.fill(2, 22, 77, 89, DIRT)
    # The spout's basin, drained through a plug on the left.
    lv.fill(2, 18, 40, 21, ROCK)
    lv.fill(37, 2, 40, 17, ROCK)
    lv.fill(4, 18, 11, 21, DIRT)
    # Two shelves make the chute turn.
    lv.fill(16, 38, 77, 41, ROCK)
    lv.fill(2, 62, 63, 65, ROCK)
    # The floor over the goal's cave, whole: only a blast breaks it.
    lv.fill(2, 86, 77, 89, ROCK)
    lv.pebbles([(46, 28, 2), (58, 32, 1.5), (22, 74, 1.5), (66, 52, 1.5), (50, 80, 1.5)])
    lv.funnel_to(100, 40, 111)
    # A sealed pocket of old mud, thick-walled, away from the water's way.
    lv.fill(18, 23, 34, 35, ROCK)
    lv.fill(22, 26, 30, 32, MUD)
    lv.room(50, 92, 76, 114)
    lv.shade()
    lv.add("spout", SPOUT, (6, 9), "source", SpoutType="openspout", ParticleSpeed=2)
    lv.goal((40, 111))
    # A drain in the dirt to the right swallows the water of a dig the wrong way.
    lv.add("spout", DRAIN, (62, 28), "sink", SpoutType="drain")
    # A bobber on each leg of the chute.
    lv.add("star", BOBBER, (8, 34), "first_leg")
    lv.add("star", BOBBER, (40, 50), "bobber")
    lv.add("star", BOBBER, (70, 64), "last_leg")
    lv.expect = "won, stars 3"
    lv.add("bomb", BOMB, (40, 81), "bomb")
    lv.stroke(20, [(8, 19), (8, 50), (70, 50), (70, 74), (40, 74), (40, 81)],
              "dig the chute: down the left, right under the first shelf, down the right, back to the bomb")
    return lv


def two_ways_round():
    """A y-switch sends the pond's water to the goal or onto lava."""
    lv = Level("puddles", "two_ways_round",
               "The pond drains into a pipe that forks; flip the valve so the water goes left to the goal, not onto the lava.")
    lv.fill(2, 28, 77, 115, DIRT)
    # The pond, its dirt plug and the rock pocket with the intake.
    lv.fill(24, 8, 55, 27, ROCK)
    lv.fill(28, 13, 51, 23, WATER)
    lv.fill(36, 24, 43, 27, DIRT)
    # The pocket is no wider than the intake's mouth and ends at it, so that
    # every drop that falls in is caught and none pools beside the funnel.
    lv.fill(30, 38, 49, 52, ROCK)
    lv.fill(37, 38, 43, 42, EMPTY)
    lv.fill(36, 28, 43, 37, DIRT)
    # The valve's rock seat and the two pipes' shafts.
    lv.fill(22, 54, 57, 66, ROCK)
    lv.fill(4, 56, 20, 115, EMPTY)
    lv.fill(2, 56, 3, 115, ROCK)
    # Lava enough to boil away the whole pond (each lava drop boils about
    # two of water before it cools and sets).
    lv.fill(59, 56, 77, 79, EMPTY)
    lv.fill(59, 80, 77, 116, LAVA)
    lv.fill(56, 56, 58, 115, ROCK)
    lv.fill(21, 56, 23, 115, ROCK)
    lv.funnel_to(100, 12, 111, left=4, right=20)
    lv.fill(24, 100, 55, 115, DIRT)
    lv.fill(2, 116, 58, 116, ROCK)
    lv.pebbles([(12, 40, 2), (66, 40, 2.5), (40, 84, 2), (30, 96, 1.5), (50, 76, 1.5)])
    # The hero's room, as wide as its picture, in the dirt between the shafts.
    lv.room(26, 86, 52, 115)
    lv.shade()
    lv.add("spout", INTAKE, (40, 45), "intake", SpoutType="intake", ConnectedSpout0="valve")
    lv.add("yswitch", YSWITCH, (40, 60), "valve", ConnectedSpout0="left_pipe", ConnectedSpout1="right_pipe")
    # The pipes pour only what the valve hands them. An entry's "FluidType"
    # adds to its definition's supply, never replaces it, so they use the
    # intake's definition (no supply of its own) as open spouts, as the
    # room's spout does: with spout.hs each would pour its own 120 drops.
    # Their mouths lie inside the funnel's outline, so fluids pass through
    # them: a solid funnel would fling each new drop out through its side.
    lv.add("spout", INTAKE, (18, 60), "left_pipe", SpoutType="openspout", Angle=180, ParticleSpeed=1,
           ParticlesPerSecond=20, FluidsCollide=0)
    lv.add("spout", INTAKE, (61, 60), "right_pipe", SpoutType="openspout", Angle=180, ParticleSpeed=1,
           ParticlesPerSecond=20, FluidsCollide=0)
    lv.goal((12, 111))
    # Three bobbers down the left pipe's shaft and its funnel, where the
    # stream gathers: only the valve's left way saves them.
    lv.add("star", BOBBER, (14, 80), "bobber")
    lv.add("star", BOBBER, (8, 90), "low")
    lv.add("star", BOBBER, (12, 104), "funnel")
    lv.expect = "won, stars 3"
    frame = lv.tap(20, (40, 60), "flip the valve to its left pipe before any water arrives")
    # A little sooner and deeper than the plug needs, one move every two frames:
    # the spray from the left pipe's funnel reaches the third bobber whether the
    # level is opened on its own or from the previous level's results.
    lv.stroke(frame + 10, [(40, 24), (40, 26.25), (40, 28.25), (40, 30.5), (40, 32.75), (40, 34.75),
                           (40, 37), (40, 39), (40, 41)], "dig through the pond's plug to the intake")
    lv.another_run("lost", "the valve left pointing at the lava", "lost")
    lv.stroke(44, [(40, 24), (40, 37)],
              "dig through the pond's plug without touching the valve: the water pours onto the lava and boils away")
    return lv


def puddle_bonus():
    """Against the clock: three bobbers below a pond with a raft on it."""
    lv = Level("puddles", "puddle_bonus",
               "Bonus: three bobbers wait under the pond; dig a channel to each before the clock runs out.")
    lv.prop("BonusLevel", 1)
    lv.prop("BonusTimer", 30)
    # The bonus countdown holds the fingers for its first seconds.
    lv.lead = LEAD_IN + 120
    lv.expect = "won, stars 3"
    lv.frames = 1350
    lv.fill(2, 38, 77, 115, DIRT)
    lv.fill(10, 12, 13, 41, ROCK)
    lv.fill(66, 12, 69, 41, ROCK)
    lv.fill(14, 22, 65, 37, WATER)
    # Pillars keep the three pockets apart.
    lv.fill(26, 60, 29, 115, ROCK)
    lv.fill(50, 60, 53, 115, ROCK)
    lv.pebbles([(8, 60, 1.5), (72, 62, 1.5), (34, 48, 1.5), (16, 104, 2), (64, 104, 2)])
    lv.shade()
    lv.add("floater", FLOATER, (40, 18), "raft")
    lv.add("star", BOBBER, (16, 84), "left")
    lv.add("star", BOBBER, (40, 100), "middle")
    lv.add("star", BOBBER, (64, 84), "right")
    frame = lv.stroke(30, [(40, 38), (40, 100)], "dig from the pond down to the middle bobber")
    frame = lv.stroke(frame + 30, [(20, 38), (16, 84)], "dig down to the left bobber")
    lv.stroke(frame + 30, [(60, 38), (64, 84)], "dig down to the right bobber")
    return lv


def echo_hall():
    """Steam rises from below; the icicle and the brazier give it back as water."""
    lv = Level("caverns", "echo_hall",
               "Steam is trapped under the hall; dig it a way up and the icicle drips it, as water, into the funnel.")
    # The pack's first level: the camera visits the hero in his room first.
    lv.lead = CAMERA_VISIT_LEAD
    lv.frames = 1500
    lv.fill(2, 60, 77, 71, DIRT)
    # The steam chamber under the hall, its rock lid with a dirt plug, rock below.
    lv.fill(2, 72, 77, 116, ROCK)
    lv.fill(36, 72, 43, 75, DIRT)
    lv.fill(12, 76, 67, 99, STEAM)
    # Two shelves in the hall: the goal's on the left, the bobber's on the right.
    lv.fill(2, 54, 33, 59, ROCK)
    lv.fill(47, 54, 77, 59, ROCK)
    lv.fill(2, 44, 5, 53, ROCK)
    lv.fill(74, 44, 77, 53, ROCK)
    # A low ceiling with hanging rock between the emitters.
    lv.fill(2, 2, 77, 17, ROCK)
    lv.disc(40, 17, 4, ROCK)
    lv.disc(8, 17, 5, ROCK)
    lv.disc(72, 17, 5, ROCK)
    lv.pebbles([(14, 64, 2), (66, 62, 1.5), (24, 68, 1.5)])
    lv.room(58, 96, 76, 114)
    lv.shade()
    lv.add("icyhot", ICICLE, (27, 22), "icicle", TemperatureType="cold", ObjectType="icicle", ParticlesPerSecond=10)
    lv.add("icyhot", HEAT_BLOCK, (52, 20), "brazier", TemperatureType="hot")
    lv.goal((27, 51))
    lv.add("star", BOBBER, (27, 37), "bobber")
    lv.add("collectible", COLLECTIBLE, (56, 66), "shell", CollectibleID=2)
    lv.stroke(30, [(40, 74), (40, 58)], "dig up from the chamber's plug into the hall; the steam rises")
    return lv


def long_drop():
    """A long dig down; the water trips a switch that starts the fan and the pump."""
    lv = Level("caverns", "long_drop",
               "Dig the pond a long way down, past the hopping bobber; the water trips the switch that starts the fan and the pump by the goal.")
    lv.fill(2, 28, 77, 115, DIRT)
    lv.fill(4, 8, 25, 27, ROCK)
    lv.fill(7, 10, 22, 23, WATER)
    lv.fill(10, 24, 17, 27, DIRT)
    # The shaft's far wall and the machine room at the bottom.
    lv.fill(26, 30, 29, 92, ROCK)
    lv.fill(2, 93, 77, 115, EMPTY)
    lv.fill(2, 93, 77, 95, ROCK)
    lv.fill(8, 93, 19, 95, DIRT)
    lv.fill(2, 104, 40, 116, ROCK)
    lv.funnel_to(104, 60, 112, left=41)
    # The hero's room, as wide as its picture, beside the shaft.
    lv.room(48, 30, 74, 59)
    lv.pebbles([(44, 80, 2), (70, 84, 1.5)])
    lv.shade()
    lv.add("star", BOBBER, (14, 60), "bobber", PlatinumType="normal")
    # The platinum layout's bobber hops down the shaft from point to point.
    lv.add("star", BOBBER, (14, 50), "hopper", StarType="teleport", TeleportID=1, TeleportWaitTime=8,
           PlatinumType="platinum")
    lv.add("star", BOBBER, (14, 70), None, StarType="teleport", TeleportID=1, TeleportWaitTime=3,
           TeleportMoveTime=1, PlatinumType="platinum")
    lv.add("star", BOBBER, (14, 86), None, StarType="teleport", TeleportID=1, TeleportWaitTime=3,
           TeleportMoveTime=1, PlatinumType="platinum")
    lv.add("switch", SWITCH, (24, 101), "trigger", SwitchType="flip", ConnectedObject0="fan", ConnectedObject1="pump")
    lv.add("fan", FAN, (6, 100), "fan", VacuumOn=0)
    lv.add("fan", PUMP, (68, 100), "pump", FanType="vacuum", VacuumOn=0)
    lv.add("", PUMP_TUBE, (72, 100), "tube")
    lv.goal((60, 112))
    lv.stroke(30, [(14, 25), (14, 96)], "dig the long drop from the pond's plug to the machine room")
    return lv


def green_pond():
    """The second character's level: poison eats the algae and washes the wall."""
    lv = Level("sludge", "green_pond",
               "A pond of poisoned water for the second character: dig it down the chute, past the algae it nibbles, and let it wash the grimy wall away.")
    lv.fill(2, 30, 77, 115, DIRT)
    lv.fill(16, 10, 63, 29, ROCK)
    lv.fill(20, 12, 59, 25, POISON)
    lv.fill(36, 26, 43, 29, DIRT)
    # The chute, with an alcove off its side whose algae reach out over half
    # the chute: the poison falling past nibbles that ledge away.
    lv.fill(32, 56, 35, 79, ROCK)
    lv.fill(44, 56, 47, 79, ROCK)
    lv.fill(36, 60, 43, 79, EMPTY)
    lv.fill(22, 62, 31, 73, ROCK)
    lv.fill(24, 64, 35, 71, EMPTY)
    # The tunnel to the goal, closed by the grimy wall.
    lv.fill(36, 80, 43, 99, EMPTY)
    lv.fill(30, 100, 77, 101, ROCK)
    lv.fill(36, 100, 75, 109, EMPTY)
    lv.fill(30, 110, 77, 116, ROCK)
    lv.fill(63, 110, 69, 114, EMPTY)
    lv.pebbles([(12, 44, 2), (66, 44, 2), (20, 90, 2), (60, 88, 1.5)])
    # A room as wide as its picture: the second character stands in it. The
    # camera first visits the character (the pack's first level), holding the fingers.
    lv.room(3, 84, 29, 113)
    lv.lead = CAMERA_VISIT_LEAD
    lv.frames = 1300
    lv.shade()
    lv.add("algaehider", ALGAE_HIDER, (36, 68), "algae", AlgaeCount=28)
    lv.add("dirtywall", DIRTY_WALL, (52, 105), "grime")
    lv.goal((66, 112), preset="Grumbo")
    lv.add("star", BOBBER, (40, 88), "bobber", AllowedFluid="contaminatedwater")
    lv.add("star", BOBBER, (60, 40), "mega", StarType="mega", PlatinumType="platinum")
    lv.stroke(30, [(40, 27), (40, 58)], "dig from the pond's plug down to the chute")
    return lv


def hidden_spring():
    """A spring of lava until its converter is turned to water: the secret
    level the main menu's six-press sequence offers."""
    lv = Level("", "fist_full_of_nothing",
               "The spring pours lava: turn its converter to water, dig down to the funnel and hold the spring open; drop the balloon into the bobber's cup and burst it there.")
    lv.frames = 1350
    # The bobber's star comes only from the balloon's water: the spring's
    # way down never reaches its cup.
    lv.expect = "won, stars 1"
    lv.fill(2, 24, 77, 115, DIRT)
    lv.fill(2, 20, 30, 23, ROCK)
    lv.fill(46, 8, 49, 60, ROCK)
    lv.fill(50, 56, 77, 59, ROCK)
    lv.fill(50, 24, 77, 55, EMPTY)
    # The bobber's cup, right under the balloon: the balloon dropped from its
    # tap lands in it, and the water it bursts into stays with the bobber.
    lv.fill(55, 38, 72, 55, ROCK)
    lv.fill(58, 38, 69, 51, EMPTY)
    # Lava sealed in the rock below the balloon's side.
    lv.fill(54, 90, 75, 99, ROCK)
    lv.fill(57, 92, 72, 97, LAVA)
    lv.fill(2, 100, 77, 115, EMPTY)
    lv.funnel_to(100, 30, 111)
    lv.room(4, 95, 22, 114)
    lv.pebbles([(14, 50, 2), (42, 72, 2.5), (20, 86, 1.5), (66, 76, 2)])
    lv.shade()
    lv.add("spout", TOUCH_SPOUT, (8, 16), "spring", SpoutType="touchspout", FluidType="lava",
           ConnectedConverter="converter")
    lv.add("fluidconverter", CONVERTER, (22, 10), "converter", ConverterType="dynamic", FluidType0="lava",
           FluidType1="water")
    lv.add("spout", SPOUT, (62, 14), "tap", SpoutType="openspout", FluidType="water", NumberParticles=30, Angle=-90)
    # The balloon's definition takes no touches; this one is there to be tapped.
    lv.add("waterballoon", BALLOON, (62, 24), "balloon", ConnectedSpout="tap", Interactive=1)
    lv.add("star", BOBBER, (64, 48), "bobber")
    lv.goal((30, 111))
    frame = lv.tap(20, (22, 10), "turn the converter from lava to water")
    frame = lv.stroke(frame + 20, [(33, 25), (30, 60), (30, 102)], "dig from where the spring's shelf ends down to the funnel")
    frame = lv.tap(frame + 20, (62, 22), "tap the balloon off its tap: it drops into the bobber's cup")
    frame = lv.tap(frame + 150, (63, 47), "tap the balloon again, in the cup: it bursts over the bobber")
    lv.hold(frame + 10, (8, 16), 240, "hold the spring open for four seconds")
    return lv


def super_c():
    """The ten-press sequence's secret level: a pond over a bomb whose blast opens the goal's cave."""
    lv = Level("", "super_c",
               "A pond rests on a plug of dirt over a bomb; dig down to the bomb and its blast breaks the floor to the goal's cave.")
    lv.frames = 1400
    lv.fill(2, 32, 77, 89, DIRT)
    lv.pond(10, 69, 8, 31, (36, 43))
    # The floor over the goal's cave, whole: only a blast breaks it.
    lv.fill(2, 86, 77, 89, ROCK)
    lv.pebbles([(20, 44, 2), (62, 50, 2), (26, 70, 1.5), (56, 76, 1.5)])
    lv.funnel_to(100, 40, 111)
    lv.room(50, 92, 76, 114)
    lv.shade()
    lv.goal((40, 111))
    lv.add("star", BOBBER, (40, 50), "upper")
    lv.add("star", BOBBER, (40, 66), "lower")
    lv.add("bomb", BOMB, (40, 81), "bomb")
    # A grate buried well off the way down: a player who digs the pond to it
    # instead hears it wake, and a few seconds of water through it open the
    # hidden level (hidden_stars).
    lv.add("spout", QUORREL_DRAIN, (16, 62), "grate")
    lv.expect = "won, stars 2"
    lv.stroke(20, [(40, 29), (40, 81)], "dig from the pond's plug straight down to the bomb")
    return lv


def hidden_stars():
    """The level behind super_c's grate, at the path the grate starts: a
    Quorrel level, so no room, no goal and no clock; tilting does not steer
    it, and the player digs the pond down to its three bobbers."""
    lv = Level("", "_kip_test_3_quorrel",
               "Behind the grate: a pond of starlight over three bobbers in their own pockets; dig a way from the pond to each.")
    lv.prop("QuorrelLevel", 1)
    lv.frames = 1300
    lv.expect = "won, stars 3"
    lv.fill(2, 36, 77, 115, DIRT)
    # The pond sits on the dirt between two rock walls, under a rock arch.
    lv.fill(10, 14, 13, 39, ROCK)
    lv.fill(66, 14, 69, 39, ROCK)
    lv.fill(10, 8, 69, 11, ROCK)
    lv.fill(14, 20, 65, 35, WATER)
    # Pillars keep the three pockets apart; a rock ledge shelters the middle one.
    lv.fill(25, 58, 28, 115, ROCK)
    lv.fill(51, 58, 54, 115, ROCK)
    lv.fill(33, 80, 46, 82, ROCK)
    lv.pebbles([(6, 50, 1.5), (74, 52, 1.5), (40, 48, 1.5), (14, 106, 2), (66, 106, 2), (40, 100, 1.5)])
    lv.shade()
    lv.add("star", BOBBER, (14, 86), "left")
    lv.add("star", BOBBER, (40, 74), "middle")
    lv.add("star", BOBBER, (66, 86), "right")
    frame = lv.stroke(30, [(40, 37), (40, 74)], "dig from the pond down to the middle bobber, above its ledge")
    frame = lv.stroke(frame + 30, [(22, 37), (14, 86)], "dig down to the left bobber")
    lv.stroke(frame + 30, [(58, 37), (66, 86)], "dig down to the right bobber")
    return lv


def buried_find():
    """A test level, never shipped: the play screen makes no collectibles, so
    only the tests, which load levels into a world that makes them, see a
    find dug free."""
    lv = Level("", "buried_find",
               "A pond on a plug of dirt over the funnel, and a find buried off the way down: dig the pond down, then dig the find free.",
               root=TEST_OUT)
    lv.frames = 900
    lv.expect = "won"
    lv.fill(2, 36, 77, 99, DIRT)
    lv.pond(12, 67, 12, 35, (35, 44))
    lv.funnel_to(100, 40, 111)
    lv.room(50, 84, 76, 113)
    lv.shade()
    lv.goal((40, 111))
    # Off the water's way, so that the pocket dug round it stays dry.
    lv.add("collectible", COLLECTIBLE, (62, 56), "find", CollectibleID=1)
    frame = lv.stroke(30, [(40, 33), (40, 102)], "dig straight down from the pond's plug to the cavern")
    lv.stroke(frame + 30, [(62, 48), (62, 64)], "dig down through the find: it is free")
    return lv


def tall_shaft():
    """A test level, never shipped and never played through: taller than the
    view, so the play screen pans up it, shows its zoom slider, and the second
    character waits below its floor for the view to come down."""
    lv = Level("", "tall_shaft",
               "A pond at the top of a shaft twice the view's height: dig the plug and the water falls to the goal.",
               root=TEST_OUT, height=240)
    lv.fill(2, 36, 77, 219, DIRT)
    lv.pond(12, 67, 12, 35, (35, 44))
    lv.funnel_to(220, 40, 231)
    lv.room(50, 84, 76, 113)
    lv.shade()
    lv.goal((40, 231))
    return lv


def tall_shaft_reversed():
    """tall_shaft with its intro pan turned round, shortened and started
    sooner: the view starts at the pond and comes down to the floor."""
    lv = tall_shaft()
    lv.name = "tall_shaft_reversed"
    lv.prop("ReversePan", 1)
    lv.prop("PanDuration", 2.0)
    lv.prop("PanPreWait", 0.5)
    return lv


def tall_shaft_still():
    """tall_shaft without its intro pan: the view opens at the pond."""
    lv = tall_shaft()
    lv.name = "tall_shaft_still"
    lv.prop("SkipPan", 1)
    return lv


LEVELS = [first_drip, down_the_chute, two_ways_round, puddle_bonus, echo_hall, long_drop, green_pond,
          hidden_spring, super_c, hidden_stars]
TEST_LEVELS = [buried_find, tall_shaft, tall_shaft_reversed, tall_shaft_still]


def main():
    for make in LEVELS + TEST_LEVELS:
        make().write()


if __name__ == "__main__":
    main()
