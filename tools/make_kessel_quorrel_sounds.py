#!/usr/bin/env python3
"""Writes the sounds of the earlier game's special bobbers (the Quorrel
storyline and platinum runs) and their part of its sound list.

    python3 tools/make_kessel_quorrel_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

Group 280: the mega bobber's intro (entry 0 its rumble while the camera
shakes, entry 1 its landing); 281: a baby bobber lighting up (entry 0 and 1,
two bell notes the game pitches up one baby after another); 282: the
teleporting bobber's intro (entry 0 its swirl, entry 1 its arrival); 283: a
bobber vanishing in a puff of smoke; 286: a bobber transforming (a sparkle
sweep); 287: the teleporting bobber winding up before a dash; 291: a
Quorrel level opening. Mono 16-bit WAV written to
Content/Kessel/Audio/Sfx/quorrel_*.wav; tools/kessel_parts/kq.sounds.xml lists
them, and tools/kessel_parts/kq.music.xml a Quorrel level's music group (6).
Deterministic: noise comes from the fixed generator of make_sounds.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_kessel_world_sounds as W  # noqa: E402  (mix, pluck, pop, hum, n, write_sound_part)
import make_sounds as S  # noqa: E402

PART = os.path.join(HERE, "kessel_parts", "kq.sounds.xml")
MUSIC_PART = os.path.join(HERE, "kessel_parts", "kq.music.xml")


def sparkle(f0, f1, seconds, seed):
    """A rising sweep with glints of bells along it."""
    glints = [[0.0] * W.n(seconds * k / 6.0) + W.pluck(f0 * (1.5 + 0.25 * k), 0.25, 0.18, rate=18.0)
              for k in range(6)]
    return W.mix(S.chirp(f0, f1, seconds, 0.18), S.burst(seconds, seed, 4.0, 0.05), *glints)


def sound_list():
    return [
        (280, "A mega bobber's intro: its rumble while the camera shakes, then its landing.",
         [("quorrel_mega_rumble.wav", W.mix(W.hum(55, 1.8, 0.35, wobble=0.2, wobble_hz=9.0),
                                            W.filtered_noise(1.8, 281, 0.9, 0.25))),
          ("quorrel_mega_land.wav", W.mix(W.pop(0.35, 282, 0.6, 70), W.pluck(110, 0.6, 0.3, rate=6.0)))]),
        (281, "A baby bobber lights up: two bell notes, pitched up one baby after another.",
         [("quorrel_baby_bell_0.wav", W.pluck(880, 0.4, 0.3, rate=10.0)),
          ("quorrel_baby_bell_1.wav", W.mix(W.pluck(1175, 0.4, 0.3, rate=10.0), W.pluck(1760, 0.3, 0.12)))]),
        (282, "The teleporting bobber's intro: its swirl, then its arrival.",
         [("quorrel_teleport_swirl.wav", sparkle(300, 1200, 3.5, 283)),
          ("quorrel_teleport_arrive.wav", W.mix(W.pop(0.2, 284, 0.4, 200), W.pluck(990, 0.5, 0.25)))]),
        (283, "A bobber vanishes in a puff of smoke.",
         [("quorrel_poof.wav", W.mix(W.filtered_noise(0.35, 285, 0.6, 0.35), S.chirp(600, 200, 0.3, 0.1)))]),
        (286, "A special bobber transforms: a sparkle sweep.",
         [("quorrel_transform.wav", sparkle(500, 1600, 0.6, 286))]),
        (287, "The teleporting bobber winds up before it dashes.",
         [("quorrel_windup.wav", S.chirp(150, 700, 1.2, 0.2))]),
        (291, "A Quorrel level opens: a long, slow sparkle over a low hum, in the silence the grate left.",
         [("quorrel_level_open.wav", W.mix(sparkle(220, 880, 2.5, 291),
                                           W.hum(110, 2.5, 0.2, wobble=0.1, wobble_hz=3.0)))]),
    ]


# Music group 6: a Quorrel level's music, which starts 7.5 s into the level.
# It is the Quorrel storyline's own stage track (made by make_kessel_level_select.py).
MUSIC = """        <!-- A Quorrel level, from 7.5 s in: the Quorrel stage's track. -->
        <Group id="6">
            <Track filename="/Audio/Music/kessel_stage.ogg"/>
        </Group>
"""


def main():
    W.write_sound_part(PART, sound_list())
    with open(MUSIC_PART, "w", encoding="utf-8") as f:
        f.write(MUSIC)


if __name__ == "__main__":
    main()
