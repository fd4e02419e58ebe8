#!/usr/bin/env python3
"""Writes tests/walk/every_screen_languages.input: one walk through the main
screens of both games, which CTest plays once in every language the games
offer (the header's "# locales:" line; tests/levels/LevelRuns.cmake), each
run failing on a "missing content:" line or a text shown by its id.

The walk: the newer game's first level from Play (its title card, digging,
the win), the results, the main menu, the settings page and back, Play again
into the world select, the chapter's level select and its second level (its
hint has time to show), the pause, the level
select, the world select, the achievements and the album, three swipes to
the earlier game's tile, its download, the earlier game's main menu, its
settings and back, then its first level from Play, the pause and its level
list, and "Back to Tarrow".

The newer game's part reuses the journey's first step
(tests/journey/1_warm_springs.input, made by tools/make_journey.py) up to
the first results popup, so it moves with the journey when the levels or the
menus change: run this again after tools/make_journey.py. Screens wait fixed
frame counts, found with the release program's screenshots (--shots DIR
writes one before every tap, in English and Japanese).

  python3 tools/make_language_walk.py [--program P] [--shots DIR] [--check]
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kessel_walk import BIND, read_solution  # noqa: E402  (the earlier game's walks read levels alike)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "Content")
JOURNEY_FIRST = os.path.join(ROOT, "tests", "journey", "1_warm_springs.input")
OUT = os.path.join(ROOT, "tests", "walk", "every_screen_languages.input")

# One locale per language either game offers (the text tables' columns).
LOCALES = ["en_US", "fr_FR", "de_DE", "es_MX", "es_ES", "it_IT", "nl_NL", "ja_JP", "zh_CN", "zh_TW",
           "ru_RU", "ko_KR", "pt_BR"]

SCREEN_WAIT = 150

KESSEL_FIRST = "/Levels/puddles/first_drip"
KESSEL_FIRST_SOLUTION = os.path.join(CONTENT, "Kessel", "Levels", "puddles", "first_drip.input")
# Frames from the end of the earlier game's level solution to its results'
# buttons standing still, and where its Next level is.
KESSEL_RESULTS_WAIT = 420
KESSEL_NEXT_LEVEL = (224, 364)
# Frames to run after the tap that opens a level, at most, to find it.
LEVEL_SEARCH = 400


def kessel_level_start(program, script, frames):
    """The frame in which the earlier game's first level is first drawn: in the
    walk composed so far (`script`), or alone in a --level run (None)."""
    scratch = tempfile.mkdtemp(prefix="language-walk-")
    path = os.path.join(scratch, "walk.input")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(script.lines) + "\n" if script else "")
    arguments = [program, "--content", CONTENT, "--user", os.path.join(scratch, "user"), "--headless",
                 "--input", path, "--frames", str(frames), "--verbose"]
    arguments += ["--scene", "kessel", "--level", KESSEL_FIRST] if script is None else ["--scene", "game"]
    done = subprocess.run(arguments, capture_output=True, text=True, errors="replace",
                          env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    log = done.stderr
    found = re.search(r"_readSuccess\('%s\.png'\)" % re.escape(KESSEL_FIRST), log)
    if not found:
        raise SystemExit(f"{KESSEL_FIRST} is not drawn within {frames} frames of the walk")
    return frames - log.count(BIND, found.end()) // 2


def journey_until_results():
    """The journey's first events up to its first "Next level" tap: Play and
    the first level's win. Returns (lines, frame of that tap)."""
    lines = []
    with open(JOURNEY_FIRST, encoding="utf-8") as source:
        for line in source:
            text = line.rstrip("\n")
            if text.startswith("# frames:") or text.startswith("# expect") or text.startswith("# Made by") \
                    or not text.strip():
                continue
            found = re.match(r"(\d+) 0 down \d+ \d+\s+# Next level", text)
            if found:
                return lines, int(found.group(1))
            if text.startswith("#") and not re.match(r"# \S+ starts at frame", text):
                continue
            lines.append(text)
    raise SystemExit(f"{JOURNEY_FIRST} has no 'Next level' tap")


class Script:
    def __init__(self):
        self.lines = []
        self.frame = 0

    def tap(self, frame, x, y, what):
        self.lines.append(f"{frame} 0 down {x} {y}   # {what}")
        self.lines.append(f"{frame + 3} 0 up {x} {y}")
        self.frame = frame + 3

    def back(self, frame, what):
        self.lines.append(f"{frame} back   # {what}")
        self.frame = frame

    def swipe(self, frame, what):
        self.lines.append(f"{frame} 0 down 280 200   # {what}")
        for i, x in enumerate(range(250, 39, -30)):
            self.lines.append(f"{frame + 1 + i} 0 move {x} 200")
        self.lines.append(f"{frame + 9} 0 up 40 200")
        self.frame = frame + 9

    def dig(self, frame, x, y0, y1, what):
        self.lines.append(f"{frame} 0 down {x} {y0}   # {what}")
        step = 0
        for y in range(y0 + 8, y1 + 1, 8):
            step += 2
            self.lines.append(f"{frame + step} 0 move {x} {y}")
        self.lines.append(f"{frame + step + 2} 0 up {x} {y1}")
        self.frame = frame + step + 2


def compose(program):
    first, results_tap = journey_until_results()
    s = Script()
    s.lines.extend(first)
    t = results_tap
    s.tap(t, 90, 375, "the results' Main menu")
    s.tap(t + 200, 120, 440, "Settings")
    s.back(t + 380, "back to the main menu")
    s.tap(t + 560, 160, 215, "Play: the world select, for a player who has played")
    s.tap(t + 717, 160, 200, "the chapter's card")
    s.tap(t + 867, 256, 174, "its second level")
    # Long enough on the level for its hint.
    t += 867 + 1100
    s.tap(t, 289, 22, "pause")
    s.tap(t + 80, 160, 326, "Levels")
    s.tap(t + 260, 57, 383, "Back-to-worlds")
    s.tap(t + 400, 262, 383, "achievements")
    s.back(t + 560, "back to the world select")
    s.tap(t + 700, 160, 383, "the album")
    s.back(t + 860, "back to the world select")
    t += 1000
    for i in range(3):
        s.swipe(t + 60 * i, f"swipe {i + 1} to the left")
    t += 180
    s.tap(t, 160, 200, "the earlier game's tile")
    s.tap(t + 120, 160, 374, "Download (the archive comes from the content tree)")
    # The earlier game's first load.
    t += 400
    s.tap(t, 160, 250, "the earlier game's Play")
    s.tap(t + 90, 160, 240, "the intro: a tap shows how to skip")
    s.tap(t + 96, 160, 240, "and a second skips")
    # Its first level, won with its own solution moved to where the walk starts it.
    start = kessel_level_start(program, s, t + 96 + LEVEL_SEARCH)
    events, length = read_solution(KESSEL_FIRST_SOLUTION)
    shift = start - kessel_level_start(program, None, LEVEL_SEARCH)
    s.lines.append(f"# {KESSEL_FIRST} starts at frame {start}: its solution moved by {shift} frames")
    s.lines.extend(f"{frame + shift} {rest}" for frame, rest in events)
    t = shift + length + KESSEL_RESULTS_WAIT
    s.tap(t, KESSEL_NEXT_LEVEL[0], KESSEL_NEXT_LEVEL[1], "the results' Next level")
    s.back(t + 400, "the pause, in the second level")
    s.tap(t + 480, 128, 277, "the pause's level list")
    s.back(t + 730, "back to the earlier game's main menu")
    s.tap(t + 900, 160, 442, "Back to Tarrow")
    t += 900
    frames = t + 240
    header = [
        f"# frames: {frames}",
        "# locales: " + " ".join(LOCALES),
        "# Made by tools/make_language_walk.py; run it again rather than editing this file.",
        "# The main screens of both games, played once in every language the games offer: the first",
        "# level won, the results, the main menu, the settings, the world select, the level select, the",
        "# second level with its hint, the pause,",
        "# the level select, the world select, the achievements, the album, the earlier game's download,",
        "# main menu, intro, first level won, its results, the next level's pause, and back to Tarrow.",
    ]
    return header + s.lines, frames


def run(program, text, frames, locale, shot=None):
    scratch = tempfile.mkdtemp(prefix="language-walk-")
    script = os.path.join(scratch, "walk.input")
    with open(script, "w", encoding="utf-8") as out:
        out.write(text)
    arguments = [program, "--content", CONTENT, "--user", os.path.join(scratch, "user"), "--headless",
                 "--input", script, "--frames", str(frames), "--locale", locale]
    if shot:
        arguments += ["--screenshot", shot]
    done = subprocess.run(arguments, capture_output=True, text=True, errors="replace",
                          env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    return done.returncode, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "shell", "tarrow"))
    parser.add_argument("--shots", help="write a screenshot before every tap into this folder")
    parser.add_argument("--shots-from", type=int, default=0, help="only taps from this frame on")
    parser.add_argument("--shot-locales", default="en_US,ja_JP")
    parser.add_argument("--check", action="store_true", help="play the walk in every locale")
    options = parser.parse_args()
    lines, frames = compose(options.program)
    text = "\n".join(lines) + "\n"
    with open(OUT, "w", encoding="utf-8") as out:
        out.write(text)
    print(f"wrote {os.path.relpath(OUT, ROOT)}: {frames} frames")
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)
        taps = [int(m.group(1)) for m in (re.match(r"(\d+) (0 down|back)", l) for l in lines) if m]
        taps = [at for at in taps if at >= options.shots_from]
        jobs = [(locale, at) for locale in options.shot_locales.split(",") for at in taps]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for locale, at in jobs:
                shot = os.path.join(options.shots, f"{locale}_{at:05d}.png")
                pool.submit(run, options.program, text, max(1, at - 1), locale, shot)
        print(f"screenshots in {options.shots}")
    problems = []
    if options.check:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda locale: run(options.program, text, frames, locale), LOCALES))
        for locale, (status, log) in zip(LOCALES, results):
            bad = sorted(set(l for l in log.splitlines() if "missing content:" in l or "*L*" in l))
            if status != 0 or bad:
                problems.append(f"{locale}: exit {status}; " + "; ".join(bad[:5]))
            print(f"{locale}: exit {status}, {len(bad)} problem line(s)")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
