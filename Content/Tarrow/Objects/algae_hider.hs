<?xml version="1.0" encoding="UTF-8"?>
<!-- An area of six by four units in which the level grows five algae cells when it loads. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="algaehider"/>
    <Property name="AlgaeCount" value="5"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-3 -2"/>
      <Point pos="3 -2"/>
      <Point pos="3 2"/>
      <Point pos="-3 2"/>
    </Shape>
  </Shapes>
  <Sprites/>
</InteractiveObject>
