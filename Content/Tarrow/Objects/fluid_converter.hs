<?xml version="1.0" encoding="UTF-8"?>
<!-- A converter with a pull handle (sprite 0) that cycles its spouts through water, steam and black ooze
     (sprites 1, 2 and 3 show the current fluid). -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="fluidconverter"/>
    <Property name="ConverterType" value="dynamic"/>
    <Property name="FluidType0" value="water"/>
    <Property name="FluidType1" value="steam"/>
    <Property name="FluidType2" value="blackooze"/>
    <Property name="HandleSpriteIndex" value="0"/>
    <Property name="SpriteIndexWater" value="1"/>
    <Property name="SpriteIndexSteam" value="2"/>
    <Property name="SpriteIndexBlackOoze" value="3"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-2.4 -2.4"/>
      <Point pos="2.4 -2.4"/>
      <Point pos="2.4 2.4"/>
      <Point pos="-2.4 2.4"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/converter_handle_sprite.xml" pos="0 3.2" angle="0" gridSize="0.96 3.2" drawLayer="front"/>
    <Sprite filename="/Tarrow/Objects/fluid_converter_fluid_sprite.xml" pos="0 0" angle="0" gridSize="3.2 3.2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/converter_steam_sprite.xml" pos="0 0" angle="0" gridSize="3.2 3.2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/converter_ooze_sprite.xml" pos="0 0" angle="0" gridSize="3.2 3.2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
