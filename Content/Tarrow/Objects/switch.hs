<?xml version="1.0" encoding="UTF-8"?>
<!-- A momentary pressure plate: fluid on the plate (shape 1) presses the
     button above it, which slides from 4.8 to 2.4 cells out while pressed; the
     switch lets go half a second after the last drop. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-2.4 -1.2"/>
      <Point pos="-2.4 0"/>
      <Point pos="2.4 0"/>
      <Point pos="2.4 -1.2"/>
    </Shape>
    <Shape>
      <Point pos="-2.4 0"/>
      <Point pos="-2.4 0.6"/>
      <Point pos="2.4 0.6"/>
      <Point pos="2.4 0"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/switch_sprite.xml" pos="0 -0.6" angle="0" gridSize="4.8 1.2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/switch_button_sprite.xml" pos="0 4.8" angle="0" gridSize="1.2 1.2" drawLayer="mid"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="switch"/>
    <Property name="SwitchType" value="momentary"/>
    <Property name="MomentaryTimeout" value="0.5"/>
    <Property name="SpoutCollisionIndex" value="1"/>
    <Property name="Button0" value="1"/>
    <Property name="ButtonOut" value="4.8"/>
    <Property name="ButtonIn" value="2.4"/>
  </DefaultProperties>
</InteractiveObject>
