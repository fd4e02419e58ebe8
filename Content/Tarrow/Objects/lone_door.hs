<?xml version="1.0" encoding="UTF-8"?>
<!-- A lone door: a slab eight units long and one thick, hinged at its left
     end (the object's origin). A switch linked to it swings it 90 degrees
     clockwise while the switch is on and back when it lets go. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="door"/>
    <Property name="DegreesPerSecond" value="-90"/>
    <Property name="SwitchBehavior" value="Gravity"/>
    <Property name="MaxRelativeAngle" value="90"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="0 -0.6"/>
      <Point pos="0 0.6"/>
      <Point pos="8 0.6"/>
      <Point pos="8 -0.6"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/rock_block_sprite.xml" pos="4 0" angle="0" gridSize="8 1.2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
