// The screen factory: which numbers are screens, what it builds for them, and
// that numbers building nothing leave the stack alone.
#include "game/screens/ScreenLoader.h"

#include "TestSupport.h"
#include "game/screens/KSScreen.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

using namespace Ostra;
using Tarrow::ScreenLoader;

// The screen manager, the screen size and the log threshold are static state shared by the whole
// test program. SetUp saves the last two and TearDown puts them back, and the manager is reset at
// both ends so that a loader installed by one test cannot answer in the next.
class ScreenLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        // One past SV_FATAL puts the threshold above fatal messages as well.
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL + 1;
        mSavedSize = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(320, 480);
        ScreenManager::resetForTests();
    }
    void TearDown() override
    {
        ScreenManager::resetForTests();
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    Vector2 mSavedSize;
    int mSeverity = 0;
};

TEST_F(ScreenLoaderTest, TheTableHoldsExactlyTheGamesScreenNumbers)
{
    // The expected set is 500 to 534 without four gaps, which leaves 31 numbers. The loop below
    // runs from 0 to 999, so it also checks the gaps and both sides of the range.
    std::set<unsigned> expected;
    for (unsigned n = 500; n <= 534; ++n) {
        expected.insert(n);
    }
    for (unsigned gap : {514u, 516u, 529u, 530u}) {
        expected.erase(gap);
    }
    for (unsigned n = 0; n < 1000; ++n) {
        EXPECT_EQ(ScreenLoader::isScreenType(n), expected.count(n) == 1) << n;
        if (!ScreenLoader::isScreenType(n)) {
            EXPECT_STREQ(ScreenLoader::className(n), "") << n;
        }
    }
    EXPECT_STREQ(ScreenLoader::className(Tarrow::ST_GAME), "Tarrow::Screen_Game");
    EXPECT_STREQ(ScreenLoader::className(Tarrow::ST_SCROLL_GROUP), "Tarrow::Screen_ScrollGroup");
    EXPECT_STREQ(ScreenLoader::className(Tarrow::ST_LANGUAGES), "Kessel::Screen_Languages");
}

TEST_F(ScreenLoaderTest, BuildsAScreenNamedByItsNumberForEveryClassThatExists)
{
    ScreenLoader loader;
    for (unsigned n = 0; n < 1000; ++n) {
        // The screen pointer starts as 0x1 and not as null: a loader that returned without writing
        // it would fail the null check below.
        ScreenManager::ScreenLoaderParameters request{n, reinterpret_cast<GameScreen*>(0x1)};
        loader.screenFromName(&request);
        std::unique_ptr<GameScreen> screen(request.screen);
        if (!ScreenLoader::canCreate(n)) {
            EXPECT_EQ(screen, nullptr) << n;  // the out pointer is always written
            continue;
        }
        ASSERT_NE(screen, nullptr) << n;
        // Checked in one direction: what can be built must be in the table, but a number in the
        // table need not be buildable.
        EXPECT_TRUE(ScreenLoader::isScreenType(n)) << n;
        EXPECT_EQ(screen->mName, n);  // 524 too: the transition page keeps its number
        EXPECT_NE(dynamic_cast<Tarrow::KSScreen*>(screen.get()), nullptr) << n;
    }
}

TEST_F(ScreenLoaderTest, NumbersThatBuildNothingLeaveTheStackAsItWas)
{
    ScreenLoader::install();
    // 514 and 530 are gaps inside the range, 499 and 535 lie just outside it.
    for (unsigned n : {514u, 530u, 499u, 535u, 0u}) {
        ScreenManager::pushScreen(n);
        ScreenManager::commitScreenChanges();
        ScreenManager::update(0.0f);
        EXPECT_EQ(ScreenManager::getScreenCount(), 0) << n;
    }
}

TEST_F(ScreenLoaderTest, InstallRegistersOnceAtPriorityFifty)
{
    SharedPtr<Callback> first = ScreenLoader::install();
    SharedPtr<Callback> second = ScreenLoader::install();
    // The second call must hand back the first callback and leave a single entry under priority
    // 50.
    EXPECT_EQ(first.get(), second.get());
    ASSERT_EQ(ScreenManager::mLoaderFunctions.size(), 1u);
    EXPECT_EQ(ScreenManager::mLoaderFunctions.begin()->first, 50u);
    EXPECT_EQ(ScreenManager::mLoaderFunctions.begin()->second.get(), first.get());

    // A screen manager that forgot its loaders gets it again.
    ScreenManager::resetForTests();
    // Remembering that install ran before is not enough here, because the manager's table has been
    // emptied: install has to register again, and still end with one entry.
    ScreenLoader::install();
    EXPECT_EQ(ScreenManager::mLoaderFunctions.size(), 1u);
}

}  // namespace
