<?xml version="1.0" encoding="UTF-8"?>
<!-- A block that temperature beams pass through while fluid rests on it. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="mirror_stopper"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-1 -1"/>
      <Point pos="1 -1"/>
      <Point pos="1 1"/>
      <Point pos="-1 1"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/stopper_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
