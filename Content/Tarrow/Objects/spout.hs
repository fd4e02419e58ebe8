<?xml version="1.0" encoding="UTF-8"?>
<!-- An open spout pouring water for ever, ten particles a second, straight
     down out of a mouth 1.6 cells below its centre. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-1.6 -0.8"/>
      <Point pos="-1.6 1.6"/>
      <Point pos="1.6 1.6"/>
      <Point pos="1.6 -0.8"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/spout_body_sprite.xml" pos="0 0.6" angle="0" gridSize="9.6 5.6" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/spout_mouth_sprite.xml" pos="0 -1.2" angle="0" gridSize="1.6 1.6" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="spout"/>
    <Property name="SpoutType" value="openspout"/>
    <Property name="FluidType" value="water"/>
    <Property name="NumberParticles" value="-1"/>
    <Property name="ParticlesPerSecond" value="10"/>
    <Property name="OffsetToMouth" value="0 -1.6"/>
    <Property name="ExpulsionAngle" value="-90"/>
    <Property name="ExpulsionAngleVariation" value="5"/>
    <Property name="ParticleSpeed" value="6"/>
    <Property name="ValveIndex" value="1"/>
  </DefaultProperties>
</InteractiveObject>
