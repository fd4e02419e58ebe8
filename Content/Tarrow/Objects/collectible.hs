<?xml version="1.0" encoding="UTF-8"?>
<!-- A gem buried in the ground: the slowly spinning ring behind it is
     background sprite 0, the gem itself background sprite 1. Digging away all
     the ground over its square collects it. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="collectible"/>
    <Property name="CollectibleID" value="sample_gem"/>
  </DefaultProperties>
  <Shapes>
    <Shape>
      <Point pos="-1.6 -1.6"/>
      <Point pos="-1.6 1.6"/>
      <Point pos="1.6 1.6"/>
      <Point pos="1.6 -1.6"/>
    </Shape>
  </Shapes>
  <Sprites>
    <Sprite filename="/Tarrow/Objects/collectible_backdrop_sprite.xml" pos="0 0" angle="0" gridSize="4.8 4.8" isBackground="true"/>
    <Sprite filename="/Tarrow/Objects/collectible_item_sprite.xml" pos="0 0" angle="0" gridSize="3.2 3.2" isBackground="true"/>
  </Sprites>
</InteractiveObject>
