<InteractiveObject>
  <DefaultProperties><Property name="GravityScale" value="1"/><Property name="GearIndex" value="0"/></DefaultProperties>
  <Shapes><Shape><Point pos="-1 -1"/><Point pos="-1 1"/><Point pos="1 1"/><Point pos="1 -1"/></Shape><Shape/></Shapes>
  <Sprites>
    <Sprite filename="/F/sprite.xml" pos="0 0" angle="30" gridSize="2 2" drawLayer="Front"/>
    <Sprite filename="/F/sprite.xml" pos="1 0" angle="0" gridSize="1 1" isBackground="yes" visible="false"/>
    <Sprite filename="/F/none.xml" pos="0 0" angle="0" gridSize="1 1" drawLayer="mid"/>
  </Sprites>
</InteractiveObject>
