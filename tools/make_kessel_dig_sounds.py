#!/usr/bin/env python3
"""Writes the sound a single tap into diggable dirt makes in the earlier game,
and its part of the game's sound list.

    python3 tools/make_kessel_dig_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

Group 0: one scoop of dirt, three takes the sound manager picks among. Each is
a soft crunch: a few grains of filtered noise over a dull low thump, mono
16-bit WAV at 11025 Hz, written to Content/Kessel/Audio/Sfx/dig_tap_*.wav;
tools/kessel_parts/kw1.sounds.xml lists them. Deterministic: noise comes from
the fixed generator of make_sounds.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_kessel_world_sounds as W  # noqa: E402  (mix, filtered_noise, pop, the part writer)

PART = os.path.join(HERE, "kessel_parts", "kw1.sounds.xml")


def scoop(seed, low):
    """A fingertip pushing into soft earth: grains, then the clod giving way."""
    grains = W.decayed(W.filtered_noise(0.16, seed, 0.35, 0.5), 22.0)
    clod = [0.0] * W.n(0.03) + W.pop(0.12, seed + 1, 0.4, low)
    return W.mix(grains, clod)


def sound_list():
    return [
        (0, "A tap digs a disc of dirt (one take at random).",
         [("dig_tap_1.wav", scoop(31, 90)), ("dig_tap_2.wav", scoop(37, 110)), ("dig_tap_3.wav", scoop(41, 75))]),
    ]


def main():
    W.write_sound_part(PART, sound_list())


if __name__ == "__main__":
    main()
