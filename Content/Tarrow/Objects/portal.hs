<?xml version="1.0" encoding="UTF-8"?>
<!-- The level's goal with one door, made where the guide sprite (1) sits. -->
<InteractiveObject>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/portal_sprite.xml" pos="0 0" angle="0" gridSize="5 6" drawLayer="back"/>
    <Sprite filename="/Tarrow/Objects/lamp_sprite.xml" pos="0 -1" angle="0" gridSize="0.5 0.5" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="portal"/>
    <Property name="NumberDoors" value="1"/>
    <Property name="DoorGuideSpriteIndex" value="1"/>
  </DefaultProperties>
</InteractiveObject>
