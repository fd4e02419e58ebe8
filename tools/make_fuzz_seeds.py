#!/usr/bin/env python3
"""Writes the seed archives of the zip fuzz target to fuzz/corpus/zip/.

Small zips of our own content that cover what the reader must handle: stored
and deflated entries, an empty entry, folders, a duplicate name and an archive
comment. Run it again after changing it; the output is committed.
"""

import os
import warnings
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "fuzz", "corpus", "zip"))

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


def main():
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
