#!/usr/bin/env python3
"""Writes the two extra levels to Content/Tarrow/Levels/: for each its image
(<name>.png), its object file (<name>.xml) and a scripted solution
(<name>.input, touches a test replays).

  s1_water_level  the credits page's "Play a bonus level": algae and mirror
              stoppers. A pool waits behind a dirt plug, and the only way on
              is a rock channel whose floor holds a lawn of algae (an algae
              hider grows it in a trough when the level loads). Algae drinks
              every drop of water that touches it and grows a new cell into
              the nearest open space for each, so an open lawn chokes the
              channel and drinks the pool. Three mirror stoppers (blocks that
              water rests on) wait on a shelf above: dragged onto the trough
              they pave the lawn over, and the water runs across them, past
              star a, down the shaft past star b and through the dirt and
              star c to the portal.
  s2_rollercoaster_the_level  the collection page's extra level: objects on
              tracks. The level's only water rides in a tank car (a spout
              with a few hundred drops that pours from the start) round a
              coaster loop in the cavern at the top: out of the station, up a
              slow lift hill, down the drops, over a second crest and back
              along a low run, so its water rains down all along the ride.
              The cavern floor is a bed of dirt on a rock shelf, and what
              falls on it stays there until the player digs a trench under
              the ride, falling from both ends to the shelf's one gap in the
              middle (star a lies in the trench's floor), and leads the water
              on from the gap down a shaft past star b, slanting across to
              a second shaft and down it to star c at its foot and on into
              the goal basin. No touch
              depends on where the car is: the strokes may come at any time
              while it still pours. The level lays a rail along the ride;
              rack-rail pieces mark the station.

Both are drawn on 76 x 100 maps like the chapter levels, built with the Level
class of tools/make_levels_caverns.py, whose notes on map pixels and view points
hold here too; touches start at frame 330 (OPENING below), once the level's
opening (the door's flash and the camera's look at the hero riding in, which
holds every touch) is over and the camera has come home.

The ride runs on a closed loop, whose rail fluid passes through: a to-and-fro
path turns back at its far end only with a wait at every point, and the
smooth rail laid under a rider with gravity is solid to fluid (water came to
rest on it), so neither would do here.

Run again after changing this script; the outputs are committed.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep tools/ free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels_caverns as caverns  # noqa: E402
from level_kit import OUT, WIDTH, view_point  # noqa: E402


class Level(caverns.Level):
    """A level built the way the cavern pack's are, written by this script."""

    maker = "tools/make_levels_extra.py"

    def drag(self, *points, step=1.0):
        """Drag an object from pixel points[0] through the rest, `step` pixels
        a frame. The object takes its grip again at the finger's first move,
        so that move stays on the spot and the object ends where the finger
        does."""
        x, y = points[0]
        self.events.append((self.frame, "down") + view_point(x, y))
        self.frame += 1
        self.events.append((self.frame, "move") + view_point(x, y))
        for nx, ny in points[1:]:
            n = max(1, int(math.ceil(math.hypot(nx - x, ny - y) / step)))
            for i in range(1, n + 1):
                self.frame += 1
                self.events.append((self.frame, "move") + view_point(x + (nx - x) * i / n, y + (ny - y) * i / n))
            x, y = nx, ny
        # A few frames at rest let the object catch up before it is let go.
        self.frame += 4
        self.events.append((self.frame, "up") + view_point(x, y))
        self.frame += 2



# ---- rides -----------------------------------------------------------------------------


def catmull_rom_loop(points, per_segment=24):
    """The closed Catmull-Rom curve through `points`, densely sampled, ending
    back on the first point."""
    n = len(points)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n]
        for k in range(per_segment):
            t = k / per_segment
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                                    + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3) for j in range(2)))
    out.append(tuple(points[0]))
    return out


def resample_loop(dense, count):
    """`count` points spaced evenly round the closed polyline `dense` (whose
    last point is its first), starting at its first point."""
    lengths = [0.0]
    for a, b in zip(dense, dense[1:]):
        lengths.append(lengths[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
    total = lengths[-1]
    out, j = [], 0
    for i in range(count):
        d = total * i / count
        while j < len(dense) - 2 and lengths[j + 1] < d:
            j += 1
        a, b = dense[j], dense[j + 1]
        span = lengths[j + 1] - lengths[j]
        t = 0.0 if span == 0 else min(1.0, (d - lengths[j]) / span)
        out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
    return out


class Ride:
    """An object driven round a closed path of image pixels by its motor:
    straight from point to point at each segment's speed (pixels a second),
    with a wait at point 0 when it has one. Gives the object's path
    properties."""

    def __init__(self, points, speeds, wait=0.0):
        self.points = points
        self.speeds = speeds
        self.wait = wait

    def properties(self):
        x0, y0 = self.points[0]
        props = {}
        for i, (x, y) in enumerate(self.points):
            # Path points are cells relative to the object, y up.
            props["PathPos%d" % i] = "%g %g" % (round(x - x0, 3), round(y0 - y, 3))
        for i, s in enumerate(self.speeds):
            props["MotorMoveSpeed%d" % i] = "%g" % round(s, 3)
        if self.wait:
            props["MotorWaitTime0"] = "%g" % self.wait
        props["PathIsClosed"] = "1"
        props["MotorOn"] = "1"
        return props

# ---- s2: the rollercoaster -------------------------------------------------------------

def coaster_ride():
    """The car's loop: the station at the left end, a lift hill, two drops
    and a low run back. Speeds (pixels a second): a steady chain up the lift hill,
    then what the height lost since the crest gives, and a steady brake run
    home."""
    waypoints = [(8, 28), (11, 22), (15, 15), (19, 14), (23, 19), (27, 26), (31, 27), (35, 22), (39, 18),
                 (43, 20), (48, 26), (52, 27), (57, 23), (62, 19), (67, 19), (69, 24), (65, 29), (55, 29),
                 (40, 29), (25, 29), (14, 29)]
    points = resample_loop(catmull_rom_loop(waypoints), 90)
    crest = min(range(30), key=lambda i: points[i][1])
    chain, gravity, brake = 5.0, 24.0, 12.0
    speeds = []
    for i, (x, y) in enumerate(points):
        nx, ny = points[(i + 1) % len(points)]
        if i < crest:
            speeds.append(chain)
        elif nx < x and ny >= 28:
            speeds.append(brake)
        else:
            drop = max(0.0, (y + ny) / 2 - points[crest][1])
            speeds.append(math.sqrt(chain * chain + 2 * gravity * drop))
    return Ride(points, speeds, wait=1.5)


def s2_rollercoaster_the_level():
    L = Level("s2_rollercoaster_the_level")
    # The coaster's cavern under a rock roof. Its floor is a bed of dirt on a
    # rock shelf whose only gap is under the middle of the ride.
    L.rect(0, 6, WIDTH, 12, "R")
    L.rect(3, 12, 73, 33, ".")
    L.rect(0, 39, 36, 45, "R")
    L.rect(43, 39, WIDTH, 45, "R")
    # Under the shelf the dirt runs down to the goal basin past rock ribs.
    L.rect(2, 52, 28, 58, "R")
    L.rect(2, 66, 44, 74, "R")
    L.goal_basin()

    car = coaster_ride()
    x0, y0 = car.points[0]
    L.obj("car", "spout", "spout.hs", round(x0), round(y0), FluidType="water", NumberParticles="260",
          ParticlesPerSecond="20", **car.properties())
    # The station's rack rail either side of the car's stop.
    L.obj("station_a", "plain", "path_locking_mid.hs", 4, 31)
    L.obj("station_b", "plain", "path_locking_mid.hs", 12, 31)
    L.stars((22, 36), (39, 47), (60, 77))
    return L


# Frames past the first input frame at which a level's opening is over: a
# level at index 0 opens with the door's flash and the hero riding in.
OPENING = 80


def s2_script(L):
    L.wait(OPENING)
    # Two trenches along the cavern floor under the ride, falling from its
    # ends to the gap in the shelf, gather the car's rain; from the gap the
    # water is led down through the dirt to the basin.
    L.stroke((4, 34), (39, 38.5))
    L.stroke((72, 34), (39, 38.5), (39, 50), (60, 62), (60, 77), (52, 86))
    return L


# ---- s1: the water level ------------------------------------------------------------


def s1_water_level():
    """Algae and mirror stoppers. A pool waits behind a dirt plug; the only way
    on is a rock channel whose floor holds a lawn of algae (an algae hider
    grows it into the bottom of a trough when the level loads). Algae drinks
    every drop of water that touches it and grows a new cell into the
    nearest open space for each one, so an open lawn soon chokes the channel
    and drinks the pool. Three mirror stoppers wait on a shelf above: blocks
    six cells across, big enough for a finger, that water rests on. Dragged
    side by side into the trough they fill it to the channel's floor over
    the lawn, and the water runs across them, past star a, down the shaft
    past star b and through the dirt (star c on the way) to the portal."""
    L = Level("s1_water_level")
    L.rect(2, 6, 74, 45, "R")
    # The pool and its dirt plug.
    L.rect(4, 8, 22, 27, ".")
    L.rect(4, 9, 22, 27, "w")
    L.rect(22, 20, 25, 28, "D")
    # The channel (seven rows, so a stopper passes along it), the stoppers'
    # shelf above it and the lawn's trough: a little narrower than the three
    # stoppers side by side and as deep as one over the lawn's two rows. Past the trough the floor
    # falls away to the shaft.
    L.rect(25, 21, 55, 28, ".")
    L.rect(26, 12, 50, 21, ".")
    L.rect(30, 28, 45, 36, ".")
    L.obj("lawn", "algaehider", "algae_hider.hs", 37, 35, AlgaeCount="8")
    for x in range(46, 55):
        L.rect(x, 28, x + 1, 28 + (x - 45) // 2, ".")
    for i, x in enumerate(S1_SHELF):
        L.obj("stopper_" + "abc"[i], "mirror_stopper", "stopper_block.hs", x, 16, Draggable="1",
              Interactive="1")
    # The shaft down to the dirt, and the portal at the bottom.
    L.rect(55, 21, 61, 45, ".")
    L.goal_basin()
    L.stars((50, 28), (58, 37), (40, 80))
    return L


# Where the stoppers wait on the shelf, and where each goes in the trough:
# side by side, the outer ones reaching well over the rock either side (its
# corners are rounded), so no drop finds a way past them to the lawn.
S1_SHELF = (31, 38, 45)
S1_TROUGH = (32.0, 37.5, 43.0)


def s1_script(L):
    L.wait(OPENING)
    # Pave the lawn: each stopper is dragged from the shelf down into the
    # channel and along it over its place in the trough, then down into it.
    for x, tx in zip(S1_SHELF, S1_TROUGH):
        L.drag((x, 16), (x, 24), (tx, 24), (tx, 30.5))
    # Dig the plug; the water runs along the channel and down the shaft.
    L.stroke((23, 20), (23, 26), (26, 27))
    L.wait(120)
    # Down through the dirt under the shaft and through star c to the portal.
    L.stroke((58, 46), (58, 62), (41, 76), (40, 82), (37, 88))
    return L


def main():
    os.makedirs(OUT, exist_ok=True)
    # The frame counts leave some seconds after the win (measured by playing
    # the scripts headless) and run on to the results, where a win is saved.
    L = s1_water_level()
    s1_script(L)
    L.expect(3, 1800)
    L.write()
    L = s2_rollercoaster_the_level()
    s2_script(L)
    L.expect(3, 1800)
    L.write()


if __name__ == "__main__":
    main()
