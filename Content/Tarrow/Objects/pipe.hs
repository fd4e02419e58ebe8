<?xml version="1.0" encoding="UTF-8"?>
<!-- A segmented pipe with right-angle and gentle elbows; the level gives its "PathPoints".
     The shape is a placeholder that the outline built from the path replaces, so it comes
     before the defaults that lay the path. -->
<InteractiveObject>
  <Shapes>
    <Shape>
      <Point pos="0 -0.9"/>
      <Point pos="8 -0.9"/>
      <Point pos="8 0.9"/>
      <Point pos="0 0.9"/>
    </Shape>
  </Shapes>
  <DefaultProperties>
    <Property name="Type" value="pipe"/>
    <Property name="PipeType" value="segmented"/>
    <Property name="PipeWidth" value="1.8"/>
    <Property name="SegmentedCorners" value="90:/Tarrow/Textures/pipe_elbow, 135:/Tarrow/Textures/pipe_elbow"/>
    <Property name="SegmentedSprite_EndSegmentMinDistance" value="1"/>
    <Property name="SegmentedSprite_CornerScaleFactor" value="1.2"/>
    <Property name="PathPoints" value="0 0, 8 0"/>
  </DefaultProperties>
  <Sprites/>
</InteractiveObject>
