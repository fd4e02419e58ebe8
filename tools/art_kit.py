#!/usr/bin/env python3
"""A small drawing kit shared by the scripts that paint the game's pictures
(make_effect_art.py, make_object_art.py, make_ingame_ui_atlas.py,
make_screen_art.py and, for shapes and image lists, the others).

Shapes are signed distance functions in pixel units (negative inside), so
their edges come out anti-aliased without supersampling. A `Canvas` holds
premultiplied RGBA floats in [0, 1]; `paint` lays a shape over it with the
"over" operator, taking its colour from a function of the position so that
shading (light from the upper left) is a one-liner. `pack_atlas` places
finished canvases on one sheet and writes the sheet and its image list in the
engine's format. Standard library only (WebP through the cwebp program); the
PNG writer is the one of make_widget_textures.py. Everything is deterministic (the noise is a fixed
integer hash).
"""

import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_widget_textures import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTURES = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")

# The shared palette: earthy browns, slate, cyan water, warm highlights.
DIRT = (128, 86, 46)
DIRT_DARK = (78, 50, 28)
SLATE = (96, 102, 114)
SLATE_DARK = (52, 56, 66)
STEEL = (150, 160, 172)
BRASS = (196, 150, 70)
COPPER = (176, 98, 56)
WATER = (70, 180, 230)
WATER_LIGHT = (190, 240, 255)
WARM = (255, 200, 90)
FIRE = (255, 130, 30)
OOZE = (120, 60, 150)
ICE = (200, 240, 255)
MOSS = (70, 140, 60)


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def hash01(x, y, seed):
    """A repeatable pseudo-random value in [0, 1) for an integer lattice point."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0x1000000)


def noise(x, y, scale, seed):
    """Smooth value noise with features about `scale` pixels apart."""
    fx, fy = x / scale, y / scale
    x0, y0 = int(math.floor(fx)), int(math.floor(fy))
    tx, ty = fx - x0, fy - y0
    sx, sy = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a = hash01(x0, y0, seed) * (1 - sx) + hash01(x0 + 1, y0, seed) * sx
    b = hash01(x0, y0 + 1, seed) * (1 - sx) + hash01(x0 + 1, y0 + 1, seed) * sx
    return a * (1 - sy) + b * sy


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def scale_rgb(c, k):
    return tuple(v * k for v in c)


# ---- Signed distances (pixels; negative inside) ---------------------------------------------


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Scaled circle distance: exact enough for the gentle ellipses drawn here.
    k = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k


def box(cx, cy, hw, hh, radius=0.0):
    def d(x, y):
        qx = abs(x - cx) - hw + radius
        qy = abs(y - cy) - hh + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return d


def segment(ax, ay, bx, by, r):
    """A capsule: the segment a-b thickened by r."""
    vx, vy = bx - ax, by - ay
    ll = vx * vx + vy * vy or 1e-9

    def d(x, y):
        t = clamp01(((x - ax) * vx + (y - ay) * vy) / ll)
        return math.hypot(x - ax - vx * t, y - ay - vy * t) - r

    return d


def ring(cx, cy, r, half_width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half_width


def polygon(points):
    """Any simple polygon (either winding)."""
    n = len(points)

    def d(x, y):
        best = 1e9
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            vx, vy = bx - ax, by - ay
            ll = vx * vx + vy * vy or 1e-9
            t = clamp01(((x - ax) * vx + (y - ay) * vy) / ll)
            best = min(best, math.hypot(x - ax - vx * t, y - ay - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * vx / (by - ay):
                inside = not inside
        return -best if inside else best

    return d


def star_points(cx, cy, outer, inner, count=5, turn=0.0):
    """The corners of a star with `count` tips, the first pointing up (turned by `turn`)."""
    pts = []
    for i in range(count * 2):
        r = outer if i % 2 == 0 else inner
        a = turn + math.pi * i / count - math.pi / 2
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def lumpy(cx, cy, r, wobble, lobes, seed):
    """A blob whose radius wanders by `wobble` (a fraction) around the angle."""
    phases = [hash01(i, 7, seed) * 2 * math.pi for i in range(3)]

    def d(x, y):
        a = math.atan2(y - cy, x - cx)
        k = 1.0
        for i, ph in enumerate(phases):
            k += wobble / (i + 1) * math.sin((lobes + 2 * i) * a + ph)
        return math.hypot(x - cx, y - cy) - r * k

    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def shell(shape, width):
    """The band of `width` pixels centred on the outline of `shape`."""
    return lambda x, y: abs(shape(x, y)) - width / 2.0


# ---- Canvas ---------------------------------------------------------------------------------


class Canvas:
    """Premultiplied RGBA floats, rows from the top."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, rgb, alpha):
        """Lays colour rgb (0-255) with coverage alpha over pixel (x, y)."""
        if alpha <= 0.0:
            return
        p = self.px[y * self.width + x]
        keep = 1.0 - alpha
        p[0] = rgb[0] / 255.0 * alpha + p[0] * keep
        p[1] = rgb[1] / 255.0 * alpha + p[1] * keep
        p[2] = rgb[2] / 255.0 * alpha + p[2] * keep
        p[3] = alpha + p[3] * keep

    def add(self, x, y, rgb, alpha):
        """Additive light (for glows): brightens without covering."""
        p = self.px[y * self.width + x]
        for i in range(3):
            p[i] = min(1.0, p[i] + rgb[i] / 255.0 * alpha)
        p[3] = min(1.0, p[3] + alpha * 0.5)

    def fill(self, shape, source, soft=1.0, bounds=None):
        """Lays source(x, y, d) -> (rgb, opacity) over the pixels inside `shape`
        (sampled at pixel centres; d = distance), the edge ramped over `soft`
        pixels. `bounds` (x0, y0, x1, y1) limits the pixels visited."""
        x0, y0, x1, y1 = bounds or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                px, py = x + 0.5, y + 0.5
                d = shape(px, py)
                cover = clamp01(0.5 - d / soft)
                if cover <= 0.0:
                    continue
                rgb, opacity = source(px, py, d)
                self.blend(x, y, rgb, cover * opacity)

    def paint(self, shape, colour, opacity=1.0, soft=1.0, bounds=None):
        """Fills `shape`; colour is an rgb tuple or colour(x, y, d) -> rgb (d = distance).
        `soft` widens the edge ramp (pixels) for blurry shapes."""
        fn = colour if callable(colour) else None
        op = opacity if callable(opacity) else None
        self.fill(shape, lambda x, y, d: (fn(x, y, d) if fn else colour, op(x, y) if op else opacity),
                  soft, bounds)

    def paint_rgba(self, shape, colour, soft=1.0, bounds=None):
        """Fills `shape` with straight RGBA (0-255), or colour(x, y) -> RGBA:
        the colour's own alpha is its opacity."""
        fn = colour if callable(colour) else None

        def source(x, y, d):
            c = fn(x, y) if fn else colour
            return c, c[3] / 255.0

        self.fill(shape, source, soft, bounds)

    def glow(self, cx, cy, radius, rgb, strength=1.0, power=2.0):
        """A soft additive light falling off to nothing at `radius`."""
        for y in range(self.height):
            for x in range(self.width):
                r = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
                if r < 1.0:
                    self.add(x, y, rgb, strength * (1.0 - r) ** power)

    def outline(self, shape, rgb, width=1.0, opacity=1.0):
        """A line along the shape's edge, centred on it."""
        self.paint(lambda x, y: abs(shape(x, y)) - width / 2.0, rgb, opacity)

    def pixel(self, x, y):
        p = self.px[y * self.width + x]
        return tuple(int(round(255 * clamp01(v))) for v in p)

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_png(path, self.width, self.height, self.pixel)

    def save_webp(self, path):
        """Writes the canvas as a lossless WebP (through cwebp, Debian's webp
        package), every pixel as painted, transparent ones included."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "canvas.png")
            write_png(png, self.width, self.height, self.pixel)
            subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", "-metadata", "none", png, "-o", path],
                           check=True)


def lit(base, cx, cy, radius, light=0.35, shadow=0.45, rim=None, grain=0.0, seed=0):
    """A colour function shading a roundish body lit from the upper left:
    brighter towards (cx - r/2, cy - r/2), darker at the lower right, with
    optional darker rim within 1.5 px of the edge and value-noise grain."""

    def colour(x, y, d):
        lx = ((x - cx) + (y - cy)) / (2.0 * radius)  # -1 upper left .. 1 lower right
        k = 1.0 + light * clamp01(-lx * 1.4) - shadow * clamp01(lx)
        if grain:
            k *= 1.0 + grain * (noise(x, y, 2.5, seed) - 0.5)
        c = scale_rgb(base, k)
        if rim is not None and d > -1.6:
            c = mix(c, rim, 0.7)
        return tuple(min(255.0, max(0.0, v)) for v in c)

    return colour


def radial(cx, cy, radius, stops):
    """Colour by distance from a centre through (t, rgb) stops, t in [0, 1]."""

    def colour(x, y, d):
        t = clamp01(math.hypot(x - cx, y - cy) / radius)
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t <= t1:
                return mix(c0, c1, (t - t0) / ((t1 - t0) or 1.0))
        return stops[-1][1]

    return colour


def gold_star(canvas, cx, cy, outer, inner):
    """Paints the game's five-pointed gold star (stars earned, star seeds full); returns its shape."""
    shape = polygon(star_points(cx, cy, outer, inner, 5))
    canvas.paint(shape, radial(cx - 0.18 * outer, cy - 0.27 * outer, 1.15 * outer,
                               [(0, (255, 255, 210)), (0.55, (255, 210, 75)), (1, (215, 135, 30))]))
    return shape


# ---- Files ---------------------------------------------------------------------------------


def write_file(path, data):
    """Writes text or bytes, making the folder first."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def sprite_animation(name, mode, fps, frames, base_path, atlas, comment=None):
    """The lines of one looping sprite animation; frames are the attribute
    texts of its <Frame> elements ('name="a.png" repeat="3"')."""
    out = ["  <!-- %s -->" % comment] if comment else []
    out.append('  <Animation name="%s" playbackMode="%s" fps="%g" loopCount="-1" textureBasePath="%s" atlas="%s">'
               % (name, mode, fps, base_path, atlas))
    out += ["    <Frame %s/>" % f for f in frames]
    out.append("  </Animation>")
    return out


def sprite_xml(animations, comment=None):
    """A sprite file holding the animations (line lists of sprite_animation)."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if comment is not None:
        lines.append("<!-- %s -->" % comment)
    lines.append("<Sprite>")
    for a in animations:
        lines.extend(a)
    lines.append("</Sprite>")
    return "\n".join(lines) + "\n"


def linear_curve_xml(keys, pre="Constant", post="Constant", comment=None):
    """A linear curve file through the (position, value) keys; pre and post
    say what it does outside them ("Constant", "Cycle")."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if comment is not None:
        lines.append("<!-- %s -->" % comment)
    lines += ['<Curve type="linear">', '  <PreLoop value="%s"/>' % pre, '  <PostLoop value="%s"/>' % post, "  <Keys>"]
    lines += ['    <Key position="%g" value="%g"/>' % (t, v) for t, v in keys]
    lines += ["  </Keys>", "</Curve>"]
    return "\n".join(lines) + "\n"


# ---- Atlas ----------------------------------------------------------------------------------


def shelf_pack(sizes, width, gap=2):
    """Places (name, w, h) pictures on shelves of a sheet `width` wide, the
    tallest first (then by name), `gap` clear pixels apart so that linear
    filtering never bleeds one into the next. Returns ({name: (x, y)}, height)
    with the height rounded up to a power of two."""
    x = y = shelf = 0
    places = {}
    for name, w, h in sorted(sizes, key=lambda e: (-e[2], e[0])):
        if x + w > width:
            x = 0
            y += shelf + gap
            shelf = 0
        places[name] = (x, y)
        x += w + gap
        shelf = max(shelf, h)
    height = 1
    while height < y + shelf:
        height *= 2
    return places, height


def image_list_xml(sheet_file, width, height, base_path, images, comment=None):
    """An image list in the engine's format: the sheet `sheet_file` (its path
    in the content), and (name, x, y, w, h) rectangles in the order given."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if comment is not None:
        lines.append("<!-- %s -->" % comment)
    lines.append('<ImageList imgSize="%d %d" file="%s" textureBasePath="%s">'
                 % (width, height, sheet_file, base_path))
    for name, x, y, w, h in images:
        lines.append('  <Image name="%s" rect="%d %d %d %d" offset="0 0"/>' % (name, x, y, w, h))
    lines.append("</ImageList>")
    return "\n".join(lines) + "\n"


def pack_atlas(entries, sheet_name, list_name, base_path="/Tarrow/Textures/", width=512, gap=2,
               comment=None, sheet_folder="/Tarrow/Textures/"):
    """Places (name, Canvas) entries on shelves of one sheet and writes the sheet
    (Content/Tarrow/Textures/<sheet_name>) and its image list (<list_name>),
    the pictures in name order. Returns the sheet's height."""
    canvases = dict(entries)
    places, height = shelf_pack([(n, c.width, c.height) for n, c in entries], width, gap)
    sheet = [(0, 0, 0, 0)] * (width * height)
    for name, (px, py) in places.items():
        canvas = canvases[name]
        for yy in range(canvas.height):
            for xx in range(canvas.width):
                sheet[(py + yy) * width + px + xx] = canvas.pixel(xx, yy)
    write_png(os.path.join(TEXTURES, sheet_name), width, height, lambda x, y: sheet[y * width + x])
    if comment is None:
        comment = "Generated by tools/%s; run it again instead of editing." % os.path.basename(sys.argv[0])
    images = [(n,) + places[n] + (canvases[n].width, canvases[n].height) for n in sorted(places)]
    with open(os.path.join(TEXTURES, list_name), "w") as f:
        f.write(image_list_xml(sheet_folder + sheet_name, width, height, base_path, images, comment))
    return height
