#!/usr/bin/env python3
"""Writes tests/walk/language_picker.input: the game's own language picker,
used once for every language the game offers, from a fresh save through the
menus alone. For each language in turn: Settings, Language, its flag, OK,
back to the main menu (in the new language's faces and texts) and Play. The
first Play of a fresh save goes into the first level (its title card, then
the pause with the level's name and the switches' captions, and its Main
menu); every later one shows the world select with its chapters' names, and
the back key returns to the main menu. The walk ends back in English.

CTest plays it once (tests/levels/LevelRuns.cmake, judged by
tests/levels/CheckRun.cmake): every run fails on a "missing content:" line,
which is also how a letter that a face lacks is reported, and on a text shown
by its id; the header's expect-reads lines say that each language's faces were
loaded and that the picker, the main menu and the world select were built
once a language.

Screens wait fixed frame counts, found with the release program's screenshots:
  build/release/shell/tarrow --content Content --headless --user <new folder> \\
      --input tests/walk/language_picker.input --frames F --screenshot shot.png

  python3 tools/make_picker_walk.py
"""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "walk", "language_picker.input")

# The picker's flags (points of the 320 x 480 view), in the order visited, with
# the files of the faces each language's texts are drawn in.
FLAGS = [
    ("French", (86, 144), "Bloc-42"),
    ("Italian", (86, 192), "Bloc-42"),
    ("German", (86, 240), "Bloc-42"),
    ("Dutch", (86, 288), "Bloc-42"),
    ("Latin American Spanish", (86, 336), "Bloc-42"),
    ("Spanish of Spain", (228, 96), "Bloc-42"),
    ("Japanese", (228, 144), "HeiSeiGothic-26"),
    ("Simplified Chinese", (228, 192), "DFPYuanW9-26"),
    ("Traditional Chinese", (228, 240), "DFNYuanXBold-26"),
    ("Russian", (228, 288), "Bloc-42"),
    ("Korean", (228, 336), "KoreanFont"),
    ("Brazilian Portuguese", (160, 384), "Bloc-42"),
    ("English", (86, 96), "LasVegas-42"),
]

FIRST_MENU = 240  # the main menu's first load
SETTINGS = (120, 440)
LANGUAGE = (160, 268)
OK = (160, 420)
PLAY = (160, 215)
PAUSE_MAIN_MENU = (160, 374)

# Frames from one step to the next.
TO_LANGUAGE = 120
TO_FLAG = 100
TO_OK = 40
TO_BACK = 200
TO_PLAY = 150
TO_PAUSE = 360   # the level loaded and its title card shown
TO_MAIN_MENU = 100
TO_NEXT = 150    # the main menu built again
TO_WORLDS_BACK = 150  # the world select shown


def tap(lines, frame, point, what):
    x, y = point
    lines.append("%d 0 down %d %d   # %s" % (frame, x, y, what))
    lines.append("%d 0 up %d %d" % (frame + 3, x, y))


def main():
    lines = []
    frame = FIRST_MENU
    first = True
    for name, flag, _face in FLAGS:
        lines.append("# %s" % name)
        tap(lines, frame, SETTINGS, "Settings")
        frame += TO_LANGUAGE
        tap(lines, frame, LANGUAGE, "Language")
        frame += TO_FLAG
        tap(lines, frame, flag, "the %s flag" % name)
        frame += TO_OK
        tap(lines, frame, OK, "OK")
        frame += TO_BACK
        lines.append("%d back   # back to the main menu" % frame)
        frame += TO_PLAY
        if first:
            tap(lines, frame, PLAY, "Play: the first level, its title card")
            frame += TO_PAUSE
            lines.append("%d back   # the pause" % frame)
            frame += TO_MAIN_MENU
            tap(lines, frame, PAUSE_MAIN_MENU, "the pause's Main menu")
            first = False
        else:
            tap(lines, frame, PLAY, "Play: the world select")
            frame += TO_WORLDS_BACK
            lines.append("%d back   # back to the main menu" % frame)
        frame += TO_NEXT
    faces = sorted({face for _name, _flag, face in FLAGS})
    header = [
        "# frames: %d" % frame,
        "# Made by tools/make_picker_walk.py; run it again rather than editing this file.",
        "# The language picker, used once for every language the game offers: for each, the",
        "# settings, the main menu and the first level's title card and pause in it.",
        "# expect-reads: %d /Tarrow/Data/SN_Languages.xml" % (2 * len(FLAGS)),
        "# expect-reads: %d /Tarrow/Data/SN_WorldSelect.xml" % (2 * (len(FLAGS) - 1)),
        "# expect-reads: 1 /Tarrow/Levels/springs_01.xml",  # the level, opened once
    ] + ["# expect-read: /Tarrow/Fonts/%s.fnt" % face for face in faces]
    with open(OUT, "w") as f:
        f.write("\n".join(header + lines) + "\n")


if __name__ == "__main__":
    main()
