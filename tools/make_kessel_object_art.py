#!/usr/bin/env python3
"""Paints the pictures the earlier game's object base draws itself, under
Content/Kessel/:

  Textures/pattern_wind_zone.png   64 x 64, tiling: the streaks drawn over a
                                   vacuum's zone. The zone maps u across the
                                   mouth and scrolls v along the flow, so the
                                   streaks run along v (the picture's columns):
                                   dashed air lines of three widths. White with
                                   premultiplied alpha; the zone's vertex colours
                                   fade it.

The kinds' own definition files and sprites are made by their scripts
(make_kessel_spout_art.py, make_kessel_hazard_art.py, ...).

Deterministic: a rerun changes nothing. Standard library only.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from make_widget_textures import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTURES = os.path.join(HERE, "..", "Content", "Kessel", "Textures")

# Air lines: (centre column, half width, dash period, dash phase, strength).
LINES = [
    (5, 1.6, 64, 0, 0.55),
    (17, 1.0, 32, 9, 0.40),
    (27, 2.2, 64, 30, 0.60),
    (40, 1.2, 32, 21, 0.45),
    (51, 1.8, 64, 47, 0.50),
    (59, 0.9, 16, 4, 0.30),
]


def wind_zone(size=64):
    def pixel(x, y):
        a = 0.0
        for centre, half, period, phase, strength in LINES:
            # Across: a soft line, wrapped so the tile repeats sideways.
            dx = min(abs(x + 0.5 - centre), size - abs(x + 0.5 - centre))
            across = K.smoothstep(half + 1.0, half - 0.5, dx)
            # Along: a dash that swells and thins, wrapped so v repeats.
            t = ((y + phase) % period) / float(period)
            along = math.sin(math.pi * t) ** 2
            a = max(a, strength * across * along)
        v = int(round(255 * K.clamp01(a)))
        return (v, v, v, v)

    return pixel


def main():
    os.makedirs(TEXTURES, exist_ok=True)
    write_png(os.path.join(TEXTURES, "pattern_wind_zone.png"), 64, 64, wind_zone())


if __name__ == "__main__":
    main()
