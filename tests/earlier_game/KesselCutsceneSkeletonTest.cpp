// The earlier game's cut-scenes with skeletons and camera curves: a skeleton
// element loaded, laid out, moved and cued through its own animations; the
// camera following its three curves (and no glide meanwhile); a skeleton file
// that cannot be read; the shipped intro's Mudlin and camera path.
#include "Ostra/Graphics/GUI/Widget.h"

#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselPuppetShow.h"
#include "earlier_game/screens/Screen_PuppetShow.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Kessel::ParallaxPuppetShow;

// Each test writes a small script into the fixture's content directory, lets a ParallaxPuppetShow
// load it through init(), and steps the show with update() while reading its members directly. No
// screen is involved here, so time moves only through the steps a test makes itself.
class KesselCutsceneSkeletonTest : public KesselMenus::Fixture {
protected:
    // Writes `text` as the content file "/<name>".
    std::string file(std::string const& name, std::string const& text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller hands the path to init().
        std::ofstream(mDir.file(name)) << text;
        return "/" + name;
    }

    // A linear curve file through (time, value) keys.
    std::string curve(std::string const& name, std::vector<std::pair<float, float>> const& keys)
    {
        // Constant loops hold the end values outside the keys. The camera test relies on this when
        // it expects the same camera at 1.5 s as at the last key at 1 s.
        std::string text = "<Curve type=\"linear\"><PreLoop value=\"Constant\"/><PostLoop value=\"Constant\"/><Keys>";
        for (auto const& k : keys) {
            text += "<Key position=\"" + std::to_string(k.first) + "\" value=\"" + std::to_string(k.second) + "\"/>";
        }
        return file(name, text + "</Keys></Curve>");
    }

    // Answers null both for a name that is not there and for an element that has no object. The
    // cast is unchecked, so the name must be that of a skeleton element and not of a sprite.
    static Ostra::Skeleton* skeleton(ParallaxPuppetShow& show, char const* name)
    {
        auto found = show.mElements.find(name);
        return found == show.mElements.end() ? nullptr : static_cast<Ostra::Skeleton*>(found->second.mObject);
    }

    // The skeleton must not be null. A missing animation becomes a readable word, so a failed
    // comparison prints it instead of crashing on a null name.
    static std::string playing(Ostra::Skeleton* s)
    {
        Ostra::Animation* current = s->getAnimationManager().getCurrentAnimation();
        return current ? current->getName() : "<none>";
    }

    // Steps in whole frames and ignores what update() answers, so running past the end goes
    // unnoticed. The small slack keeps rounding in the summed time from adding a frame: 0.25 s at
    // 0.05 s is five updates, not six.
    static void run(ParallaxPuppetShow& show, float seconds, float dt = 0.05f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            show.update(dt);
        }
    }
};

TEST_F(KesselCutsceneSkeletonTest, CameraFollowsItsCurvesAndNoGlide)
{
    // Straight lines over one second make the expected values easy to work out: at 0.25 s x is 25,
    // y is 10 - 0.25 * 60 = -5 and the height is 480 - 0.25 * 240 = 420.
    std::string const x = curve("cx.xml", {{0, 0}, {1, 100}});
    std::string const y = curve("cy.xml", {{0, 10}, {1, -50}});
    std::string const h = curve("ch.xml", {{0, 480}, {1, 240}});
    // The script gives the camera three sources that disagree. The fixed position and the move are
    // decoys: the move runs from 0.1 s to 0.3 s between 500 and 900, so a camera that obeyed it
    // would be far off at the first check.
    std::string const path =
        file("curves.ps", "<PuppetShow><Scene><Camera pos=\"7 7\" width=\"320\"/><CameraCurves pos_x=\"" + x +
                              "\" pos_y=\"" + y + "\" height=\"" + h +
                              "\"/></Scene><CameraMoves><CameraMove time=\"0.1\" startPos=\"500 500\" "
                              "endPos=\"900 900\" duration=\"0.2\"/></CameraMoves></PuppetShow>");
    ParallaxPuppetShow player;
    player.init(path);
    ASSERT_TRUE(player.mLoaded);
    ASSERT_NE(player.mCameraAnimations, nullptr);
    player.start();
    struct Expect {
        float time, x, y, height;
    } const at[] = {{0.25f, 25, -5, 420}, {0.5f, 50, -20, 360}, {1.0f, 100, -50, 240}, {1.5f, 100, -50, 240}};
    float now = 0.0f;
    for (Expect const& e : at) {
        // The rows share one running show, so each continues from the time of the row before.
        // Steps of 0.25 add up without rounding error.
        while (now < e.time - 1e-4f) {
            player.update(0.25f);
            now += 0.25f;
        }
        SCOPED_TRACE(e.time);
        EXPECT_NEAR(player.mCamera.getPosition().X, e.x, 0.5f);
        EXPECT_NEAR(player.mCamera.getPosition().Y, e.y, 0.5f);
        EXPECT_NEAR(player.mCamera.getSize().Y, e.height, 0.5f);
        EXPECT_NEAR(player.mCamera.getSize().X, e.height * 320.0f / 480.0f, 0.5f) << "the width keeps the aspect";
    }
}

TEST_F(KesselCutsceneSkeletonTest, SkeletonElementIsLaidOutMovedAndCued)
{
    solidTexture("a", Ostra::Color::White);
    // Times inside "walk" count from the start of the walk, while the cue times count from the
    // start of the show. The sprite cue inside the walk has no sprite to act on and must not
    // disturb the skeleton.
    std::string const path = file(
        "skeleton.ps",
        "<PuppetShow><Scene><Duration value=\"3\"/></Scene><Elements>"
        "<Element type=\"Skeleton\" name=\"hero\" pos=\"10 20\" scale=\"0.5 0.5\" depth=\"1\" layer_bias=\"3\" "
        "skeletonFile=\"/Skeletons/Armature_51.skeleton\"/>"
        "<Element type=\"sprite\" name=\"a\" pos=\"0 0\" depth=\"-0.5\" spriteImage=\"/T/a.png\"/>"
        "</Elements><Choreography><ElementAnimation name=\"walk\" element=\"hero\">"
        "<Movement time=\"0\" startPos=\"10 20\" endPos=\"110 20\" duration=\"1\"/>"
        "<SkeletonAnimation time=\"0\" anim=\"wave\" mode=\"0\"/>"
        "<SkeletonAnimation time=\"0.5\" anim=\"hop\" mode=\"1\" loops=\"-1\"/>"
        "<SpriteAnimation time=\"0\" anim=\"IDLE\" loop=\"true\"/>"
        "</ElementAnimation></Choreography>"
        "<AnimationCues><Cue time=\"0.1\" element=\"hero\" name=\"walk\"/></AnimationCues>"
        "<ColorCues><Cue time=\"0.2\" element=\"hero\" color=\"10 20 30\"/></ColorCues></PuppetShow>");
    ParallaxPuppetShow player;
    player.init(path);
    ASSERT_TRUE(player.mLoaded);
    Ostra::Skeleton* hero = skeleton(player, "hero");
    ASSERT_NE(hero, nullptr) << "the skeleton arrived and sits on its element";
    EXPECT_STREQ(hero->getName(), "hero");
    EXPECT_EQ(hero->getLayer(), 3 + 100) << "depth 1, lifted by 0 (the sprite's -0.5 truncates to 0)";
    EXPECT_NEAR(hero->getLocalScale().X, 0.5f, 1e-5f);
    // Layers are depth times 100, so the fraction survives here: -0.5 gives -50.
    EXPECT_EQ(player.mElements.find("a")->second.mObject->getLayer(), -50);

    player.start();
    run(player, 0.25f);  // the cue at 0.1 started "walk"; its first skeleton cue is due
    EXPECT_EQ(playing(hero), "wave");
    // First and last channel together show that the colour is read in red, green, blue order.
    EXPECT_EQ(hero->getColor().R, 10);
    EXPECT_EQ(hero->getColor().B, 30);
    // Nine more frames bring the show to 0.7 s. The walk began in the frame from 0.05 s to 0.1 s
    // and was given all of it, hence 0.7 - 0.05 = 0.65 s and an x of 10 + 65 = 75.
    run(player, 0.45f);  // show time 0.7: walk time 0.65 (the cue's frame counts whole)
    EXPECT_EQ(playing(hero), "hop");
    EXPECT_EQ(hero->getAnimationManager().getCurrentAnimation()->getPlaybackMode(), Ostra::APM_LOOP);
    EXPECT_NEAR(hero->getLocalPosition().X, 10.0f + 100.0f * 0.65f, 1.0f) << "moved along its movement";
    EXPECT_NEAR(hero->getLocalPosition().Y, 20.0f, 0.01f);
}

// A skeleton is hung only on an empty skeleton element of its name: one that
// arrives for a name a sprite took first, or a second one for the same name,
// is dropped rather than cast over the sprite or over the first skeleton.
TEST_F(KesselCutsceneSkeletonTest, ASkeletonWhoseElementIsTakenIsDropped)
{
    solidTexture("a", Ostra::Color::White);
    // The tail shared by the three skeleton elements. It closes the tag, so only the type and name
    // go in front of it.
    std::string const skeletonElement =
        "pos=\"0 0\" skeletonFile=\"/Skeletons/Armature_51.skeleton\"/>";
    std::string const path =
        file("taken.ps", "<PuppetShow><Scene><Duration value=\"0.2\"/></Scene><Elements>"
                         "<Element type=\"sprite\" name=\"twin\" pos=\"0 0\" spriteImage=\"/T/a.png\"/>"
                         "<Element type=\"skeleton\" name=\"twin\" " + skeletonElement +
                             "<Element type=\"skeleton\" name=\"pair\" " + skeletonElement +
                             "<Element type=\"skeleton\" name=\"pair\" " + skeletonElement +
                             "</Elements></PuppetShow>");
    ParallaxPuppetShow player;
    player.init(path);
    ASSERT_TRUE(player.mLoaded);
    // A dropped skeleton still counts as arrived. If it did not, the show would wait for it and
    // never load.
    EXPECT_EQ(player.mPendingLoads, 0);
    int skeletons = 0;
    // Walks the entries instead of using find(), because one name can stand on more than one entry
    // here.
    for (auto const& [name, element] : player.mElements) {
        if (name == "twin") {
            EXPECT_TRUE(element.mType == 1 || element.mObject != nullptr) << "the sprite keeps its sprite";
        }
        // Type 1 marks a skeleton element. The skeleton "twin" and the second "pair" stay without
        // an object, which leaves one to count.
        skeletons += element.mType == 1 && element.mObject != nullptr ? 1 : 0;
    }
    EXPECT_EQ(skeletons, 1) << "only the first pair gets a skeleton";
    player.start();
    // Three frames of 0.05 s stay inside the 0.2 s duration, so elements left empty pass through
    // both update() and draw().
    for (int frame = 0; frame < 3 && player.update(0.05f); ++frame) {
        player.draw();
    }
}

// A skeleton whose file cannot be read never arrives: the show waits for it
// and never loads. A skeleton element without a file stays empty, its cues
// and its choreography are skipped, and the show plays to its end.
TEST_F(KesselCutsceneSkeletonTest, UnreadableSkeletonKeepsTheShowLoadingAndAnEmptyOneIsSkipped)
{
    struct Case {
        char const* element;
        bool loads;
    } const cases[] = {
        {"<Element type=\"skeleton\" name=\"ghost\" pos=\"0 0\" skeletonFile=\"/Skeletons/nobody_here.skeleton\"/>",
         false},
        {"<Element type=\"skeleton\" name=\"ghost\" pos=\"0 0\"/>", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        // The same file name is used for both cases; opening it for writing replaces the earlier
        // script. The cues all aim at "ghost", so in the second case each of them meets an element
        // without an object.
        std::string const path = file("lost.ps", std::string("<PuppetShow><Scene><Duration value=\"0.5\"/></Scene>"
                                                             "<Elements>") +
                                                     c.element +
                                                     "</Elements><Choreography><ElementAnimation name=\"walk\" "
                                                     "element=\"ghost\"><SkeletonAnimation time=\"0\" anim=\"x\" "
                                                     "mode=\"0\"/></ElementAnimation></Choreography><AnimationCues><Cue time=\"0.1\" element=\"ghost\" "
                                                     "name=\"x\"/></AnimationCues><ColorCues><Cue time=\"0.1\" "
                                                     "element=\"ghost\" color=\"1 2 3\"/></ColorCues></PuppetShow>");
        ParallaxPuppetShow player;
        player.init(path);
        EXPECT_EQ(player.mLoaded, c.loads);
        // The one load still open is the skeleton; the script itself has been read by then.
        EXPECT_EQ(player.mPendingLoads, c.loads ? 0 : 1);
        EXPECT_EQ(skeleton(player, "ghost"), nullptr);
        player.start();
        int frames = 0;
        // A show that is still loading keeps answering true, so the frame limit is what ends the
        // loop in the first case. It allows 5 s, ten times the duration of the show.
        while (player.update(0.05f) && frames < 100) {
            player.draw();
            ++frames;
        }
        if (c.loads) {
            EXPECT_LT(frames, 100) << "the show ends on time";
        } else {
            EXPECT_EQ(frames, 100) << "still loading";
            EXPECT_FALSE(player.mPlaying);
        }
    }
}

TEST_F(KesselCutsceneSkeletonTest, ShippedIntroShowsMudlinAlongTheCameraPath)
{
    ParallaxPuppetShow player;
    player.init(Kessel::Screen_PuppetShow::kIntroScript);
    ASSERT_TRUE(player.mLoaded);
    ASSERT_NE(player.mCameraAnimations, nullptr);
    Ostra::Skeleton* mudlin = skeleton(player, "g_mudlin");
    ASSERT_NE(mudlin, nullptr);
    // A skeleton without sprites would load and animate but show nothing.
    EXPECT_FALSE(mudlin->getSprites().empty());
    player.start();
    // The runs add up: the checks below are made at about 5 s, 8 s and 9.5 s, and have to follow
    // the timing of the shipped script.
    run(player, 5.0f);
    // The camera path of tools/make_kessel_intro_cutscene.py at 5 s.
    EXPECT_NEAR(player.mCamera.getPosition().X, 7.5f, 1.0f);
    EXPECT_NEAR(player.mCamera.getPosition().Y, -40.0f, 1.0f);
    EXPECT_NEAR(player.mCamera.getSize().Y, 470.0f, 1.0f);
    EXPECT_EQ(playing(mudlin), "look") << "Mudlin looks up once the camera reaches the pool";
    run(player, 3.0f);
    EXPECT_EQ(playing(mudlin), "wave");
    run(player, 1.5f);
    EXPECT_EQ(playing(mudlin), "idle") << "and settles";
}

}  // namespace
