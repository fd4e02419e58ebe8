#!/usr/bin/env python3
"""Writes the journey's step scripts, tests/journey/<n>_<name>.input: one new
player's way through the game from a fresh save, every level entered through
the menus (the main menu's Play, the world select, the level select, the
results popup's "Next level", the album, the credits and the achievements
page), each level won with its own solution script
(Content/Tarrow/Levels/<name>.input). The steps share one user folder in
order; each one starts the program again at its main menu and goes on from
the save the step before left.

A level's solution counts its frames from the level's start as the program's
--level run sees it. In the journey the level starts later, when the menus
have opened it, so the tool plays each step as far as it is composed, finds
the frame at which the level was first drawn and shifts the solution by the
difference. The frame is read from the program's --verbose log: the game
screen logs "level '<path>.png' first drawn ..." once, when the frame that
first drew the level has been presented (in the next frame's update), and
one "World::draw()" line for every frame that draws the level; in a run of F
frames that ends while the level is on screen, a level first drawn in frame d
has drawn F - d - 1 times after that line. The same count up to the line that reads the results
popup's layout gives the frame at which the popup opened, after which its
buttons are tapped. The taps on the menus wait fixed times for the screens'
transitions, which do not depend on the levels.

Each step states what it should achieve in its header, checked by
tests/levels/CheckRun.cmake after the run: "# expect-won: /Tarrow/Levels/NAME
STARS" (the save has the level finished with at least STARS stars; STARS is
what the level's own script expects) and "# expect-read: PATH".

  python3 tools/make_journey.py              # compose, write and check every step
  python3 tools/make_journey.py --shots DIR  # also a screenshot before every tap
  python3 tools/make_journey.py --keep DIR   # keep each step's save in DIR/<step>
  python3 tools/make_journey.py --keep DIR --first 3   # remake step 3 and on from
                                             # the save step 2 left in DIR

A level that does not open is an error that stops the tool; a level that is
not won ends its step there (the step is written, and fails its check) and
the tool goes on with the next steps on the save it left, reporting every
problem at the end with exit status 1, as it does any failed check (a
"missing content:" line, an expected read or win that did not happen).

Needs the release program (build/release/shell/tarrow, or --program). Run it
again after a level's solution script or the menus change; the written step
scripts are committed.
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
LEVELS = os.path.join(CONTENT, "Tarrow", "Levels")
OUT_DIR = os.path.join(ROOT, "tests", "journey")

# The main menu has loaded and takes taps (as in tests/walk/).
MENU_READY = 240
# Frames a menu screen's transition needs before the next screen takes taps.
SCREEN_WAIT = 150
# Frames from the results popup opening to its buttons standing still.
POPUP_WAIT = 180
# Frames to run after a tap that should open a level, at most, to find it.
LEVEL_SEARCH = 600
# Frames to run past a level's own script, at most, to find its popup.
POPUP_SEARCH = 900
# Frames a step runs after its last tap.
TAIL = 240

# Every results popup's layout is read when it opens (the bonus and secret
# levels' layouts build on it).
RESULTS_LAYOUT = "_readSuccess('/Tarrow/Data/SN_Popup.xml')"


class JourneyError(Exception):
    pass


def level_path(name):
    return "/Tarrow/Levels/" + name


def has_save_row(name):
    """Whether the shipped save database has a row for the level: a level
    without one (the credits' and the album's extra levels) leaves no trace
    in the save when won."""
    database = os.path.join(CONTENT, "Tarrow", "Data", "tarrow-Lite.db")
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    try:
        return connection.execute("SELECT 1 FROM LevelInfo WHERE Filename = ?",
                                  (level_path(name),)).fetchone() is not None
    finally:
        connection.close()


def read_solution(name):
    """The level's solution: (events as (frame, rest of line), frames, stars)."""
    path = os.path.join(LEVELS, name + ".input")
    events = []
    frames = None
    stars = None
    with open(path, encoding="utf-8") as source:
        for line in source:
            text = line.split("#", 1)[0].strip()
            header = line.strip()
            found = re.match(r"#\s*frames:\s*(\d+)", header)
            if found:
                frames = int(found.group(1))
            found = re.match(r"#\s*expect:\s*won,\s*stars\s*(\d+)", header)
            if found:
                stars = int(found.group(1))
            if not text:
                continue
            frame, rest = text.split(None, 1)
            events.append((int(frame), rest))
    if frames is None:
        raise JourneyError(f"{path} has no '# frames:' line")
    if stars is None:
        raise JourneyError(f"{path} has no '# expect: won, stars N' line")
    return events, frames, stars


class Program:
    def __init__(self, program):
        self.program = program
        self.scratch = tempfile.mkdtemp(prefix="journey-")
        self.runs = 0
        self._level_starts = {}

    def run(self, user, script_text, frames, screenshot=None, level=None, verbose=True):
        """Runs the program on a copy of `user` (None: a fresh folder);
        returns (status, stdout, stderr, the run's user folder)."""
        self.runs += 1
        run_user = os.path.join(self.scratch, f"user{self.runs}")
        if user:
            shutil.copytree(user, run_user)
        else:
            os.makedirs(run_user)
        script = os.path.join(self.scratch, f"script{self.runs}.input")
        with open(script, "w", encoding="utf-8") as out:
            out.write(script_text)
        arguments = [self.program, "--content", CONTENT, "--user", run_user, "--headless",
                     "--input", script, "--frames", str(frames)]
        arguments += ["--level", level_path(level)] if level else ["--scene", "game"]
        if verbose:
            arguments.append("--verbose")
        if screenshot:
            arguments += ["--screenshot", screenshot]
        environment = dict(os.environ, SDL_AUDIODRIVER="dummy")
        done = subprocess.run(arguments, capture_output=True, text=True, errors="replace", env=environment)
        return done.returncode, done.stdout, done.stderr, run_user

    def level_start_alone(self, name):
        """The frame in which a --level run first draws the level (-1: while starting)."""
        if name not in self._level_starts:
            frames = 30
            _, _, log, _ = self.run(None, "", frames, level=name)
            self._level_starts[name] = first_drawn(log, name, frames)
        return self._level_starts[name]

    def cleanup(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def first_drawn_at(log, name):
    """Offset in `log` of the line that says the level was first drawn; -1 when none."""
    found = re.search(r"level '%s\.png' first drawn" % re.escape(level_path(name)), log)
    return found.start() if found else -1


def first_drawn(log, name, frames):
    """The frame in which the level was first drawn, in a run of `frames`
    frames that ends with the level still drawn; None when it never was."""
    at = first_drawn_at(log, name)
    if at < 0:
        return None
    return frames - log.count("World::draw()", at) - 1


def frames_until(log, name, start_frame, marker):
    """The frame of the first line holding `marker` after the level's first
    drawing (counted in the level's draws from `start_frame`); None without it."""
    at = first_drawn_at(log, name)
    if at < 0:
        return None
    end = log.find(marker, at)
    if end < 0:
        return None
    # The line comes after the first frame's own draw.
    return start_frame + 1 + log.count("World::draw()", at, end)


class Step:
    """One step of the journey: one run of the program from its main menu."""

    def __init__(self, journey, file_name):
        self.journey = journey
        self.file_name = file_name
        self.about = []
        self.lines = []  # (frame, text)
        self.now = MENU_READY
        self.won = []  # (level, stars)
        self.reads = []
        self.frames = None
        self.broken = None  # why the step cannot go on, once a level was not won

    # --- composing ---------------------------------------------------------

    def script_text(self, frames, header=True):
        out = []
        if header:
            out.append(f"# frames: {frames}")
            for level, stars in self.won:
                out.append(f"# expect-won: {level_path(level)} {stars}")
            for path in self.reads:
                out.append(f"# expect-read: {path}")
            out.append(f"# Made by tools/make_journey.py; run it again rather than editing this file.")
            for line in self.about:
                out.append(f"# {line}")
        for frame, text in sorted(self.lines, key=lambda item: item[0]):
            out.append(text if text.startswith("#") else f"{frame} {text}")
        return "\n".join(out) + "\n"

    def _shoot(self, frame, label):
        if not self.journey.shots:
            return
        name = f"{self.file_name}_{frame:05d}_{re.sub(r'[^A-Za-z0-9]+', '_', label)}.png"
        path = os.path.join(self.journey.shots, name)
        self.journey.program.run(self.journey.user, self.script_text(frame, header=False), frame,
                                 screenshot=path, verbose=False)

    def tap(self, label, x, y, wait=SCREEN_WAIT):
        """Taps (x, y) now, then waits `wait` frames."""
        if self.broken:
            return
        self._shoot(self.now, label)
        self.lines.append((self.now, f"0 down {x} {y}   # {label}"))
        self.lines.append((self.now + 3, f"0 up {x} {y}"))
        self.now += 3 + wait

    def expect_read(self, path):
        self.reads.append(path)

    def play(self, name, opened_by, tap=None, results=True):
        """The last tap (`opened_by`, for messages) opened level `name`: finds
        its first frame, plays its solution shifted to it and, with
        `results`, waits for the results popup. Returns the frame at which the
        level started."""
        if self.broken:
            return None
        program = self.journey.program
        probe_frames = self.now + LEVEL_SEARCH
        status, _, log, _ = program.run(self.journey.user, self.script_text(probe_frames, header=False),
                                        probe_frames)
        start = first_drawn(log, name, probe_frames)
        if start is None:
            self._fail(f"{opened_by} did not open {name} within {LEVEL_SEARCH} frames", probe_frames)
        shift = start - program.level_start_alone(name)
        events, frames, stars = read_solution(name)
        self.lines.append((shift + events[0][0] if events else start,
                           f"# {name} starts at frame {start}: its solution moved by {shift} frames"))
        for frame, rest in events:
            self.lines.append((frame + shift, rest))
        if has_save_row(name):
            self.won.append((name, stars))
        self.now = shift + frames
        print(f"  {self.file_name}: {name} starts at frame {start} (solution moved by {shift})", flush=True)
        if results:
            self._await_results(name, start)
        return start

    def _await_results(self, name, start):
        program = self.journey.program
        probe_frames = self.now + POPUP_SEARCH
        _, _, log, _ = program.run(self.journey.user, self.script_text(probe_frames, header=False), probe_frames)
        popup = frames_until(log, name, start, RESULTS_LAYOUT)
        if popup is None:
            # Not won: this step ends here and fails its check, but the next
            # steps can still be made on its save.
            shot = self._evidence(probe_frames)
            problem = f"{name} showed no results popup by frame {probe_frames} (the last frame: {shot})"
            self.journey.problems.append(f"{self.file_name}: {problem}")
            print(f"{self.file_name}: {problem}", file=sys.stderr, flush=True)
            self.broken = problem
            return
        self.now = max(self.now, popup + POPUP_WAIT)
        print(f"  {self.file_name}: {name} results at frame {popup}", flush=True)

    def _evidence(self, frames):
        """A screenshot of the step's last frame when run for `frames` frames."""
        shot = os.path.join(self.journey.evidence, f"{self.file_name}_{frames}.png")
        self.journey.program.run(self.journey.user, self.script_text(frames, header=False), frames,
                                 screenshot=shot, verbose=False)
        return shot

    def _fail(self, why, frames):
        raise JourneyError(f"{self.file_name}: {why} (the last frame: {self._evidence(frames)})")

    # --- finishing ---------------------------------------------------------

    def finish(self, tail=TAIL):
        self.frames = self.now + tail
        text = self.script_text(self.frames)
        path = os.path.join(OUT_DIR, self.file_name + ".input")
        temporary = path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)
        # Play the whole step on the journey's save and keep what it leaves.
        status, out, log, run_user = self.journey.program.run(self.journey.user, text, self.frames)
        problems = check_step(status, log, run_user, self.won, self.reads)
        # The next steps can still be made on the save this one left.
        for problem in problems:
            self.journey.problems.append(f"{self.file_name}: {problem}")
            print(f"{self.file_name}: {problem}", file=sys.stderr, flush=True)
        self.journey.user = run_user
        if self.journey.keep:
            kept = os.path.join(self.journey.keep, self.file_name)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(run_user, kept)
        print(f"{self.file_name}: {self.frames} frames, {'FAILED' if problems else 'checked'}", flush=True)


def check_step(status, log, user, won, reads):
    problems = []
    if status != 0:
        problems.append(f"the program ended with status {status}")
    for line in sorted(set(re.findall(r"[^\n]*missing content:[^\n]*", log))):
        problems.append(line.strip())
    for path in reads:
        if f"_readSuccess('{path}')" not in log:
            problems.append(f"the run never read {path}")
    database = os.path.join(user, "tarrow-Lite.db")
    if won:
        connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
        try:
            for name, stars in won:
                row = connection.execute("SELECT TimesFinished, Stars FROM LevelInfo WHERE Filename = ?",
                                         (level_path(name),)).fetchone()
                if not row or row[0] < 1 or row[1] < stars:
                    problems.append(f"{name} not won with {stars} stars (finished, stars: {row})")
        finally:
            connection.close()
    return problems


class Journey:
    def __init__(self, program, shots, evidence, keep):
        self.program = program
        self.keep = keep
        self.shots = shots
        self.evidence = evidence
        self.user = None  # the save the next step starts from; None: a fresh one
        self.problems = []  # what the finished steps' checks found
        self.steps = []

    def step(self, file_name):
        step = Step(self, file_name)
        self.steps.append(step)
        return step


# --- the journey ------------------------------------------------------------
# Points of the 320 x 480 view.
PLAY = (160, 215)              # main menu
NEXT_LEVEL = (240, 375)        # results popup
WORLD_TILE = (160, 200)        # world select: the pack in the middle
SETTINGS = (120, 440)          # main menu
CREDITS = (160, 364)           # settings
CREDITS_BONUS = (160, 336)     # credits: "Play a bonus level"
ACHIEVEMENTS = (262, 383)      # world select
ALBUM = (160, 383)             # world select: the collectibles page
PERSISTENCE = (262, 190)       # achievements: the third of the first row
ALBUM_BONUS = (192, 224)       # collectibles: the bonus button of the first (complete) row
ALBUM_EXTRA = (160, 342)       # collectibles: the extra level's button
ALBUM_EXTRA_LEVEL = "s2_rollercoaster_the_level"
TRY_IT_NOW = (90, 288)         # the dialogue (id 19) that offers an achievement's level
# The level select's buttons in level order (they zig-zag down both sides of
# the tube, then fill the columns between).
LEVEL_BUTTONS = [(64, 115), (256, 174), (64, 233), (256, 292), (64, 350), (256, 115), (64, 174),
                 (256, 233), (64, 292), (256, 350), (128, 115), (192, 174), (128, 233), (192, 292),
                 (128, 350), (192, 115), (128, 174), (192, 233), (128, 292), (192, 350)]


def warm_springs(step):
    step.about = [
        "Warm Springs from a fresh save: a new player's first Play opens its first level; each win's",
        "\"Next level\" opens the next. springs_04 digs out the chapter's find, the shell."]
    step.tap("Play", *PLAY, wait=0)
    step.play("springs_01", "Play")
    for name in ("springs_02", "springs_03", "springs_04"):
        step.tap("Next level", *NEXT_LEVEL, wait=0)
        step.play(name, "Next level")
    step.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "shell", "tarrow"))
    parser.add_argument("--shots", help="write a screenshot before every tap into this folder")
    parser.add_argument("--keep", help="keep the save each step leaves in this folder (<folder>/<step>)")
    parser.add_argument("--first", type=int, default=1,
                        help="begin with this step, from the save the step before left in --keep's folder "
                             "(the earlier steps' scripts stay as they are)")
    parser.add_argument("--last", type=int, default=0, help="stop after this step")
    options = parser.parse_args()
    program = Program(options.program)
    evidence = options.shots or tempfile.mkdtemp(prefix="journey-evidence-")
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)
    journey = Journey(program, options.shots, evidence, options.keep)
    if options.first > 1:
        if not options.keep:
            parser.error("--first needs --keep")
        journey.user = os.path.join(options.keep, STEPS[options.first - 2][0])
        if not os.path.isdir(journey.user):
            parser.error(f"no save of step {options.first - 1} in {journey.user}")
    try:
        for number, (name, compose) in enumerate(STEPS, 1):
            if number < options.first:
                continue
            compose(journey.step(name))
            if options.last and number >= options.last:
                break
    except JourneyError as error:
        print(f"make_journey: {error}", file=sys.stderr)
        return 1
    finally:
        program.cleanup()
    if options.first == 1 and not options.last:
        # A step no longer made must not stay behind to be tested.
        made = {name + ".input" for name, _ in STEPS}
        for stale in sorted(set(os.listdir(OUT_DIR)) - made):
            if stale.endswith(".input"):
                os.remove(os.path.join(OUT_DIR, stale))
                print(f"removed tests/journey/{stale}, a step no longer made")
    if journey.problems:
        print(f"make_journey: {len(journey.problems)} problem(s) in the steps' checks (above)", file=sys.stderr)
        return 1
    return 0


def echo_caverns(step):
    step.about = [
        "Echo Caverns: Play now opens the world select, which unlocks the chapter (its 8 stars are",
        "Warm Springs' 12) with its unlock sequence, scrolling to its tile. The chapter's level select",
        "unwraps caverns_04, a gift (Type 2), on this first visit. caverns_02 digs out the lantern;",
        "caverns_03 (Type 1) and caverns_04 are opened by \"Next level\" as the others."]
    step.tap("Play", *PLAY, wait=500)  # the world select and its unlock sequence
    step.tap("Echo Caverns", *WORLD_TILE, wait=300)  # the level select and its gift
    step.tap("level 1", *LEVEL_BUTTONS[0], wait=0)
    step.play("caverns_01", "level 1")
    for name in ("caverns_02", "caverns_03", "caverns_04"):
        step.tap("Next level", *NEXT_LEVEL, wait=0)
        step.play(name, "Next level")
    step.finish()


def mirror_pools(step):
    step.about = [
        "Mirror Pools: the world select unlocks the chapter (19 stars; the two chapters before give 24)",
        "with its unlock sequence. mirror_02 digs out the pebble. The last level's \"Next level\" plays",
        "the chapter's story scene, which returns to the world select: its album button then opens",
        "the collectibles page."]
    step.tap("Play", *PLAY, wait=500)
    step.tap("Mirror Pools", *WORLD_TILE, wait=300)
    step.tap("level 1", *LEVEL_BUTTONS[0], wait=0)
    step.play("mirror_01", "level 1")
    for name in ("mirror_02", "mirror_03", "mirror_04"):
        step.tap("Next level", *NEXT_LEVEL, wait=0)
        step.play(name, "Next level")
    step.tap("Next level: the story scene", *NEXT_LEVEL, wait=1000)
    step.expect_read("/Tarrow/Payoffs/payoff_0.puppetshow")
    step.tap("album", *ALBUM, wait=150)
    step.expect_read("/Tarrow/Data/SN_Collectibles.xml")
    step.finish()


def album_bonus_level(step):
    step.about = [
        "The album (the world select's diamond button): the three finds complete its row, whose bonus",
        "button opens the bonus level bonus_01; won, it shows the bonus results popup."]
    step.tap("Play", *PLAY, wait=500)
    step.tap("album", *ALBUM, wait=150)
    step.tap("the row's bonus button", *ALBUM_BONUS, wait=0)
    step.play("bonus_01", "the row's bonus button")
    step.expect_read("/Tarrow/Data/SN_Popup_Bonus.xml")
    step.finish()


def album_extra_level(step):
    step.about = [
        "The album's extra level (the collectibles page's button below the rows), won with its solution.",
        "The level has no row in the save, so its win shows as the results popup it opens."]
    step.tap("Play", *PLAY, wait=500)
    step.tap("album", *ALBUM, wait=150)
    step.tap("the extra level", *ALBUM_EXTRA, wait=0)
    step.play(ALBUM_EXTRA_LEVEL, "the extra level")
    step.expect_read("/Tarrow/Data/SN_Popup.xml")
    step.finish()


def credits_bonus_level(step):
    step.about = [
        "The credits' bonus level: Settings, Credits, \"Play a bonus level\"; won with its solution. The",
        "level has no row in the save, so its win shows as the results popup it opens."]
    step.tap("Settings", *SETTINGS, wait=180)
    step.tap("Credits", *CREDITS, wait=220)
    step.tap("Play a bonus level", *CREDITS_BONUS, wait=0)
    step.play("s1_water_level", "Play a bonus level")
    step.expect_read("/Tarrow/Data/SN_Popup.xml")
    step.finish()


def secret_levels(step):
    step.about = [
        "The secret levels: the world select's achievements page; Persistence, not yet earned, offers",
        "its level (\"Try it now\"): secret_01; its win's \"Next level\" opens secret_02."]
    step.tap("Play", *PLAY, wait=500)
    step.tap("achievements", *ACHIEVEMENTS, wait=150)
    step.tap("Persistence", *PERSISTENCE, wait=120)
    step.tap("Try it now", *TRY_IT_NOW, wait=0)
    step.play("secret_01", "Try it now")
    step.tap("Next level", *NEXT_LEVEL, wait=0)
    step.play("secret_02", "Next level")
    step.finish()


# (file name, composer), in the order the steps run.
STEPS = [
    ("1_warm_springs", warm_springs),
    ("2_echo_caverns", echo_caverns),
    ("3_mirror_pools", mirror_pools),
    ("4_album_bonus_level", album_bonus_level),
    ("5_album_extra_level", album_extra_level),
    ("6_credits_bonus_level", credits_bonus_level),
    ("7_secret_levels", secret_levels),
]

if __name__ == "__main__":
    sys.exit(main())
