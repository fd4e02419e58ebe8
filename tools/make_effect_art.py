#!/usr/bin/env python3
"""Paints the level's effect pictures (the world's effect particles) and the
temperature-ray beams, writing each to Content/Tarrow/Textures/<name>.png and
packing them again on two atlas sheets:

  part_dig_1..13          32 x 32  crumbs of earth flung up while digging
  part_rock_1..10         32 x 32  angular slate chips knocked off rock
  part_pipe_1..9          32 x 32  flecks of metal and rust from pipes
  part_exit               64 x 64  a warm ring with glints (fluid reaching a goal)
  part_explode_1..3       64 x 64  fireballs
  part_smoke, part_smoke_2, part_smoke_white   64 x 64  puffs, dark to white
  part_spray_1..10        32 x 32  water droplets
  part_goblin_dead, _circle, _spiral           64 x 64  a pale spirit puff, ring, swirl
  obj_pulse               64 x 64  a soft white ring
  part_frost_1..5         32 x 32  frost crystals
  part_ice_shard_1..2     32 x 32  splinters of ice
  part_ember_1..2         16 x 16  glowing embers
  part_frost_puff_1..3    64 x 64  cold mist puffs
  part_drip               16 x 32  a melt drop
  part_algae_1..5         32 x 32  algae tufts (the algae cells' dots)
  part_coal_1..5          32 x 32  coal lumps (the coal cells' dots)
  part_glint              32 x 32  a cold four-pointed glint
  part_heat_texture, part_freeze_texture, part_matter_texture   32 x 64  beams

  particles.png + particles.imagelist                  the particle pictures above
  new_particle_atlas.png + new_particle_atlas.imagelist  the frost, ice and glow set

Effects are tinted by vertex colour (white unless fading) and blended
premultiplied, so the pictures carry their own colours, premultiplied.
Run again after changing this script; the outputs are committed.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402


def crumb(i):
    """An earth clump, sometimes with a smaller crumb or two beside it."""
    c = K.Canvas(32, 32)
    r = 6.0 + 4.0 * K.hash01(i, 1, 5)
    cx = 16 + (K.hash01(i, 2, 5) - 0.5) * 4
    cy = 16 + (K.hash01(i, 3, 5) - 0.5) * 4
    shade = 0.85 + 0.3 * K.hash01(i, 4, 5)
    base = K.scale_rgb(K.DIRT, shade)
    body = K.lumpy(cx, cy, r, 0.14, 3 + i % 3, i + 11)
    c.paint(body, K.lit(base, cx, cy, r, rim=K.DIRT_DARK, grain=0.35, seed=i))
    for j in range(i % 3):
        a = K.hash01(i, 10 + j, 5) * 2 * math.pi
        rr = 2.0 + 1.5 * K.hash01(i, 20 + j, 5)
        px, py = cx + math.cos(a) * (r + rr + 1), cy + math.sin(a) * (r + rr + 1)
        if 3 < px < 29 and 3 < py < 29:
            c.paint(K.circle(px, py, rr), K.lit(base, px, py, rr, rim=K.DIRT_DARK))
    # A pebble in some clumps.
    if i % 4 == 1:
        c.paint(K.circle(cx + 1.5, cy - 1, 2.2), K.lit((150, 140, 128), cx + 1.5, cy - 1, 2.2))
    return c


def chip(i):
    """A faceted slate chip: facets around an off-centre apex catch the light differently."""
    c = K.Canvas(32, 32)
    n = 4 + i % 3
    r = 7.0 + 5.0 * K.hash01(i, 1, 9)
    turn = K.hash01(i, 2, 9) * 2 * math.pi
    pts = []
    for k in range(n):
        a = turn + 2 * math.pi * (k + 0.3 * (K.hash01(i, 3 + k, 9) - 0.5)) / n
        rr = r * (0.65 + 0.35 * K.hash01(i, 20 + k, 9))
        pts.append((16 + math.cos(a) * rr, 16 + math.sin(a) * rr * 0.8))
    apex = (16 - 1.5, 16 - 1.5)
    base = K.scale_rgb(K.SLATE, 0.9 + 0.25 * K.hash01(i, 40, 9))
    for k in range(n):
        a, b = pts[k], pts[(k + 1) % n]
        mx, my = (a[0] + b[0]) / 2 - 16, (a[1] + b[1]) / 2 - 16
        k_light = 1.0 - 0.35 * (mx + my) / (abs(mx) + abs(my) + 1e-6)
        c.paint(K.polygon([apex, a, b]), K.scale_rgb(base, max(0.45, min(1.35, k_light))))
    c.outline(K.polygon(pts), K.SLATE_DARK, 1.0, 0.8)
    return c


def fleck(i):
    """A metal fleck: a bent sliver of steel or a flake of rust."""
    c = K.Canvas(32, 32)
    rusty = i % 3 == 2
    base = K.COPPER if rusty else K.STEEL
    a = K.hash01(i, 1, 13) * math.pi
    L = 6 + 5 * K.hash01(i, 2, 13)
    dx, dy = math.cos(a) * L, math.sin(a) * L
    bend = (K.hash01(i, 3, 13) - 0.5) * 6
    mx, my = 16 - dy / L * bend, 16 + dx / L * bend
    w = 1.6 + 1.2 * K.hash01(i, 4, 13)
    shape = K.union(K.segment(16 - dx, 16 - dy, mx, my, w), K.segment(mx, my, 16 + dx, 16 + dy, w))
    if rusty:
        shape = K.lumpy(16, 16, 5 + 2 * K.hash01(i, 5, 13), 0.12, 3, i)
    c.paint(shape, K.lit(base, 16, 16, L, light=0.6, shadow=0.5, grain=0.3 if rusty else 0.0, seed=i))
    c.paint(K.segment(16 - dx * 0.6, 16 - dy * 0.6 - 0.8, mx, my - 0.8, 0.5), (250, 250, 255), 0.0 if rusty else 0.7)
    return c


def exit_ring():
    c = K.Canvas(64, 64)
    c.glow(32, 32, 30, K.WARM, 0.5)
    c.paint(K.ring(32, 32, 22, 2.5), (255, 235, 170), 0.9, soft=2.0)
    for k in range(6):
        a = k * math.pi / 3 + 0.3
        x, y = 32 + math.cos(a) * 22, 32 + math.sin(a) * 22
        c.paint(K.polygon(K.star_points(x, y, 5, 1.2, 4)), (255, 255, 235))
    return c


def fireball(i):
    c = K.Canvas(64, 64)
    body = K.lumpy(32, 32, 22 - 2 * i, 0.18, 5 + i, 60 + i)
    stops = [(0.0, (255, 255, 225)), (0.35, (255, 220, 110)), (0.7, K.FIRE), (1.0, (170, 40, 10))]
    fill = K.radial(31, 31, 23 - 2 * i, stops)

    def flame(x, y, d):
        n = K.noise(x, y, 5.0, 70 + i)
        return K.mix(fill(x, y, d), (255, 250, 200), 0.35 * max(0.0, n - 0.5))

    c.paint(body, flame, 1.0, soft=2.5)
    # Tongues of flame beyond the body.
    for k in range(5 + i):
        a = K.hash01(k, i, 71) * 2 * math.pi
        x, y = 32 + math.cos(a) * (20 - i), 32 + math.sin(a) * (20 - i)
        c.paint(K.circle(x, y, 4 + 2 * K.hash01(k, i, 72)), fill, 0.85, soft=2.0)
    c.glow(32, 32, 30, (255, 180, 80), 0.35)
    return c


def puff(base, alpha, seed, lumps=6, size=64):
    """A round puff built from overlapping soft blobs, lighter at the top."""
    c = K.Canvas(size, size)
    s = size / 64.0
    for k in range(lumps):
        a = 2 * math.pi * k / lumps + K.hash01(k, 1, seed)
        d = (8 + 6 * K.hash01(k, 2, seed)) * s
        r = (11 + 5 * K.hash01(k, 3, seed)) * s
        x, y = size / 2 + math.cos(a) * d, size / 2 + math.sin(a) * d
        c.paint(K.circle(x, y, r), lambda px, py, dd: K.scale_rgb(base, 0.85 + 0.3 * K.clamp01((size - py) / size)),
                alpha * 0.55, soft=6.0 * s)
    c.paint(K.circle(size / 2, size / 2, 14 * s), base, alpha * 0.5, soft=8.0 * s)
    return c


def droplets(i):
    c = K.Canvas(32, 32)
    count = 1 + i % 4
    for k in range(count):
        r = (5.5 if k == 0 else 2.0 + 1.5 * K.hash01(i, k, 21)) * (1.0 if count < 3 else 0.8)
        x = 16 + (0 if k == 0 else (K.hash01(i, k + 5, 21) - 0.5) * 18)
        y = 16 + (0 if k == 0 else (K.hash01(i, k + 9, 21) - 0.5) * 18)
        tail = K.union(K.circle(x, y, r), K.polygon([(x - r * 0.8, y - r * 0.5), (x + r * 0.8, y - r * 0.5),
                                                         (x, y - r * 2.2)])) if i % 2 == 0 else K.circle(x, y, r)
        c.paint(tail, K.lit(K.WATER, x, y, r, light=0.5, shadow=0.3), 0.85)
        c.paint(K.circle(x - r * 0.35, y - r * 0.35, r * 0.3), K.WATER_LIGHT, 0.9)
    return c


def spirit():
    c = K.Canvas(64, 64)
    body = K.union(K.ellipse(32, 30, 14, 16), K.polygon([(18, 32), (46, 32), (40, 58), (34, 50), (28, 58), (24, 50)]))
    c.paint(body, lambda x, y, d: K.mix((225, 255, 230), (140, 210, 170), K.clamp01((y - 16) / 44.0)), 0.75, soft=2.0)
    for ex in (26, 38):
        c.paint(K.ellipse(ex, 28, 2.5, 3.5), (40, 70, 60), 0.8)
    c.glow(32, 32, 30, (180, 255, 200), 0.3)
    return c


def spirit_circle():
    c = K.Canvas(64, 64)
    c.paint(K.ring(32, 32, 24, 2.0), (200, 255, 215), 0.8, soft=2.5)
    c.paint(K.ring(32, 32, 17, 1.0), (230, 255, 235), 0.5, soft=2.0)
    return c


def spirit_spiral():
    c = K.Canvas(64, 64)

    def d(x, y):
        r = math.hypot(x - 32, y - 32)
        a = math.atan2(y - 32, x - 32)
        # Distance to the nearest turn of an Archimedean spiral r = 4 a.
        turns = (r - 4.0 * (a + math.pi)) / (8.0 * math.pi)
        return abs(turns - round(turns)) * 8.0 * math.pi - 1.6 + max(0.0, r - 27.0)

    c.paint(d, (210, 255, 220), 0.8)
    return c


def pulse():
    c = K.Canvas(64, 64)
    c.paint(K.ring(32, 32, 24, 3.0), (255, 255, 255), 0.9, soft=4.0)
    c.paint(K.ring(32, 32, 24, 1.0), (255, 255, 255), 1.0)
    return c


def frost(i):
    """A six-armed frost crystal with side twigs; the number picks its proportions."""
    c = K.Canvas(32, 32)
    L = 10 + (i % 3)
    twig = 0.35 + 0.1 * i
    turn = i * 0.25
    parts = []
    for k in range(6):
        a = turn + k * math.pi / 3
        ex, ey = 16 + math.cos(a) * L, 16 + math.sin(a) * L
        parts.append(K.segment(16, 16, ex, ey, 1.0))
        mx, my = 16 + math.cos(a) * L * 0.55, 16 + math.sin(a) * L * 0.55
        for side in (-1, 1):
            b = a + side * 0.8
            parts.append(K.segment(mx, my, mx + math.cos(b) * L * twig, my + math.sin(b) * L * twig, 0.7))
    c.glow(16, 16, 14, (120, 200, 255), 0.35)
    c.paint(K.union(*parts), (225, 248, 255))
    c.paint(K.circle(16, 16, 2.2), (255, 255, 255))
    return c


def shard(i):
    c = K.Canvas(32, 32)
    pts = [(6, 27), (14 + 4 * i, 3), (26, 22)] if i == 0 else [(9, 29), (12, 4), (20, 2), (24, 26)]
    body = K.polygon(pts)
    c.paint(body, lambda x, y, d: K.mix(K.ICE, (120, 190, 235), K.clamp01((x - 6) / 22.0)), 0.75)
    c.outline(body, (255, 255, 255), 1.0, 0.9)
    c.paint(K.segment(pts[0][0] + 3, pts[0][1] - 3, pts[1][0], pts[1][1] + 4, 0.6), (255, 255, 255), 0.8)
    return c


def ember(i):
    c = K.Canvas(16, 16)
    c.glow(8, 8, 8, (255, 140, 40), 0.9)
    c.paint(K.circle(8, 8, 2.2 + i * 0.6), (255, 230, 150), soft=1.5)
    return c


def drip():
    c = K.Canvas(16, 32)
    shape = K.union(K.circle(8, 21, 5), K.polygon([(3.5, 19), (12.5, 19), (8, 6)]))
    c.paint(shape, K.lit((150, 215, 245), 8, 21, 5, light=0.5, shadow=0.3), 0.85)
    c.paint(K.circle(6.5, 19.5, 1.4), (255, 255, 255), 0.9)
    return c


def glint():
    c = K.Canvas(32, 32)
    c.paint(K.polygon(K.star_points(16, 16, 15, 2.0, 4)), (235, 250, 255), 0.9, soft=1.5)
    c.paint(K.polygon(K.star_points(16, 16, 8, 1.5, 4, math.pi / 4)), (200, 235, 255), 0.6, soft=1.5)
    c.glow(16, 16, 9, (255, 255, 255), 0.6)
    return c


def algae(i):
    """A tuft of algae: a few rounded fronds from one root, in mossy greens."""
    c = K.Canvas(32, 32)
    fronds = 3 + i % 3
    for k in range(fronds):
        a = -math.pi / 2 + (k - (fronds - 1) / 2.0) * 0.55 + (K.hash01(i, k, 41) - 0.5) * 0.3
        L = 9 + 4 * K.hash01(i, k + 7, 41)
        tip = (16 + math.cos(a) * L, 22 + math.sin(a) * L)
        shade = 0.8 + 0.4 * K.hash01(i, k + 13, 41)
        c.paint(K.segment(16, 22, tip[0], tip[1], 2.6), K.lit(K.scale_rgb(K.MOSS, shade), 16, 16, 12, light=0.5))
    c.paint(K.ellipse(16, 24, 6, 3.5), K.lit((50, 100, 40), 16, 24, 6))
    return c


def coal(i):
    """A lump of coal: a dark faceted body with a cold sheen on its lit facets."""
    c = K.Canvas(32, 32)
    n = 5 + i % 3
    pts = []
    for k in range(n):
        a = 2 * math.pi * k / n + K.hash01(i, k, 43) * 0.5
        r = 9 + 4 * K.hash01(i, k + 9, 43)
        pts.append((16 + math.cos(a) * r, 16 + math.sin(a) * r))
    for k in range(n):
        a, b = pts[k], pts[(k + 1) % n]
        mx, my = (a[0] + b[0]) / 2 - 16, (a[1] + b[1]) / 2 - 16
        light = 1.0 - 0.5 * (mx + my) / (abs(mx) + abs(my) + 1e-6)
        c.paint(K.polygon([(15, 15), a, b]), K.scale_rgb((46, 44, 50), max(0.5, light)))
    c.outline(K.polygon(pts), (20, 18, 22), 1.0)
    return c


def beam(core, edge, seed):
    """A ray texture: bright core along v (the beam's length runs along the rows),
    soft edges across u, with faint moving bands the scroll turns into flow."""
    c = K.Canvas(32, 64)
    for y in range(64):
        for x in range(32):
            across = abs((x + 0.5) / 16.0 - 1.0)
            band = 0.8 + 0.2 * math.sin(2 * math.pi * (y / 16.0 + K.noise(x, y % 64, 6.0, seed) * 0.5))
            a = (1.0 - across) ** 1.5 * band
            col = K.mix(core, edge, K.clamp01(across * 1.3))
            c.blend(x, y, col, K.clamp01(a))
    return c


def main():
    effects = {}
    for i in range(13):
        effects["part_dig_%d.png" % (i + 1)] = crumb(i)
    for i in range(10):
        effects["part_rock_%d.png" % (i + 1)] = chip(i)
    for i in range(9):
        effects["part_pipe_%d.png" % (i + 1)] = fleck(i)
    effects["part_exit.png"] = exit_ring()
    for i in range(3):
        effects["part_explode_%d.png" % (i + 1)] = fireball(i)
    effects["part_smoke.png"] = puff((80, 76, 74), 1.0, 81)
    effects["part_smoke_2.png"] = puff((165, 160, 158), 0.75, 82)
    effects["part_smoke_white.png"] = puff((245, 245, 245), 0.7, 83)
    for i in range(10):
        effects["part_spray_%d.png" % (i + 1)] = droplets(i)
    effects["part_goblin_dead.png"] = spirit()
    effects["part_goblin_dead_circle.png"] = spirit_circle()
    effects["part_goblin_dead_spiral.png"] = spirit_spiral()
    effects["obj_pulse.png"] = pulse()

    cold = {}
    for i in range(5):
        cold["part_frost_%d.png" % (i + 1)] = frost(i)
    for i in range(2):
        cold["part_ice_shard_%d.png" % (i + 1)] = shard(i)
    for i in range(2):
        cold["part_ember_%d.png" % (i + 1)] = ember(i)
    for i in range(3):
        cold["part_frost_puff_%d.png" % (i + 1)] = puff((205, 235, 255), 0.6, 90 + i)
    cold["part_drip.png"] = drip()
    for i in range(5):
        cold["part_algae_%d.png" % (i + 1)] = algae(i)
        cold["part_coal_%d.png" % (i + 1)] = coal(i)
    cold["part_glint.png"] = glint()

    beams = {
        "part_heat_texture.png": beam((255, 250, 210), (255, 110, 20), 101),
        "part_freeze_texture.png": beam((245, 255, 255), (60, 170, 255), 102),
        "part_matter_texture.png": beam((240, 220, 255), (130, 60, 170), 103),
    }

    for group in (effects, cold, beams):
        for name, canvas in group.items():
            canvas.save(os.path.join(K.TEXTURES, name))
    K.pack_atlas(sorted(effects.items()), "particles.png", "particles.imagelist")
    K.pack_atlas(sorted(cold.items()), "new_particle_atlas.png", "new_particle_atlas.imagelist", width=256)


if __name__ == "__main__":
    main()
