<?xml version="1.0" encoding="UTF-8"?>
<!-- A bar-shaped grate, eight units wide, that holds back black ooze and lets water and steam through. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="grate"/>
    <Property name="CollideParticleOccludeCount" value="4"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-4 -0.4"/>
      <Point pos="4 -0.4"/>
      <Point pos="4 0.4"/>
      <Point pos="-4 0.4"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/grate_sprite.xml" pos="0 0" angle="0" gridSize="8 0.8" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
