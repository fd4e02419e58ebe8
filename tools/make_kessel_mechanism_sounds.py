#!/usr/bin/env python3
"""Writes the sounds the earlier game's switches and y-switches play
themselves, and their part of its sound list.

    python3 tools/make_kessel_mechanism_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

Group 100: a pressure plate's button goes in; 101: it comes back out; 270: a
y-switch flips (entry 0 towards the left outlets, entry 1 towards the right).
Short synthesized clicks and clunks, mono 16-bit WAV at 11025 Hz, written to
Content/Kessel/Audio/Sfx/mech_*.wav; tools/kessel_parts/ko1.sounds.xml lists
them. Deterministic: noise comes from the fixed generator of make_sounds.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_kessel_world_sounds as W  # noqa: E402  (mix, pluck, pop, n)
import make_sounds as S  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", "Content", "Kessel"))
PART = os.path.join(HERE, "kessel_parts", "ko1.sounds.xml")
S.RATE = 11025


def click(freq, seed, amp):
    """A short mechanical click: a tick of noise over a damped knock."""
    return W.mix(W.pluck(freq, 0.09, amp * 0.6, rate=45.0), S.burst(0.05, seed, 90.0, amp * 0.5))


def clunk(low, high, seed):
    """A valve thrown over: a knock, a short slide and a second, lower knock."""
    return W.mix(click(high, seed, 0.5), [0.0] * W.n(0.07) + S.chirp(high, low, 0.08, 0.15),
                 [0.0] * W.n(0.14) + W.pop(0.12, seed + 1, 0.45, low))


def sound_list():
    return [
        (100, "A pressure plate's button is pushed in.", [("mech_button_in.wav", click(520, 11, 0.55))]),
        (101, "A pressure plate's button springs back out.", [("mech_button_out.wav", click(760, 12, 0.45))]),
        (270, "A y-switch is thrown: to the left (entry 0), to the right (entry 1).",
         [("mech_yswitch_left.wav", clunk(140, 420, 13)), ("mech_yswitch_right.wav", clunk(170, 480, 15))]),
    ]


def main():
    S.OUT = os.path.join(ROOT, "Audio")
    lines = []
    for group, comment, files in sound_list():
        lines.append(f"    <!-- {comment} -->")
        lines.append(f'    <Group id="{group}">')
        for name, samples in files:
            S.write_wav(f"Sfx/{name}", 1, 16, samples)
            lines.append(f'        <Sound filename="/Audio/Sfx/{name}"/>')
        lines.append("    </Group>")
    os.makedirs(os.path.dirname(PART), exist_ok=True)
    with open(PART, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print(os.path.relpath(PART, os.path.join(HERE, "..")))


if __name__ == "__main__":
    main()
