"""What the level-pack scripts (make_levels_springs.py, make_levels_caverns.py)
share: the level size, the mapping from image pixels to view points, and the
writing of a level's three files (image, object file, scripted solution).

Every pack level is 76 x 100 pixels: the grid adds two columns each side, so
the level is exactly as wide as the game's view (80 cells of 0.8 units) and
as tall as it can be without a scroll slider. Grid column = image x + 2, grid
row = image y. Standard library only.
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


def view_point(x, y):
    """The view point (320 x 480 view) over image pixel (x, y) once the level
    rests on the screen: four points per cell, the level's bottom edge a
    little above the view's."""
    return 4.0 * x + 10.0, 4.0 * y - 22.0


def new_rows(fill):
    """A WIDTH x HEIGHT character map filled with `fill`."""
    return [[fill] * WIDTH for _ in range(HEIGHT)]


def fill_rect(rows, x0, y0, x1, y1, ch):
    """Paints the pixels x0 <= x < x1, y0 <= y < y1 (clipped to the level)."""
    for y in range(max(0, y0), min(HEIGHT, y1)):
        for x in range(max(0, x0), min(WIDTH, x1)):
            rows[y][x] = ch


def object_entry(name, column, row, kind, definition, extra):
    """One object of an object file: its grid cell and its properties, the
    type and definition file first, then the (key, value) pairs of `extra`."""
    props = [("Type", kind), ("Filename", OBJECTS + definition)]
    props.extend((key, str(value)) for key, value in extra)
    return name, column, row, props


def objects_xml(comment, properties, objects, regions=()):
    """The object file: level properties, fluid regions (x0, y0, x1, y1, fluid,
    (vx, vy)) in image pixels and objects made by object_entry."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<!-- %s -->" % comment, "<Objects>", "  <Properties>"]
    for key, value in properties:
        out.append("    <Property name=%s value=%s/>" % (quoteattr(key), quoteattr(value)))
    out.append("  </Properties>")
    for x0, y0, x1, y1, fluid, (vx, vy) in regions:
        out.append('  <Region tlCell="%d,%d" brCell="%d,%d">' % (x0 + 2, y0, x1 + 2, y1))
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


def write_level(name, rows, xml, script=None):
    """Writes <name>.png (one opaque palette pixel per cell), <name>.xml and,
    when there is one, <name>.input under Content/Tarrow/Levels/. Returns the
    image's path."""
    base = os.path.join(OUT, name)
    write_png(base + ".png", WIDTH, HEIGHT, lambda x, y: PALETTE[rows[y][x]] + (255,))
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
