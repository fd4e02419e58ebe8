<?xml version="1.0" encoding="UTF-8"?>
<!-- A round bomb 3.2 cells across: the first drop of any fluid arms it; it
     flashes for a second and blasts everything within 15 units. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="bomb"/>
    <Property name="BlastRadius" value="15"/>
    <Property name="BlastPower" value="4000"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-0.64 -1.6"/>
      <Point pos="-1.6 -0.64"/>
      <Point pos="-1.6 0.64"/>
      <Point pos="-0.64 1.6"/>
      <Point pos="0.64 1.6"/>
      <Point pos="1.6 0.64"/>
      <Point pos="1.6 -0.64"/>
      <Point pos="0.64 -1.6"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/bomb_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
