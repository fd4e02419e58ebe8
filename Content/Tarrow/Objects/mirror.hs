<?xml version="1.0" encoding="UTF-8"?>
<!-- A draggable mirror plate; its top edge (edge 2 of the plate) reflects temperature beams. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="mirror"/>
    <Property name="Draggable" value="1"/>
    <Property name="MirrorShapeIndex" value="0"/>
    <Property name="MirrorStartPoint" value="2"/>
    <Property name="MirrorPointCount" value="1"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-2 -0.3"/>
      <Point pos="2 -0.3"/>
      <Point pos="2 0.3"/>
      <Point pos="-2 0.3"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/mirror_sprite.xml" pos="0 0" angle="0" gridSize="4 0.6" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
