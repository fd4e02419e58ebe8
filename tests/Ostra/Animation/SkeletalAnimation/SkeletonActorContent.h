// Content for the skeleton actor tests, written under /A/ of a test folder:
// a skeleton "hero" (bones root and hand; animations idle, walk and jump, one
// second each), the actor description hero.xml, a faulty one, a prop sprite
// file and an emitter file. Textures and the sound file are left missing: the
// tests watch what is asked for, not what is drawn or heard.
#pragma once

#include "TestSupport.h"

namespace OstraTest {

// Writes the whole set of files below dir. The files name each other by paths starting with /A/,
// so dir must be a base path of the file manager when an actor loads them. Calling this again is
// not needed for extra descriptions: a test writes its own file beside these.
inline void writeActorContent(TempDir const& dir)
{
    // Value equals position from 0 to 1, so one curve serves every animation track and gives each
    // a length of one second.
    dir.write("A/line.xml",
              "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"1\" value=\"1\"/>"
              "</Keys></Curve>");
    // The hand's offset of 5 is what the placement tests add up: with the root at (10, 20), the
    // hand is at (15, 20).
    dir.write("A/skeleton.xml",
              "<Skeleton name=\"hero\" animations=\"/A/anims.xml\">"
              "  <Bone name=\"root\"><Bone name=\"hand\" localPos=\"5 0\"/></Bone>"
              "</Skeleton>");
    // The order idle, walk, jump is the order in which the test of playNextAnimation expects them.
    dir.write("A/anims.xml",
              "<Animations>"
              "  <Animation name=\"idle\" fps=\"10\"><NodeAnimationTrack node=\"root\" "
              "angleRelCurvePath=\"/A/line.xml\"/></Animation>"
              "  <Animation name=\"walk\" fps=\"10\"><NodeAnimationTrack node=\"hand\" "
              "angleRelCurvePath=\"/A/line.xml\"/></Animation>"
              "  <Animation name=\"jump\" fps=\"10\"><NodeAnimationTrack node=\"hand\" "
              "angleRelCurvePath=\"/A/line.xml\"/></Animation>"
              "</Animations>");
    // Two animations let a test tell which cause started the prop: "spin" is named by Idle's began
    // action, "rest" is the start animation of the sign.
    dir.write("A/prop.xml",
              "<Sprite>"
              "  <Animation name=\"spin\" playbackMode=\"loop\" fps=\"4\" atlas=\"/A/atlas.xml\" "
              "textureBasePath=\"/A/\"><Frame name=\"x\"/></Animation>"
              "  <Animation name=\"rest\" playbackMode=\"once\" fps=\"4\" atlas=\"/A/atlas.xml\" "
              "textureBasePath=\"/A/\"><Frame name=\"x\"/></Animation>"
              "</Sprite>");
    // The emitter starts inactive, so a test that finds it active knows an action switched it on.
    // Its one zone comes before the two that hero.xml adds, three in all.
    dir.write("A/sparks.xml",
              "<Emitter maxParticles=\"50\" active=\"0\">"
              "  <EmitterZones><EmitterZone position=\"0 0\"/></EmitterZones>"
              "  <Textures><Texture path=\"/A/spark.png\"/></Textures>"
              "  <Gravity force=\"0 -5\"/>"
              "  <Particles><ParticlesPerSecond min=\"20\"/><LifeTime min=\"2\"/><Speed min=\"1\"/></Particles>"
              "</Emitter>");
    // Bits follow the order of declaration: forest is 1 and cave 2; "none" is 0, calm 1 and busy
    // 2. "sky" is not declared, so its weight of 5 drops out and calm chains to busy or calm at 1
    // to 3. The unnamed prop is third in the list and becomes "prop2". "lost" hangs on a bone the
    // skeleton lacks and is left out. Idle has no Scenes and so fits every scene, while Rest and
    // Jump need the cave and Walk the forest.
    dir.write("A/hero.xml", R"(<AnimationList>
  <Scenes><Scene name="forest"/><Scene name="cave"/></Scenes>
  <Groups>
    <Group name="none"/>
    <Group name="calm">
      <NextAnimationGroup name="busy" probability="1"/>
      <NextAnimationGroup name="calm" probability="3"/>
      <NextAnimationGroup name="sky" probability="5"/>
    </Group>
    <Group name="busy"><NextAnimationGroup name="calm"/></Group>
    <Group name="solo"/>
  </Groups>
  <Animations>
    <Animation name="Idle" armatureName="idle">
      <Groups><Group name="calm"/></Groups>
      <Events>
        <Event type="began">
          <PropAction propName="hat" animationName="spin" playbackMode="loop" numLoops="-1"/>
          <EmitterAction emitterIndex="0" active="1" numParticles="5"/>
        </Event>
        <Event type="marker" time="0.5"><SoundAction soundFile="/A/beep.wav"/></Event>
      </Events>
    </Animation>
    <Animation name="Rest" armatureName="idle" canCrossFade="0">
      <Groups><Group name="calm"/></Groups>
      <Scenes><Scene name="cave"/></Scenes>
    </Animation>
    <Animation name="Walk" armatureName="walk">
      <Groups><Group name="busy"/></Groups>
      <Groups><Group name="solo"/></Groups>
      <Scenes><Scene name="forest"/></Scenes>
    </Animation>
    <Animation name="Jump" armatureName="jump">
      <Groups><Group name="busy"/></Groups>
      <Scenes><Scene name="cave"/></Scenes>
      <Events>
        <Event type="finished"><AnimationAction animation="Walk" isSpecific="1" crossFade="0"/></Event>
      </Events>
    </Animation>
  </Animations>
  <Props>
    <Prop name="hat" sprite="/A/prop.xml" type="skeleton" bone="hand" relativePos="1 2" relativeScale="2 2"/>
    <Prop name="sign" sprite="/A/prop.xml" type="scene" scenes="cave" startAnimation="rest"/>
    <Prop sprite="/A/prop.xml" relativePos="3 4"/>
    <Prop name="lost" sprite="/A/prop.xml" type="skeleton" bone="nose"/>
  </Props>
  <Emitters>
    <Emitter path="/A/sparks.xml" baseNode="hand"><EmitterZone position="0 0" ringparticles="2" ringradius="1"/><EmitterZone position="0 0" ringparticles="0"/></Emitter>
  </Emitters>
</AnimationList>
)");
    // Each entry carries a fault of its own: an animation that starts itself, an emitter index of
    // 7, an unknown action, a skeleton animation and a bone that do not exist, and an emitter
    // without a path. The test looks for "nothing", "nose", 7 and DanceAction in the log, so these
    // names must change together with it.
    dir.write("A/faulty.xml", R"(<AnimationList>
  <Groups><Group name="lonely"/></Groups>
  <Animations>
    <Animation name="Loop" armatureName="idle">
      <Events><Event type="began"><AnimationAction animation="Loop" isSpecific="1" crossFade="0"/></Event></Events>
    </Animation>
    <Animation name="Odd" armatureName="walk">
      <Events>
        <Event type="began">
          <EmitterAction emitterIndex="7" active="1"/>
          <DanceAction/>
          <AnimationAction animation="nowhere"/>
        </Event>
      </Events>
    </Animation>
    <Animation name="Ghost" armatureName="nothing">
      <Events><Event type="marker|finished" time="0.2"><SoundAction sound="3"/></Event></Events>
    </Animation>
    <Animation name="Nameless"/>
  </Animations>
  <Props><Prop name="nosy" sprite="/A/prop.xml" type="skeleton" bone="nose"/></Props>
  <Emitters><Emitter baseNode="hand"/><Emitter path="/A/sparks.xml"/></Emitters>
</AnimationList>
)");
}

}  // namespace OstraTest
