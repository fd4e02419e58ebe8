<?xml version="1.0" encoding="UTF-8"?>
<!-- A one-shot heat emitter: a square body whose beam leaves its top edge
     straight up the object's y axis. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="temperatureray"/>
    <Property name="TemperatureType" value="hot"/>
    <Property name="RayBeamType" value="oneshot"/>
    <Property name="RayStartOffset" value="0 1.2"/>
    <Property name="RayAngle" value="90"/>
    <Property name="BeamTextureSpeed" value="1.25"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-1 -1"/>
      <Point pos="-1 1"/>
      <Point pos="1 1"/>
      <Point pos="1 -1"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/ray_emitter_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
