#!/usr/bin/env python3
"""Writes the levels that are other levels seen in a mirror to
Content/Tarrow/Levels/:

  s1_water_level              the credits page's "Play a bonus level":
                              Gift Grotto (caverns_04) seen in a mirror
  s2_rollercoaster_the_level  the collection page's extra level:
                              Hidden Spring (secret_01) seen in a mirror
  mirror_01, mirror_02        the third chapter, Mirror Pools: Bubbling Over
                              (springs_03) and Low Ceiling (caverns_02)
                              reflected; the second hides the pebble where
                              Low Ceiling hides the lantern

Each is its chapter level reflected left to right: the level image, the
objects' grid cells and the solution script's touches. The levels have no
angled objects and no fluid regions, and the fluids obey the same rules
either way round, so the reflected script solves the reflected level. (Not
every level survives the reflection: the solver visits particles in a fixed
order, and a flow that only just makes it one way can fall short the other;
these keep their stars except where STARS says.) Run this after
tools/make_levels_springs.py and tools/make_levels_caverns.py; the outputs
are committed.
"""

import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from level_kit import OUT, view_point, write_png  # noqa: E402

LEVELS = [
    ("caverns_04", "s1_water_level", "Mirror Grotto: the credits' bonus level, Gift Grotto reflected."),
    ("secret_01", "s2_rollercoaster_the_level", "Mirror Spring: the extra level, Hidden Spring reflected."),
    ("springs_03", "mirror_01", "Mirror Bubbles: the third chapter's first level, Bubbling Over reflected."),
    ("caverns_02", "mirror_02", "Mirror Ceiling: the third chapter's second level, Low Ceiling reflected."),
]

# A reflected level hides its own find, not its original's.
FINDS = {"mirror_02": ("lantern", "pebble")}

# The stars a reflected script earns where it differs from the original's:
# one star of Bubbling Over's is reached only the original way round.
STARS = {"mirror_01": 2}

# Frames a reflected script starts later than its original: a chapter's first
# level opens with the hero's entry, and touches wait until it is over.
LATER = {"mirror_01": 250}


def read_png(path):
    """Width, height and rows of (r, g, b, a) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit(f"{path}: only 8-bit RGB or RGBA pictures are read")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    step = 4 if colour == 6 else 3
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 255
        rows.append([tuple(line[x * step:x * step + step]) + ((255,) if step == 3 else ()) for x in range(width)])
        previous = line
    return width, height, rows


def mirror_level(source, target, about):
    width, height, rows = read_png(os.path.join(OUT, source + ".png"))
    write_png(os.path.join(OUT, target + ".png"), width, height, lambda x, y: rows[y][width - 1 - x])

    # Grid column c shows image column c - 2 (two repeated columns each side),
    # so image column w - 1 - x is grid column w + 3 - c.
    xml = open(os.path.join(OUT, source + ".xml")).read()
    if "<Region" in xml or 'name="Angle"' in xml or "AbsoluteLocation" in xml:
        raise SystemExit(f"{source}: angled objects, regions and absolute places are not reflected")
    xml = re.sub(r'<GridLocation value="(-?\d+),(-?\d+)"/>',
                 lambda m: f'<GridLocation value="{width + 3 - int(m.group(1))},{m.group(2)}"/>', xml)
    xml = re.sub(r"<!--.*?-->", f"<!-- Made by tools/make_levels_extra.py. {about} -->", xml, count=1, flags=re.S)
    xml = xml.replace(f'name="LevelTag" value="{source}"', f'name="LevelTag" value="{target}"')
    if target in FINDS:
        old, new = FINDS[target]
        find = f'name="CollectibleID" value="{old}"'
        if find not in xml:
            raise SystemExit(f"{source}: no find '{old}' to turn into '{new}'")
        xml = xml.replace(find, f'name="CollectibleID" value="{new}"')
        xml = xml.replace(f'<Object name="{old}">', f'<Object name="{new}">')
    open(os.path.join(OUT, target + ".xml"), "w").write(xml)

    # A touch at view x lands on pixel column (x - x0) / 4; its reflection on
    # the mirrored column lies at x0 + x1 - x, x0 and x1 being the view x of
    # the first and last columns.
    span = view_point(0, 0)[0] + view_point(width - 1, 0)[0]
    lines = []
    for line in open(os.path.join(OUT, source + ".input")).read().splitlines():
        fields = line.split()
        if line.startswith("# expect:") and target in STARS:
            line = f"# expect: won, stars {STARS[target]}"
        if line.startswith("# frames:"):
            line = f"# frames: {int(line.split()[2]) + LATER.get(target, 0)}"
        if line.startswith("#") or len(fields) < 5:
            if line.startswith("# ") and "tools/make_levels_" in line:
                line = f"# {about} (made by tools/make_levels_extra.py)"
            lines.append(line)
            continue
        x = float(fields[3])
        fields[3] = f"{span - x:g}"
        fields[0] = str(int(fields[0]) + LATER.get(target, 0))
        lines.append(" ".join(fields))
    open(os.path.join(OUT, target + ".input"), "w").write("\n".join(lines) + "\n")
    print("wrote", target)


def main():
    for source, target, about in LEVELS:
        mirror_level(source, target, about)


if __name__ == "__main__":
    main()
