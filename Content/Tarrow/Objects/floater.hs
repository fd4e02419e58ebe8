<?xml version="1.0" encoding="UTF-8"?>
<!-- A soft crate that bobs on fluid: a ring of eight point masses with two
     cross springs, its picture stretched over the deforming outline. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="floater"/>
    <Property name="PointMass" value="1"/>
    <Property name="EdgeSpringK" value="800"/>
    <Property name="ShapeMatchingK" value="600"/>
    <Property name="BuoyancyScalar" value="80"/>
    <Property name="InternalSpring0" value="0 4 300 1"/>
    <Property name="InternalSpring1" value="2 6 300 1"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-1 -1"/>
      <Point pos="-1 0"/>
      <Point pos="-1 1"/>
      <Point pos="0 1"/>
      <Point pos="1 1"/>
      <Point pos="1 0"/>
      <Point pos="1 -1"/>
      <Point pos="0 -1"/>
    </Shape>
  </Shapes>
  <UVs>
    <UV pos="0 1"/>
    <UV pos="0 0.5"/>
    <UV pos="0 0"/>
    <UV pos="0.5 0"/>
    <UV pos="1 0"/>
    <UV pos="1 0.5"/>
    <UV pos="1 1"/>
    <UV pos="0.5 1"/>
  </UVs>
  <VertIndices>
    <Vert index="0"/><Vert index="1"/><Vert index="7"/>
    <Vert index="1"/><Vert index="3"/><Vert index="7"/>
    <Vert index="1"/><Vert index="2"/><Vert index="3"/>
    <Vert index="3"/><Vert index="5"/><Vert index="7"/>
    <Vert index="3"/><Vert index="4"/><Vert index="5"/>
    <Vert index="5"/><Vert index="6"/><Vert index="7"/>
  </VertIndices>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/crate_sprite.xml" pos="0 0" angle="0" gridSize="2 2" visible="false"/>
  </Sprites>
</InteractiveObject>
