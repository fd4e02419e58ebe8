/*
 * Checks how the single PlatformManager turns its flag word into an ordered list of file name
 * tags, which extension it ignores, and how it strips a tag from a file name. The instance
 * outlives each test, so the fixture saves its flags beforehand and puts them back afterwards.
 */
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

using Ostra::PlatformManager;

namespace {

class PlatformManagerTest : public ::testing::Test {
protected:
    void SetUp() override { mSavedFlags = mPlatform->mPlatformFlags; }
    void TearDown() override { mPlatform->mPlatformFlags = mSavedFlags; }

    // Set while the fixture is constructed, which GoogleTest does before SetUp, so SetUp can
    // already read the flags through it.
    PlatformManager* mPlatform = PlatformManager::getInstancePtr();
    int mSavedFlags = 0;
};

typedef std::vector<std::string> Tags;

TEST_F(PlatformManagerTest, DefaultsDescribeAStandardPhone)
{
    EXPECT_EQ(mPlatform, PlatformManager::getInstancePtr());
    EXPECT_EQ(mPlatform->mIgnoredExtensions, std::set<std::string>{".wav"});
    EXPECT_EQ(mPlatform->mDisplayType, 2048);
    EXPECT_EQ(mPlatform->mDeviceType, 8192);
    EXPECT_EQ(mPlatform->mPerformanceLevel, 1);
    EXPECT_EQ(mPlatform->mMemoryLevel, 64);
    // Six is the length of "-TabHD", the longest of the four tags checked below.
    EXPECT_EQ(mPlatform->mLongestTagLength, 6);
    EXPECT_EQ((Tags{Ostra::PlatformStrings, Ostra::PlatformStrings + 4}), (Tags{"", "-HD", "-Tab", "-TabHD"}));
}

TEST_F(PlatformManagerTest, TagListFollowsTheFlagWord)
{
    // Order counts: the most specific tag comes first and the empty tag, meaning the plain name,
    // closes every list, even with no flag set. A standard tablet thus gives "-Tab", "-HD", "".
    struct Case {
        char const* device;
        int flags;
        Tags tags;
    } const cases[] = {
        {"nothing set", 0, {""}},
        {"standard phone", 2048 | 8192 | 1 | 64, {""}},
        {"high-density phone", 4096 | 8192 | 8 | 256, {"-HD", ""}},
        {"standard tablet", 2048 | 16384 | 4 | 128, {"-Tab", "-HD", ""}},
        {"high-density tablet", 4096 | 16384 | 32 | 1024, {"-TabHD", "-Tab", "-HD", ""}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.device);
        mPlatform->mPlatformFlags = c.flags;
        EXPECT_EQ(mPlatform->getPrioritizedPlatformTags(), c.tags);
    }
}

TEST_F(PlatformManagerTest, OnlyTheExactWavExtensionIsIgnored)
{
    struct Case {
        char const* name;
        bool ignored;
    } const cases[] = {
        {"sound.wav", true},     {"/Sounds/a.b/x.wav", true}, {"sound.WAV", false},
        {"sound.wave", false},   {"sound.png", false},        {".wav", true},
        {"wav", false},  // no dot: the extension is the whole name
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mPlatform->extensionShouldBeIgnored(c.name), c.ignored);
    }
}

TEST_F(PlatformManagerTest, StripRemovesTheTagBeforeTheExtension)
{
    // The result is the text before the tag plus the extension from the last dot. For "a.b-HD"
    // that is "a.b" plus ".b-HD", hence the doubled part.
    struct Case {
        char const* name;
        char const* stripped;
    } const cases[] = {
        {"x-HD.png", "x.png"},
        {"x-TabHD.png", "x.png"},
        {"x-Tab.png", "x.png"},
        {"a-HD.png", "a.png"},
        {"/Tarrow/Textures/rock-Tab.png", "/Tarrow/Textures/rock.png"},
        {"/T/a-TabHD.layout.xml", "/T/a-TabHD.layout.xml"},  // the tag is too far from the last dot
        {"x.png", "x.png"},
        {"name-without-dot-HD", "name-without-dot-HD"},
        {"x-HDv.png", "x.png"},  // what lies between the tag and the dot goes too
        {"a.b-HD", "a.b.b-HD"},  // the search runs on past the dot, and the extension is kept
        {"-HD.png", ".png"},
        {"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mPlatform->stripPlatformSpecificFilename(c.name), c.stripped);
    }
}

}  // namespace
