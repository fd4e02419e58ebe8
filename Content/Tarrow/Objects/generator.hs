<?xml version="1.0" encoding="UTF-8"?>
<!-- A water generator: its body (0) shows the kill animations, its gear (1)
     spins while it is fed. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-1.5 -1.5"/>
      <Point pos="-1.5 1.5"/>
      <Point pos="1.5 1.5"/>
      <Point pos="1.5 -1.5"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/generator_body_sprite.xml" pos="0 0" angle="0" gridSize="3 3" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/gear_sprite.xml" pos="0 0.5" angle="0" gridSize="1.2 1.2" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="generator"/>
    <Property name="AllowedFluids" value="water"/>
    <Property name="GearSpriteIndex" value="1"/>
    <Property name="GeneratorSprites" value="0"/>
  </DefaultProperties>
</InteractiveObject>
