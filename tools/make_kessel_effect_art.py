#!/usr/bin/env python3
"""Paints the earlier game's effect particle pictures.

    python3 tools/make_kessel_effect_art.py

A level of the earlier game keeps one list of small effect pictures; its
particles name them by position in that list (the world's effect list in
earlier_game/world/KesselWorldLoading.cpp). The pictures are drawn here by
what the particles show: dirt crumbs thrown by digging, rock shards, puffs of
eaten and burnt algae, smoke, splashes, the soft white puff of spouts and
rings, the blast flash, the switch pulse ring, converter glints tinted by
fluid, coal embers, frost wisps, glow, snowflake and sparkle of icy objects,
the bubbles of poison bobbers, balloon shreds and dirt flakes.

Each is a 32 x 32 (or 64 x 64 for the glows) RGBA PNG under
Content/Kessel/Textures/. Particles turn freely, so the pictures are drawn
without an up direction. Deterministic: the noise is art_kit's fixed hash.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import art_kit as K  # noqa: E402

OUT = os.path.normpath(os.path.join(HERE, "..", "Content", "Kessel", "Textures"))

WHITE = (255, 255, 255)
SMOKE = (196, 200, 206)
DARK_SMOKE = (70, 72, 78)
ALGAE = (88, 150, 70)
MUD = (96, 70, 40)
POISON = (150, 80, 170)
LAVA = (255, 120, 30)
EMBER = (255, 110, 40)
RUBBER = (214, 74, 60)


def save(canvas, name):
    path = os.path.join(OUT, name)
    canvas.save(path)
    print(os.path.relpath(path, os.path.join(HERE, "..")))


def soft_puff(name, rgb, seed, size=32, lumps=True, opacity=0.9):
    """A soft round puff, slightly lumpy, brighter in the middle."""
    c = K.Canvas(size, size)
    h = size / 2.0
    shape = K.lumpy(h, h, h * 0.8, 0.08, 3, seed) if lumps else K.circle(h, h, h * 0.72)
    centre = K.scale_rgb(rgb, 1.15)
    c.paint(shape, K.radial(h - 2, h - 2, h * 0.9, [(0.0, centre), (1.0, K.scale_rgb(rgb, 0.8))]),
            opacity=lambda x, y: opacity * K.clamp01(1.35 - math.hypot(x - h, y - h) / (h * 0.8)), soft=h * 0.25)
    save(c, name)


def crumb(name, seed):
    """A dirt crumb: a lumpy brown lump lit from one side, with grain."""
    c = K.Canvas(32, 32)
    r = 8.0 + 4.0 * K.hash01(seed, 1, 7)
    shape = K.lumpy(16, 16, r, 0.1, 3 + seed % 2, seed)
    base = K.mix(K.DIRT, K.DIRT_DARK, 0.6 * K.hash01(seed, 2, 7))
    c.paint(shape, K.lit(base, 16, 16, r, light=0.4, shadow=0.5, rim=K.DIRT_DARK, grain=0.3, seed=seed))
    save(c, name)


def shard(name, seed):
    """A rock shard: an irregular slate polygon with a light facet."""
    c = K.Canvas(32, 32)
    points = []
    corners = 4 + seed % 3
    for k in range(corners):
        a = 2 * math.pi * k / corners + 0.5 * K.hash01(seed, k, 3)
        r = 8 + 7 * K.hash01(seed, k, 5)
        points.append((16 + r * math.cos(a), 16 + r * math.sin(a)))
    shape = K.polygon(points)
    c.paint(shape, K.lit(K.SLATE, 16, 16, 12, light=0.5, shadow=0.5, rim=K.SLATE_DARK, grain=0.2, seed=seed))
    save(c, name)


def splash(name):
    """A few water drops flung apart."""
    c = K.Canvas(32, 32)
    for k, (x, y, r) in enumerate(((16, 16, 6), (7, 9, 3), (25, 8, 2.5), (24, 24, 3), (8, 24, 2.2))):
        c.paint(K.circle(x, y, r), K.lit(K.WATER, x, y, r, light=0.6, shadow=0.3, rim=(40, 120, 170)))
        c.paint(K.circle(x - r * 0.35, y - r * 0.35, r * 0.3), K.WATER_LIGHT, opacity=0.8)
    save(c, name)


def flash(name, size=64):
    """The blast: a white-hot core in a warm glow."""
    c = K.Canvas(size, size)
    h = size / 2.0
    c.paint(K.circle(h, h, h * 0.95), K.radial(h, h, h * 0.95, [(0.0, WHITE), (0.3, K.WARM), (1.0, K.FIRE)]),
            opacity=lambda x, y: K.clamp01(1.0 - math.hypot(x - h, y - h) / (h * 0.95)) ** 1.2, soft=h * 0.3)
    save(c, name)


def pulse_ring(name, size=64):
    """The switch pulse: a bright ring fading inward."""
    c = K.Canvas(size, size)
    h = size / 2.0
    c.paint(K.ring(h, h, h * 0.78, h * 0.12), (230, 250, 255), soft=2.5)
    c.paint(K.circle(h, h, h * 0.7), (160, 220, 255),
            opacity=lambda x, y: 0.35 * K.clamp01(math.hypot(x - h, y - h) / (h * 0.7)) ** 2, soft=2.0)
    save(c, name)


def glint(name, rgb, pointed):
    """A converter's glint: a round sparkle, or a four-pointed one."""
    c = K.Canvas(32, 32)
    if pointed:
        c.paint(K.polygon(K.star_points(16, 16, 14, 3.5, 4)), K.radial(16, 16, 14, [(0.0, WHITE), (1.0, rgb)]))
    else:
        c.paint(K.circle(16, 16, 10), K.radial(16, 16, 10, [(0.0, WHITE), (0.5, rgb), (1.0, rgb)]),
                opacity=lambda x, y: K.clamp01(1.1 - math.hypot(x - 16, y - 16) / 10.0), soft=4.0)
    save(c, name)


def ember(name, seed):
    """A glowing speck of coal: hot centre, dark red edge."""
    c = K.Canvas(32, 32)
    shape = K.lumpy(16, 16, 7, 0.15, 5, seed)
    c.paint(shape, K.radial(15, 15, 8, [(0.0, (255, 240, 160)), (0.5, EMBER), (1.0, (150, 30, 20))]))
    c.glow(16, 16, 15, EMBER, 0.5)
    save(c, name)


def wisp(name, seed):
    """A frost wisp: a soft stretched cloud of cold air."""
    c = K.Canvas(32, 32)
    stretch = 1.4 + 0.4 * K.hash01(seed, 3, 1)
    shape = K.ellipse(16, 16, 14, 14 / stretch)
    c.paint(shape, K.radial(16, 16, 14, [(0.0, WHITE), (1.0, K.ICE)]),
            opacity=lambda x, y: K.clamp01(1.3 - math.hypot(x - 16, (y - 16) * stretch) / 14.0)
            * (0.7 + 0.3 * K.noise(x, y, 4.0, seed)), soft=4.0)
    save(c, name)


def snowflake(name):
    """Six arms with side twigs."""
    c = K.Canvas(32, 32)
    arms = []
    for k in range(6):
        a = k * math.pi / 3
        ex, ey = 16 + 13 * math.cos(a), 16 + 13 * math.sin(a)
        arms.append(K.segment(16, 16, ex, ey, 1.3))
        mx, my = 16 + 8 * math.cos(a), 16 + 8 * math.sin(a)
        for side in (-1, 1):
            b = a + side * math.pi / 4
            arms.append(K.segment(mx, my, mx + 4 * math.cos(b), my + 4 * math.sin(b), 1.0))
    c.paint(K.union(*arms), K.ICE)
    c.paint(K.circle(16, 16, 2.5), WHITE)
    save(c, name)


def sparkle(name):
    """A thin four-pointed sparkle with a bright centre."""
    c = K.Canvas(32, 32)
    c.paint(K.polygon(K.star_points(16, 16, 15, 2.2, 4)), K.radial(16, 16, 15, [(0.0, WHITE), (1.0, K.ICE)]))
    c.glow(16, 16, 9, WHITE, 0.6)
    save(c, name)


def glow(name, rgb, size=64):
    """A wide soft glow, strongest in the middle."""
    c = K.Canvas(size, size)
    h = size / 2.0
    c.paint(K.circle(h, h, h), rgb, opacity=lambda x, y: K.clamp01(1.0 - math.hypot(x - h, y - h) / h) ** 2,
            soft=h * 0.2)
    save(c, name)


def haze(name, size=64):
    """The shimmer above hot coal: a warm, faint, uneven cloud."""
    c = K.Canvas(size, size)
    h = size / 2.0
    c.paint(K.circle(h, h, h), K.radial(h, h, h, [(0.0, (255, 190, 110)), (1.0, EMBER)]),
            opacity=lambda x, y: 0.55 * K.clamp01(1.0 - math.hypot(x - h, y - h) / h) ** 1.5
            * (0.6 + 0.4 * K.noise(x, y, 6.0, 61)), soft=h * 0.25)
    save(c, name)


def ribbon(name, width=64, height=16):
    """A streak of moving air: white along its length, fading at both ends and edges."""
    c = K.Canvas(width, height)
    mid = (height - 1) / 2.0
    c.paint(K.box(width / 2.0, height / 2.0, width / 2.0, height / 2.0), WHITE,
            opacity=lambda x, y: 0.8 * math.sin(math.pi * K.clamp01((x + 0.5) / width))
            * K.clamp01(1.0 - abs(y - mid) / (mid + 0.5)) ** 1.5)
    save(c, name)


def bubble(name, rgb, seed):
    """A see-through bubble: a tinted rim and a highlight."""
    c = K.Canvas(32, 32)
    r = 11 + 2 * K.hash01(seed, 0, 9)
    c.paint(K.circle(16, 16, r), rgb, opacity=0.25)
    c.paint(K.ring(16, 16, r, 1.4), K.scale_rgb(rgb, 1.2), opacity=0.9)
    c.paint(K.ellipse(16 - r * 0.4, 16 - r * 0.45, r * 0.28, r * 0.18), WHITE, opacity=0.85)
    save(c, name)


def shred(name, seed):
    """A torn piece of balloon rubber."""
    c = K.Canvas(32, 32)
    points = []
    for k in range(7):
        a = 2 * math.pi * k / 7
        r = (6 if k % 2 else 12) + 3 * K.hash01(seed, k, 4)
        points.append((16 + r * math.cos(a), 16 + 0.7 * r * math.sin(a)))
    c.paint(K.polygon(points), K.lit(RUBBER, 16, 16, 12, light=0.5, shadow=0.4, rim=(130, 40, 35)))
    save(c, name)


def flake(name):
    """A flake of dirt washed off a wall: flat, brown, ragged."""
    c = K.Canvas(32, 32)
    shape = K.lumpy(16, 16, 10, 0.1, 3, 59)
    c.paint(shape, K.lit(MUD, 16, 16, 10, light=0.3, shadow=0.35, rim=K.DIRT_DARK, grain=0.35, seed=59),
            opacity=0.95)
    save(c, name)


def spark(name):
    """A warm spark."""
    c = K.Canvas(32, 32)
    c.paint(K.circle(16, 16, 5), K.radial(16, 16, 5, [(0.0, WHITE), (1.0, K.WARM)]))
    c.glow(16, 16, 14, K.WARM, 0.6)
    save(c, name)


def main():
    for i in range(1, 18):
        crumb(f"DIG_{i}.png", i)
    for i in range(1, 7):
        shard(f"EXPLODE_FRAG_{i}.png", i)
    soft_puff("Bubble_MURKY.png", ALGAE, 23)      # algae eaten away
    soft_puff("Bubble_SLUDGE.png", DARK_SMOKE, 24)  # algae burnt
    for i in range(1, 4):
        soft_puff(f"STEAM_{i}.png", SMOKE, 24 + i)   # smoke and spinning bits
    soft_puff("STEAM_MURKY.png", (150, 150, 140), 28)
    splash("SPRAY_MURKY.png")
    soft_puff("SPRAY_SLUDGE.png", (235, 245, 250), 30, lumps=False)  # the white puff of spouts and rings
    spark("EXIT.png")
    flash("EXPLODE_BLAST.png")
    pulse_ring("Pulse_Pulse.png")
    tints = {"water": K.WATER, "poison": POISON, "ooze": LAVA, "steam": (230, 236, 240), "mud": (150, 110, 70)}
    for stem, rgb in tints.items():
        glint(f"converter_{stem}_0.png", rgb, False)
        glint(f"converter_{stem}_1.png", rgb, True)
    ember("ember_0.png", 44)
    ember("ember_1.png", 45)
    for i in range(3):
        wisp(f"frost_{i}.png", 46 + i)
    glow("frost_glow.png", (170, 225, 255))
    snowflake("frost_snowflake.png")
    sparkle("frost_sparkle.png")
    bubble("poison_bobber_0.png", POISON, 52)
    bubble("poison_bobber_1.png", (120, 170, 90), 53)
    shred("gift_particle_red_01.png", 54)
    shred("gift_particle_red_02.png", 55)
    flake("bubble_mud.png")
    haze("coal_haze.png")
    ribbon("particle_wind_ribbon_4.png")


if __name__ == "__main__":
    main()
