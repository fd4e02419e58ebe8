<?xml version="1.0" encoding="UTF-8"?>
<!-- A balloon that fills from a spout, holding up to fifty particles, with a
     string. Its outline is an octagon of radius one; the knot is point 0. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="waterballoon"/>
    <Property name="MinParticles" value="15"/>
    <Property name="MaxParticles" value="50"/>
    <Property name="MinScale" value="2.35 2.35"/>
    <Property name="MaxScale" value="4 4"/>
    <Property name="AttachVertIndex" value="0"/>
    <Property name="MouthSpriteIndex" value="1"/>
    <Property name="FingerPoppable" value="1"/>
    <Property name="HasString" value="1"/>
    <Property name="StringLength" value="14"/>
    <Property name="StringSegments" value="15"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="0 -1"/>
      <Point pos="-0.707 -0.707"/>
      <Point pos="-1 0"/>
      <Point pos="-0.707 0.707"/>
      <Point pos="0 1"/>
      <Point pos="0.707 0.707"/>
      <Point pos="1 0"/>
      <Point pos="0.707 -0.707"/>
    </Shape>
  </Shapes>
  <UVs>
    <UV pos="0.5 1"/>
    <UV pos="0.146 0.854"/>
    <UV pos="0 0.5"/>
    <UV pos="0.146 0.146"/>
    <UV pos="0.5 0"/>
    <UV pos="0.854 0.146"/>
    <UV pos="1 0.5"/>
    <UV pos="0.854 0.854"/>
  </UVs>
  <VertIndices>
    <Vert index="0"/><Vert index="1"/><Vert index="7"/>
    <Vert index="1"/><Vert index="2"/><Vert index="3"/>
    <Vert index="1"/><Vert index="3"/><Vert index="7"/>
    <Vert index="3"/><Vert index="4"/><Vert index="5"/>
    <Vert index="3"/><Vert index="5"/><Vert index="7"/>
    <Vert index="5"/><Vert index="6"/><Vert index="7"/>
  </VertIndices>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/balloon_sprite.xml" pos="0 0" angle="0" gridSize="2 2" visible="false"/>
    <Sprite filename="/Tarrow/Objects/balloon_knot_sprite.xml" pos="0 -1" angle="0" gridSize="0.3 0.3"/>
  </Sprites>
</InteractiveObject>
