<?xml version="1.0" encoding="UTF-8"?>
<!-- One intake of a portal: the door (0), its frame (1) and the two corner
     markers of the 4 x 5 light panel (2 upper left, 3 lower right). -->
<InteractiveObject>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/door_sprite.xml" pos="0 0" angle="0" gridSize="3 4" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/door_frame_sprite.xml" pos="0 0" angle="0" gridSize="3.6 4.6" drawLayer="front"/>
    <Sprite filename="/Tarrow/Objects/lamp_sprite.xml" pos="2 2" angle="0" gridSize="0.2 0.2" drawLayer="front"/>
    <Sprite filename="/Tarrow/Objects/lamp_sprite.xml" pos="3.2 -0.5" angle="0" gridSize="0.2 0.2" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="door"/>
    <Property name="DoorSpriteIndex" value="0"/>
    <Property name="DoorFrameIndex" value="1"/>
    <Property name="LightUpperLeft" value="2"/>
    <Property name="LightLowerRight" value="3"/>
    <Property name="DoorAnimation" value="Pulse"/>
  </DefaultProperties>
</InteractiveObject>
