#!/usr/bin/env python3
"""Paints the button shine, the glint that sweeps across one button of a
screen now and then to draw the eye, and writes:

  Content/Tarrow/Textures/shine.png + shine.imagelist   the frames on one sheet
  Content/Tarrow/Sprites/shineanimation.sprite          animation "shine"

The frames are 128 x 64 (the screens stretch the sprite over the button, so
the picture only needs a button's rough shape): a slanted band of light
crosses from the left edge to the right over eight frames, a thin second band
trailing it, with a small four-pointed sparkle where the band passes the
middle. The light stays inside a rounded box set in from the frame edges, so
that it never spills past the rounded corners of a button.

The screens draw the sprite with premultiplied blending (one, one minus
source alpha). Each pixel carries much more colour than coverage, so the
glint mostly adds light to the button under it and only dims it a little:
a soft additive look without a blend mode of its own. "shine" plays once;
its end tells the screen to start the pause and throb of the cycle.

Standard library only. Run again after changing this script; the outputs are
committed.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402

WIDTH, HEIGHT = 128, 64
FRAMES = 8
FPS = 16  # the sweep takes half a second
SLANT = 0.8  # horizontal shift of the band per pixel down (a diagonal leaning right)
LIGHT = (255, 250, 225)  # a warm white
COVER = 0.35  # coverage per unit of light: how much of the button it dims

BASE_PATH = "/Tarrow/Textures/shine/"
SHEET = "shine.png"
IMAGE_LIST = "shine.imagelist"
SPRITE = os.path.join(K.HERE, "..", "Content", "Tarrow", "Sprites", "shineanimation.sprite")


def frame_name(i):
    return "button_shine_%d.png" % i


def band(distance, half_width):
    """1 on the band's centre line, falling smoothly to 0 at half_width."""
    t = K.clamp01(1.0 - abs(distance) / half_width)
    return t * t * (3.0 - 2.0 * t)


def sparkle(x, y, cx, cy, size):
    """A four-pointed star of light: two thin crossed rays and a soft core."""
    dx, dy = abs(x - cx), abs(y - cy)
    ray_h = K.clamp01(1.0 - dx / size) * K.clamp01(1.0 - dy / (0.12 * size))
    ray_v = K.clamp01(1.0 - dy / size) * K.clamp01(1.0 - dx / (0.12 * size))
    core = K.clamp01(1.0 - math.hypot(dx, dy) / (0.35 * size))
    return max(ray_h, ray_v, core * core)


def shine_frame(i):
    """Frame i of the sweep: the band's centre runs from well left of the box
    to well right of it, so the first and last frames are nearly dark."""
    c = K.Canvas(WIDTH, HEIGHT)
    progress = i / float(FRAMES - 1)
    reach = WIDTH + SLANT * HEIGHT
    centre = -0.35 * WIDTH + progress * (reach + 0.4 * WIDTH)
    box = K.box(WIDTH / 2.0, HEIGHT / 2.0, WIDTH / 2.0 - 6, HEIGHT / 2.0 - 6, radius=14)
    # The sparkle shows while the band crosses the middle, largest at the middle frame.
    flare = K.clamp01(1.0 - abs(progress - 0.5) / 0.3)
    line_x0 = centre - SLANT * HEIGHT / 2.0  # where the band's centre line meets the top row
    spark_y = HEIGHT * 0.32
    spark_x = line_x0 + SLANT * spark_y  # the sparkle rides on the band
    for y in range(HEIGHT):
        for x in range(WIDTH):
            px, py = x + 0.5, y + 0.5
            inside = K.clamp01(0.5 - box(px, py) / 4.0)  # a soft 4-pixel edge
            if inside <= 0.0:
                continue
            along = px - SLANT * py - line_x0
            light = 0.9 * band(along, 17.0) + 0.45 * band(along + 28.0, 5.0)
            light = max(light, flare * sparkle(px, py, spark_x, spark_y, 15.0))
            light *= inside
            if light <= 0.0:
                continue
            p = c.px[y * WIDTH + x]
            for k in range(3):
                p[k] = min(1.0, LIGHT[k] / 255.0 * light)
            p[3] = min(1.0, COVER * light)
    return c


def sprite_file():
    frames = ['<Frame name="%s"/>' % frame_name(i) for i in range(FRAMES)]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- The button shine: \"shine\" sweeps a glint across the button once. "
             "Made by tools/make_shine_art.py; run it again instead of editing. -->",
             "<Sprite>",
             '  <Animation name="shine" playbackMode="once" fps="%d" loopCount="0" textureBasePath="%s"'
             % (FPS, BASE_PATH),
             '             atlas="/Tarrow/Textures/%s">' % IMAGE_LIST]
    lines += ["    %s" % f for f in frames]
    lines += ["  </Animation>", "</Sprite>"]
    return "\n".join(lines) + "\n"


def main():
    entries = [(frame_name(i), shine_frame(i)) for i in range(FRAMES)]
    K.pack_atlas(entries, SHEET, IMAGE_LIST, base_path=BASE_PATH, width=512)
    K.write_file(SPRITE, sprite_file())


if __name__ == "__main__":
    main()
