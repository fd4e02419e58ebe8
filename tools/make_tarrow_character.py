#!/usr/bin/env python3
"""Makes the sample character "Pip" under Content/Tarrow/: a round creature
with a blinking head, waving arms and a glowing bulb on an antenna.

    python3 tools/make_tarrow_character.py [repository root, default "."]
    build/<dir>/tools/make_curve_seeds [repository root]   # packs PipCurves.bin

Writes (deterministic, standard library only):
  Textures/pip_atlas.png + pip_atlas.xml   the atlas: simple shapes (the head shaded and
                                           outlined), straight alpha
  Sprites/pip_*.xml                        sprite files; pip_bulb.xml has a
                                           ping-pong ("glow") and a loop ("flash")
  Skeletons/pip.xml                        bones, sprites, curve collection, animations
  Animations/pip.xml                       "idle" and "wave": node and sprite tracks
  Curves/Pip*.xml                          the curves the animations name; the curve
                                           tool packs them into Curves/PipCurves.bin
  Sprites/pip_hat.xml                      the hat prop: "still" and a ping-pong "tip"
  Textures/pip_spark.png                   a soft round particle
  Particles/pip_sparks.xml                 the emitter file: sparks rising from the bulb
  Data/pipTextureSettings.xml              Pip's textures premultiplied and smoothed, as
                                           the program draws them
  Actors/pip.xml                           the actor description: scenes, weighted
                                           next-animation groups, the hat prop, a sound
                                           action and the spark emitter
The skeleton is laid out y up (world space); screens mirror it with
Skeleton::setScreenSpace.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_kit as K  # noqa: E402
from make_widget_textures import png_bytes  # noqa: E402

ATLAS_W, ATLAS_H = 128, 64

# name: (x, y, w, h)
IMAGES = {
    "body.png": (0, 0, 32, 32),
    "head.png": (33, 0, 28, 28),
    "head_blink.png": (62, 0, 28, 28),
    "arm.png": (91, 0, 8, 20),
    "foot.png": (100, 0, 14, 8),
    "bulb_0.png": (0, 33, 12, 12),
    "bulb_1.png": (13, 33, 12, 12),
    "bulb_2.png": (26, 33, 12, 12),
    "hat.png": (40, 33, 18, 12),
    "hat_tip.png": (59, 33, 18, 12),
}

TEAL = (40, 170, 160)
LIGHT = (120, 220, 205)
DARK = (20, 50, 60)
HAT = (200, 70, 50)
SPARK = (255, 235, 140)
SPARK_SIZE = 8


def ellipse(px, x0, y0, w, h, colour, alpha=255):
    cx, cy = x0 + w / 2.0, y0 + h / 2.0
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            dx, dy = (x + 0.5 - cx) / (w / 2.0), (y + 0.5 - cy) / (h / 2.0)
            if dx * dx + dy * dy <= 1.0:
                px[y][x] = (*colour, alpha)


def shaded_head(px, x0, y0, w, h):
    """The head's disc, lit from the upper left: a dark rim as its outline,
    the face shading from a pale highlight to teal at the lower right."""
    cx, cy = x0 + w / 2.0, y0 + h / 2.0
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            dx, dy = (x + 0.5 - cx) / (w / 2.0), (y + 0.5 - cy) / (h / 2.0)
            r = math.hypot(dx, dy)
            if r > 1.0:
                continue
            light = K.clamp01(0.5 - 0.45 * (dx + dy) - 0.25 * r * r)
            colour = K.mix(TEAL, LIGHT, light)
            if math.hypot(dx + 0.38, dy + 0.45) < 0.2:
                colour = K.mix(colour, (255, 255, 255), 0.7)
            if r > 1.0 - 1.6 / (w / 2.0):
                colour = DARK
            px[y][x] = (*(int(round(c)) for c in colour), 255)


def rect(px, x0, y0, w, h, colour):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            px[y][x] = (*colour, 255)


def draw_atlas():
    px = [[(0, 0, 0, 0)] * ATLAS_W for _ in range(ATLAS_H)]
    x, y, w, h = IMAGES["body.png"]
    ellipse(px, x, y, w, h, TEAL)
    ellipse(px, x + 8, y + 8, 16, 16, LIGHT)
    for name, blink in (("head.png", False), ("head_blink.png", True)):
        x, y, w, h = IMAGES[name]
        shaded_head(px, x, y, w, h)
        for ex in (x + 8, x + 17):
            if blink:
                rect(px, ex, y + 12, 4, 1, DARK)
            else:
                ellipse(px, ex, y + 9, 4, 6, DARK)
                px[y + 10][ex + 1] = (255, 255, 255, 255)
        for cx in (x + 5, x + 21):
            ellipse(px, cx, y + 16, 3, 2, (240, 150, 150), 255)
    x, y, w, h = IMAGES["arm.png"]
    ellipse(px, x, y, w, h, TEAL)
    x, y, w, h = IMAGES["foot.png"]
    ellipse(px, x, y, w, h, DARK)
    for i in range(3):
        x, y, w, h = IMAGES["bulb_%d.png" % i]
        ellipse(px, x, y, w, h, (255, 200 + 25 * i, 60 + 60 * i), 150 + 50 * i)
    for name, lean in (("hat.png", 0), ("hat_tip.png", 3)):
        x, y, w, h = IMAGES[name]
        rect(px, x, y + h - 3, w, 3, HAT)                     # brim
        rect(px, x + 3 + lean, y + 1, w - 9, h - 4, HAT)      # crown, leaning when tipped
        rect(px, x + 3 + lean, y + h - 6, w - 9, 2, DARK)     # band
    rows = []
    for row in px:
        flat = []
        for p in row:
            flat.extend(p)
        rows.append(flat)
    return png_bytes(ATLAS_W, ATLAS_H, lambda x, y: rows[y][4 * x:4 * x + 4])


def image_list():
    return K.image_list_xml("/Tarrow/Textures/pip_atlas.png", ATLAS_W, ATLAS_H, "/Tarrow/Textures/pip/",
                            [(name,) + rect for name, rect in IMAGES.items()])


def animation(name, mode, fps, frames, comment=None):
    return K.sprite_animation(name, mode, fps, frames, "/Tarrow/Textures/pip/", "/Tarrow/Textures/pip_atlas.xml",
                              comment)


def sprite_file(*animations):
    return K.sprite_xml(animations)


def spark_png():
    """A white-yellow dot whose alpha falls off from the centre."""
    rows = []
    half = SPARK_SIZE / 2.0
    for y in range(SPARK_SIZE):
        row = []
        for x in range(SPARK_SIZE):
            d = math.hypot(x + 0.5 - half, y + 0.5 - half) / half
            alpha = max(0, min(255, int(round(255 * (1.0 - d * d)))))
            row.extend((*SPARK, alpha))
        rows.append(row)
    return png_bytes(SPARK_SIZE, SPARK_SIZE, lambda x, y: rows[y][4 * x:4 * x + 4])


SPRITES = {
    "pip_body.xml": sprite_file(animation("still", "loop", 1, ['name="body.png"'])),
    "pip_head.xml": sprite_file(
        animation("still", "loop", 1, ['name="head.png"']),
        animation("blink", "loop", 8, ['name="head.png" repeat="14"', 'name="head_blink.png"', 'name="head.png"'],
                  "eyes open for two seconds, shut for one frame")),
    "pip_arm.xml": sprite_file(animation("still", "loop", 1, ['name="arm.png" offset="0 -8"'])),
    "pip_foot.xml": sprite_file(animation("still", "loop", 1, ['name="foot.png"'])),
    "pip_bulb.xml": sprite_file(
        animation("glow", "pingpongs", 6, ['name="bulb_0.png"', 'name="bulb_1.png"', 'name="bulb_2.png"'],
                  "a slow swell and fade"),
        animation("flash", "loop", 12, ['name="bulb_2.png"', 'name="bulb_0.png" alphaPercent="0.5"'],
                  "a fast blink while waving")),
    "pip_hat.xml": sprite_file(
        animation("still", "loop", 1, ['name="hat.png"']),
        animation("tip", "pingpongs", 6, ['name="hat.png" repeat="2"', 'name="hat_tip.png" repeat="3"'],
                  "a greeting: the hat leans and comes back")),
}

SKELETON = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Pip: y up; the hip sits on the ground at the skeleton's origin. -->
<Skeleton name="pip" curveCollection="/Tarrow/Curves/PipCurves.bin" animations="/Tarrow/Animations/pip.xml">
  <Bone name="hip">
    <Bone name="footL" localPos="-8 4"><Sprite name="footL" relativePath="/Tarrow/Sprites/pip_foot.xml" localLayer="0"/></Bone>
    <Bone name="footR" localPos="8 4"><Sprite name="footR" relativePath="/Tarrow/Sprites/pip_foot.xml" localLayer="6"/></Bone>
    <Bone name="torso" localPos="0 16">
      <Sprite name="body" relativePath="/Tarrow/Sprites/pip_body.xml" localLayer="2"/>
      <Bone name="armL" localPos="-14 4" localAngleDeg="-20"><Sprite name="armL" relativePath="/Tarrow/Sprites/pip_arm.xml" localLayer="1"/></Bone>
      <Bone name="armR" localPos="14 4" localAngleRad="0.3"><Sprite name="armR" relativePath="/Tarrow/Sprites/pip_arm.xml" localLayer="3"/></Bone>
      <Bone name="neck" localPos="0 22">
        <Sprite name="head" relativePath="/Tarrow/Sprites/pip_head.xml" localLayer="4"/>
        <Bone name="antenna" localPos="4 18" localAngleDeg="-10">
          <Sprite name="bulb" relativePath="/Tarrow/Sprites/pip_bulb.xml" localLayer="5"/>
        </Bone>
      </Bone>
    </Bone>
  </Bone>
</Skeleton>
"""

ANIMATIONS = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Curve paths are names in /Tarrow/Curves/PipCurves.bin, which the skeleton loads. -->
<Animations>
  <Animation name="idle" fps="30">
    <NodeAnimationTrack node="torso" posXRelCurvePath="PipBobX" posYRelCurvePath="PipBobY"/>
    <NodeAnimationTrack node="neck" angleRelCurvePath="PipHeadSway"/>
    <NodeAnimationTrack node="armR" angleRelCurvePath="PipArmRest"/>
    <SpriteAnimationTrack sprite="head">
      <SpriteAnimationEvent time="0" animationName="blink" loops="true"/>
    </SpriteAnimationTrack>
    <SpriteAnimationTrack sprite="bulb">
      <SpriteAnimationEvent time="0" animationName="glow" loops="true"/>
    </SpriteAnimationTrack>
  </Animation>
  <Animation name="wave" fps="30" forceFPS="true">
    <NodeAnimationTrack node="torso" posXRelCurvePath="PipBobX" posYRelCurvePath="PipBobY"/>
    <NodeAnimationTrack node="armR" angleRelCurvePath="PipWave"/>
    <SpriteAnimationTrack sprite="head">
      <SpriteAnimationEvent time="0" animationName="still" singleFrame="true"/>
      <SpriteAnimationEvent time="0.9" animationName="blink" playOffset="1.8"/>
    </SpriteAnimationTrack>
    <SpriteAnimationTrack sprite="bulb">
      <SpriteAnimationEvent time="0" animationName="flash" loops="true"/>
      <SpriteAnimationEvent time="1.0" animationName="glow"/>
    </SpriteAnimationTrack>
  </Animation>
</Animations>
"""


EMITTER = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Sparks that rise from Pip's bulb and fall back. Speeds are units per
     step; the gravity force is in Pip's y-up world (actors in screen space
     turn it round). Off until an actor action switches it on. -->
<Emitter name="pipSparks" maxParticles="96" active="0">
  <Textures><Texture path="/Tarrow/Textures/pip_spark.png"/></Textures>
  <Gravity force="0 -40"/>
  <Particles number="-1">
    <Size min="7 7" max="10 10"/>
    <StartSize min="2 2"/>
    <GrowToSize min="3 3"/>
    <Directions><Direction min="55" max="125"/></Directions>
    <Speed min="0.7" max="1.3"/>
    <ScreenSpeed min="0.7" max="1.3"/>
    <ParticlesPerSecond min="14"/>
    <Mass min="1"/>
    <Angle min="0" max="359"/>
    <Omega min="-3" max="3"/>
    <LifeTime min="0.9" max="1.5"/>
    <FadeTime min="0.5" max="0.7"/>
    <Apex start="0.15" end="0.6"/>
    <SizeSlerp start="1" end="0"/>
  </Particles>
</Emitter>
"""

ACTOR = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Pip as an actor. "Breathe" and "Bob" rest; after a rest Pip rests again
     (weight 3) or greets (weight 1); after a greeting Pip rests. Waving tips
     the hat, rings the interface click and throws a dozen sparks; resting
     lets the sparks trickle. The hat sits on Pip's neck in the meadow; its
     relativeScale is stored with y negated, which stands it upright on a
     screen-space skeleton. -->
<AnimationList>
  <Scenes>
    <Scene name="meadow"/>
    <Scene name="menu"/>
  </Scenes>
  <Groups>
    <Group name="none"/>
    <Group name="rest">
      <NextAnimationGroup name="rest" probability="3"/>
      <NextAnimationGroup name="greet" probability="1"/>
    </Group>
    <Group name="greet">
      <NextAnimationGroup name="rest" probability="1"/>
    </Group>
  </Groups>
  <Animations>
    <Animation name="Breathe" armatureName="idle">
      <Groups><Group name="rest"/></Groups>
      <Events>
        <Event type="began">
          <PropAction propName="hat" animationName="still" playbackMode="loop"/>
          <EmitterAction emitterIndex="0" active="1" numParticles="-1"/>
        </Event>
      </Events>
    </Animation>
    <Animation name="Bob" armatureName="idle" canCrossFade="0">
      <Groups><Group name="rest"/></Groups>
      <Scenes><Scene name="menu"/></Scenes>
    </Animation>
    <Animation name="Wave" armatureName="wave">
      <Groups><Group name="greet"/></Groups>
      <Events>
        <Event type="began">
          <PropAction propName="hat" animationName="tip" playbackMode="pingpongs" numLoops="1"/>
          <EmitterAction emitterIndex="0" active="1" numParticles="12"/>
        </Event>
        <Event type="marker" time="0.3">
          <SoundAction sound="0" soundSpecific="0"/>
        </Event>
      </Events>
    </Animation>
  </Animations>
  <Props>
    <Prop name="hat" sprite="/Tarrow/Sprites/pip_hat.xml" type="skeleton|scene" bone="neck" scenes="meadow"
          relativePos="-6 15" relativeAngle="0.15" relativeScale="1 1" startAnimation="still" relativeLayer="1"/>
  </Props>
  <Emitters>
    <Emitter path="/Tarrow/Particles/pip_sparks.xml" baseNode="antenna">
      <EmitterZone position="0 2" radius="3"/>
    </Emitter>
  </Emitters>
</AnimationList>
"""


TEXTURE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Pip's textures as the program draws them: premultiplied like the rest of
     the content, smoothed because Pip is drawn scaled and turned. -->
<TextureSettings>
  <Texture name="/Tarrow/Textures/pip_atlas.png" premultiplyAlpha="true" minFilter="linear" magFilter="linear" wrapU="clamp" wrapV="clamp"/>
  <Texture name="/Tarrow/Textures/pip_spark.png" premultiplyAlpha="true" minFilter="linear" magFilter="linear" wrapU="clamp" wrapV="clamp"/>
</TextureSettings>
"""


def linear_curve(comment, keys):
    return K.linear_curve_xml(keys, "Cycle", "Cycle", comment)


CURVES = {
    "PipBobX.xml": linear_curve("Pip's torso stays centred.", [(0, 0), (1.2, 0)]),
    "PipBobY.xml": linear_curve("Pip's torso bobs two units while breathing.", [(0, 16), (0.6, 18), (1.2, 16)]),
    "PipHeadSway.xml": linear_curve("Pip's head sways a little (radians).", [(0, -0.08), (0.6, 0.08), (1.2, -0.08)]),
    "PipWave.xml": linear_curve("Pip's right arm waves twice (radians).",
                                [(0, 0.3), (0.3, 2.2), (0.6, 1.5), (0.9, 2.2), (1.2, 0.3)]),
    "PipArmRest.xml": linear_curve("Pip's right arm at rest (radians).", [(0, 0.3), (1.2, 0.3)]),
}


def write(path, data):
    K.write_file(path, data)
    print("wrote", path)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    content = os.path.join(root, "Content", "Tarrow")
    write(os.path.join(content, "Textures", "pip_atlas.png"), draw_atlas())
    write(os.path.join(content, "Textures", "pip_atlas.xml"), image_list())
    for name, text in SPRITES.items():
        write(os.path.join(content, "Sprites", name), text)
    write(os.path.join(content, "Skeletons", "pip.xml"), SKELETON)
    write(os.path.join(content, "Animations", "pip.xml"), ANIMATIONS)
    for name, text in CURVES.items():
        write(os.path.join(content, "Curves", name), text)
    write(os.path.join(content, "Textures", "pip_spark.png"), spark_png())
    write(os.path.join(content, "Particles", "pip_sparks.xml"), EMITTER)
    write(os.path.join(content, "Actors", "pip.xml"), ACTOR)
    write(os.path.join(content, "Data", "pipTextureSettings.xml"), TEXTURE_SETTINGS)


if __name__ == "__main__":
    main()
