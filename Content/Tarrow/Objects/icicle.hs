<?xml version="1.0" encoding="UTF-8"?>
<!-- A cold icicle that condenses steam into water dripping from its tip.
     Sprite 0 carries the pulsing glow, sprite 1 the icicle body. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="icyhot"/>
    <Property name="TemperatureType" value="cold"/>
    <Property name="ObjectType" value="icicle"/>
    <Property name="ParticlesPerSecond" value="6"/>
    <Property name="ParticleSpeed" value="1.5"/>
    <Property name="OffsetVariation" value="0.2"/>
    <Property name="SpawnOffset0" value="0 -2.2"/>
    <Property name="SpawnOffsetProbability0" value="0.7"/>
    <Property name="SpawnOffset1" value="0.4 -1.6"/>
    <Property name="SpawnOffsetProbability1" value="0.3"/>
    <Property name="ShowGlow" value="1"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-1 1.5"/>
      <Point pos="0 -2"/>
      <Point pos="1 1.5"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/icicle_glow_sprite.xml" pos="0 0" angle="0" gridSize="3 4.5"/>
    <Sprite filename="/Tarrow/Objects/icicle_sprite.xml" pos="0 0" angle="0" gridSize="2 3.5"/>
  </Sprites>
</InteractiveObject>
