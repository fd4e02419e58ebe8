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
      <Point pos="-2 -2"/>
      <Point pos="2 -2"/>
      <Point pos="2 1"/>
      <Point pos="-2 1"/>
    </Shape>
    <Shape>
      <Point pos="-1.5 1"/>
      <Point pos="1.5 1"/>
      <Point pos="1.5 2.5"/>
      <Point pos="-1.5 2.5"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/vacuum_sprite.xml" pos="0 -0.5" angle="0" gridSize="4 3" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
