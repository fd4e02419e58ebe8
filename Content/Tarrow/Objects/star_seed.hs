<?xml version="1.0" encoding="UTF-8"?>
<!-- A normal star taking five water particles. Foreground sprites: 0 the
     spinning back, 1 the second back layer, 2 the fill mask, 3 the outline. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-1.2 -1.2"/>
      <Point pos="-1.2 1.2"/>
      <Point pos="1.2 1.2"/>
      <Point pos="1.2 -1.2"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/star_halo_sprite.xml" pos="0 0" angle="0" gridSize="3 3" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/star_ring_sprite.xml" pos="0 0" angle="0" gridSize="2.6 2.6" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/star_fill_sprite.xml" pos="0 0" angle="0" gridSize="2.4 2.4" drawLayer="front"/>
    <Sprite filename="/Tarrow/Objects/star_outline_sprite.xml" pos="0 0" angle="0" gridSize="2.4 2.4" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="star"/>
    <Property name="AllowedFluid" value="water"/>
    <Property name="IgnoreFluid" value="steam"/>
    <Property name="NumParticlesToHatch" value="5"/>
    <Property name="FillDirection" value="up"/>
  </DefaultProperties>
</InteractiveObject>
