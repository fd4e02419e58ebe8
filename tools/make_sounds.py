#!/usr/bin/env python3
"""Writes the sample sounds of Content/Tarrow/Audio/.

Short tones, chirps and noise bursts, a fraction of a second each, so the sound
list in Content/Tarrow/Data/SoundList.xml has real files behind every group:

  Sfx/ui_click.wav        8-bit mono PCM tone
  Sfx/ui_confirm.wav      16-bit stereo PCM two-note chirp
  Sfx/impact.ogg          Ogg Vorbis noise burst with a fast decay
  Ambience/wind_loop.ogg  Ogg Vorbis band of noise that loops without a click
  Voice/vo_hello.wav      16-bit mono "voice" (a vowel-like buzz)
  Voice/vo_goodbye.ogg    Ogg Vorbis "voice"
  Voice/fr/vo_hello.wav   the French take of vo_hello (vo_goodbye has none, so
                          it falls back to the unlocalised file)
  Music/theme_a.ogg       two short melodic loops for the music group
  Music/theme_b.ogg

WAV files are written with the standard library. Ogg Vorbis needs an encoder:
this script pipes its own samples through `sox` (with -R, so the output is the
same on every run). Noise comes from a fixed linear congruential generator, not
from `random`, for the same reason. Run it again after changing it; the output
is committed and stays well under 200 KB in total.
"""

import math
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "Content", "Tarrow", "Audio"))

RATE = 16000


class Noise:
    """A small LCG so the noise is identical from run to run and machine to machine."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def tone(freq, seconds, amp=0.5):
    n = int(RATE * seconds)
    return [amp * math.sin(2 * math.pi * freq * i / RATE) * envelope(i, n) for i in range(n)]


def envelope(i, n, fade=0.01):
    """Short linear fades at both ends so the sounds do not click."""
    f = max(1, int(RATE * fade))
    return min(1.0, i / f, (n - 1 - i) / f)


def chirp(f0, f1, seconds, amp=0.5):
    n = int(RATE * seconds)
    out, phase = [], 0.0
    for i in range(n):
        freq = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * freq / RATE
        out.append(amp * math.sin(phase) * envelope(i, n))
    return out


def burst(seconds, seed, decay=12.0, amp=0.6):
    noise = Noise(seed)
    n = int(RATE * seconds)
    return [amp * noise.next() * math.exp(-decay * i / RATE) * envelope(i, n, 0.002) for i in range(n)]


def wind(seconds, seed):
    """Low-passed noise whose amplitude swells once per loop, so the loop point is smooth."""
    noise = Noise(seed)
    n = int(RATE * seconds)
    out, y = [], 0.0
    for i in range(n):
        y += 0.05 * (noise.next() - y)
        swell = 0.6 + 0.4 * math.sin(2 * math.pi * i / n)
        out.append(2.5 * y * swell)
    return out


def buzz(pitch, seconds, amp=0.4):
    """A few harmonics with a slow vibrato: enough to sound like a voice placeholder."""
    n = int(RATE * seconds)
    out, phase = [], 0.0
    for i in range(n):
        phase += 2 * math.pi * pitch * (1 + 0.02 * math.sin(2 * math.pi * 5 * i / RATE)) / RATE
        s = sum(math.sin(k * phase) / k for k in (1, 2, 3, 5))
        out.append(amp * 0.5 * s * envelope(i, n, 0.03))
    return out


def melody(notes, note_seconds, amp=0.35):
    out = []
    for freq in notes:
        out += tone(freq, note_seconds, amp)
    return out


def clamp(x):
    return max(-1.0, min(1.0, x))


def write_wav(rel, channels, bits, frames):
    """frames: list of samples (mono) or of tuples (one value per channel)."""
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = bytearray()
    for frame in frames:
        values = frame if isinstance(frame, tuple) else (frame,)
        for v in values:
            if bits == 8:
                data += struct.pack("<B", int(round(clamp(v) * 127)) + 128)
            else:
                data += struct.pack("<h", int(round(clamp(v) * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(RATE)
        w.writeframes(bytes(data))
    report(path)


def write_ogg(rel, samples):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # -C 0: small files.
    sox_encode(path, samples, RATE, ["-C", "0"])
    report(path)


def sox_encode(path, samples, rate, output_args=(), effects=()):
    """Writes mono samples to `path` through sox, in the format its extension names."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        with wave.open(src, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(b"".join(struct.pack("<h", int(round(clamp(v) * 32767))) for v in samples))
        # -R: repeatable output (fixed stream serial number).
        subprocess.run(["sox", "-R", "-V1", src] + list(output_args) + [path] + list(effects), check=True)


def report(path):
    print(f"{os.path.relpath(path, OUT)}: {os.path.getsize(path)} bytes")


def main():
    click = tone(1200, 0.08)
    write_wav("Sfx/ui_click.wav", 1, 8, click)

    low, high = chirp(500, 700, 0.12), chirp(750, 1000, 0.12)
    write_wav("Sfx/ui_confirm.wav", 2, 16, list(zip(low + high, high + low)))

    write_ogg("Sfx/impact.ogg", burst(0.25, seed=7))
    write_ogg("Ambience/wind_loop.ogg", wind(0.6, seed=11))

    write_wav("Voice/vo_hello.wav", 1, 16, buzz(140, 0.4))
    write_wav("Voice/fr/vo_hello.wav", 1, 16, buzz(180, 0.35))
    write_ogg("Voice/vo_goodbye.ogg", buzz(120, 0.45))

    write_ogg("Music/theme_a.ogg", melody([262, 330, 392, 330], 0.15))
    write_ogg("Music/theme_b.ogg", melody([294, 370, 440, 370], 0.15))

    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(OUT) for f in fs)
    assert total < 200 * 1024, total
    print(f"total: {total} bytes")


if __name__ == "__main__":
    main()
