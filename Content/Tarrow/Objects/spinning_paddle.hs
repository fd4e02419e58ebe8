<?xml version="1.0" encoding="UTF-8"?>
<!-- A long flat paddle turning about its centre at 45 degrees per second;
     its pulsing hub shows the motor state ("IDLE_ON" while it runs). -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-4 -0.25"/>
      <Point pos="-4 0.25"/>
      <Point pos="4 0.25"/>
      <Point pos="4 -0.25"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/paddle_sprite.xml" pos="0 0" angle="0" gridSize="8 0.5" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/paddle_hub_sprite.xml" pos="0 0" angle="0" gridSize="1 1" drawLayer="front"/>
  </Sprites>
  <!-- After the sprites: the pump and gear indices name them. -->
  <DefaultProperties>
    <Property name="DegreesPerSecond" value="45"/>
    <Property name="GearIndex" value="1"/>
    <Property name="PumpIndices" value="1"/>
    <Property name="MotorOn" value="1"/>
  </DefaultProperties>
</InteractiveObject>
