#!/usr/bin/env python3
"""Writes the Ogg Vorbis fixtures of the audio kit tests (tests/platform/fixtures/).

  tone441_mono.ogg    0.5 s of a 441 Hz sine at half scale, mono, 22050 Hz
  tone441_stereo.ogg  the same tone, left channel only (the right is silent), stereo, 22050 Hz

441 Hz at 22050 Hz is exactly 50 samples per period, which makes the tests'
zero-crossing counts easy to reason about. The samples are written as a WAV with
the standard library and encoded with `sox -R` (repeatable output). Run again
after changing this script; the outputs are committed.
"""

import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 22050
SECONDS = 0.5
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "platform", "fixtures")


def tone(channels, left_only):
    frames = int(RATE * SECONDS)
    data = bytearray()
    for i in range(frames):
        v = int(round(0.5 * 32767 * math.sin(2 * math.pi * 441 * i / RATE)))
        data += struct.pack("<h", v)
        if channels == 2:
            data += struct.pack("<h", 0 if left_only else v)
    return bytes(data)


def write_ogg(name, channels, left_only):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.wav")
        with wave.open(src, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(tone(channels, left_only))
        subprocess.run(["sox", "-R", "-V1", src, "-C", "3", os.path.join(OUT, name)], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_ogg("tone441_mono.ogg", 1, False)
    write_ogg("tone441_stereo.ogg", 2, True)


if __name__ == "__main__":
    main()
