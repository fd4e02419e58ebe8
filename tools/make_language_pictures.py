#!/usr/bin/env python3
"""Takes the bonus level's results, the secret level's results and the secret
level's pause in every language the games offer, and composes one picture of
each screen with all languages side by side:

  docs/screenshots/results_bonus_languages.png   bonus_01 won, from the album
  docs/screenshots/results_secret_languages.png  secret_01 won, from "Try it now"
  docs/screenshots/pause_secret_languages.png    secret_01 paused

Every screen is reached from the main menu, as a player reaches it: a level
played at once (--level) never passes the main menu's first load, which is
what loads the language's own fonts, so its texts would show in the
interface's fallback font (and as "?" in Chinese, Japanese and Korean).

The save the runs start from is made first by playing the journey's first
three steps (tests/journey/1_... to 3_..., made by tools/make_journey.py) on a
fresh user folder: the three finds complete the album's row, which opens the
bonus level; the achievements page offers the secret level on any save that
has left the first level. A step that no longer wins what its header expects
stops the tool: make the journey again first. Each language then plays its own copy of that save:
the menus as the journey's steps 4 and 7 tap them, the level's own solution
(Content/Tarrow/Levels/NAME.input) moved to the frame where that run's
--verbose log says the level was first drawn, and the screenshot a fixed time
after the results popup opened (or after the pause button was tapped).

  python3 tools/make_language_pictures.py [--program P] [--shots DIR] [--jobs N]

--shots keeps every language's full-size screenshot in DIR (the sheets show
them at half size). Needs the release program (build/release/shell/tarrow).
Run it again after the menus, the levels or the texts change.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_journey as journey  # noqa: E402
from make_language_walk import LOCALES  # noqa: E402
from make_levels_contact_sheet import read_png, shrink  # noqa: E402
from make_widget_textures import png_bytes  # noqa: E402

ROOT = journey.ROOT
CONTENT = journey.CONTENT
OUT_DIR = os.path.join(ROOT, "docs", "screenshots")
# The journey's steps whose save opens the album's bonus level.
SAVE_STEPS = ["1_warm_springs", "2_echo_caverns", "3_mirror_pools"]

PAUSE_BUTTON = (289, 22)
# Frames after the level's first frame before the pause is tapped: the level
# is on screen and takes touches, its solution has not yet begun to dig.
PAUSE_AFTER = 200
# Frames from the pause tap to its panel standing still.
PAUSE_WAIT = 120
# Frames from the results popup opening to the picture: its buttons stand
# still and its score has counted up.
RESULTS_WAIT = journey.POPUP_WAIT + 60

# The sheets: rows of this many languages, each picture at half size.
COLUMNS = 7
SHRINK = 2
GAP = 6
BACKGROUND = (40, 40, 44)


class PictureError(Exception):
    pass


class Runner:
    def __init__(self, program, scratch):
        self.program = program
        self.scratch = scratch
        self.count = 0
        self.lock = threading.Lock()

    def run(self, save, lines, frames, locale, screenshot=None, verbose=False, keep=False):
        """Plays `lines` for `frames` frames on a copy of the folder `save`
        (None: a fresh one) in `locale`; returns (status, stderr, the run's
        user folder, which only `keep` keeps)."""
        with self.lock:
            self.count += 1
            place = os.path.join(self.scratch, f"run{self.count}")
        user = os.path.join(place, "user")
        if save:
            shutil.copytree(save, user)
        else:
            os.makedirs(user)
        script = os.path.join(place, "script.input")
        with open(script, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        arguments = [self.program, "--content", CONTENT, "--user", user, "--headless", "--scene", "game",
                     "--input", script, "--frames", str(frames), "--locale", locale]
        if verbose:
            arguments.append("--verbose")
        if screenshot:
            arguments += ["--screenshot", screenshot]
        done = subprocess.run(arguments, capture_output=True, text=True, errors="replace",
                              env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        if not keep:
            shutil.rmtree(place, ignore_errors=True)
        return done.returncode, done.stderr, user


def script_frames(path):
    with open(path, encoding="utf-8") as source:
        found = re.match(r"#\s*frames:\s*(\d+)", source.readline())
    if not found:
        raise PictureError(f"{path} has no '# frames:' first line")
    return int(found.group(1))


def make_save(runner):
    """The user folder the journey's first steps leave."""
    save = None
    for step in SAVE_STEPS:
        path = os.path.join(journey.OUT_DIR, step + ".input")
        with open(path, encoding="utf-8") as source:
            lines = source.read().splitlines()
        status, log, save = runner.run(save, lines, script_frames(path), "en_US", keep=True)
        won = [(found.group(1), int(found.group(2)))
               for found in (re.match(r"# expect-won: /Tarrow/Levels/(\S+) (\d+)", line) for line in lines) if found]
        problems = journey.check_step(status, log, save, won, [])
        if problems:
            raise PictureError(f"the journey's {step} no longer plays as it says (run tools/make_journey.py "
                               "first): " + "; ".join(problems[:3]))
    return save


class Taps:
    """A script being composed: taps on the menus from the main menu on."""

    def __init__(self):
        self.lines = []
        self.now = journey.MENU_READY

    def tap(self, label, x, y, wait):
        self.lines.append(f"{self.now} 0 down {x} {y}   # {label}")
        self.lines.append(f"{self.now + 3} 0 up {x} {y}")
        self.now += 3 + wait


def to_bonus_level():
    taps = Taps()
    taps.tap("Play", *journey.PLAY, wait=500)
    taps.tap("album", *journey.ALBUM, wait=150)
    taps.tap("the row's bonus button", *journey.ALBUM_BONUS, wait=0)
    return taps


def to_secret_level():
    taps = Taps()
    taps.tap("Play", *journey.PLAY, wait=500)
    taps.tap("achievements", *journey.ACHIEVEMENTS, wait=150)
    taps.tap("Persistence", *journey.PERSISTENCE, wait=120)
    taps.tap("Try it now", *journey.TRY_IT_NOW, wait=0)
    return taps


class Shooter:
    def __init__(self, runner, save, starts_alone, shots):
        self.runner = runner
        self.save = save
        self.starts_alone = starts_alone
        self.shots = shots

    def level_start(self, taps, name, locale):
        frames = taps.now + journey.LEVEL_SEARCH
        _, log, _ = self.runner.run(self.save, taps.lines, frames, locale, verbose=True)
        start = journey.first_drawn(log, name, frames)
        if start is None:
            raise PictureError(f"{locale}: {name} did not open within {journey.LEVEL_SEARCH} frames")
        return start

    def results(self, taps, name, locale, picture):
        start = self.level_start(taps, name, locale)
        shift = start - self.starts_alone[name]
        events, length, _ = journey.read_solution(name)
        lines = taps.lines + [f"{frame + shift} {rest}" for frame, rest in events]
        frames = shift + length + journey.POPUP_SEARCH
        _, log, _ = self.runner.run(self.save, lines, frames, locale, verbose=True)
        popup = journey.frames_until(log, name, start, journey.RESULTS_LAYOUT)
        if popup is None:
            raise PictureError(f"{locale}: {name} showed no results popup by frame {frames}")
        return self.shoot(lines, popup + RESULTS_WAIT, locale, picture)

    def pause(self, taps, name, locale, picture):
        start = self.level_start(taps, name, locale)
        taps.now = start + PAUSE_AFTER
        taps.tap("pause", *PAUSE_BUTTON, wait=PAUSE_WAIT)
        return self.shoot(taps.lines, taps.now, locale, picture)

    def shoot(self, lines, frames, locale, picture):
        folder = self.shots or self.runner.scratch
        path = os.path.join(folder, f"{picture}_{locale}.png")
        status, log, _ = self.runner.run(self.save, lines, frames, locale, screenshot=path)
        missing = sorted(set(l for l in log.splitlines() if "missing content:" in l or "*L*" in l))
        if status != 0 or missing or not os.path.exists(path):
            raise PictureError(f"{locale}: {picture} run ended with status {status}: " + "; ".join(missing[:3]))
        return path


PICTURES = [
    ("results_bonus", "bonus_01", to_bonus_level, Shooter.results),
    ("results_secret", "secret_01", to_secret_level, Shooter.results),
    ("pause_secret", "secret_01", to_secret_level, Shooter.pause),
]


def compose_sheet(out, shots):
    """One picture of the shots in rows of COLUMNS, each shrunk by SHRINK, in
    the order given; written through a temporary file in the same folder."""
    pictures = [shrink(read_png(path), SHRINK) for path in shots]
    cell_w = max(p[0] for p in pictures)
    cell_h = max(p[1] for p in pictures)
    columns = min(COLUMNS, len(pictures))
    rows = (len(pictures) + columns - 1) // columns
    width = columns * cell_w + (columns + 1) * GAP
    height = rows * cell_h + (rows + 1) * GAP
    sheet = [[BACKGROUND] * width for _ in range(height)]
    for i, (w, h, lines) in enumerate(pictures):
        left = GAP + (i % columns) * (cell_w + GAP)
        top = GAP + (i // columns) * (cell_h + GAP)
        for y in range(h):
            sheet[top + y][left:left + w] = lines[y]
    data = png_bytes(width, height, lambda x, y: sheet[y][x] + (255,))
    handle, temporary = tempfile.mkstemp(prefix=".sheet-", suffix=".png", dir=os.path.dirname(out))
    with os.fdopen(handle, "wb") as file:
        file.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, out)
    print(f"wrote {os.path.relpath(out, ROOT)} ({width} x {height})", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "shell", "tarrow"))
    parser.add_argument("--shots", help="keep every full-size screenshot in this folder")
    parser.add_argument("--jobs", type=int, default=3, help="programs run at once")
    parser.add_argument("--locales", default=",".join(LOCALES),
                        help="only these (comma separated; the sheets are then not written)")
    options = parser.parse_args()
    locales = options.locales.split(",")
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="language-pictures-")
    runner = Runner(options.program, scratch)
    try:
        save = make_save(runner)
        alone = journey.Program(options.program)
        try:
            starts = {name: alone.level_start_alone(name) for _, name, _, _ in PICTURES}
        finally:
            alone.cleanup()
        shooter = Shooter(runner, save, starts, options.shots)
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            jobs = {(picture, locale): pool.submit(take, shooter, route(), name, locale, picture)
                    for picture, name, route, take in PICTURES for locale in locales}
            shots = {key: job.result() for key, job in jobs.items()}
        print(f"took {len(shots)} screenshots", flush=True)
        if locales == LOCALES:
            for picture, _, _, _ in PICTURES:
                compose_sheet(os.path.join(OUT_DIR, f"{picture}_languages.png"),
                              [shots[(picture, locale)] for locale in locales])
    except (PictureError, journey.JourneyError) as error:
        print(f"make_language_pictures: {error}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
