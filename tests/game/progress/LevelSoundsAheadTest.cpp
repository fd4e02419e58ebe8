// A level opened at start-up has the bundle's copies of the loops it asks for
// decoded before the file sources (and the sound manager) exist; what its load
// leaves untaken is let go. Taking them is the sound manager's (tested there).
#include "game/progress/GameSettings.h"
#include "Ostra/Sound/SoundManager.h"
#include "Platform/AudioKit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Ostra::SoundManager;

std::string const kBundle = std::string(OSTRA_SOURCE_DIR) + "/Content";
char const* const kPourSteam = "/Tarrow/Audio/Loops/pour_steam.ogg";

// Decoded sounds are held in static state of SoundManager, and the default audio output is static
// too, so this fixture puts both back after each test.
class LevelSoundsAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous default output is kept in mOutput before it is replaced, so later tests in
        // the same program get the output they had before.
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    }
    void TearDown() override
    {
        // Whatever a test left decoded is dropped first, then the manager is torn down, and only
        // then does the default output return, so nothing in this clean-up runs on the restored
        // output.
        SoundManager::dropDecodedAheadOfInit();
        SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
    }

    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

TEST_F(LevelSoundsAheadTest, TheLoopsALevelAsksForAreDecodedUnderTheirContentNamesAndDroppedAfter)
{
    // The bundle directory only says where to read. The sounds are held under their content names,
    // which is why the checks below ask for "/Tarrow/..." without kBundle.
    Tarrow::GameSettings::decodeLevelSoundsFromBundle(kBundle);
    struct Case {
        char const* path;
        bool decoded;
    } const cases[] = {
        {kPourSteam, true},                                  // the world's spouts
        {"/Tarrow/Audio/Loops/dig_loop.ogg", true},          // the world's digging
        {"/Tarrow/Audio/Loops/door_hum.ogg", true},          // a portal door
        {"/Tarrow/Audio/Loops/motor.ogg", true},             // a moving object
        {"/Tarrow/Audio/Loops/menu_ambience.ogg", false},    // the title screen's, not a level's
        {"/Tarrow/Audio/Sfx/dig_tap.wav", false},            // one-shots load as played
    };
    for (Case const& c : cases) {
        EXPECT_EQ(SoundManager::holdsDecodedAheadOfInit(c.path), c.decoded) << c.path;
    }
    Tarrow::GameSettings::dropLevelSoundsDecodedAhead();
    for (Case const& c : cases) {
        EXPECT_FALSE(SoundManager::holdsDecodedAheadOfInit(c.path)) << c.path;
    }
}

TEST_F(LevelSoundsAheadTest, OnlyFilesTheBundlesSoundListNamesStartAnything)
{
    // The temporary bundle gets a real loop from the content tree, because a made-up file could
    // fail to decode and hide the reason a case expects false.
    OstraTest::TempDir bundle;
    std::string const steam = OstraTest::readWholeFile(kBundle + kPourSteam);
    struct Case {
        char const* what;
        // The "%s" in a list is replaced by hand with the loop's path. It is not a printf format.
        char const* list;  // null: no sound list
        bool withFile;
        bool decoded;
    } const cases[] = {
        {"no sound list", nullptr, true, false},
        {"a list that does not parse", "<SoundList><Group", true, false},
        {"the loop's file is missing", "<SoundList><Group id='70' loop='true'><Sound filename='%s'/></Group></SoundList>",
         false, false},
        {"a group no level asks for", "<SoundList><Group id='5' loop='true'><Sound filename='%s'/></Group></SoundList>",
         true, false},
        {"a spout's loop", "<SoundList><Group id='70' loop='true'><Sound filename='%s'/></Group></SoundList>", true,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SoundManager::dropDecodedAheadOfInit();
        // Without this, the case with the missing file would find the loop written by the case
        // before it.
        std::filesystem::remove_all(bundle.file("Tarrow"));
        std::filesystem::create_directories(bundle.file("Tarrow/Audio/Loops"));
        if (c.list) {
            std::string list = c.list;
            // The list that does not parse has no placeholder and is written as it stands.
            size_t const at = list.find("%s");
            if (at != std::string::npos) {
                list.replace(at, 2, kPourSteam);
            }
            bundle.write("Tarrow/Audio/sounds.xml", list);
        }
        if (c.withFile) {
            // The leading slash is cut, giving "Tarrow/Audio/Loops/pour_steam.ogg", a path
            // relative to the temporary bundle.
            bundle.write(std::string(kPourSteam).substr(1), steam);
        }
        Tarrow::GameSettings::decodeLevelSoundsFromBundle(bundle.path());
        // The last case differs from the missing-file case only in having the file, and from the
        // one before it only in the group id, so each condition is shown to matter by itself.
        EXPECT_EQ(SoundManager::holdsDecodedAheadOfInit(kPourSteam), c.decoded);
    }
}

}  // namespace
