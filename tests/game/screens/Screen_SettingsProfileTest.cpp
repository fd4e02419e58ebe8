// The profile page: rows appear as the shell reports its services, stack
// down from the reset row, shrink away when their service is logged out of,
// and the switches store their settings.
#include "game/screens/Screen_SettingsProfile.h"

#include "SettingsPagesFixture.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

#include <cmath>

namespace {

using namespace Ostra;
using Tarrow::Screen_SettingsProfile;
namespace GS = Tarrow::GameSettings;

// Answers the page's questions during the send, as the shell does.
class FakeShell : public MessageReceiver {
public:
    FakeShell() : MessageReceiver(16) {}
    bool messageRx(Message const& message) override
    {
        switch (message.mID) {
        case 84: reply(85, "iCloudAvailable", cloud); return true;
        case 7: reply(8, "loggedIn", developer); return true;
        case 62: reply(63, "isLoggedIn", facebook); return true;
        case 55: reply(56, "isLoggedInTwitter", twitter); return true;
        default: return false;
        }
    }
    int cloud = 0, developer = 0, facebook = 0, twitter = 0;

private:
    static void reply(int id, char const* key, int value)
    {
        Message answer(16, id);
        answer.mProperties.setValueForKey(key, Property(value));
        BroadcastManager::getInstancePtr()->messageTx(answer);
    }
};

class Screen_SettingsProfileTest : public SettingsPagesTest::Fixture {
protected:
    Screen_SettingsProfile* openProfile()
    {
        open({Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS_PROFILE});
        auto* screen = top<Screen_SettingsProfile>();
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }
    Widget* widget(Screen_SettingsProfile* screen, int id) { return screen->mWidgetManager->getWidget(id); }
    float y(Screen_SettingsProfile* screen, int id) { return widget(screen, id)->getLocalPosition().Y; }
    // The distance between the centres of two neighbouring shown rows.
    static float spacing(Widget* upper, Widget* lower)
    {
        float const gap = 480.0f * 0.01f;
        return upper->getBaseSize().Y * 0.5f + gap + lower->getBaseSize().Y * 0.5f + gap;
    }

    FakeShell shell;
};

TEST_F(Screen_SettingsProfileTest, WithoutServicesOnlyTheResetRowShows)
{
    Screen_SettingsProfile* screen = openProfile();
    ASSERT_TRUE(screen);
    EXPECT_NEAR(y(screen, 110), 0.22f * 480.0f, 1e-3);
    EXPECT_TRUE(widget(screen, 110)->isVisible());
    for (int id : {120, 125, 129, 130, 133, 139, 140, 143}) {
        EXPECT_FALSE(widget(screen, id)->isVisible()) << id;
    }
    EXPECT_EQ(widget(screen, 129)->getLocalScale(), Vector2(0, 0));
    EXPECT_FALSE(widget(screen, 1000)->isVisible());
    EXPECT_FALSE(widget(screen, 1001)->isVisible());
    EXPECT_EQ(sent({7, 33, 55, 62, 84}), (std::vector<int>{84, 7, 62, 55, 33}));
    for (int id : {8, 56, 63, 85}) {
        EXPECT_TRUE(screen->messageRx(Message(16, id))) << id;
    }
    EXPECT_FALSE(screen->messageRx(Message(16, 14)));
}

TEST_F(Screen_SettingsProfileTest, ReportedServicesShowTheirRowsStackedInOrder)
{
    shell.cloud = shell.developer = shell.facebook = shell.twitter = 1;
    GS::setCloudSyncSetting(true);
    GS::setAllowFacebookPublishing(1);
    Screen_SettingsProfile* screen = openProfile();
    ASSERT_TRUE(screen);
    int const rows[] = {110, 120, 125, 129, 139};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(widget(screen, rows[i])->isVisible()) << rows[i];
        EXPECT_EQ(widget(screen, rows[i])->getLocalScale(), Vector2(1, 1)) << rows[i];
        if (i > 0) {
            EXPECT_NEAR(y(screen, rows[i]) - y(screen, rows[i - 1]),
                        spacing(widget(screen, rows[i - 1]), widget(screen, rows[i])), 1e-3)
                << rows[i];
        }
    }
    // Group members travel with their row.
    EXPECT_NEAR(y(screen, 130), y(screen, 129), 1e-3);
    EXPECT_NEAR(y(screen, 143), y(screen, 139), 1e-3);
    EXPECT_TRUE(dynamic_cast<Widget_Toggle*>(widget(screen, 130))->mOn);
    EXPECT_TRUE(dynamic_cast<Widget_Toggle*>(widget(screen, 140))->mOn);
    EXPECT_EQ(dynamic_cast<Widget_Label*>(widget(screen, 132))->getText(), "On");
    EXPECT_TRUE(widget(screen, 1001)->isVisible());
    EXPECT_FALSE(widget(screen, 1000)->isVisible());
}

TEST_F(Screen_SettingsProfileTest, PostsSwitchNeedsAnAnswerGivenAndStoresTheOtherValue)
{
    shell.facebook = 1;
    GS::setAllowFacebookPublishing(-1);
    Screen_SettingsProfile* screen = openProfile();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(widget(screen, 120)->isVisible());
    EXPECT_FALSE(widget(screen, 139)->isVisible());

    Widget::WidgetActionRet ret{};
    struct Step {
        int stored;
        int after;
    };
    for (Step s : {Step{-1, 1}, Step{0, 1}, Step{1, 0}}) {
        GS::setAllowFacebookPublishing(s.stored);
        screen->handleEvent(140, ret, widget(screen, 140));
        EXPECT_EQ(GS::getAllowFacebookPublishing(), s.after) << s.stored;
    }
    screen->handleEvent(130, ret, widget(screen, 130));
    EXPECT_FALSE(GS::getCloudSyncSetting());
    ret.boolValue = true;
    screen->handleEvent(130, ret, widget(screen, 130));
    EXPECT_TRUE(GS::getCloudSyncSetting());
}

TEST_F(Screen_SettingsProfileTest, FacebookLogOutFadesThenShrinksBothRowsAndTheRestCloseUp)
{
    shell.facebook = shell.twitter = shell.cloud = 1;
    GS::setAllowFacebookPublishing(0);
    Screen_SettingsProfile* screen = openProfile();
    ASSERT_TRUE(screen);
    auto* logout = dynamic_cast<Widget_PushButton*>(widget(screen, 120));
    float const twitterBefore = y(screen, 125);
    log.ids.clear();

    tap(120);  // two frames
    EXPECT_EQ(sent({65}), std::vector<int>{65});
    EXPECT_EQ(GS::getAllowFacebookPublishing(), -1);
    EXPECT_FALSE(logout->isEnabled());
    EXPECT_EQ(logout->getLocalScale(), Vector2(1, 1));  // fading first
    EXPECT_LT(logout->getColor().A, 255);

    // A second press during the removal does nothing, and the posts switch
    // leaves with its row: no consent is stored for the account just logged out.
    tap(120);
    EXPECT_EQ(sent({65}), std::vector<int>{65});
    tap(140);
    EXPECT_EQ(GS::getAllowFacebookPublishing(), -1);

    frame(0.6f);  // two thirds in: shrinking, the rows below moving up
    float const k = logout->getLocalScale().X;
    EXPECT_GT(k, 0.0f);
    EXPECT_LT(k, 1.0f);
    EXPECT_EQ(logout->getColor().A, 0);
    EXPECT_LT(y(screen, 125), twitterBefore);

    frame(0.5f);
    EXPECT_EQ(logout->getLocalScale(), Vector2(0, 0));
    EXPECT_EQ(widget(screen, 139)->getLocalScale(), Vector2(0, 0));
    // Twitter now follows the reset row directly.
    EXPECT_NEAR(y(screen, 125) - y(screen, 110), spacing(widget(screen, 110), widget(screen, 125)), 1e-3);
    EXPECT_NEAR(y(screen, 129) - y(screen, 125), spacing(widget(screen, 125), widget(screen, 129)), 1e-3);
}

TEST_F(Screen_SettingsProfileTest, ARemovalEndingExactlyOnZeroStaysRemoved)
{
    shell.twitter = 1;
    Screen_SettingsProfile* screen = openProfile();
    ASSERT_TRUE(screen);
    Widget::WidgetActionRet ret{};
    screen->handleEvent(125, ret, widget(screen, 125));
    EXPECT_EQ(sent({58}), std::vector<int>{58});
    frame(0.5f);
    frame(0.5f);
    frame(0.5f);
    EXPECT_EQ(widget(screen, 125)->getLocalScale(), Vector2(0, 0));

    // A row that never showed is removed all the same: unseen, it takes its
    // full place while it would fade, then shrinks out of the way.
    screen->handleEvent(120, ret, widget(screen, 120));
    frame(0.25f);
    EXPECT_FALSE(widget(screen, 120)->isVisible());
    EXPECT_EQ(widget(screen, 120)->getLocalScale(), Vector2(1, 1));
    frame(0.75f);
    EXPECT_FALSE(widget(screen, 120)->isVisible());
    EXPECT_EQ(widget(screen, 120)->getLocalScale(), Vector2(0, 0));
}

TEST_F(Screen_SettingsProfileTest, ButtonsBackAndExit)
{
    Screen_SettingsProfile* screen = openProfile();
    ASSERT_TRUE(screen);
    log.ids.clear();
    Widget::WidgetActionRet ret{};
    screen->handleEvent(1000, ret, nullptr);
    screen->handleEvent(1001, ret, nullptr);
    EXPECT_EQ(sent({9, 104}), (std::vector<int>{104, 9}));

    // Back twice navigates once; CloudSync off: nothing to pull on exit.
    screen->backKeyPressed();
    tap(100);
    settle();
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS}));
    EXPECT_EQ(transitionIds(), std::vector<unsigned>{5});
    EXPECT_TRUE(sent({83}).empty());

    // With CloudSync on, leaving asks for the cloud copy; the reset row opens the reset page.
    restartStack();
    GS::setCloudSyncSetting(true);
    openProfile();
    tap(110);
    settle();
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS_RESET}));
    EXPECT_EQ(sent({83}), std::vector<int>{83});
}

}  // namespace
