#!/usr/bin/env python3
"""Writes the sounds the earlier game's fluid converter plays itself, and
their part of its sound list.

    python3 tools/make_kessel_vessel_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

Group 170: the converter's lever is pulled down (a ratchet of quick ticks);
171: the lever reaches the bottom and the drum rolls on (a clunk and a rising
rattle). Mono 16-bit WAV written to Content/Kessel/Audio/Sfx/vessel_*.wav;
tools/kessel_parts/ko2.sounds.xml lists them. The balloon's and the
floater's sounds are the world's. Deterministic: noise comes from the fixed
generator of make_sounds.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_kessel_world_sounds as W  # noqa: E402  (mix, pluck, pop, n, write_sound_part)
import make_sounds as S  # noqa: E402

PART = os.path.join(HERE, "kessel_parts", "ko2.sounds.xml")


def ratchet(ticks, spacing, freq, seed):
    """`ticks` short knocks `spacing` seconds apart, each a little higher."""
    tracks = []
    for k in range(ticks):
        tick = W.mix(W.pluck(freq * (1.0 + 0.06 * k), 0.05, 0.4, rate=60.0), S.burst(0.03, seed + k, 120.0, 0.25))
        tracks.append([0.0] * W.n(spacing * k) + tick)
    return W.mix(*tracks)


def roll(seed):
    """A low clunk, then the drum's rattle sliding up."""
    clunk = W.pop(0.14, seed, 0.5, 110)
    rattle = [0.0] * W.n(0.08) + ratchet(6, 0.05, 300, seed + 10)
    return W.mix(clunk, rattle, [0.0] * W.n(0.1) + S.chirp(180, 420, 0.3, 0.12))


def sound_list():
    return [
        (170, "A fluid converter's lever is pulled down.", [("vessel_lever_pull.wav", ratchet(5, 0.07, 380, 31))]),
        (171, "The converter's lever hits the bottom and its drum rolls on to the next fluid.",
         [("vessel_drum_roll.wav", roll(41))]),
    ]


def main():
    W.write_sound_part(PART, sound_list())


if __name__ == "__main__":
    main()
