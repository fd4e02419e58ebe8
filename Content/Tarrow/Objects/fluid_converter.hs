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
      <Point pos="-1.5 -1.5"/>
      <Point pos="1.5 -1.5"/>
      <Point pos="1.5 1.5"/>
      <Point pos="-1.5 1.5"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/converter_handle_sprite.xml" pos="0 2" angle="0" gridSize="0.6 2" drawLayer="front"/>
    <Sprite filename="/Tarrow/Objects/fluid_converter_fluid_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/converter_steam_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
    <Sprite filename="/Tarrow/Objects/converter_ooze_sprite.xml" pos="0 0" angle="0" gridSize="2 2" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
