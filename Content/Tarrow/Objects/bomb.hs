<?xml version="1.0" encoding="UTF-8"?>
<!-- A round bomb two units across: the first drop of any fluid arms it; it
     flashes for a second and blasts everything within 15 units. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="bomb"/>
    <Property name="BlastRadius" value="15"/>
    <Property name="BlastPower" value="4000"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-0.4 -1"/>
      <Point pos="-1 -0.4"/>
      <Point pos="-1 0.4"/>
      <Point pos="-0.4 1"/>
      <Point pos="0.4 1"/>
      <Point pos="1 0.4"/>
      <Point pos="1 -0.4"/>
      <Point pos="0.4 -1"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/bomb_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
