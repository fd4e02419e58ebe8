<InteractiveObject>
  <DefaultProperties>
    <Property name="DegreesPerSecond" value="-720"/><Property name="SwitchBehavior" value="Gravity"/>
    <Property name="MaxRelativeAngle" value="1e38"/><Property name="PinOffset" value="0 0"/>
    <Property name="PinMinAngle" value="90"/><Property name="PinMaxAngle" value="-90"/>
    <Property name="IgnoreVacuum" value="1"/><Property name="VacuumOn" value="1"/>
  </DefaultProperties>
  <Sprites></Sprites><Sprites><Sprite filename="/F/sprite.xml" pos="0 0" angle="0" gridSize="0 0"/></Sprites>
</InteractiveObject>
