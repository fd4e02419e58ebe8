#!/usr/bin/env python3
"""Writes tests/walk/kessel_every_level.input: a new player goes from the
newer game's world select into the earlier game (its offer and Download the
first time), plays every level its menus lead to, in order, each won with its
own solution script (Content/Kessel/Levels/<pack>/<name>.input), and goes
back to the newer game; the world select's last tile then leads straight into
the earlier game, with no offer and no download, and "Back to Tarrow" ends it.

The levels are entered as a player enters them: the first through Play and
the level list, the next ones through the results popup's "Next level"; after
a pack's last level the list of the next pack opens by itself.

A level's solution counts its frames from the start of a --scene kessel
--level run. In the walk the level starts later, so the tool plays the walk
as far as it is composed, finds the frame at which the level was first drawn
and shifts the solution by the difference. The earlier game's play screen
binds its two fluid render targets once each a frame it draws ("check for
error" lines of the --verbose log), so in a run of F frames that ends while
the level is drawn, a level first drawn in frame d leaves 2 (F - d) such
lines after the line that reads its picture.

  python3 tools/make_kessel_walk.py [--program build/release/shell/tarrow]

The tool checks the walk it wrote: every level named below is won in the
earlier game's save. Run it again after a menu or a level's script changes;
the written script is committed.
"""

import argparse
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "Content")
LEVELS = os.path.join(CONTENT, "Kessel", "Levels")
OUT = os.path.join(ROOT, "tests", "walk", "kessel_every_level.input")

BIND = "::bind() - check for error"
LEVEL_SEARCH = 400
TAIL = 200
# Frames from a tap that leaves for a level list until the list takes taps.
LIST_WAIT = 250
# Points of the 320 x 480 view.
LEVEL_BUTTONS = [(54, 120), (125, 120), (195, 120), (266, 120)]
NEXT_LEVEL = (224, 364)
BACK = (160, 441)
BACK_TO_TARROW = (160, 442)

# How the walk reaches the earlier game the first time (as tests/walk/demo_way_in.input):
# the newer game's first level, its pause's "Levels", the world select, three swipes to the
# row's last tile, the tile, Download, the earlier game's Play and its intro skipped.
WAY_IN = [
    (240, "tap", 160, 215, "Play: the newer game's first level"),
    (500, "tap", 289, 22, "pause"),
    (580, "tap", 160, 326, "Levels"),
    (760, "tap", 57, 383, "Back-to-worlds"),
    (900, "swipe", 0, 0, "swipe 1 to the left"),
    (960, "swipe", 0, 0, "swipe 2 to the left"),
    (1020, "swipe", 0, 0, "swipe 3 to the left"),
    (1080, "tap", 160, 200, "the earlier game's tile"),
    (1200, "tap", 160, 374, "Download (the archive comes from the content tree)"),
    (1480, "tap", 160, 250, "the earlier game's Play"),
    (1600, "tap", 160, 240, "the intro: a tap shows how to skip"),
    (1630, "tap", 160, 240, "and a second skips"),
]
FIRST_LEVEL_TAP = 1760

# The levels a player who wins each in order meets, and how each is entered.
ROUTE = [
    ("puddles", "first_drip", "level 1 of the list"),
    ("puddles", "down_the_chute", "next"),
    ("puddles", "two_ways_round", "next"),
    ("caverns", "echo_hall", "level 1 of the list"),
    ("caverns", "long_drop", "next"),
    ("sludge", "green_pond", "level 1 of the list"),
]


class WalkError(Exception):
    pass


def read_solution(pack, name):
    path = os.path.join(LEVELS, pack, name + ".input")
    events, frames = [], None
    with open(path, encoding="utf-8") as source:
        for line in source:
            found = re.match(r"#\s*frames:\s*(\d+)", line.strip())
            if found:
                frames = int(found.group(1))
            text = line.split("#", 1)[0].strip()
            if text:
                frame, rest = text.split(None, 1)
                events.append((int(frame), rest))
    if frames is None:
        raise WalkError(f"{path} has no '# frames:' line")
    return events, frames


class Walk:
    def __init__(self, program):
        self.program = program
        self.scratch = tempfile.mkdtemp(prefix="kessel-walk-")
        self.lines = []  # (frame, text)
        self.runs = 0
        # (path, times): reads the finished walk makes, written into its header
        # once the walk checked out (the offer's layout only on the first visit).
        self.counts = []

    def run(self, frames, extra, script=None):
        self.runs += 1
        user = os.path.join(self.scratch, f"user{self.runs}")
        os.makedirs(user)
        path = os.path.join(self.scratch, f"script{self.runs}.input")
        with open(path, "w", encoding="utf-8") as out:
            out.write(script if script is not None else self.text(frames, header=False))
        arguments = [self.program, "--content", CONTENT, "--user", user, "--headless", "--input", path,
                     "--frames", str(frames), "--verbose"] + extra
        done = subprocess.run(arguments, capture_output=True, text=True, errors="replace",
                              env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        return done.stderr, user

    def first_drawn(self, log, pack, name, frames):
        found = re.search(r"_readSuccess\('/Levels/%s/%s\.png'\)" % (pack, name), log)
        if not found:
            return None
        return frames - log.count(BIND, found.end()) // 2

    def start_alone(self, pack, name):
        log, _ = self.run(LEVEL_SEARCH, ["--scene", "kessel", "--level", f"/Levels/{pack}/{name}"], script="")
        start = self.first_drawn(log, pack, name, LEVEL_SEARCH)
        if start is None:
            raise WalkError(f"/Levels/{pack}/{name} does not start in a --level run")
        return start

    def tap(self, frame, x, y, label):
        self.lines.append((frame, f"0 down {x} {y}   # {label}"))
        self.lines.append((frame + 3, f"0 up {x} {y}"))

    def swipe(self, frame, label):
        xs = list(range(280, 39, -30))
        self.lines.append((frame, f"0 down {xs[0]} 200   # {label}"))
        for i, x in enumerate(xs[1:], 1):
            self.lines.append((frame + i, f"0 {'up' if i == len(xs) - 1 else 'move'} {x} 200"))

    def play(self, pack, name, tap_frame):
        probe = tap_frame + LEVEL_SEARCH
        log, _ = self.run(probe, ["--scene", "game"])
        start = self.first_drawn(log, pack, name, probe)
        if start is None:
            raise WalkError(f"the tap at frame {tap_frame} did not open /Levels/{pack}/{name}")
        shift = start - self.start_alone(pack, name)
        events, frames = read_solution(pack, name)
        self.lines.append((shift + events[0][0], f"# {pack}/{name} starts at frame {start}: "
                                                 f"its solution moved by {shift} frames"))
        for frame, rest in events:
            self.lines.append((frame + shift, rest))
        print(f"  {pack}/{name} starts at frame {start} (solution moved by {shift})", flush=True)
        return shift + frames

    def text(self, frames, header=True):
        out = []
        if header:
            out.append(f"# frames: {frames}")
            for pack, name, _ in ROUTE:
                out.append(f"# expect-read: /Levels/{pack}/{name}.xml")
            for path, times in self.counts:
                out.append(f"# expect-reads: {times} {path}")
            out += [
                "# Made by tools/make_kessel_walk.py; run it again rather than editing this file.",
                "# A new player reaches the earlier game from the world select's last tile (its offer and",
                "# Download), and plays every level its menus lead to, each won with its own solution:",
                "# Play and the first pack's list, \"Next level\" from each results popup, the next pack's",
                "# list after a pack's last level (the second pack opens with the three stars of the",
                "# first, the second character's pack follows the hero's last). Then \"Back\", \"Back to",
                "# Tarrow\", and the tile again: straight into the earlier game, no offer, no Download.",
            ]
        for frame, line in sorted(self.lines, key=lambda item: item[0]):
            out.append(line if line.startswith("#") else f"{frame} {line}")
        return "\n".join(out) + "\n"

    def compose(self):
        for frame, kind, x, y, label in WAY_IN:
            if kind == "tap":
                self.tap(frame, x, y, label)
            else:
                self.swipe(frame, label)
        now = FIRST_LEVEL_TAP
        for pack, name, how in ROUTE:
            if how == "next":
                self.tap(now, *NEXT_LEVEL, "the results' Next level")
            else:
                if now != FIRST_LEVEL_TAP:
                    self.tap(now, *NEXT_LEVEL, "the results' Next level: the next pack's list")
                    now += LIST_WAIT
                self.tap(now, *LEVEL_BUTTONS[0], f"{how} ({pack})")
            end = self.play(pack, name, now)
            # The results popup stands still; after a pack's last level its
            # "Next level" leads to the next pack's list.
            now = end + 60
        self.tap(now, *NEXT_LEVEL, "the results' Next level: the last pack's list again")
        now += LIST_WAIT
        self.tap(now, *BACK, "the level list's Back")
        now += LIST_WAIT
        self.tap(now, *BACK_TO_TARROW, "Back to Tarrow")
        self.returned = now
        now += 300
        for swipe in range(3):
            self.swipe(now, f"swipe {swipe + 1} to the left")
            now += 60
        self.tap(now, 160, 200, "the earlier game's tile again: installed, so no offer")
        now += 420
        self.lines.append((now, "# the earlier game's menu"))
        self.tap(now, *BACK_TO_TARROW, "Back to Tarrow")
        return now + TAIL

    def check(self, frames):
        log, user = self.run(frames, ["--scene", "game"], script=self.text(frames))
        problems = [line for line in log.splitlines() if "missing content:" in line]
        database = os.path.join(user, "deruz-ezuv.db")
        if not os.path.exists(database):
            raise WalkError("the walk left no earlier game's save")
        connection = sqlite3.connect(database)
        try:
            for pack, name, _ in ROUTE:
                row = connection.execute("SELECT TimesFinished FROM LevelInfo WHERE Filename = ?",
                                         (f"/Levels/{pack}/{name}",)).fetchone()
                if not row or row[0] < 1:
                    problems.append(f"/Levels/{pack}/{name} was not won")
        finally:
            connection.close()
        offer = "_readSuccess('/Tarrow/Data/SN_DeruzEzuv.xml')"
        earlier, _ = self.run(self.returned, ["--scene", "game"], script=self.text(self.returned, header=False))
        if earlier.count(offer) == 0:
            problems.append("the first visit showed no offer")
        if log.count(offer) != earlier.count(offer):
            problems.append("the second visit showed the offer again")
        self.counts = [("/Tarrow/Data/SN_DeruzEzuv.xml", log.count(offer))]
        if log.count("_readSuccess('/Data/SN_MainMenu_demo.xml')") < 2:
            problems.append("the second visit did not reach the earlier game's menu")
        return problems

    def cleanup(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "shell", "tarrow"))
    args = parser.parse_args()
    walk = Walk(args.program)
    try:
        frames = walk.compose()
        with open(OUT, "w", encoding="utf-8") as out:
            out.write(walk.text(frames))
        print("wrote", OUT)
        problems = walk.check(frames)
        if not problems:
            with open(OUT, "w", encoding="utf-8") as out:
                out.write(walk.text(frames))
    except WalkError as error:
        print("error:", error, file=sys.stderr)
        return 1
    finally:
        walk.cleanup()
    for problem in problems:
        print("problem:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
