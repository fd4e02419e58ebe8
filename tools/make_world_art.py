#!/usr/bin/env python3
"""Writes the level world's terrain and effect pictures to
Content/Tarrow/Textures/:

  material_outline_dirt.png   16 x 16   solid dark brown (the outline band uses the centre texel)
  material_outline_rock.png   16 x 16   solid dark slate
  material_outline_ice.png    16 x 16   solid deep ice blue
  materials_dirt.png          128 x 128 tiling brown earth with pebbles
  materials_stone_small.png   128 x 128 tiling grey cobbles
  materials_ice.png           128 x 128 tiling blue ice of cracked, shaded facets
  materials_rock_backdrop.png         256 x 256 tiling dark cave wall of rock slabs
  materials_rock_backdrop-bright.png  256 x 256 the same, lit (seen through water)
  materials_rock_backdrop-HD.png, materials_rock_backdrop-bright-HD.png
                                      512 x 512 the same two walls at twice the pixels
  pattern_wind_zone.png       64 x 64   tiling faint chevrons pointing right
  pipes_texture.png           64 x 32   a metal pipe: shaded across (v), banded along (u)
  bobber_water_tile.png       64 x 64   tiling water with ripples
  particle_wind_ribbon_4.png  16 x 64   a wind ribbon: soft across, fading to the tail
  part_sparkle_1..3.png       32 x 32   four-pointed glints of three shapes
  coal_glow.png               64 x 64   a soft round glow (tinted by the vertex colour)
  white.png                   8 x 8     plain white

The fill and backdrop pictures repeat seamlessly (their noise is periodic in
the picture size). Pictures drawn blended (ribbon, sparkles, glow, wind zone)
are stored premultiplied by their alpha. Deterministic: the noise comes from a
fixed integer hash. Standard library only; the PNG writer is the one of
make_widget_textures.py. Run again after changing this script (file names
as arguments write only those pictures); the outputs are committed.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_widget_textures import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Content", "Tarrow", "Textures")


def clamp8(v):
    return max(0, min(255, int(round(v))))


def hash01(x, y, seed):
    """A repeatable pseudo-random value in [0, 1) for an integer lattice point."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0x1000000)


def periodic_noise(x, y, cells, size, seed):
    """Smooth value noise over a `cells` x `cells` lattice that repeats every `size` pixels."""
    fx = x * cells / size
    fy = y * cells / size
    x0 = int(math.floor(fx))
    y0 = int(math.floor(fy))
    tx = fx - x0
    ty = fy - y0
    sx = tx * tx * (3 - 2 * tx)
    sy = ty * ty * (3 - 2 * ty)

    def corner(i, j):
        return hash01((x0 + i) % cells, (y0 + j) % cells, seed)

    top = corner(0, 0) * (1 - sx) + corner(1, 0) * sx
    bottom = corner(0, 1) * (1 - sx) + corner(1, 1) * sx
    return top * (1 - sy) + bottom * sy


def fractal(x, y, size, seed, base=4, octaves=4):
    total = 0.0
    weight = 1.0
    norm = 0.0
    cells = base
    for o in range(octaves):
        total += weight * periodic_noise(x, y, cells, size, seed + o * 17)
        norm += weight
        weight *= 0.5
        cells *= 2
    return total / norm


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def solid(colour):
    return lambda x, y: colour


def periodic_distance(ax, ay, bx, by, size):
    dx = abs(ax - bx)
    dy = abs(ay - by)
    dx = min(dx, size - dx)
    dy = min(dy, size - dy)
    return math.hypot(dx, dy)


def cell_points(count, size, seed):
    return [(hash01(i, 1, seed) * size, hash01(i, 2, seed) * size) for i in range(count)]


def dirt(size=128):
    pebbles = cell_points(18, size, 31)

    def pixel(x, y):
        n = fractal(x, y, size, 11)
        colour = mix((92, 58, 30), (150, 104, 60), n)
        for i, (px, py) in enumerate(pebbles):
            r = 2.0 + 3.0 * hash01(i, 3, 31)
            d = periodic_distance(x + 0.5, y + 0.5, px, py, size)
            if d < r:
                shade = 0.75 + 0.25 * (1 - d / r)
                colour = (128 * shade, 112 * shade, 96 * shade)
                break
        return (clamp8(colour[0]), clamp8(colour[1]), clamp8(colour[2]), 255)

    return pixel


def stone(size=128):
    seeds = cell_points(24, size, 47)

    def pixel(x, y):
        ds = sorted(periodic_distance(x + 0.5, y + 0.5, sx, sy, size) for sx, sy in seeds)
        edge = ds[1] - ds[0]  # small near the border between two cobbles
        n = fractal(x, y, size, 53, base=8, octaves=3)
        grey = 110 + 60 * n
        if edge < 2.0:
            grey *= 0.45 + 0.25 * edge
        return (clamp8(grey * 0.95), clamp8(grey), clamp8(grey * 1.05), 255)

    return pixel


def ice_facets(x, y, size, cells, seed):
    """The nearest two of a jittered `cells` x `cells` set of points that
    repeats every `size` pixels: (distance to the nearest, distance to the
    second, the nearest point's cell index, the offset from it)."""
    step = size / cells
    cx, cy = int(x // step), int(y // step)
    best = [(1e9, None, 0.0, 0.0), (1e9, None, 0.0, 0.0)]
    for j in range(cy - 1, cy + 2):
        for i in range(cx - 1, cx + 2):
            wi, wj = i % cells, j % cells
            px = (i + 0.15 + 0.7 * hash01(wi, wj, seed)) * step
            py = (j + 0.15 + 0.7 * hash01(wi, wj, seed + 1)) * step
            d = math.hypot(x - px, y - py)
            if d < best[0][0]:
                best = [(d, (wi, wj), x - px, y - py), best[0]]
            elif d < best[1][0]:
                best[1] = (d, (wi, wj), x - px, y - py)
    return best[0][0], best[1][0], best[0][1], best[0][2], best[0][3]


def ice(size=128):
    # Ice as a slab of frozen facets: each facet tilted its own way so that
    # it catches the light from the upper left more or less, pale cracks where
    # facets meet with a blue shadow on their lower side, a sheen across the
    # whole and a few trapped bubbles; periodic so that it tiles.
    def pixel(x, y):
        d1, d2, cell, ox, oy = ice_facets(x + 0.5, y + 0.5, size, 4, 131)
        i, j = cell
        tilt = 0.5 + 0.5 * math.sin(6.28 * hash01(i, j, 137))
        face = -(ox * (0.7 + tilt) + oy * (1.3 - tilt)) / (size / 4)
        n = fractal(x, y, size, 71, base=8, octaves=3)
        depth = 0.45 + 0.18 * face + 0.25 * hash01(i, j, 139) + 0.2 * (n - 0.5)
        colour = mix((118, 178, 224), (214, 240, 255), clamp01(depth))
        edge = d2 - d1
        shade = 1.0 - 0.35 * clamp01(1.0 - abs(edge - 3.0) / 2.0) * (1.0 if oy > 0 else 0.4)
        colour = tuple(c * shade for c in colour)
        crack = clamp01(1.0 - edge / 1.6)
        colour = mix(colour, (246, 252, 255), 0.85 * crack)
        small = fractal(x, y, size, 151, base=16, octaves=2)
        colour = mix(colour, (240, 250, 255), 0.6 * smoothstep(0.70, 0.78, small) * (1 - crack))
        sheen = math.sin(2 * math.pi * (x - y) / size * 2 + 3 * n)
        colour = mix(colour, (250, 254, 255), 0.35 * clamp01(sheen - 0.8) * 5.0)
        for b in range(6):
            bx, by = hash01(b, 0, 157) * size, hash01(b, 1, 157) * size
            r = 1.2 + 1.6 * hash01(b, 2, 157)
            dx = min(abs(x + 0.5 - bx), size - abs(x + 0.5 - bx))
            dy = min(abs(y + 0.5 - by), size - abs(y + 0.5 - by))
            d = math.hypot(dx, dy)
            if d < r + 1.0:
                ring = clamp01(1.0 - abs(d - r) / 0.8)
                colour = mix(colour, (255, 255, 255), 0.7 * ring if dy * (by - y - 0.5) >= 0 else 0.3 * ring)
        return (clamp8(colour[0]), clamp8(colour[1]), clamp8(colour[2]), 255)

    return pixel


def smoothstep(e0, e1, v):
    t = clamp01((v - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def backdrop(bright, size=256, scale=1):
    # The cave wall behind every opening and below the level's floor, where
    # the view keeps its lowest 50 points: broad slabs of layered rock, each
    # tilted its own way so that the light from the upper left catches it more
    # or less, with dark joints between them, faint strata across and grain.
    # Dark enough for water to stand out against it. `scale` draws the same
    # wall with that many pixels per pixel of the size-`size` picture (the
    # high-resolution variants).
    low, high = ((16, 14, 22), (82, 70, 84)) if not bright else ((62, 76, 96), (156, 176, 196))
    joint = (8, 7, 12) if not bright else (40, 50, 66)

    def pixel(x, y):
        fx, fy = (x + 0.5) / scale, (y + 0.5) / scale
        d1, d2, cell, ox, oy = ice_facets(fx, fy, size, 5, 211)
        tilt = 2 * math.pi * hash01(cell[0], cell[1], 223)
        light = 0.5 + 0.5 * math.cos(tilt - 2.4) * min(1.0, math.hypot(ox, oy) / (size / 7.0))
        shade = 0.35 + 0.3 * hash01(cell[0], cell[1], 227) + 0.2 * light
        strata = 0.5 + 0.5 * math.sin(2 * math.pi * (fy / size * 9 + 0.6 * fractal(fx, fy, size, 229, base=2, octaves=2)))
        n = fractal(fx, fy, size, 97, base=8, octaves=4)
        t = clamp01(shade * 0.75 + 0.12 * strata + 0.35 * (n - 0.5))
        colour = mix(low, high, t)
        edge = d2 - d1  # small along the joint between two slabs
        if edge < 3.0:
            colour = mix(joint, colour, 0.25 + 0.25 * edge)
        elif edge < 6.0:
            colour = mix(colour, high, 0.12 * (6.0 - edge) / 3.0)  # the lit lip of a slab
        return (clamp8(colour[0]), clamp8(colour[1]), clamp8(colour[2]), 255)

    return pixel


def wind_zone(size=64):
    def pixel(x, y):
        # Chevrons ">" two per tile; each a band 6 pixels wide.
        u = (x + abs((y % 32) - 16)) % 32
        a = 0.22 if u < 6 else 0.0
        v = int(round(255 * a))
        return (v, v, v, v)

    return pixel


def pipe(width=64, height=32):
    def pixel(x, y):
        across = (y + 0.5) / height  # 0 at one wall, 1 at the other
        light = 0.35 + 0.65 * math.sin(math.pi * across) ** 0.6
        highlight = math.exp(-((across - 0.3) ** 2) / 0.004) * 0.35
        band = 0.85 if (x % 32) < 3 else 1.0
        grey = 255 * min(1.0, light * band + highlight)
        if across < 0.06 or across > 0.94:
            grey *= 0.5
        return (clamp8(grey * 0.92), clamp8(grey * 0.96), clamp8(grey), 255)

    return pixel


def water_tile(size=64):
    def pixel(x, y):
        n = fractal(x, y, size, 113, base=4, octaves=3)
        ripple = 0.5 + 0.5 * math.sin(2 * math.pi * (y / size * 4 + n))
        colour = mix((40, 120, 170), (110, 200, 230), 0.5 * n + 0.5 * ripple ** 3)
        return (clamp8(colour[0]), clamp8(colour[1]), clamp8(colour[2]), 230)

    return pixel


def ribbon(x, y):
    across = 1.0 - abs((x + 0.5) / 8.0 - 1.0)
    along = 1.0 - y / 63.0
    a = max(0.0, min(1.0, across * 1.4)) * (0.2 + 0.8 * along) * 0.8
    v = int(round(255 * a))
    return (v, v, v, v)


def sparkle(shape, size=32):
    arms = (0.9, 0.7, 1.0)[shape]
    thin = (0.10, 0.16, 0.07)[shape]
    turn = (0.0, math.pi / 4, math.pi / 8)[shape]

    def pixel(x, y):
        dx = (x + 0.5) / size * 2 - 1
        dy = (y + 0.5) / size * 2 - 1
        c, s = math.cos(turn), math.sin(turn)
        rx, ry = dx * c - dy * s, dx * s + dy * c
        r = math.hypot(rx, ry)
        star = max(0.0, 1 - abs(rx) / thin - abs(ry) / arms) + max(0.0, 1 - abs(ry) / thin - abs(rx) / arms)
        core = max(0.0, 1 - r / 0.3)
        a = min(1.0, star + core)
        v = int(round(255 * a))
        return (v, v, clamp8(255 * a * 0.9 + 25 * a), v)

    return pixel


def glow(size=64):
    def pixel(x, y):
        r = math.hypot((x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1)
        a = max(0.0, 1 - r) ** 2
        v = int(round(255 * a))
        return (v, v, v, v)

    return pixel


def main(names=()):
    """Writes every picture, or only those whose file names are in `names`."""
    os.makedirs(OUT, exist_ok=True)

    def out(name, width, height, pixel):
        if not names or name in names:
            write_png(os.path.join(OUT, name), width, height, pixel)

    out("material_outline_dirt.png", 16, 16, solid((78, 50, 28, 255)))
    out("material_outline_rock.png", 16, 16, solid((52, 56, 66, 255)))
    out("material_outline_ice.png", 16, 16, solid((96, 150, 196, 255)))
    out("materials_dirt.png", 128, 128, dirt())
    out("materials_stone_small.png", 128, 128, stone())
    out("materials_ice.png", 128, 128, ice())
    out("materials_rock_backdrop.png", 256, 256, backdrop(False))
    out("materials_rock_backdrop-bright.png", 256, 256, backdrop(True))
    out("materials_rock_backdrop-HD.png", 512, 512, backdrop(False, scale=2))
    out("materials_rock_backdrop-bright-HD.png", 512, 512, backdrop(True, scale=2))
    out("pattern_wind_zone.png", 64, 64, wind_zone())
    out("pipes_texture.png", 64, 32, pipe())
    out("bobber_water_tile.png", 64, 64, water_tile())
    out("particle_wind_ribbon_4.png", 16, 64, ribbon)
    for i in range(3):
        out("part_sparkle_%d.png" % (i + 1), 32, 32, sparkle(i))
    out("coal_glow.png", 64, 64, glow())
    out("white.png", 8, 8, solid((255, 255, 255, 255)))


if __name__ == "__main__":
    main(sys.argv[1:])
