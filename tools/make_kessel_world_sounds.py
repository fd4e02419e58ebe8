#!/usr/bin/env python3
"""Writes the earlier game's world sounds and their part of its sound list.

    python3 tools/make_kessel_world_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

The world of a level keeps a few loops running while something happens
(digging, scraping, algae eaten, fluids mixing, spouts pouring, a hiss on hot
coal, fans, a balloon filling, the spout toggle, the y-switch, the switch,
dirt plops) and plays one-shots on events (bobbers filled or lost, spouts
starting, balloons popping). Each group gets a short synthesized sound:
mono 16-bit WAV at 11025 Hz, written to Content/Kessel/Audio/Sfx/world_*.wav,
and tools/kessel_parts/kw2.sounds.xml lists them by group. Loops are built
from whole periods of their tone and swell so their ends meet without a
click. Noise comes from the fixed generator of make_sounds.py, so every run
writes the same files.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_sounds as S  # noqa: E402  (tone, chirp, noise, the WAV writer)

ROOT = os.path.normpath(os.path.join(HERE, "..", "Content", "Kessel"))
PART = os.path.join(HERE, "kessel_parts", "kw2.sounds.xml")
S.RATE = 11025
TWO_PI = 2.0 * math.pi


def n(seconds):
    return int(S.RATE * seconds)


def mix(*tracks):
    out = [0.0] * max(len(t) for t in tracks)
    for t in tracks:
        for i, v in enumerate(t):
            out[i] += v
    return out


def decayed(samples, rate):
    return [v * math.exp(-rate * i / S.RATE) for i, v in enumerate(samples)]


def filtered_noise(seconds, seed, smooth, amp):
    """Noise through a one-pole low pass (smooth near 0: darker)."""
    noise = S.Noise(seed)
    out, y = [], 0.0
    for _ in range(n(seconds)):
        y += smooth * (noise.next() - y)
        out.append(amp * y)
    return out


def looped(samples, swells=1, depth=0.3):
    """Multiplies by a swell of whole periods and cross-fades the ends so the loop meets itself."""
    count = len(samples)
    out = [v * (1.0 - depth + depth * math.sin(TWO_PI * swells * i / count)) for i, v in enumerate(samples)]
    fade = min(count // 4, n(0.03))
    for i in range(fade):
        w = i / fade
        out[i] = out[i] * w + out[count - fade + i] * (1.0 - w)
    return out[: count - fade]


def hum(freq, seconds, amp, harmonics=(1.0, 0.5, 0.25), wobble=0.0, wobble_hz=4.0):
    """Whole periods of a tone with harmonics and an optional pitch wobble."""
    cycles = max(1, round(freq * seconds))
    length = n(cycles / freq)
    wobbles = max(1, round(wobble_hz * seconds))
    out, phase = [], 0.0
    for i in range(length):
        f = freq * (1.0 + wobble * math.sin(TWO_PI * wobbles * i / length))
        phase += TWO_PI * f / S.RATE
        out.append(amp * sum(h * math.sin((k + 1) * phase) for k, h in enumerate(harmonics)))
    return out


def pluck(freq, seconds, amp, rate=14.0):
    return [v * S.envelope(i, n(seconds), 0.003) for i, v in enumerate(decayed(S.tone(freq, seconds, amp), rate))]


def bubble(f0, f1, seconds, amp):
    return decayed(S.chirp(f0, f1, seconds, amp), 8.0)


def pop(seconds, seed, amp, low):
    body = S.chirp(low * 2.0, low, seconds, amp * 0.6)
    crack = S.burst(seconds, seed, 40.0, amp)
    return mix(decayed(body, 12.0), crack)


# group id -> (comment, loop, [(file, samples)])
def sound_list():
    groups = []

    def add(group, comment, loop, *files):
        groups.append((group, comment, loop, list(files)))

    add(1, "Digging: a gritty scrape while a finger cuts dirt.", True,
        ("world_dig_loop.wav", looped(filtered_noise(0.6, 11, 0.35, 0.55), swells=3)))
    add(285, "Scraping along rock, faded by the world.", True,
        ("world_scrape_loop.wav", looped(filtered_noise(0.5, 12, 0.8, 0.35), swells=5, depth=0.5)))
    for k, group in enumerate((30, 31, 32)):
        add(group, ["Algae eaten by contaminated water: soft fizz.", "An algae cell knocked away: crackle.",
                    "Algae burnt by lava: sizzle."][k], True,
            (f"world_algae_{k}_loop.wav",
             looped(mix(filtered_noise(0.5, 20 + k, 0.5 + 0.2 * k, 0.3), hum(300 + 120 * k, 0.5, 0.08)), swells=4)))
    for k, group in enumerate((42, 43, 44)):
        add(group, ["Fluids mixing: steam condensing.", "Fluids mixing: lava cooling to rock.",
                    "Fluids mixing: water and mud."][k], True,
            (f"world_mix_{k}_loop.wav",
             looped(mix(filtered_noise(0.5, 30 + k, 0.25 + 0.25 * k, 0.35), hum(180 + 90 * k, 0.5, 0.1)),
                    swells=2)))
    names = ["steam", "water", "mud", "contaminated water", "lava"]
    for fluid in range(5):
        add(70 + fluid, f"A spout pouring {names[fluid]} (loop).", True,
            (f"world_pour_{fluid}_loop.wav",
             looped(mix(filtered_noise(0.6, 40 + fluid, [0.9, 0.45, 0.15, 0.4, 0.08][fluid], 0.4),
                        hum([0, 520, 160, 480, 110][fluid] or 90, 0.6, 0.06)), swells=3)))
        add(80 + fluid, f"A spout starts pouring {names[fluid]}.", False,
            (f"world_pour_{fluid}_start.wav",
             mix(bubble(300 + 60 * fluid, 700 + 40 * fluid, 0.25, 0.4), S.burst(0.25, 50 + fluid, 20.0, 0.2))))
    add(113, "A switch holding something on: a soft electric hum.", True,
        ("world_switch_loop.wav", looped(hum(120, 0.5, 0.25, (1.0, 0.6, 0.3, 0.2)), swells=2, depth=0.15)))
    add(180, "Fluid boiling on hot coal: a hiss.", True,
        ("world_hiss_loop.wav", looped(filtered_noise(0.5, 60, 0.95, 0.3), swells=4, depth=0.2)))
    add(200, "A balloon taken off its spout.", False,
        ("world_balloon_off.wav", decayed(S.chirp(500, 260, 0.18, 0.45), 10.0)))
    add(201, "A balloon filling with liquid (pitch follows the fill).", True,
        ("world_balloon_fill_liquid.wav", looped(mix(hum(220, 0.5, 0.15, (1.0, 0.3)),
                                                     filtered_noise(0.5, 61, 0.3, 0.2)), swells=5)))
    add(202, "A balloon filling with steam.", True,
        ("world_balloon_fill_steam.wav", looped(mix(hum(330, 0.5, 0.08), filtered_noise(0.5, 62, 0.9, 0.25)),
                                                swells=5)))
    for group, base, seed, what in ((203, 120, 70, "the pop"), (204, 200, 73, "the splash of its contents"),
                                    (205, 400, 76, "a puff of steam")):
        files = []
        for size in range(3):
            seconds = 0.15 + 0.1 * size
            if group == 205:
                samples = decayed(filtered_noise(seconds, seed + size, 0.9, 0.5), 9.0 - 2.0 * size)
            elif group == 204:
                samples = mix(decayed(filtered_noise(seconds, seed + size, 0.3, 0.6), 10.0 - 2.0 * size),
                              bubble(base * (1.5 - 0.3 * size), base, seconds, 0.2))
            else:
                samples = pop(seconds, seed + size, 0.7, base * (1.4 - 0.2 * size))
            files.append((f"world_balloon_{group - 203}_{size}.wav", samples))
        add(group, f"A balloon pops: {what}; small, medium and large.", False, *files)
    add(250, "A fan starting up.", True,
        ("world_fan_start_loop.wav", looped(hum(90, 0.5, 0.3, (1.0, 0.4, 0.3), wobble=0.02), swells=2)))
    add(260, "A fan running.", True,
        ("world_fan_loop.wav", looped(mix(hum(140, 0.5, 0.25, (1.0, 0.5, 0.25)),
                                          filtered_noise(0.5, 80, 0.2, 0.2)), swells=4, depth=0.2)))
    add(261, "Air rushing in a spout's vacuum.", True,
        ("world_vacuum_loop.wav", looped(filtered_noise(0.5, 81, 0.6, 0.4), swells=2, depth=0.4)))
    add(271, "A y-switch's plug wobbling.", True,
        ("world_yswitch_loop.wav", looped(hum(260, 0.4, 0.2, (1.0, 0.3), wobble=0.05), swells=4, depth=0.5)))
    add(300, "Many particles settling as dirt at once: a heavy plop.", False,
        ("world_plop_big.wav", mix(decayed(S.chirp(180, 70, 0.3, 0.6), 9.0), S.burst(0.3, 90, 25.0, 0.3))))
    add(301, "Particles settling as dirt one by one: patter (pitch rises).", True,
        ("world_plop_loop.wav", looped(mix(*[
            [0.0] * n(0.06 * k) + decayed(S.chirp(260 + 30 * k, 150, 0.05, 0.35), 30.0) for k in range(6)
        ] + [[0.0] * n(0.4)]), swells=1, depth=0.1)))
    add(10, "A bobber filled.", False,
        ("world_bobber_full.wav", mix(pluck(523, 0.5, 0.35), [0.0] * n(0.08) + pluck(659, 0.42, 0.3),
                                      [0.0] * n(0.16) + pluck(784, 0.34, 0.3))))
    add(12, "A bobber swallows a drop.", False,
        ("world_bobber_gulp.wav", bubble(350, 650, 0.12, 0.45)))
    add(14, "A baby bobber filled.", False,
        ("world_bobber_baby_full.wav", mix(pluck(880, 0.3, 0.3), [0.0] * n(0.06) + pluck(1175, 0.25, 0.25))))
    add(288, "A mega bobber swallows a drop: a deep gulp.", False,
        ("world_bobber_mega_gulp.wav", bubble(160, 300, 0.2, 0.55)))
    return groups


def write_sound_part(part, groups):
    """Writes each group's WAVs under Content/Kessel/Audio/Sfx/ and the groups'
    <Group> elements to `part` (a tools/kessel_parts/*.sounds.xml file). A
    group is (id, comment, files) or (id, comment, loop, files), files being
    (file name, samples) pairs."""
    S.OUT = os.path.join(ROOT, "Audio")
    lines = []
    for entry in groups:
        group, comment, files = entry[0], entry[1], entry[-1]
        loop = len(entry) == 4 and entry[2]
        lines.append(f"    <!-- {comment} -->")
        lines.append(f'    <Group id="{group}"' + (' loop="true"' if loop else "") + ">")
        for name, samples in files:
            S.write_wav(f"Sfx/{name}", 1, 16, samples)
            lines.append(f'        <Sound filename="/Audio/Sfx/{name}"/>')
        lines.append("    </Group>")
    os.makedirs(os.path.dirname(part), exist_ok=True)
    with open(part, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print(os.path.relpath(part, os.path.join(HERE, "..")))


def main():
    write_sound_part(PART, sound_list())


if __name__ == "__main__":
    main()
