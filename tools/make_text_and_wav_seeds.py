#!/usr/bin/env python3
"""Writes the seeds of the texttable and wav fuzz targets (fuzz/corpus/texttable/,
fuzz/corpus/wav/).

texttable seeds are one selector byte (bit 0: subtitle table; bit 1: filter on
language (byte >> 2) % 20) followed by a table: the sample tables of
Content/Tarrow/Data/ and a few small ones with a byte order mark, CR line ends,
a row missing its trailing TAB and an unknown column.
wav seeds are small PCM WAVs of every supported layout, one with an extra chunk
and an odd-sized chunk before the data, the extensible format, and a data chunk
that claims more than the file holds. Run again after changing; output is committed.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
TEXT_OUT = os.path.join(ROOT, "fuzz", "corpus", "texttable")
WAV_OUT = os.path.join(ROOT, "fuzz", "corpus", "wav")


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def text_seeds():
    os.makedirs(TEXT_OUT, exist_ok=True)
    with open(os.path.join(ROOT, "Content/Tarrow/Data/Strings.tsv"), "rb") as f:
        write(TEXT_OUT, "strings_all", b"\x00" + f.read())
    with open(os.path.join(ROOT, "Content/Tarrow/Data/Subtitles.tsv"), "rb") as f:
        subtitles = f.read()
    write(TEXT_OUT, "subtitles_all", b"\x01" + subtitles)
    write(TEXT_OUT, "subtitles_french", bytes([1 | 2 | (2 << 2)]) + subtitles)
    write(TEXT_OUT, "bom_crlf_german",
          bytes([2 | (5 << 2)]) + b"\xef\xbb\xbfTEXT_ID\tEnglish\tGerman\t\r\nA\ta\tA\t\r\nB\tb\tB\t\r\n")
    write(TEXT_OUT, "missing_tab", b"\x00TEXT_ID\tEnglish\tKlingon\nA\ta\tx\nB\tb\tc\t\ntail")
    write(TEXT_OUT, "subtitle_character_last",
          b"\x01SOUND_FILE_REFERENCE\tEnglish\tcharacter_name\t\nvo_a\tLine\tAnn\t\nvo_b\tCut")


def wav(channels, bits, frames, rate=8000, fmt_tag=1, extra=b"", claim=None):
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = ((i * 7 + c * 3) % 64 - 32) / 32.0
            data += bytes([int(v * 127) + 128]) if bits == 8 else struct.pack("<h", int(v * 32767))
    align = channels * bits // 8
    if fmt_tag == 0xFFFE:
        guid_pcm = struct.pack("<H", 1) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        fmt = struct.pack("<HHIIHHHHI", fmt_tag, channels, rate, rate * align, align, bits, 22, bits, 0) + guid_pcm
    else:
        fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * align, align, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra
    body += b"data" + struct.pack("<I", len(data) if claim is None else claim) + bytes(data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_seeds():
    os.makedirs(WAV_OUT, exist_ok=True)
    write(WAV_OUT, "mono8.wav", wav(1, 8, 40))
    write(WAV_OUT, "mono16.wav", wav(1, 16, 40))
    write(WAV_OUT, "stereo8.wav", wav(2, 8, 30))
    write(WAV_OUT, "stereo16.wav", wav(2, 16, 30, rate=44100))
    write(WAV_OUT, "odd_chunk.wav", wav(1, 16, 20, extra=b"LIST" + struct.pack("<I", 3) + b"abc\x00"))
    write(WAV_OUT, "extensible.wav", wav(2, 16, 20, fmt_tag=0xFFFE))
    write(WAV_OUT, "claims_more.wav", wav(1, 16, 20, claim=0xFFFFFFFF))


if __name__ == "__main__":
    text_seeds()
    wav_seeds()
