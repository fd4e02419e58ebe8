#!/usr/bin/env python3
"""Writes the game's own sounds and its sound list, Content/Tarrow/Audio/sounds.xml.

    python3 tools/make_game_sounds.py

Every sound group a screen, the world, an object or the hero asks for gets a
short synthesized effect: drips, pours, bubbles, hisses, pops, the bomb's fuse
and boom, door chimes, star tones, clicks, the whirr and hum loops of fans,
vacuums and rays, win jingles, and three small music loops. All sounds are
mono, 22050 Hz: one-shots as 16-bit WAV, loops and music as Ogg Vorbis.

The samples are computed here (sines with envelopes, filtered noise from a fixed
generator) and encoded by `sox` with -R, so every run writes the same files.
Loops are built from whole periods of their modulation so their ends meet
without a click. The table SOUND_LIST below is the one place that says which
file plays in which group; the XML is written from it. Run it again after
changing it; the outputs are committed.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_sounds import Noise, sox_encode  # noqa: E402  (the shared noise generator and encoder)

OUT = os.path.normpath(os.path.join(HERE, "..", "Content", "Tarrow", "Audio"))
RATE = 22050
TWO_PI = 2.0 * math.pi


# ---- building blocks -------------------------------------------------------------------

def count(seconds):
    return int(RATE * seconds)


def silence(seconds):
    return [0.0] * count(seconds)


def mix(*tracks, at=None):
    """Sums tracks; `at` gives each track's start in seconds (default 0)."""
    starts = [count(s) for s in (at or [0.0] * len(tracks))]
    n = max(s + len(t) for s, t in zip(starts, tracks))
    out = [0.0] * n
    for s, t in zip(starts, tracks):
        for i, v in enumerate(t):
            out[s + i] += v
    return out


def gain(samples, g):
    return [g * v for v in samples]


def fade_ends(samples, seconds=0.005):
    f = max(1, count(seconds))
    n = len(samples)
    return [v * min(1.0, i / f, (n - 1 - i) / f) for i, v in enumerate(samples)]


def decay(samples, rate):
    return [v * math.exp(-rate * i / RATE) for i, v in enumerate(samples)]


def attack_decay(samples, attack, rate):
    a = max(1, count(attack))
    return [v * min(1.0, i / a) * math.exp(-rate * max(0, i - a) / RATE) for i, v in enumerate(samples)]


def sweep(f0, f1, seconds, amp=0.5, harmonics=(1.0,), curve=1.0):
    """A tone gliding from f0 to f1 (curve > 1 glides late, < 1 early)."""
    n = count(seconds)
    out, phase = [], 0.0
    for i in range(n):
        t = (i / n) ** curve
        phase += TWO_PI * (f0 + (f1 - f0) * t) / RATE
        out.append(amp * sum(h * math.sin((k + 1) * phase) for k, h in enumerate(harmonics)))
    return out


def tone(freq, seconds, amp=0.5, harmonics=(1.0,)):
    return sweep(freq, freq, seconds, amp, harmonics)


def bell(freq, seconds, amp=0.4, rate=6.0):
    """A struck bell: inharmonic partials that die away at different speeds."""
    n = count(seconds)
    partials = ((1.0, 1.0, 1.0), (2.76, 0.4, 1.8), (5.4, 0.2, 3.0), (0.5, 0.25, 0.7))
    return fade_ends([amp * sum(a * math.sin(TWO_PI * freq * r * i / RATE) * math.exp(-rate * d * i / RATE)
                                for r, a, d in partials) for i in range(n)])


def pluck(freq, seconds, amp=0.4, rate=5.0):
    return fade_ends(decay(tone(freq, seconds, amp, (1.0, 0.5, 0.25, 0.12)), rate))


def noise(seconds, seed, amp=0.5):
    gen = Noise(seed)
    return [amp * gen.next() for _ in range(count(seconds))]


def lowpass(samples, cutoff):
    """One-pole low-pass at `cutoff` Hz."""
    k = 1.0 - math.exp(-TWO_PI * cutoff / RATE)
    out, y = [], 0.0
    for v in samples:
        y += k * (v - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [v - l for v, l in zip(samples, low)]


def bandpass(samples, low, high):
    return highpass(lowpass(samples, high), low)


def modulate(samples, freq, depth, phase=0.0):
    """Amplitude modulation by (1 - depth) + depth * (0.5 + 0.5 sin)."""
    return [v * ((1.0 - depth) + depth * (0.5 + 0.5 * math.sin(TWO_PI * freq * i / RATE + phase)))
            for i, v in enumerate(samples)]


def normalise(samples, peak=0.8):
    top = max(1e-9, max(abs(v) for v in samples))
    return [peak * v / top for v in samples]


def bubbles(seconds, seed, rate, f_low, f_high, amp=0.35, length=0.06):
    """Rising blips at pseudo-random times: bubbles, gulps and drips."""
    gen = Noise(seed)
    out = silence(seconds)
    t = 0.0
    while True:
        t += (0.5 + 0.5 * abs(gen.next())) / rate
        if t + length >= seconds:
            break
        f = f_low + (f_high - f_low) * abs(gen.next())
        blip = fade_ends(decay(sweep(f, f * 1.8, length, amp * (0.6 + 0.4 * abs(gen.next()))), 30.0), 0.003)
        start = count(t)
        for i, v in enumerate(blip):
            out[start + i] += v
    return out


def crackle(seconds, seed, density, amp=0.5):
    """Sparse clicks: sizzle, fuse and ice."""
    gen = Noise(seed)
    out = []
    for _ in range(count(seconds)):
        r = gen.next()
        out.append(amp * gen.next() if abs(r) > 1.0 - density else 0.0)
    return out


def seamless(samples, seconds_overlap=0.1):
    """Cross-fades the tail into the head so the file loops without a seam."""
    o = count(seconds_overlap)
    body = samples[:-o]
    tail = samples[-o:]
    for i in range(o):
        w = i / o
        body[i] = body[i] * w + tail[i] * (1.0 - w)
    return body


def note(name):
    """Frequency of a note name such as "C5" or "F#4"."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = steps[name[0]] + (1 if "#" in name else 0) + 12 * (int(name[-1]) - 4)
    return 440.0 * 2.0 ** (semis / 12.0)


def arpeggio(names, step, ring, amp=0.3, voice=bell):
    tracks = [voice(note(n), ring, amp) for n in names]
    return mix(*tracks, at=[i * step for i in range(len(names))])


# ---- writing ---------------------------------------------------------------------------

def write(rel, samples, effects=()):
    """Writes OUT/rel (".wav" or ".ogg"); `effects` is a sox effect chain."""
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sox_encode(path, samples, RATE, ["-C", "0"] if path.endswith(".ogg") else ["-b", "16"], effects)
    return rel


# ---- the sounds ------------------------------------------------------------------------

def dig_tap():
    return fade_ends(decay(lowpass(noise(0.14, 101, 0.9), 1400), 30.0))


def dig_loop():
    grit = lowpass(noise(1.1, 102, 0.9), 900)
    return seamless(modulate(modulate(grit, 9.0, 0.6), 2.0, 0.4))


def star_fill():
    return arpeggio(["E6", "B6"], 0.09, 0.6, 0.3)


def star_fill_steam():
    hiss = decay(highpass(noise(0.6, 103, 0.15), 2500), 6.0)
    return mix(arpeggio(["C6", "G6", "C7"], 0.07, 0.5, 0.25), fade_ends(hiss))


def bobber_pop():
    squeak = sweep(900, 300, 0.25, 0.4, (1.0, 0.3), curve=0.6)
    pop = decay(noise(0.05, 104, 0.6), 60.0)
    return fade_ends(mix(pop, attack_decay(squeak, 0.01, 8.0)))


def sad_two_notes():
    return mix(pluck(note("E4"), 0.3, 0.35), pluck(note("C4"), 0.45, 0.35), at=[0.0, 0.18])


def star_tick():
    return bell(note("A6"), 0.18, 0.25, 18.0)


def door_tone():
    return fade_ends(attack_decay(tone(note("C5"), 0.3, 0.35, (1.0, 0.2)), 0.01, 9.0))


def door_loop():
    hum = tone(55.0, 1.0, 0.2, (1.0, 0.5, 0.3)) + tone(55.0, 0.1, 0.2, (1.0, 0.5, 0.3))
    return seamless(modulate(hum, 4.0, 0.3))


def door_open():
    whoosh = fade_ends(attack_decay(bandpass(noise(0.9, 105, 0.7), 300, 1800), 0.3, 5.0))
    return mix(whoosh, arpeggio(["G5", "C6", "E6", "G6"], 0.08, 0.7, 0.22), at=[0.0, 0.25])


def sizzle():
    hiss = attack_decay(highpass(noise(0.8, 106, 0.4), 3000), 0.02, 4.0)
    return fade_ends(mix(hiss, decay(crackle(0.8, 107, 0.02, 0.6), 3.0)))


def ice_crack():
    crack = decay(highpass(noise(0.08, 108, 0.9), 1500), 50.0)
    drips = bubbles(0.5, 109, 8.0, 900, 1400, 0.25)
    return fade_ends(mix(crack, drips, at=[0.0, 0.08]))


def freeze():
    return mix(arpeggio(["B6", "G6", "E6"], 0.06, 0.4, 0.2), decay(crackle(0.5, 110, 0.03, 0.4), 5.0))


def condense():
    return fade_ends(bubbles(0.45, 111, 14.0, 400, 800, 0.3))


def fuse():
    spit = highpass(noise(0.9, 112, 0.25), 2000)
    return fade_ends(mix(modulate(spit, 13.0, 0.5), crackle(0.9, 113, 0.04, 0.5)))


def boom():
    thump = attack_decay(sweep(90, 35, 1.3, 0.8, (1.0, 0.4)), 0.005, 3.5)
    rumble = attack_decay(lowpass(noise(1.3, 114, 0.9), 400), 0.005, 3.0)
    crack = decay(noise(0.1, 115, 0.7), 40.0)
    return fade_ends(normalise(mix(thump, rumble, crack), 0.9))


def steam_loop():
    return seamless(modulate(highpass(noise(1.1, 116, 0.35), 1800), 1.0, 0.3))


def water_loop():
    rush = modulate(bandpass(noise(1.1, 117, 0.4), 200, 1500), 1.0, 0.4)
    return seamless(mix(rush, bubbles(1.1, 118, 18.0, 500, 1100, 0.18)))


def ooze_loop():
    return seamless(mix(lowpass(noise(1.1, 119, 0.25), 300), bubbles(1.1, 120, 6.0, 120, 260, 0.4, 0.12)))


def steam_start():
    return fade_ends(attack_decay(highpass(noise(0.5, 121, 0.6), 2200), 0.01, 6.0))


def water_start():
    splash = attack_decay(bandpass(noise(0.45, 122, 0.7), 300, 2500), 0.005, 8.0)
    return fade_ends(mix(splash, bubbles(0.45, 123, 12.0, 600, 1200, 0.2)))


def ooze_start():
    return fade_ends(mix(decay(sweep(180, 90, 0.35, 0.5, (1.0, 0.3)), 8.0), decay(lowpass(noise(0.35, 124, 0.4), 400), 10.0)))


def valve_squeak():
    return fade_ends(attack_decay(sweep(500, 800, 0.2, 0.25, (1.0, 0.6, 0.3)), 0.02, 6.0))


def valve_clunk():
    return fade_ends(mix(decay(tone(140, 0.2, 0.5, (1.0, 0.3)), 25.0), decay(lowpass(noise(0.08, 125, 0.5), 800), 50.0)))


def click(freq, seed, amp=0.5):
    body = decay(tone(freq, 0.06, amp, (1.0, 0.4)), 70.0)
    return fade_ends(mix(body, decay(bandpass(noise(0.03, seed, 0.5), 1500, 6000), 150.0)), 0.002)


def motor_loop():
    whirr = tone(110.0, 1.0, 0.18, (1.0, 0.5, 0.35, 0.2)) + tone(110.0, 0.1, 0.18, (1.0, 0.5, 0.35, 0.2))
    return seamless(modulate(mix(whirr, lowpass(noise(1.1, 126, 0.1), 1200)), 8.0, 0.4))


def impact():
    return fade_ends(mix(decay(sweep(160, 70, 0.3, 0.6), 14.0), decay(lowpass(noise(0.2, 127, 0.6), 900), 25.0)))


def electric_hum():
    hum = tone(120.0, 1.1, 0.14, (1.0, 0.0, 0.35, 0.0, 0.2))
    return seamless(mix(hum, gain(crackle(1.1, 128, 0.004, 0.3), 0.5)))


def jingle(notes, step, tail):
    melody = arpeggio(notes, step, tail, 0.28, pluck)
    sparkle = arpeggio([n[:-1] + str(int(n[-1]) + 1) for n in notes[-2:]], 0.05, tail, 0.12)
    return mix(melody, sparkle, at=[0.0, step * (len(notes) - 1)])


def balloon_pop(size, seed):
    length = 0.15 + 0.1 * size
    pop = decay(bandpass(noise(length, seed, 0.9), 200 - 50 * size, 5000 - 1200 * size), 30.0 - 7.0 * size)
    splash = bubbles(length + 0.2, seed + 1, 10.0 + 6 * size, 500 - 100 * size, 1000 - 150 * size, 0.2)
    return fade_ends(mix(pop, splash))


def steam_puff(size, seed):
    length = 0.3 + 0.2 * size
    return fade_ends(attack_decay(highpass(noise(length, seed, 0.35 + 0.1 * size), 2500 - 500 * size), 0.01, 7.0 - 2 * size))


def unlock_glissando():
    return arpeggio(["C6", "D6", "E6", "G6", "A6", "C7"], 0.045, 0.6, 0.18)


def fan_loop(speed, seed):
    air = bandpass(noise(1.1, seed, 0.45), 200, 1400 + 600 * speed)
    return seamless(modulate(air, 6.0 * speed, 0.35))


def vacuum_loop():
    suck = mix(tone(180.0, 1.1, 0.08, (1.0, 0.5, 0.3)), bandpass(noise(1.1, 131, 0.3), 600, 3000))
    return seamless(modulate(suck, 3.0, 0.2))


def ray_start(hot):
    f0, f1 = (300, 900) if hot else (1400, 600)
    return fade_ends(attack_decay(sweep(f0, f1, 0.35, 0.3, (1.0, 0.3, 0.2)), 0.01, 5.0))


def ray_fire(hot, seed):
    zap = sweep(1200 if hot else 2000, 200 if hot else 400, 0.3, 0.3, (1.0, 0.5), curve=0.5)
    return fade_ends(mix(decay(zap, 8.0), decay(highpass(noise(0.3, seed, 0.3), 2500), 12.0)))


def ray_loop(hot, seed):
    base = 90.0 if hot else 160.0
    buzz = tone(base, 1.1, 0.12, (1.0, 0.6, 0.4, 0.3, 0.2))
    return seamless(modulate(mix(buzz, highpass(noise(1.1, seed, 0.06), 3000)), 10.0, 0.3))


def gulp():
    return fade_ends(mix(decay(sweep(300, 120, 0.25, 0.45), 9.0), bubbles(0.35, 132, 12.0, 300, 500, 0.2)))


def menu_ambience():
    breeze = modulate(lowpass(noise(4.1, 133, 0.5), 500), 0.25, 0.5)
    drips = bubbles(4.1, 134, 1.5, 1200, 1900, 0.12)
    return seamless(mix(breeze, drips))


def leaf_rustle():
    return fade_ends(attack_decay(bandpass(noise(0.3, 135, 0.4), 2000, 7000), 0.05, 9.0))


def creature_call(f0, f1, seed):
    """A small burrowing creature's chirp: two quick glides with a breathy edge."""
    chirp = mix(sweep(f0, f1, 0.12, 0.3, (1.0, 0.5, 0.2)), sweep(f1, f0, 0.15, 0.25, (1.0, 0.5, 0.2)), at=[0.0, 0.14])
    breath = highpass(noise(0.3, seed, 0.05), 3000)
    return fade_ends(attack_decay(mix(chirp, breath), 0.01, 4.0))


def results_loop():
    bed = modulate(lowpass(noise(4.1, 136, 0.3), 350), 0.25, 0.4)
    return seamless(mix(bed, bubbles(4.1, 137, 3.0, 400, 800, 0.12)))


def faucet_drip():
    return fade_ends(mix(decay(sweep(700, 1500, 0.1, 0.4), 30.0), bubbles(0.4, 138, 10.0, 900, 1300, 0.15), at=[0.0, 0.08]))


def hero_hop():
    return fade_ends(decay(sweep(300, 600, 0.15, 0.35, (1.0, 0.4)), 14.0))


def hero_land():
    return fade_ends(mix(decay(tone(120, 0.15, 0.4), 30.0), decay(lowpass(noise(0.1, 139, 0.4), 700), 40.0)))


def hero_cheer():
    return mix(creature_call(500, 900, 140), creature_call(700, 1200, 141), at=[0.0, 0.22])


def hero_sigh():
    return fade_ends(attack_decay(sweep(420, 220, 0.6, 0.25, (1.0, 0.5, 0.25)), 0.05, 3.0))


def hero_babble(pitch, seed):
    """Voice-like babble: a buzz whose pitch and vowel wobble syllable by syllable."""
    gen = Noise(seed)
    out = []
    for s in range(4):
        f = pitch * (1.0 + 0.15 * gen.next())
        out += fade_ends(attack_decay(sweep(f, f * (1.0 + 0.1 * gen.next()), 0.14, 0.25, (1.0, 0.6, 0.3, 0.2)),
                                      0.02, 6.0), 0.01)
        out += silence(0.03)
    return out


def music(melody_notes, bass_notes, beat, seconds, voice=pluck):
    """A short loop: a plucked melody over a soft bass, one note per beat."""
    tracks, starts = [], []
    for i, name in enumerate(melody_notes):
        if name:
            tracks.append(voice(note(name), beat * 1.8, 0.22))
            starts.append(i * beat)
    for i, name in enumerate(bass_notes):
        if name:
            tracks.append(fade_ends(decay(tone(note(name), beat * 3.8, 0.2, (1.0, 0.3)), 1.5)))
            starts.append(i * beat * 4)
    out = mix(*tracks, at=starts)
    n = count(seconds)
    # Wrap the ringing tail round to the start so the loop has no gap.
    loop = out[:n] + [0.0] * max(0, n - len(out))
    for i, v in enumerate(out[n:]):
        loop[i % n] += v
    return fade_ends(loop, 0.002)


# ---- the sound list --------------------------------------------------------------------

# (group id, comment, flags, [(file, sound maker, volume), ...]); flags: "loop",
# "memory" (always in memory). A file named twice is written once.
def sound_list():
    ui_press, ui_release = click(1800, 150), click(1300, 151, 0.4)
    hot, cold = True, False
    return [
        (0, "Digging: a tap on dirt.", (), [("Sfx/dig_tap.wav", dig_tap, 1.0)]),
        (1, "Digging: the loop while a finger drags through dirt.", ("loop",), [("Loops/dig_loop.ogg", dig_loop, 0.7)]),
        (10, "A star seed fills (also the switches of the settings pages).", (), [("Sfx/star_fill.wav", star_fill, 1.0)]),
        (11, "A steam star seed fills.", (), [("Sfx/star_fill_steam.wav", star_fill_steam, 1.0)]),
        (12, "A bobber is lost; the second sound is the general failure sting.", (),
         [("Sfx/bobber_pop.wav", bobber_pop, 1.0), ("Sfx/fail_sting.wav", sad_two_notes, 1.0)]),
        (13, "A star seed takes a particle.", (), [("Sfx/star_tick.wav", star_tick, 0.7)]),
        (20, "A portal door's light comes on (played at rising pitches).", (), [("Sfx/door_tone.wav", door_tone, 0.8)]),
        (21, "A portal door's hum.", ("loop",), [("Loops/door_hum.ogg", door_loop, 0.5)]),
        (22, "A portal door opens.", (), [("Sfx/door_open.wav", door_open, 1.0)]),
        (50, "Heated water turns to steam.", (), [("Sfx/sizzle.wav", sizzle, 0.9)]),
        (51, "A block of ice melts.", (), [("Sfx/ice_crack.wav", ice_crack, 1.0)]),
        (52, "Water freezes.", (), [("Sfx/freeze.wav", freeze, 1.0)]),
        (53, "Steam condenses.", (), [("Sfx/condense.wav", condense, 1.0)]),
        (60, "A bomb's fuse.", (), [("Sfx/bomb_fuse.wav", fuse, 0.9)]),
        (61, "A bomb explodes.", (), [("Sfx/bomb_boom.ogg", boom, 1.0)]),
        (70, "Steam pouring.", ("loop",), [("Loops/pour_steam.ogg", steam_loop, 0.6)]),
        (71, "Water pouring.", ("loop",), [("Loops/pour_water.ogg", water_loop, 0.7)]),
        (72, "Ooze pouring.", ("loop",), [("Loops/pour_ooze.ogg", ooze_loop, 0.7)]),
        (80, "A spout starts pouring steam.", (), [("Sfx/spout_steam.wav", steam_start, 0.8)]),
        (81, "A spout starts pouring water.", (), [("Sfx/spout_water.wav", water_start, 0.8)]),
        (82, "A spout starts pouring ooze.", (), [("Sfx/spout_ooze.wav", ooze_start, 0.8)]),
        (90, "A touch spout's valve opens.", (), [("Sfx/valve_open.wav", valve_squeak, 1.0)]),
        (91, "A touch spout's valve closes.", (), [("Sfx/valve_close.wav", valve_clunk, 1.0)]),
        (100, "A switch is pressed.", (), [("Sfx/switch_press.wav", lambda: click(900, 152, 0.6), 1.0)]),
        (101, "A switch is released.", (), [("Sfx/switch_release.wav", lambda: click(650, 153, 0.5), 1.0)]),
        (110, "A moving object's motor.", ("loop",), [("Loops/motor.ogg", motor_loop, 0.5)]),
        (111, "A moving object hits its stop.", (), [("Sfx/impact_thud.wav", impact, 1.0)]),
        (113, "The hum while a switch is on.", ("loop",), [("Loops/switch_hum.ogg", electric_hum, 0.5)]),
        (130, "A level won with one star or none.", (), [("Jingles/win_1.ogg", lambda: jingle(["C5", "E5", "G5"], 0.14, 0.9), 1.0)]),
        (131, "A level won with two stars (also a world unlocked).", (),
         [("Jingles/win_2.ogg", lambda: jingle(["C5", "E5", "G5", "C6"], 0.13, 0.9), 1.0)]),
        (132, "A level won with three stars (also play on the title screen).", (),
         [("Jingles/win_3.ogg", lambda: jingle(["C5", "E5", "G5", "C6", "E6", "G6"], 0.11, 1.0), 1.0)]),
        (140, "A button is pressed.", ("memory",), [("Sfx/button_press.wav", lambda: ui_press, 1.0)]),
        (141, "A button is released.", ("memory",), [("Sfx/button_release.wav", lambda: ui_release, 1.0)]),
        (150, "The hero hops.", (), [("Sfx/hero_hop.wav", hero_hop, 0.8)]),
        (151, "The hero lands.", (), [("Sfx/hero_land.wav", hero_land, 0.8)]),
        (152, "The hero cheers.", (), [("Sfx/hero_cheer.wav", hero_cheer, 0.9)]),
        (153, "The hero sighs.", (), [("Sfx/hero_sigh.wav", hero_sigh, 0.9)]),
        (154, "The hero chatters.", (),
         [("Sfx/hero_babble_1.wav", lambda: hero_babble(330, 160), 0.8),
          ("Sfx/hero_babble_2.wav", lambda: hero_babble(280, 161), 0.8)]),
        (200, "A balloon bursts: small, middling and large.", (),
         [("Sfx/balloon_pop_s.wav", lambda: balloon_pop(0, 170), 1.0),
          ("Sfx/balloon_pop_m.wav", lambda: balloon_pop(1, 172), 1.0),
          ("Sfx/balloon_pop_l.wav", lambda: balloon_pop(2, 174), 1.0)]),
        (201, "A steam balloon bursts: small, middling and large.", (),
         [("Sfx/steam_puff_s.wav", lambda: steam_puff(0, 176), 1.0),
          ("Sfx/steam_puff_m.wav", lambda: steam_puff(1, 177), 1.0),
          ("Sfx/steam_puff_l.wav", lambda: steam_puff(2, 178), 1.0)]),
        (211, "A calendar level opens.", (), [("Sfx/unlock.wav", unlock_glissando, 1.0)]),
        (250, "A fan spinning.", ("loop",), [("Loops/fan.ogg", lambda: fan_loop(1.0, 180), 0.5)]),
        (260, "A pump fan spinning.", ("loop",), [("Loops/pump_fan.ogg", lambda: fan_loop(1.6, 181), 0.5)]),
        (261, "A vacuum spout drawing fluid.", ("loop",), [("Loops/vacuum.ogg", vacuum_loop, 0.5)]),
        (300, "A cold ray powers up.", (), [("Sfx/ray_start_cold.wav", lambda: ray_start(cold), 0.8)]),
        (301, "A hot ray powers up.", (), [("Sfx/ray_start_hot.wav", lambda: ray_start(hot), 0.8)]),
        (310, "A cold ray fires.", (), [("Sfx/ray_fire_cold.wav", lambda: ray_fire(cold, 182), 0.8)]),
        (311, "A hot ray fires.", (), [("Sfx/ray_fire_hot.wav", lambda: ray_fire(hot, 183), 0.8)]),
        (320, "A cold ray's beam.", ("loop",), [("Loops/ray_cold.ogg", lambda: ray_loop(cold, 184), 0.45)]),
        (321, "A hot ray's beam.", ("loop",), [("Loops/ray_hot.ogg", lambda: ray_loop(hot, 185), 0.45)]),
        (350, "A drain creature is fed.", (), [("Sfx/gulp.wav", gulp, 1.0)]),
        (370, "The title screen's bed: a breeze and far drips.", ("loop",), [("Loops/menu_ambience.ogg", menu_ambience, 0.5)]),
        (371, "Leaves stirred on the title screen.", (), [("Sfx/leaves.wav", leaf_rustle, 0.5)]),
        (372, "The title screen's burrower calls.", (), [("Sfx/burrower_1.wav", lambda: creature_call(900, 1400, 190), 0.5)]),
        (373, "", (), [("Sfx/burrower_2.wav", lambda: creature_call(700, 1100, 191), 0.45)]),
        (374, "", (), [("Sfx/burrower_3.wav", lambda: creature_call(1100, 1600, 192), 0.4)]),
        (375, "", (), [("Sfx/burrower_4.wav", lambda: creature_call(600, 950, 193), 0.55)]),
        (390, "Under the results popup.", ("loop",), [("Loops/results.ogg", results_loop, 0.4)]),
    ]


MUSIC = [
    (0, "After play: the game's theme.", [("Music/theme_play.ogg", lambda: music(
        ["C5", "E5", "G5", "E5", "F5", "A5", "G5", None, "E5", "G5", "C6", "G5", "F5", "D5", "C5", None],
        ["C3", "F3", "C3", "G2"], 0.3, 4.8))]),
    (1, "The menus.", [("Music/theme_menu.ogg", lambda: music(
        ["G4", None, "B4", "D5", "C5", None, "A4", None, "B4", "D5", "G5", None, "F#5", "D5", "A4", None],
        ["G2", "C3", "G2", "D3"], 0.35, 5.6, bell))]),
    (2, "In play: three loops, one per level in turn.", [
        ("Music/level_1.ogg", lambda: music(
            ["A4", "C5", "E5", "C5", "D5", "F5", "E5", "C5", "B4", "D5", "E5", "G5", "A5", None, "E5", None],
            ["A2", "D3", "E3", "A2"], 0.28, 4.48)),
        ("Music/level_2.ogg", lambda: music(
            ["D5", None, "F5", "A5", "G5", None, "E5", "C5", "D5", "F5", "E5", "D5", "C5", None, "A4", None],
            ["D3", "C3", "A#2", "A2"], 0.3, 4.8, bell)),
        ("Music/level_3.ogg", lambda: music(
            ["E5", "G5", "B5", "G5", "A5", "F#5", "D5", None, "E5", "B4", "G5", "E5", "F#5", "D5", "B4", None],
            ["E3", "C3", "D3", "B2"], 0.26, 4.16)),
    ]),
]

# Files the game plays by name rather than by group.
LOOSE_FILES = [("Liquids/JAWWDP01.wav", faucet_drip)]


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def sound_list_xml(groups):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- The game's sound list: every sound group the screens, the world, the",
             "     objects and the hero ask for. Written by tools/make_game_sounds.py. -->",
             "<SoundList>"]
    for gid, comment, flags, sounds in groups:
        if comment:
            lines.append("    <!-- %s -->" % xml_escape(comment))
        attrs = ' id="%d"' % gid
        if "loop" in flags:
            attrs += ' loop="true"'
        if "memory" in flags:
            attrs += ' alwaysInMemory="true"'
        lines.append("    <Group%s>" % attrs)
        for rel, _, volume in sounds:
            vol = '' if volume == 1.0 else ' volume="%g"' % volume
            lines.append('        <Sound filename="/Tarrow/Audio/%s"%s/>' % (rel, vol))
        lines.append("    </Group>")
    lines.append("")
    lines.append("    <Music>")
    for gid, comment, tracks in MUSIC:
        lines.append("        <!-- %s -->" % xml_escape(comment))
        lines.append('        <Group id="%d">' % gid)
        for rel, _ in tracks:
            lines.append('            <Track filename="/Tarrow/Audio/%s"/>' % rel)
        lines.append("        </Group>")
    lines.append("    </Music>")
    lines.append("</SoundList>")
    return "\n".join(lines) + "\n"


def main():
    groups = sound_list()
    written = set()
    jobs = [(rel, make) for _, _, _, sounds in groups for rel, make, _ in sounds]
    jobs += [(rel, make) for _, _, tracks in MUSIC for rel, make in tracks]
    jobs += LOOSE_FILES
    for rel, make in jobs:
        if rel in written:
            continue
        written.add(rel)
        # The jingles ring out in a little room; loops stay dry, or their ends would not meet.
        effects = ["reverb", "20", "50", "40"] if rel.startswith("Jingles/") else []
        write(rel, make(), effects)
        print("%s: %d bytes" % (rel, os.path.getsize(os.path.join(OUT, rel))))
    with open(os.path.join(OUT, "sounds.xml"), "w") as f:
        f.write(sound_list_xml(groups))
    total = sum(os.path.getsize(os.path.join(OUT, rel)) for rel in written)
    print("sounds.xml: %d groups, %d files, %d bytes of sound" % (len(groups), len(written), total))


if __name__ == "__main__":
    main()
