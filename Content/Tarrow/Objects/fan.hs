<?xml version="1.0" encoding="UTF-8"?>
<!-- A fan blowing straight up through a 40-degree cone ten units long from a
     mouth two units wide. Its blades (background sprite 0) spin up over two
     seconds; the gear (foreground sprite 1) turns faster the stronger the wind. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-1.5 -1"/>
      <Point pos="-1.5 1"/>
      <Point pos="1.5 1"/>
      <Point pos="1.5 -1"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/fan_blades_sprite.xml" pos="0 0.5" angle="0" gridSize="2 2" isBackground="true"/>
    <Sprite filename="/Tarrow/Objects/fan_part_sprite.xml" pos="0 0" angle="0" gridSize="3 2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/gear_sprite.xml" pos="1 -0.5" angle="0" gridSize="0.8 0.8" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="fan"/>
    <Property name="FanType" value="fan"/>
    <Property name="Fans" value="0"/>
    <Property name="Gears" value="1"/>
    <Property name="VacuumMaxD" value="10"/>
    <Property name="VacuumMinAngle" value="-20"/>
    <Property name="VacuumMaxAngle" value="20"/>
    <Property name="VacuumBaseAngle" value="90"/>
    <Property name="VacuumCenterOffsetA" value="1 -1"/>
    <Property name="VacuumCenterOffsetB" value="1 1"/>
    <Property name="VacuumForce" value="40"/>
    <Property name="VacuumMaxForce" value="60"/>
    <Property name="VacuumBlows" value="1"/>
    <Property name="VacuumOn" value="1"/>
  </DefaultProperties>
</InteractiveObject>
