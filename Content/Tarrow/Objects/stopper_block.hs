<?xml version="1.0" encoding="UTF-8"?>
<!-- A block that temperature beams pass through while fluid rests on it, large
     enough (six cells) for a finger to drag. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="mirror_stopper"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-3 -3"/>
      <Point pos="3 -3"/>
      <Point pos="3 3"/>
      <Point pos="-3 3"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/stopper_sprite.xml" pos="0 0" angle="0" gridSize="6 6" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
