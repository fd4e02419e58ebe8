#!/usr/bin/env python3
"""Writes the seed archives of the zip fuzz target to fuzz/corpus/zip/, and
the seed pictures of the WebP fuzz target to fuzz/corpus/webp/.

Small zips of our own content that cover what the reader must handle: stored
and deflated entries, an empty entry, folders, a duplicate name and an archive
comment. Small WebP pictures of our own drawing in the forms the decoder must
handle: lossless and lossy, with and without alpha (the extended header), and
one cut short. Run it again after changing it (the WebP seeds need cwebp, of
Debian's webp package); the output is committed.
"""

import math
import os
import subprocess
import warnings
import zipfile

import art_kit as K

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "fuzz", "corpus", "zip"))
WEBP_OUT = os.path.normpath(os.path.join(HERE, "..", "fuzz", "corpus", "webp"))

# Fixed dates keep the output identical from run to run.
DATE = (2020, 1, 1, 0, 0, 0)


def entry(name, method):
    info = zipfile.ZipInfo(name, date_time=DATE)
    info.compress_type = method
    return info


def write(name, entries, comment=b""):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w") as archive:
        for entry_name, data, method in entries:
            archive.writestr(entry(entry_name, method), data)
        archive.comment = comment
    size = os.path.getsize(path)
    assert size < 1024, (name, size)
    print(f"{path}: {size} bytes")


def webp_seeds():
    """A small drop of water on a clear ground, written in four WebP forms."""
    c = K.Canvas(12, 10)
    c.paint(K.circle(6, 5, 4), lambda x, y, d: K.mix(K.WATER_LIGHT, K.WATER, K.clamp01(y / 10.0)))
    os.makedirs(WEBP_OUT, exist_ok=True)
    png = os.path.join(WEBP_OUT, "drop.png")
    c.save(png)
    try:
        for name, options in [("lossless_alpha.webp", ["-lossless", "-exact"]),
                              ("lossy_alpha.webp", ["-q", "60"]),
                              ("lossy_opaque.webp", ["-q", "60", "-noalpha"])]:
            path = os.path.join(WEBP_OUT, name)
            subprocess.run(["cwebp", "-quiet", "-metadata", "none"] + options + [png, "-o", path], check=True)
            size = os.path.getsize(path)
            assert size < 1024, (name, size)
            print(f"{path}: {size} bytes")
    finally:
        os.remove(png)
    with open(os.path.join(WEBP_OUT, "lossless_alpha.webp"), "rb") as f:
        whole = f.read()
    with open(os.path.join(WEBP_OUT, "cut_short.webp"), "wb") as f:
        f.write(whole[:math.ceil(len(whole) * 0.6)])


def main():
    webp_seeds()
    os.makedirs(OUT, exist_ok=True)
    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    write("stored.zip", [
        ("hello.txt", b"hello from a stored entry\n", stored),
        ("Textures/b.png", bytes(range(32)), stored),
    ])
    write("deflated.zip", [
        ("text.txt", b"deflate me " * 20, deflated),
        ("empty.txt", b"", deflated),
        ("Textures/", b"", stored),
    ], comment=b"seed archive")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the duplicate name is the point
        write("duplicate.zip", [
            ("same.txt", b"first", stored),
            ("same.txt", b"second, and longer", deflated),
        ])
    write("tagged.zip", [
        ("T/a-HD.png", b"\x89PNG tagged", deflated),
        ("T/a.png", b"\x89PNG plain", stored),
    ])


if __name__ == "__main__":
    main()
