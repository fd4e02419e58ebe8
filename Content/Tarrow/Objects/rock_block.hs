<?xml version="1.0" encoding="UTF-8"?>
<!-- A square rock, 4.8 cells wide (a finger-sized target), that the finger can drag and that falls. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Draggable" value="1"/>
    <Property name="GravityScale" value="1"/>
    <Property name="VelDamping" value="0.98"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-2.4 -2.4"/>
      <Point pos="-2.4 2.4"/>
      <Point pos="2.4 2.4"/>
      <Point pos="2.4 -2.4"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/rock_block_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
