<?xml version="1.0" encoding="UTF-8"?>
<!-- A hot soft ball of eight points that heats the first water pool or ice block it touches. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="temperatureball"/>
    <Property name="TemperatureType" value="hot"/>
    <Property name="PointMass" value="1"/>
    <Property name="InternalSpring0" value="0 4 600 1"/>
    <Property name="InternalSpring1" value="2 6 600 1"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="2.4 0"/>
      <Point pos="1.68 1.68"/>
      <Point pos="0 2.4"/>
      <Point pos="-1.68 1.68"/>
      <Point pos="-2.4 0"/>
      <Point pos="-1.68 -1.68"/>
      <Point pos="0 -2.4"/>
      <Point pos="1.68 -1.68"/>
    </Shape>
  </Shapes>
  <UVs>
    <UV pos="1 0.5"/>
    <UV pos="0.85 0.15"/>
    <UV pos="0.5 0"/>
    <UV pos="0.15 0.15"/>
    <UV pos="0 0.5"/>
    <UV pos="0.15 0.85"/>
    <UV pos="0.5 1"/>
    <UV pos="0.85 0.85"/>
  </UVs>
  <VertIndices>
    <Vert index="0"/><Vert index="1"/><Vert index="2"/>
    <Vert index="0"/><Vert index="2"/><Vert index="4"/>
    <Vert index="2"/><Vert index="3"/><Vert index="4"/>
    <Vert index="0"/><Vert index="4"/><Vert index="6"/>
    <Vert index="4"/><Vert index="5"/><Vert index="6"/>
    <Vert index="0"/><Vert index="6"/><Vert index="7"/>
  </VertIndices>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/temperature_ball_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" visible="false"/>
  </Sprites>
</InteractiveObject>
