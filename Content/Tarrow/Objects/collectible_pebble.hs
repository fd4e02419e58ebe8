<?xml version="1.0" encoding="UTF-8"?>
<!-- The pebble buried in the ground: the slowly spinning ring behind it is
     background sprite 0, the pebble itself background sprite 1. Digging away
     all the ground over its square collects it. Made by
     tools/make_find_objects.py from collectible.hs, whose shape and sizes it
     keeps; run it again rather than editing. -->
<InteractiveObject>
  <DefaultProperties>
    <Property name="Type" value="collectible"/>
    <Property name="CollectibleID" value="pebble"/>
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
    <Sprite filename="/Tarrow/Objects/collectible_pebble_sprite.xml" pos="0 0" angle="0" gridSize="3.2 3.2" isBackground="true"/>
  </Sprites>
</InteractiveObject>
