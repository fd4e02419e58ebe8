#!/usr/bin/env python3
"""Writes the sounds the room characters make and their part of the earlier
game's sound list.

    python3 tools/make_kessel_character_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

Group 160: the second character's bite at the win ("win_eat"'s marker, a
sound action in its actor description, tools/make_kessel_character_art.py):
a low thump of closing jaws under two or three short crunchy noise bursts,
three takes so repeated wins do not sound alike. Written as
Content/Kessel/Audio/Sfx/character_chomp_*.wav and listed in
tools/kessel_parts/s16c.sounds.xml. Every run writes the same files.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_kessel_world_sounds as W  # noqa: E402
import make_sounds as S  # noqa: E402

PART = os.path.join(HERE, "kessel_parts", "s16c.sounds.xml")
CHOMP_GROUP = 160

# Per take: the thump's pitch and the crunches' start times (seconds) and seeds.
CHOMP_TAKES = [
    (70.0, [(0.0, 301), (0.07, 302), (0.15, 303)]),
    (62.0, [(0.0, 311), (0.09, 312)]),
    (78.0, [(0.0, 321), (0.06, 322), (0.12, 323)]),
]


def thump(freq, seconds, amp):
    """A sine whose pitch drops by a third while it dies away fast: jaws closing."""
    out, phase = [], 0.0
    for i in range(W.n(seconds)):
        t = i / S.RATE
        phase += 2.0 * math.pi * freq * (1.0 - 0.35 * min(t / seconds, 1.0)) / S.RATE
        out.append(amp * math.sin(phase) * math.exp(-18.0 * t))
    return out


def crunch(seed, amp):
    """A bright, quickly dying noise burst with a little grit left after it."""
    snap = W.decayed(W.filtered_noise(0.06, seed, 0.85, amp), 55.0)
    grit = W.decayed(W.filtered_noise(0.09, seed + 50, 0.45, amp * 0.4), 30.0)
    return W.mix(snap, grit)


def delayed(samples, seconds):
    return [0.0] * W.n(seconds) + samples


def chomp(freq, crunches):
    parts = [thump(freq, 0.22, 0.55)]
    for k, (at, seed) in enumerate(crunches):
        parts.append(delayed(crunch(seed, 0.5 - 0.1 * k), at))
    samples = W.mix(*parts)
    peak = max(abs(v) for v in samples)
    return [v * 0.8 / peak for v in samples] if peak > 0.8 else samples


def sound_list():
    return [(CHOMP_GROUP, "The second character bites its food: a thump and a crunch.", False,
             [("character_chomp_%d.wav" % k, chomp(freq, crunches))
              for k, (freq, crunches) in enumerate(CHOMP_TAKES)])]


def main():
    W.write_sound_part(PART, sound_list())


if __name__ == "__main__":
    main()
