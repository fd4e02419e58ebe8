"""What the level-pack scripts (make_levels_springs.py, make_levels_caverns.py)
share: the level size, the mapping from image pixels to view points, the
drawing of ice blocks (`fill_ice`), and the writing of a level's three files
(image, object file, scripted solution).

A level is drawn on a WIDTH x HEIGHT (76 x 100) map, but its image is
WIDTH x IMAGE_HEIGHT (76 x 113) pixels: the map is written TOP rows down, and
the rows above it repeat its first row. The grid adds two columns each side
and seven rows below, so the level is 80 x 120 cells of 0.8 units, exactly
the size of the game's view (64 x 96 units), and it rests with its bottom
edge where the view keeps room for a banner (the lowest 10 units, 50 points)
and its top 10 units above the view. The rows above the map are therefore
out of sight, and the whole map shows: its row y lies at view points
4 y + 2 .. 4 y + 6, its last row (the floor, repeated seven times below the
image) ends at 430 points. Grid column = map x + 2, grid row = map y + TOP.

Between the floor and the bottom of the view only the rock backdrop is drawn,
so a map keeps its bottom thin: `thin_floor` turns the rock that fills the
bottom of a map into diggable dirt, keeping the floor row and a skin of rock
round every opening. Standard library only.
"""

import os
import sys
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_sample_levels import PALETTE  # noqa: E402
from make_widget_textures import write_png  # noqa: E402

OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Levels")
OBJECTS = "/Tarrow/Objects/"

WIDTH = 76
HEIGHT = 100
TOP = 13
IMAGE_HEIGHT = HEIGHT + TOP

# Rock further than this from any open cell is solid fill (see thin_floor).
ROCK_SKIN = 3
# Rock below this map row may be such fill.
FLOOR_ZONE = 70


def view_point(x, y):
    """The view point (320 x 480 view) over map pixel (x, y) once the level
    rests on the screen: four points per cell."""
    return 4.0 * x + 10.0, 4.0 * y + 2.0


def new_rows(fill):
    """A WIDTH x HEIGHT character map filled with `fill`."""
    return [[fill] * WIDTH for _ in range(HEIGHT)]


def fill_rect(rows, x0, y0, x1, y1, ch):
    """Paints the pixels x0 <= x < x1, y0 <= y < y1 (clipped to the level)."""
    for y in range(max(0, y0), min(HEIGHT, y1)):
        for x in range(max(0, x0), min(WIDTH, x1)):
            rows[y][x] = ch


# Frost crests along an edge of an ice block: their heights and the gaps
# between them cycle through lists of unlike lengths, so a row of crests
# repeats only after twelve. Crests are two pixels tall or more where there
# is room: the terrain's outline rounds a lone pixel into a lump, but keeps
# the 45-degree flanks of a taller crest sharp.
CREST_HEIGHTS = (2, 3, 2)
CREST_GAPS = (4, 6, 5, 7)
# How far the cut corners of an ice block reach along its edges: little at
# the top, more underneath, where the block hangs.
ICE_TOP_CORNER = 2
ICE_BOTTOM_CORNER = 3


def ice_crests(length, tallest, phase, first=0, last=0):
    """How far frost stands out of each of the `length` cells of a straight
    edge of an ice block: a row of crests with 45-degree flanks, at most
    `tallest` high, none standing on the `first` cells or the `last` cells
    of the edge (where the block's corners are cut away). `phase` picks
    where in the cycles the row starts."""
    heights = [0] * length
    peak, turn = first + 2 + phase % 3, phase
    while peak < length - last - 2:
        top = min(tallest, CREST_HEIGHTS[turn % 3])
        for i in range(max(0, peak - top + 1), min(length, peak + top)):
            heights[i] = max(heights[i], top - abs(i - peak))
        peak += CREST_GAPS[turn % 4]
        turn += 1
    return [max(0, min(h, i - first, length - last - 1 - i)) for i, h in enumerate(heights)]


def fill_ice(rows, x0, y0, x1, y1, icicles=(), rim=0):
    """Paints an ice block grown in a cave over the box x0 <= x < x1,
    y0 <= y < y1 (clipped to the level), so that it reads as ice and not as a
    cut rectangle: its corners are cut at 45 degrees (ICE_TOP_CORNER and
    ICE_BOTTOM_CORNER pixels along each edge), a row of frost crests up to
    three pixels tall stands on its top (ice_crests), rows up to `rim`
    pixels tall stand out of its sides (a ragged rim for a plug jammed in a
    tunnel; 0, straight sides, for a shelf), and from its underside hang
    icicles, one for each (x, length) of `icicles`: under column x,
    `length` pixels long, a shoulder max(1, length // 3)
    pixels wide each side of x narrowing one pixel a side each row to a
    one-pixel drip (length 6: widths 5 3 1 1 1 1). An icicle belongs under
    the flat of the bottom row, clear of the cut corners, where it joins the
    block.

    Only the cut corners are left out of the box; everything else it covered
    stays ice, so a dig, a beam or a pool that reached the middle of its
    sides reaches the ice, and the block is one piece joined edge to edge (it
    melts as a whole). The outline is a fixed rule of the box's place, the
    same on every run; boxes at different places get different crests."""
    def paint(x, y):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            rows[y][x] = "I"

    for y in range(y0, y1):
        cut = ICE_TOP_CORNER - (y - y0) if y - y0 < y1 - 1 - y else ICE_BOTTOM_CORNER - (y1 - 1 - y)
        for x in range(x0 + max(0, cut), x1 - max(0, cut)):
            paint(x, y)
    top = ice_crests(x1 - x0, 3, x0, ICE_TOP_CORNER, ICE_TOP_CORNER)
    for x, height in zip(range(x0, x1), top):
        for y in range(y0 - height, y0):
            paint(x, y)
    left = ice_crests(y1 - y0, rim, y0, ICE_TOP_CORNER, ICE_BOTTOM_CORNER)
    right = ice_crests(y1 - y0, rim, y0 + 1, ICE_TOP_CORNER, ICE_BOTTOM_CORNER)
    for y in range(y0, y1):
        for x in range(x0 - left[y - y0], x0):
            paint(x, y)
        for x in range(x1, x1 + right[y - y0]):
            paint(x, y)
    for tip, length in icicles:
        shoulder = max(1, length // 3)
        for k in range(length):
            half = max(0, shoulder - k)
            for x in range(tip - half, tip + half + 1):
                paint(x, y1 + k)


def object_entry(name, column, row, kind, definition, extra):
    """One object of an object file: its grid cell and its properties, the
    type and definition file first, then the (key, value) pairs of `extra`."""
    props = [("Type", kind), ("Filename", OBJECTS + definition)]
    props.extend((key, str(value)) for key, value in extra)
    return name, column, row + TOP, props


def objects_xml(comment, properties, objects, regions=()):
    """The object file: level properties, fluid regions (x0, y0, x1, y1, fluid,
    (vx, vy)) in map pixels and objects made by object_entry."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<!-- %s -->" % comment, "<Objects>", "  <Properties>"]
    for key, value in properties:
        out.append("    <Property name=%s value=%s/>" % (quoteattr(key), quoteattr(value)))
    out.append("  </Properties>")
    for x0, y0, x1, y1, fluid, (vx, vy) in regions:
        out.append('  <Region tlCell="%d,%d" brCell="%d,%d">' % (x0 + 2, y0 + TOP, x1 + 2, y1 + TOP))
        out.append("    <Properties>")
        out.append('      <Property name="FluidType" value=%s/>' % quoteattr(fluid))
        out.append('      <Property name="InitialVelocity" value="%g %g"/>' % (vx, vy))
        out.append("    </Properties>")
        out.append("  </Region>")
    for name, column, row, props in objects:
        out.append("  <Object name=%s>" % quoteattr(name))
        out.append('    <GridLocation value="%d,%d"/>' % (column, row))
        out.append("    <Properties>")
        for key, value in props:
            out.append("      <Property name=%s value=%s/>" % (quoteattr(key), quoteattr(value)))
        out.append("    </Properties>")
        out.append("  </Object>")
    out.append("</Objects>")
    return "\n".join(out) + "\n"


def input_header(stars, frames):
    """The first lines of a scripted solution: what playing it must earn."""
    return ["# expect: won, stars %d" % stars, "# frames: %d" % frames]


OPEN = set(".wsohc")


def thin_floor(rows):
    """Turns the rock that fills the bottom of a map into dirt: a rock pixel
    below FLOOR_ZONE that is joined to the floor row through rock and lies
    more than ROCK_SKIN pixels from every open or fluid pixel. The floor row
    stays rock, and so does the rock round every cave, channel and basin: the
    ground still holds what it held, but a finger may dig into what was a
    dead slab. Changes `rows` in place."""
    near = [[False] * WIDTH for _ in range(HEIGHT)]
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if rows[y][x] in OPEN:
                for yy in range(max(0, y - ROCK_SKIN), min(HEIGHT, y + ROCK_SKIN + 1)):
                    for xx in range(max(0, x - ROCK_SKIN), min(WIDTH, x + ROCK_SKIN + 1)):
                        near[yy][xx] = True
    joined = set()
    todo = [(x, HEIGHT - 1) for x in range(WIDTH) if rows[HEIGHT - 1][x] == "R"]
    while todo:
        x, y = todo.pop()
        if (x, y) in joined or not (0 <= x < WIDTH and FLOOR_ZONE <= y < HEIGHT) or rows[y][x] != "R":
            continue
        joined.add((x, y))
        todo.extend(((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))
    for x, y in joined:
        if y < HEIGHT - 1 and not near[y][x]:
            rows[y][x] = "D"


def write_level(name, rows, xml, script=None):
    """Writes <name>.png (one opaque palette pixel per cell: the map TOP rows
    down under copies of its first row), <name>.xml and, when there is one,
    <name>.input under Content/Tarrow/Levels/. Returns the image's path."""
    base = os.path.join(OUT, name)
    thin_floor(rows)
    write_png(base + ".png", WIDTH, IMAGE_HEIGHT,
              lambda x, y: PALETTE[rows[max(0, y - TOP)][x]] + (255,))
    with open(base + ".xml", "w") as f:
        f.write(xml)
    if script is not None:
        with open(base + ".input", "w") as f:
            f.write(script)
    return base + ".png"


def write_levels(makers, names=()):
    """Makes and writes the level of each function in `makers` (each named
    after its level), or only those named in `names` when any are."""
    os.makedirs(OUT, exist_ok=True)
    for make in makers:
        if not names or make.__name__ in names:
            make().write()
