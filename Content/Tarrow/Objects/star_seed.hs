<?xml version="1.0" encoding="UTF-8"?>
<!-- A normal star taking five water particles. Foreground sprites: 0 the
     spinning back, 1 the second back layer, 2 the fill mask, 3 the outline. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="-1.6 -1.6"/>
      <Point pos="-1.6 1.6"/>
      <Point pos="1.6 1.6"/>
      <Point pos="1.6 -1.6"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/star_halo_sprite.xml" pos="0 0" angle="0" gridSize="6 6" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/star_ring_sprite.xml" pos="0 0" angle="0" gridSize="5.2 5.2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/star_fill_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" drawLayer="front"/>
    <Sprite filename="/Tarrow/Objects/star_outline_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" drawLayer="front"/>
  </Sprites>
  <DefaultProperties>
    <Property name="Type" value="star"/>
    <Property name="AllowedFluid" value="water"/>
    <Property name="IgnoreFluid" value="steam"/>
    <Property name="NumParticlesToHatch" value="5"/>
    <Property name="FillDirection" value="up"/>
  </DefaultProperties>
</InteractiveObject>
