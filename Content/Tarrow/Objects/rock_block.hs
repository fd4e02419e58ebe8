<?xml version="1.0" encoding="UTF-8"?>
<!-- A square rock, two units wide, that the finger can drag and that falls. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Draggable" value="1"/>
    <Property name="GravityScale" value="1"/>
    <Property name="VelDamping" value="0.98"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-1 -1"/>
      <Point pos="-1 1"/>
      <Point pos="1 1"/>
      <Point pos="1 -1"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/rock_block_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
