<?xml version="1.0" encoding="UTF-8"?>
<!-- The villain's balloon vacuum: a solid body (polygon 0) with a mouth above it (polygon 1)
     that swallows fluid and reports balloons that touch it. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="puffkinvacuum"/>
    <Property name="TriggerShapeIndex" value="1"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-3.75 -3.75"/>
      <Point pos="3.75 -3.75"/>
      <Point pos="3.75 1.9"/>
      <Point pos="-3.75 1.9"/>
    </Shape>
    <Shape>
      <Point pos="-2.8 1.9"/>
      <Point pos="2.8 1.9"/>
      <Point pos="2.8 4.7"/>
      <Point pos="-2.8 4.7"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/vacuum_sprite.xml" pos="0 -0.9" angle="0" gridSize="7.5 5.6" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
