// The earlier game's screen loader, transition screen and full-screen alert,
// driven through the real screen manager and bus (no layouts on disk: the
// screens must do their part without them).
#include "earlier_game/screens/DeruzEzuvScreenLoader.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_FullScreenAlert.h"
#include "earlier_game/screens/Screen_GameTransition.h"

#include "LogCapture.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/ScreenManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class Heard : public Ostra::MessageReceiver {
public:
    Heard() : Ostra::MessageReceiver(63) {}
    bool messageRx(Ostra::Message const& message) override
    {
        ids.push_back(message.mID);
        return false;
    }
    int count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
};

class KesselScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ostra::FileManager::resetForTests();
        Ostra::ScreenManager::resetForTests();
    }
    void TearDown() override { Ostra::ScreenManager::resetForTests(); }

    // Runs `fn` with the log captured (the missing layouts are expected).
    template <typename F>
    static void quietly(F&& fn)
    {
        OstraTest::captureLog(std::forward<F>(fn), Ostra::Logger::SV_FATAL);
    }
};

TEST_F(KesselScreensTest, LoaderServesTheEarlierGamesIdsOnly)
{
    struct Case {
        unsigned id;
        bool served;
        unsigned name;
    } const cases[] = {
        {3, true, 3},     {22, true, 22},   {31, true, 19},  // the transition screen names itself 19
        {19, false, 0},   {0, false, 0},    {12, false, 0},  // 12: the dialogue the earlier game still asks for
        {518, false, 0},  {533, false, 0},  {32, false, 0},
    };
    Kessel::DeruzEzuvScreenLoader loader;
    for (Case const& c : cases) {
        Ostra::ScreenManager::ScreenLoaderParameters asked{c.id, nullptr};
        loader.screenFromName(&asked);
        std::unique_ptr<Ostra::GameScreen> screen(asked.screen);
        EXPECT_EQ(c.served, screen != nullptr) << c.id;
        if (screen) {
            EXPECT_EQ(c.name, screen->mName) << c.id;
        }
    }
}

// Every number up to 40 and the newer game's own: exactly the earlier game's
// ten screens are made, each named after its number (the transition screen
// excepted), and the loader's record never keeps what it held before.
TEST_F(KesselScreensTest, LoaderAnswersEveryNumberWithItsScreenOrNone)
{
    std::vector<unsigned> ids;
    for (unsigned id = 0; id <= 40; ++id) {
        ids.push_back(id);
    }
    ids.insert(ids.end(), {500, 518, 531, 533, 534, 0xffffffffu});
    Kessel::DeruzEzuvScreenLoader loader;
    Ostra::GameScreen* const stale = reinterpret_cast<Ostra::GameScreen*>(&loader);
    std::vector<unsigned> served;
    quietly([&]() {
        for (unsigned id : ids) {
            Ostra::ScreenManager::ScreenLoaderParameters asked{id, stale};
            loader.screenFromName(&asked);
            ASSERT_NE(stale, asked.screen) << id;
            std::unique_ptr<Ostra::GameScreen> screen(asked.screen);
            if (screen) {
                served.push_back(id);
                EXPECT_EQ(id == 31 ? 19u : id, screen->mName) << id;
            }
        }
    });
    EXPECT_EQ((std::vector<unsigned>{1, 2, 3, 5, 6, 7, 14, 16, 22, 31}), served);
}

// The transition screen unloads and sends 102 on its third update, once, and
// only when pushed with "UnloadCharacters" exactly 1.
TEST_F(KesselScreensTest, TransitionUnloadsOnTheThirdUpdateOnlyWhenAskedWithOne)
{
    struct Case {
        char const* what;
        bool given;
        int value;
        int unloads;
    } const cases[] = {
        {"asked with 1", true, 1, 1},
        {"asked with 0", true, 0, 0},
        {"asked with 2", true, 2, 0},
        {"not asked", false, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        Kessel::Screen_GameTransition screen;
        Ostra::PropertyList list;
        if (c.given) {
            list.setValueForKey("UnloadCharacters", Ostra::Property(c.value));
        }
        quietly([&]() {
            screen.loadPropertyList(list);
            screen.enter();
            for (int frame = 0; frame < 2; ++frame) {
                screen.update(1.0f / 60.0f, true);
                screen.backKeyPressed();  // changes nothing
            }
            EXPECT_EQ(0, heard.count(Kessel::Screen_GameTransition::kDemoUnloadedMessage));
            for (int frame = 0; frame < 5; ++frame) {
                screen.update(1.0f / 60.0f, true);
            }
        });
        EXPECT_EQ(c.unloads, heard.count(Kessel::Screen_GameTransition::kDemoUnloadedMessage));
        EXPECT_EQ(1, heard.count(11));  // the screen's entry, for analytics
        EXPECT_EQ(3, screen.mStep);
    }
}

// While a screen fade runs the sequence stands still (on top or not); after
// it, the third update removes the hero and Grumbo, and only them.
TEST_F(KesselScreensTest, TransitionWaitsOutTheFadeThenRemovesBothCharacters)
{
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    for (int id : {0, 1, 2}) {
        characters->removeSkeletonActorWithID(id);
        ASSERT_NE(characters->createSkeletonActorWithID(id), nullptr) << id;
    }
    Heard heard;
    Kessel::Screen_GameTransition screen;
    Ostra::PropertyList list;
    list.setValueForKey("UnloadCharacters", Ostra::Property(1));
    quietly([&]() {
        screen.loadPropertyList(list);
        screen.enter();
        Ostra::ScreenManager::mTransitions.push_back(new Ostra::Transition());
        for (int frame = 0; frame < 6; ++frame) {
            screen.update(1.0f / 60.0f, frame % 2 == 0);
        }
        EXPECT_EQ(0, screen.mStep);
        EXPECT_NE(characters->getSkeletonActorWithID(0), nullptr);
        Ostra::ScreenManager::resetForTests();  // the fade is over
        screen.update(1.0f / 60.0f, false);
        screen.update(1.0f / 60.0f, false);
        EXPECT_NE(characters->getSkeletonActorWithID(1), nullptr);
        screen.update(1.0f / 60.0f, false);
    });
    EXPECT_EQ(3, screen.mStep);
    EXPECT_EQ(characters->getSkeletonActorWithID(0), nullptr);
    EXPECT_EQ(characters->getSkeletonActorWithID(1), nullptr);
    EXPECT_NE(characters->getSkeletonActorWithID(2), nullptr);
    EXPECT_EQ(1, heard.count(Kessel::Screen_GameTransition::kDemoUnloadedMessage));
    characters->removeSkeletonActorWithID(2);
}

TEST(KesselFullScreenAlertText, ScreenFactorGrowsFrom320To768Points)
{
    struct Case {
        float width;
        float factor;
    } const cases[] = {{200, 1.0f}, {320, 1.0f}, {544, 1.5f}, {768, 2.0f}, {1536, 2.0f}};
    for (Case const& c : cases) {
        EXPECT_NEAR(c.factor, Kessel::Screen_FullScreenAlert::screenFactor(c.width), 1e-4f) << c.width;
    }
}

// Without its layout the alert still closes, once, half a second after the
// back key; a second press does not restart the swing.
TEST_F(KesselScreensTest, AlertClosesOnceAfterTheBackKey)
{
    Kessel::Screen_FullScreenAlert alert;
    Ostra::PropertyList list;
    list.setValueForKey("Text", Ostra::Property("PACK_LOCKED"));
    list.setValueForKey("ImageAspectRatio", Ostra::Property(1.5f));
    alert.loadPropertyList(list);
    EXPECT_EQ("PACK_LOCKED", alert.mText);
    EXPECT_FALSE(alert.mImageFullScreen);
    quietly([&]() { alert.enter(); });
    alert.update(0.2f, true);
    EXPECT_TRUE(Ostra::ScreenManager::mPrepList.empty());

    alert.backKeyPressed();
    alert.update(0.3f, true);
    alert.backKeyPressed();
    Ostra::Widget::WidgetActionRet ret{};
    alert.handleEvent(Kessel::Screen_FullScreenAlert::kCloseButton, ret, nullptr);
    EXPECT_TRUE(Ostra::ScreenManager::mPrepList.empty());
    alert.update(0.3f, true);
    ASSERT_EQ(1u, Ostra::ScreenManager::mPrepList.size());
    EXPECT_EQ(int(Ostra::ScreenManager::SO_POP), Ostra::ScreenManager::mPrepList[0].operation);
    alert.update(0.3f, true);
    EXPECT_EQ(1u, Ostra::ScreenManager::mPrepList.size());
}

}  // namespace
