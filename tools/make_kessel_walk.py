#!/usr/bin/env python3
"""Writes the walks through every level of the earlier game,
tests/walk/kessel_every_level*.input. Each is a new player (a fresh save) who
goes from the newer game's world select into the earlier game (its offer and
Download the first time) and plays, in order, the levels its menus lead to,
each won with its own solution script (Content/Kessel/Levels/<level>.input):

  kessel_every_level           the first pack's levels, each with three stars,
                               then its bonus level from the pack's list; then
                               back to the newer game, whose world select's last
                               tile shows its offer again, whose Download leads
                               into the earlier game again
  kessel_every_level_<pack>    the levels of every pack up to <pack>, a pack with
                               a bonus level, then that bonus level (in the Lost
                               storyline the list's chest releases it); a last
                               walk plays every pack's levels when the last pack
                               has no bonus level

The route comes from the seed database (Content/Kessel/Data/kessel-demo.db):
packs of type 0 in the order the results popup's "Next level" moves through
them (by storyline, then ID), levels by ID. They are entered as a player
enters them: the first through Play (and the first pack's list, when Play
opens the list rather than the level), the next ones through the results
popup's "Next level"; after a pack's last level the next pack's list opens by
itself. A bonus level is reached with the back key from the results popup of
its pack's last level: the pack's list opens with the bonus level unlocked.
Buttons are tapped where the storyline's level-select layout puts them.

A level's solution counts its frames from the start of a --scene kessel
--level run. In the walk the level starts later, so the tool plays the walk
as far as it is composed, finds the frame at which the level was first drawn
and shifts the solution by the difference. The earlier game's play screen
binds its two fluid render targets once each a frame it draws ("check for
error" lines of the --verbose log), so in a run of F frames that ends while
the level is drawn, a level first drawn in frame d leaves 2 (F - d) such
lines after the line that reads its picture. Where more than one tap could
lead on (Play alone or Play and the list; the bonus button's place), the tool
tries them in turn and keeps the first that starts the level.

  python3 tools/make_kessel_walk.py [--program build/release/shell/tarrow] [--jobs N] [--only NAME]

The tool checks each walk it wrote: every level it names is won in the
earlier game's save. Run it again after a menu, a level's script or the seed
database changes; the written scripts are committed.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "Content")
KESSEL = os.path.join(CONTENT, "Kessel")
LEVELS = os.path.join(KESSEL, "Levels")
SEED = os.path.join(KESSEL, "Data", "kessel-demo.db")
WALKS = os.path.join(ROOT, "tests", "walk")
FIRST_WALK = "kessel_every_level"

BIND = "::bind() - check for error"
LEVEL_SEARCH = 400
TAIL = 200
# Frames from a tap that leaves for a level list until the list takes taps.
LIST_WAIT = 250
# A bonus level's button in the Lost storyline rises out of the chest first.
BONUS_WAIT = 330
# Frames from the end of a level's solution to the results popup's buttons, tried in
# turn: the popup counts a three-star win's bonus time before it takes taps.
RESULTS_WAITS = (240, 420, 600)
VIEW = (320, 480)
NEXT_LEVEL = (224, 364)
# A bonus level's results popup is shorter: its Next level stands higher.
BONUS_NEXT_LEVEL = (224, 313)
BACK_TO_TARROW = (160, 442)
# The level-select layout of each storyline (0 main, 1 second character, 2 Lost, 3 Quorrel).
LAYOUTS = {0: "SN_LevelSelect.xml", 1: "SN_LevelSelect_Grumbo.xml", 2: "SN_LevelSelect_Lost.xml",
           3: "SN_LevelSelect_Quorrel.xml"}
LOST_STORYLINE = 2

# How the walk reaches the earlier game the first time (as tests/walk/demo_way_in.input):
# the newer game's first level, its pause's "Levels", the world select, three swipes to the
# row's last tile, the tile, Download and the earlier game's Play.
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
]
PLAY_TAP = 1480
# When Play opens the intro and the list rather than the level: the intro's skip and the list.
INTRO_SKIP = [(1600, 160, 240, "the intro: a tap shows how to skip"), (1630, 160, 240, "and a second skips")]
FIRST_LEVEL_TAP = 1760


class WalkError(Exception):
    pass


class Level:
    def __init__(self, path, pack, storyline, bonus, index):
        self.path = path  # "/Levels/puddles/first_drip"
        self.pack = pack
        self.storyline = storyline
        self.bonus = bonus
        self.index = index  # row of the pack's list

    @property
    def script(self):
        return os.path.join(KESSEL, self.path.lstrip("/") + ".input")


def read_packs():
    """The packs "Next level" moves through, in order, each with its levels by ID."""
    connection = sqlite3.connect(SEED)
    try:
        packs = []
        for name, storyline in connection.execute(
                "SELECT PackName, Storyline FROM LevelPackInfo WHERE PackType = 0 AND ID >= 0 "
                "ORDER BY Storyline ASC, ID ASC"):
            rows = connection.execute("SELECT Filename, IsBonus FROM LevelInfo WHERE PackName = ? "
                                      "ORDER BY ID ASC, IsBonus ASC", (name,)).fetchall()
            levels = [Level(path, name, storyline, bool(bonus), index) for index, (path, bonus) in enumerate(rows)]
            if levels:
                packs.append((name, storyline, levels))
        return packs
    finally:
        connection.close()


def layout_point(storyline, widget):
    """Where the storyline's level-select layout places a widget, in view points."""
    path = os.path.join(KESSEL, "Data", LAYOUTS.get(storyline, LAYOUTS[0]))
    if not os.path.exists(path):
        path = os.path.join(KESSEL, "Data", LAYOUTS[0])
    for element in ElementTree.parse(path).iter("Widget"):
        if element.get("id") == str(widget) and element.get("pos"):
            x, y = (float(v) for v in element.get("pos").split())
            return int(round(x * VIEW[0])), int(round(y * VIEW[1]))
    return None


def bonus_taps(level):
    """Places the bonus level's button may be, the likeliest first: where the chest
    lifts it (Lost storyline), the layout's bonus place, its row of the grid; in the
    storyline's layout, then in the main one (a program that shows every pack in it)."""
    places = []
    for storyline in (level.storyline, 0):
        for widget in ((3024, 30) if level.storyline == LOST_STORYLINE else (30,)) + (10 + level.index,):
            point = layout_point(storyline, widget)
            if point and point not in places:
                places.append(point)
    return places


def walks(packs):
    """(name, levels): the first pack and its bonus level; then, for each later pack with a
    bonus level, every pack's levels up to it and its bonus; and every pack's levels when
    the last pack has no bonus."""
    out = []
    ordinary = []
    for number, (name, storyline, levels) in enumerate(packs):
        ordinary += [level for level in levels if not level.bonus]
        bonus = [level for level in levels if level.bonus]
        if bonus:
            suffix = "" if number == 0 else "_" + levels[0].path.split("/")[2]
            out.append((FIRST_WALK + suffix, ordinary + bonus[:1]))
    if packs and not any(level.bonus for level in packs[-1][2]):
        out.append((FIRST_WALK + "_" + packs[-1][2][0].path.split("/")[2], list(ordinary)))
    return out


def read_solution(path):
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
    def __init__(self, program, name, route):
        self.program = program
        self.name = name
        self.route = route
        self.scratch = tempfile.mkdtemp(prefix="kessel-walk-")
        self.lines = []  # (frame, text)
        self.runs = 0
        self.returned = None
        # (path, times): reads the finished walk makes, written into its header
        # once the walk checked out (the offer's layout only on the first visit).
        self.counts = []
        self.log = []

    def say(self, text):
        self.log.append(text)
        print(f"  [{self.name}] {text}", flush=True)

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

    def first_drawn(self, log, level, frames):
        found = re.search(r"_readSuccess\('%s\.png'\)" % re.escape(level.path), log)
        if not found:
            return None
        return frames - log.count(BIND, found.end()) // 2

    def start_alone(self, level):
        log, _ = self.run(LEVEL_SEARCH, ["--scene", "kessel", "--level", level.path], script="")
        start = self.first_drawn(log, level, LEVEL_SEARCH)
        if start is None:
            raise WalkError(f"{level.path} does not start in a --level run")
        return start

    def tap(self, frame, x, y, label):
        self.lines.append((frame, f"0 down {x} {y}   # {label}"))
        self.lines.append((frame + 3, f"0 up {x} {y}"))

    def back(self, frame, label):
        self.lines.append((frame, f"back   # {label}"))

    def swipe(self, frame, label):
        xs = list(range(280, 39, -30))
        self.lines.append((frame, f"0 down {xs[0]} 200   # {label}"))
        for i, x in enumerate(xs[1:], 1):
            self.lines.append((frame + i, f"0 {'up' if i == len(xs) - 1 else 'move'} {x} 200"))

    def probe(self, level, tap_frame):
        """The frame the level is first drawn at when the walk so far is played, or None."""
        probe = tap_frame + LEVEL_SEARCH
        log, _ = self.run(probe, ["--scene", "game"])
        return self.first_drawn(log, level, probe)

    def try_taps(self, level, attempts):
        """attempts: (frame, [(kind, frame, x, y, label)]) tried in turn; keeps the first
        whose taps start the level and returns the frame the level starts at."""
        for frame, taps in attempts:
            mark = len(self.lines)
            for kind, at, x, y, label in taps:
                if kind == "tap":
                    self.tap(at, x, y, label)
                else:
                    self.back(at, label)
            start = self.probe(level, frame)
            if start is not None:
                return start
            del self.lines[mark:]
        raise WalkError(f"no way tried opened {level.path}")

    def play(self, level, start):
        shift = start - self.start_alone(level)
        events, frames = read_solution(level.script)
        self.lines.append((shift + events[0][0], f"# {level.path} starts at frame {start}: "
                                                 f"its solution moved by {shift} frames"))
        for frame, rest in events:
            self.lines.append((frame + shift, rest))
        self.say(f"{level.path} starts at frame {start} (solution moved by {shift})")
        return shift + frames

    def text(self, frames, header=True):
        out = []
        if header:
            out.append(f"# frames: {frames}")
            for level in self.route:
                out.append(f"# expect-read: {level.path}.xml")
            for path, times in self.counts:
                out.append(f"# expect-reads: {times} {path}")
            out += [
                "# Made by tools/make_kessel_walk.py; run it again rather than editing this file.",
                "# A new player reaches the earlier game from the world select's last tile (its offer and",
                "# Download) and plays these levels in order, each won with its own solution: Play (and",
                "# the first pack's list), \"Next level\" from each results popup, the next pack's list",
                "# after a pack's last level, and the back key from the results of a pack's last level",
                "# to its list, where three stars on every level have opened the bonus level:",
            ]
            out += [f"#   {level.path}" for level in self.route]
            if self.returned is not None:
                out += ["# Then \"Back\", \"Back to Tarrow\", and the tile again: its offer again, and",
                        "# Download into the earlier game."]
        for frame, line in sorted(self.lines, key=lambda item: item[0]):
            out.append(line if line.startswith("#") else f"{frame} {line}")
        return "\n".join(out) + "\n"

    def compose(self):
        for frame, kind, x, y, label in WAY_IN:
            if kind == "tap":
                self.tap(frame, x, y, label)
            else:
                self.swipe(frame, label)
        now = None
        previous = None
        for level in self.route:
            if now is None:
                # Play starts the first pack's first level, or shows the intro and the list.
                first = layout_point(level.storyline, 10) or (54, 120)
                start = self.try_taps(level, [
                    (PLAY_TAP, []),
                    (FIRST_LEVEL_TAP, [("tap", f, x, y, label) for f, x, y, label in INTRO_SKIP] +
                     [("tap", FIRST_LEVEL_TAP, first[0], first[1], f"level 1 of the list ({level.pack})")]),
                ])
            elif level.bonus:
                # The back key is taken while the popup still counts.
                back = now + RESULTS_WAITS[0]
                attempts = []
                for x, y in bonus_taps(level):
                    attempts.append((back + BONUS_WAIT, [
                        ("back", back, 0, 0, "the back key: the results popup leads to the pack's list"),
                        ("tap", back + BONUS_WAIT, x, y, f"the bonus level ({level.pack})")]))
                start = self.try_taps(level, attempts)
            elif level.pack == previous.pack:
                start = self.try_taps(level, [
                    (now + wait, [("tap", now + wait, *NEXT_LEVEL, "the results' Next level")])
                    for wait in RESULTS_WAITS])
            else:
                first = layout_point(level.storyline, 10 + level.index) or (54, 120)
                start = self.try_taps(level, [(now + wait + LIST_WAIT, [
                    ("tap", now + wait, *NEXT_LEVEL, "the results' Next level: the next pack's list"),
                    ("tap", now + wait + LIST_WAIT, first[0], first[1],
                     f"level {level.index + 1} of the list ({level.pack})")]) for wait in RESULTS_WAITS])
            # The results popup stands still until a button is pressed.
            now = self.play(level, start)
            previous = level
        if self.name != FIRST_WALK:
            return now + RESULTS_WAITS[-1] + TAIL
        now += RESULTS_WAITS[-1]
        self.tap(now, *(BONUS_NEXT_LEVEL if previous.bonus else NEXT_LEVEL),
                 "the results' Next level: the pack's list again")
        now += LIST_WAIT
        back = layout_point(previous.storyline, 1) or (160, 441)
        self.tap(now, back[0], back[1], "the level list's Back")
        now += LIST_WAIT
        self.tap(now, *BACK_TO_TARROW, "Back to Tarrow")
        self.returned = now
        now += 300
        for swipe in range(3):
            self.swipe(now, f"swipe {swipe + 1} to the left")
            now += 60
        self.tap(now, 160, 200, "the earlier game's tile again: its offer again")
        now += 120
        self.tap(now, 160, 374, "Download again")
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
            for level in self.route:
                row = connection.execute("SELECT TimesFinished, Stars FROM LevelInfo WHERE Filename = ?",
                                         (level.path,)).fetchone()
                if not row or row[0] < 1:
                    problems.append(f"{level.path} was not won")
                else:
                    self.say(f"{level.path} won with {row[1]} stars")
        finally:
            connection.close()
        offer = "_readSuccess('/Tarrow/Data/SN_DeruzEzuv.xml')"
        self.counts = []
        if self.returned is not None:
            earlier, _ = self.run(self.returned, ["--scene", "game"],
                                  script=self.text(self.returned, header=False))
            if earlier.count(offer) == 0:
                problems.append("the first visit showed no offer")
            if log.count(offer) <= earlier.count(offer):
                problems.append("the second visit showed no offer")
            # The earlier game's menu is built once more on the second visit: the walk
            # checks the whole count, so a second visit that never comes fails it.
            menu = "_readSuccess('/Data/SN_MainMenu_demo.xml')"
            if log.count(menu) <= earlier.count(menu):
                problems.append("the second visit did not reach the earlier game's menu")
            self.counts = [("/Tarrow/Data/SN_DeruzEzuv.xml", log.count(offer)),
                           ("/Data/SN_MainMenu_demo.xml", log.count(menu))]
        return problems

    def cleanup(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def make(program, name, route):
    """Composes, writes and checks one walk; returns its problems."""
    walk = Walk(program, name, route)
    out = os.path.join(WALKS, name + ".input")
    try:
        frames = walk.compose()
        with open(out + ".new", "w", encoding="utf-8") as stream:
            stream.write(walk.text(frames))
        os.replace(out + ".new", out)
        walk.say(f"wrote {out} ({frames} frames)")
        problems = walk.check(frames)
        if not problems:
            with open(out + ".new", "w", encoding="utf-8") as stream:
                stream.write(walk.text(frames))
            os.replace(out + ".new", out)
        return [f"{name}: {problem}" for problem in problems]
    except WalkError as error:
        return [f"{name}: {error}"]
    finally:
        walk.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "shell", "tarrow"))
    parser.add_argument("--jobs", type=int, default=3, help="walks composed at the same time")
    parser.add_argument("--only", help="compose only the walk of this name")
    args = parser.parse_args()
    plan = walks(read_packs())
    if args.only:
        plan = [(name, route) for name, route in plan if name == args.only]
    # Walks of an earlier layout of the packs would be left behind: remove them.
    names = {name for name, _ in walks(read_packs())}
    for stale in os.listdir(WALKS):
        if stale.startswith(FIRST_WALK) and stale.endswith(".input") and stale[:-len(".input")] not in names:
            os.remove(os.path.join(WALKS, stale))
            print("removed", os.path.join(WALKS, stale))
    problems = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for found in pool.map(lambda item: make(args.program, *item), plan):
            problems += found
    for problem in problems:
        print("problem:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
