<?xml version="1.0" encoding="UTF-8"?>
<!-- A water generator: its body (0) shows the kill animations, its gear (1)
     spins while it is fed. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-2.4 -2.4"/>
      <Point pos="-2.4 2.4"/>
      <Point pos="2.4 2.4"/>
      <Point pos="2.4 -2.4"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/generator_body_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/gear_sprite.xml" pos="0 0.8" angle="0" gridSize="1.92 1.92" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="generator"/>
    <Property name="AllowedFluids" value="water"/>
    <Property name="GearSpriteIndex" value="1"/>
    <Property name="GeneratorSprites" value="0"/>
  </DefaultProperties>
</InteractiveObject>
