<InteractiveObject>
  <Sprites><Sprite filename="/F/sprite.xml" pos="0 0" angle="0" gridSize="1 1"/></Sprites>
  <DefaultProperties>
    <Property name="PathPos0" value="0 0"/><Property name="PathPos1" value="5 0"/><Property name="PathPos2" value="5 5"/>
    <Property name="MotorMoveSpeed" value="0"/><Property name="MotorMoveSpeed1" value="1e30"/>
    <Property name="MotorTurnSpeed0" value="nan"/><Property name="MotorWaitTime" value="1e-40"/>
    <Property name="SwitchBehavior" value="Pause"/><Property name="DegreesPerSecond" value="0"/>
  </DefaultProperties>
  <Shapes><Shape><Point pos="0 0"/></Shape><Shape><Point pos="0 0"/><Point pos="0 0"/></Shape></Shapes>
</InteractiveObject>
