#!/usr/bin/env python3
"""Writes the earlier game's level music and its part of the music list.

    python3 tools/make_kessel_level_music.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

The play screen picks its music by group number:

  group 2  a level's music; the level's index chooses the track
           (kessel_level_1.ogg, kessel_level_2.ogg)
  group 3  a bonus level: track 0 while the clock runs (kessel_bonus.ogg),
           track 1 for its last ten seconds (kessel_bonus_hurry.ogg)
  group 4  the second character's levels and the challenges (kessel_bog_level.ogg)
  group 7  a Quorrel level or a platinum run, by its special bobber: track 0
           the mega bobber (kessel_mega.ogg), 1 the baby bobbers
           (kessel_babies.ogg), 2 the teleporting bobber (kessel_teleport.ogg)

Short looped melodies of our own, Ogg Vorbis through sox, written to
Content/Kessel/Audio/Music/; tools/kessel_parts/kp1.music.xml lists them.
Deterministic (sox -R): a rerun changes nothing. Needs sox.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_sounds as S  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", "Content", "Kessel"))
PART = os.path.join(HERE, "kessel_parts", "kp1.music.xml")

# (file, notes in Hz, seconds a note, rest at the end in seconds)
TRACKS = {
    "kessel_level_1.ogg": ([262, 330, 392, 330, 349, 440, 392, 330, 294, 349, 440, 392, 330, 294, 262, 196],
                           0.35, 0.35),
    "kessel_level_2.ogg": ([220, 262, 330, 262, 294, 349, 330, 262, 247, 294, 392, 349, 330, 262, 247, 220],
                           0.35, 0.35),
    "kessel_bonus.ogg": ([392, 523, 392, 523, 440, 587, 440, 587, 494, 659, 587, 523, 494, 440, 392, 330],
                         0.22, 0.2),
    "kessel_bonus_hurry.ogg": ([523, 587, 523, 587, 659, 698, 659, 698, 784, 880, 784, 880, 988, 880, 784, 698],
                               0.14, 0.1),
    "kessel_bog_level.ogg": ([147, 175, 196, 175, 165, 147, 131, 147, 165, 196, 220, 196, 175, 165, 147, 131],
                             0.45, 0.4),
    "kessel_mega.ogg": ([196, 196, 262, 196, 233, 262, 311, 262, 196, 196, 262, 311, 349, 311, 262, 233],
                        0.3, 0.3),
    "kessel_babies.ogg": ([659, 784, 880, 784, 659, 587, 659, 784, 988, 880, 784, 659, 587, 523, 587, 659],
                          0.2, 0.2),
    "kessel_teleport.ogg": ([440, 554, 659, 880, 659, 554, 440, 370, 440, 554, 740, 880, 740, 554, 440, 330],
                            0.25, 0.25),
}

GROUPS = [
    (2, "A level's music: the level's index picks the track.", ["kessel_level_1.ogg", "kessel_level_2.ogg"]),
    (3, "A bonus level: its clock, then its last ten seconds.", ["kessel_bonus.ogg", "kessel_bonus_hurry.ogg"]),
    (4, "The second character's levels and the challenges.", ["kessel_bog_level.ogg"]),
    (7, "A Quorrel level or a platinum run: the mega bobber, the baby bobbers, the teleporting bobber.",
     ["kessel_mega.ogg", "kessel_babies.ogg", "kessel_teleport.ogg"]),
]


def music_part():
    lines = []
    for group, comment, files in GROUPS:
        lines.append(f"        <!-- {comment} -->")
        lines.append(f'        <Group id="{group}">')
        for name in files:
            lines.append(f'            <Track filename="/Audio/Music/{name}"/>')
        lines.append("        </Group>")
    return "\n".join(lines) + "\n"


def main():
    S.OUT = os.path.join(ROOT, "Audio")
    for name, (notes, seconds, rest) in TRACKS.items():
        S.write_ogg("Music/" + name, S.melody(notes, seconds, 0.25) + [0.0] * int(S.RATE * rest))
    with open(PART, "w", encoding="utf-8") as f:
        f.write(music_part())


if __name__ == "__main__":
    main()
