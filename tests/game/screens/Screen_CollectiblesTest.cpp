// The collection album: tabs by type, rows of three with their bonus-level
// buttons, the level a complete row unlocks, badges and tab markers, what each
// kind of press does, the extra-level button, and tables the album cannot
// show whole (types without a tab, no collectibles at all).
#include "game/screens/Screen_Collectibles.h"

#include "Screen_ScrollGroupFixture.h"

#include <string>

namespace {

using namespace ScrollGroupTest;
using Tarrow::Screen_Collectibles;

struct Row {
    int id;
    int found;
    int viewed;
    // Picks the tab: types 0 and 1 go with the tab buttons 701 and 702.
    int type;
    // Placed between single quotes in the SQL text, so it must not contain one itself.
    char const* level;
};

class Screen_CollectiblesTest : public Fixture {
protected:
    // Empties the table first, so the album shows these rows and none of the seed's. Texture and
    // text names come from the ID: ID 2 gets full_2.png and thing2, which the dialogue test looks
    // up again.
    void makeCollectibles(std::vector<Row> const& rows)
    {
        exec("DELETE FROM CollectibleInfo");
        for (Row const& r : rows) {
            std::string const id = std::to_string(r.id);
            exec("INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, "
                 "LevelFile) VALUES (" +
                 id + ", " + std::to_string(r.found) + ", " + std::to_string(r.viewed) + ", " +
                 std::to_string(r.type) + ", 'white.png', 'full_" + id + ".png', 'thing" + id + "', '" + r.level +
                 "')");
        }
    }

    // A negative tab leaves the key out of the list, so the page opens on its own choice. Returns
    // null when the page is not on top, hence the assertion in the callers.
    Screen_Collectibles* openAlbum(int tab = -1)
    {
        Ostra::PropertyList list;
        if (tab >= 0) {
            list.setValueForKey("CurrentTabValue", Ostra::Property(tab));
        }
        // The menu goes in first and lies below the album, so that leaving the album has a screen
        // to return to.
        open({kMenu});
        open({Tarrow::ST_COLLECTIBLES}, list);
        auto* page = top<Screen_Collectibles>();
        EXPECT_TRUE(page && page->mLayoutLoaded);
        return page;
    }

    // Calls the handler directly, with no touch and no hit test, then runs one frame. That frame
    // counts in timers: a jiggle started by the press has already lost 1/60 second on return.
    void press(Screen_Collectibles* page, int id)
    {
        page->handleEvent(id, Ostra::Widget::WidgetActionRet(), page->mWidgetManager->getWidget(id));
        frame();
    }

    // Gives a marker text for a missing texture, so that a comparison fails with a readable
    // message instead of reading through null.
    static std::string textureOf(Ostra::SharedPtr<Ostra::Texture> const& texture)
    {
        return texture.get() ? texture->getFileName() : std::string("<none>");
    }
};

TEST_F(Screen_CollectiblesTest, EnterAnnouncesThePageAndOpensTheAskedTab)
{
    // One collectible of each type is enough to make two tabs.
    makeCollectibles({{1, 0, 0, 0, ""}, {2, 0, 0, 1, ""}});
    Screen_Collectibles* page = openAlbum(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(lastSent(13).stringForKey("location"), "screen_collectibles");
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 503);
    EXPECT_EQ(page->mTabCount, 2);
    EXPECT_EQ(page->mCurrentTab, 1);
    EXPECT_EQ(buttonOf(page, 701)->getText(), "Collection");
    EXPECT_EQ(buttonOf(page, 702)->getText(), "Vexotrons");
    EXPECT_TRUE(page->mWidgetManager->mMultiTouch);
    // Ten frames let the opening of the page run out before visibility is read.
    frames(10);
    // Only the current tab's group shows.
    EXPECT_FALSE(page->mWidgetManager->getWidget(2002)->isVisible());
    EXPECT_TRUE(page->mWidgetManager->getWidget(2003)->isVisible());
    EXPECT_FALSE(page->messageRx(Ostra::Message(16, 107)));
}

// The page's clicks, recorded instead of played.
class ClickingAlbum : public Screen_Collectibles {
public:
    std::vector<int> clicks;

protected:
    // The base class's handleFocus reaches this override because the method is virtual, so the
    // groups land in the list in the order they were asked for.
    void _playClickSound(int group) override { clicks.push_back(group); }
};

TEST_F(Screen_CollectiblesTest, ASingleTabsButtonMakesNoClickButOtherButtonsDo)
{
    makeCollectibles({{1, 0, 0, 0, ""}, {2, 0, 0, 1, ""}});
    Screen_Collectibles* page = openAlbum(0);
    ASSERT_NE(page, nullptr);
    // The widgets are borrowed from the opened page, while the album under test is a bare object
    // that is never pushed. The page must therefore stay open until the loop ends.
    Ostra::Widget* tab = page->mWidgetManager->getWidget(701);
    Ostra::Widget* back = page->mWidgetManager->getWidget(150);
    ASSERT_TRUE(tab && back);
    struct Case {
        int tabs;
        Ostra::Widget* widget;
        std::vector<int> clicks;
    };
    // A sole tab has nothing to switch to and stays silent. The back button gives 140 and 141 even
    // then, and the tab button does so once there are two tabs.
    Case const cases[] = {
        {1, tab, {}},
        {1, back, {140, 141}},
        {2, tab, {140, 141}},
    };
    for (Case const& c : cases) {
        ClickingAlbum album;
        // Set by hand, since this album has loaded no layout and no rows to count tabs from.
        album.mTabCount = c.tabs;
        album.handleFocus(c.widget, Ostra::FOCUS_ACCEPTED_DOWN);
        album.handleFocus(c.widget, Ostra::FOCUS_FINGER_UP);
        EXPECT_EQ(album.clicks, c.clicks) << c.tabs << " tabs, widget " << c.widget->getWidgetNameAsInt();
    }
}

TEST_F(Screen_CollectiblesTest, FiveOfATypeMakeTwoRowsWithOneBonusButton)
{
    // IDs 1 to 3 fill the first row, 4 and 5 start a second that stays one short.
    makeCollectibles({{1, 0, 0, 0, "/Tarrow/Levels/bonus_01"},
                      {2, 0, 0, 0, ""},
                      {3, 0, 0, 0, ""},
                      {4, 0, 0, 0, ""},
                      {5, 0, 0, 0, ""}});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    // ID 5 sits in the second column, so its widget is 3000 + 5 + 1 = 3006; the first row's bonus
    // button is 5003.
    for (int id : {2002, 3003, 4004, 2005, 3006, 1002, 1005, 1505, 5003, 7304}) {
        EXPECT_NE(page->mWidgetManager->getWidget(id), nullptr) << id;
    }
    // The second row holds only two items and gets no bonus button, so 5006 is among the missing
    // numbers.
    for (int id : {1502, 5004, 5005, 5006, 7305, 7306}) {
        EXPECT_EQ(page->mWidgetManager->getWidget(id), nullptr) << id;
    }
    EXPECT_EQ(labelOf(page, 1002)->getText(), "");
    // Not found: the placeholder of type 0 by column.
    EXPECT_EQ(textureOf(buttonOf(page, 2002)->getNormalTexture()), "/Tarrow/Textures/collectible_unknown_find_1.png");
    EXPECT_EQ(textureOf(buttonOf(page, 3003)->getNormalTexture()), "/Tarrow/Textures/collectible_unknown_find_2.png");
    EXPECT_EQ(textureOf(buttonOf(page, 4004)->getNormalTexture()), "/Tarrow/Textures/collectible_unknown_find_3.png");
    // The incomplete row's bonus button: no number, the locked look.
    Ostra::Widget_PushButton* bonus = buttonOf(page, 5003);
    EXPECT_EQ(bonus->getText(), "");
    EXPECT_EQ(textureOf(bonus->getNormalTexture()), "/Tarrow/Textures/bonus_locked.png");
    EXPECT_FALSE(page->mButtonInfos[5003].unlocked);
    // The record keeps the level's name while the row is locked; the index of -1 goes with the
    // button showing no number.
    EXPECT_EQ(page->mButtonInfos[5003].levelFile, "/Tarrow/Levels/bonus_01");
    EXPECT_EQ(page->mButtonInfos[5003].index, -1);
}

// A layout without the second placeholder: the later placeholders move up a
// place, and the last column, past the end of them, keeps its template's
// picture.
TEST_F(Screen_CollectiblesTest, AMissingPlaceholderMovesTheLaterOnesUp)
{
    std::string layout = OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) +
                                                  "/Content/Tarrow/Data/SN_Collectibles.xml");
    // Finds the id and searches backwards for the start of its element. The erase then runs
    // through the line's end: a start at 100 and a newline at 180 remove 81 characters, so the
    // element has to fit on one line.
    size_t const at = layout.rfind("<Widget", layout.find("id=\"8101\""));
    ASSERT_NE(at, std::string::npos);
    layout.erase(at, layout.find('\n', at) + 1 - at);
    // The edited copy must be written before the album opens, as that is when the layout is read.
    mDir.write("Tarrow/Data/SN_Collectibles.xml", layout);
    makeCollectibles({{1, 0, 0, 0, "/Tarrow/Levels/bonus_01"}, {2, 0, 0, 0, ""}, {3, 0, 0, 0, ""}});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    // Proves that the edit worked; with the widget still there, the checks below would be about
    // the normal layout.
    ASSERT_EQ(page->mWidgetManager->getWidget(8101), nullptr);
    EXPECT_EQ(textureOf(buttonOf(page, 2002)->getNormalTexture()), "/Tarrow/Textures/collectible_unknown_find_1.png");
    EXPECT_EQ(textureOf(buttonOf(page, 3003)->getNormalTexture()), "/Tarrow/Textures/collectible_unknown_find_3.png");
    EXPECT_EQ(textureOf(buttonOf(page, 4004)->getNormalTexture()),
              textureOf(buttonOf(page, Screen_Collectibles::kItemColumn2)->getNormalTexture()));
}

TEST_F(Screen_CollectiblesTest, ACompleteRowUnlocksItsLevelOnceAndShowsHowItWent)
{
    // The level hangs on the middle item here and on the first in other tests; the row's button is
    // 5003 in both cases.
    makeCollectibles({{1, 1, 1, 0, ""}, {2, 1, 1, 0, "/Tarrow/Levels/bonus_01"}, {3, 1, 1, 0, ""}});
    // Locks the level first, so that the 1 read back below can only have been written by the page.
    exec("UPDATE LevelInfo SET Unlocked = 0 WHERE Filename = '/Tarrow/Levels/bonus_01'");
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    Ostra::Widget_PushButton* bonus = buttonOf(page, 5003);
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->getText(), "1");
    EXPECT_EQ(textureOf(bonus->getNormalTexture()), "/Tarrow/Textures/bonus_ready.png");
    EXPECT_EQ(textureOf(bonus->getHilightTexture()), "/Tarrow/Textures/bonus_ready_down.png");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Filename = '/Tarrow/Levels/bonus_01'"), "1");
    Ostra::Achievement const* bonusAchievement =
        Ostra::AchievementManager::getInstancePtr()->getAchievement("ACH_ONE_BONUS");
    ASSERT_NE(bonusAchievement, nullptr);
    EXPECT_FLOAT_EQ(bonusAchievement->percentComplete, 100.0f);
    // One entry waits to be published. The count is compared again after the second opening, where
    // it must not have grown.
    EXPECT_EQ(Ostra::AchievementManager::getInstancePtr()->getToPublish().size(), 1u);

    // Once finished: the other look; nothing reported again.
    exec("UPDATE LevelInfo SET TimesFinished = 2 WHERE Filename = '/Tarrow/Levels/bonus_01'");
    // The look is chosen while the page is built, so the finished count shows only on a newly
    // opened page. The old pointer is replaced along with it.
    restartStack();
    page = openAlbum();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textureOf(buttonOf(page, 5003)->getNormalTexture()), "/Tarrow/Textures/bonus_done.png");
    EXPECT_EQ(Ostra::AchievementManager::getInstancePtr()->getToPublish().size(), 1u);

    // Pressing it starts the level.
    frames(10);
    press(page, 5003);
    frames(10);
    ASSERT_NE(rec.listOf(Tarrow::ST_GAME), nullptr);
    // The game screen receives the stored level name with .png added.
    EXPECT_EQ(rec.listOf(Tarrow::ST_GAME)->stringForKey("Level"), "/Tarrow/Levels/bonus_01.png");
}

TEST_F(Screen_CollectiblesTest, ANewFindOnAnotherTabMarksTheTabUntilItIsOpened)
{
    makeCollectibles({{1, 0, 0, 0, ""}, {2, 1, 0, 1, ""}});
    Screen_Collectibles* page = openAlbum(0);
    ASSERT_NE(page, nullptr);
    // A tab's marker is its button number plus 50. ID 2 is found but not viewed, so 752 shows; ID
    // 1 is not found, so 751 stays hidden.
    Ostra::Widget* marker = page->mWidgetManager->getWidget(752);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible());
    EXPECT_FALSE(page->mWidgetManager->getWidget(751)->isVisible());
    frames(10);

    tap(702);
    EXPECT_EQ(page->mCurrentTab, 1);
    // Opening the tab is enough to clear its marker; the item itself has not been pressed yet.
    EXPECT_FALSE(marker->isVisible());
    EXPECT_TRUE(page->mWidgetManager->getWidget(2003)->isVisible());

    Ostra::Widget* badge = page->mWidgetManager->getWidget(6003);
    ASSERT_NE(badge, nullptr);
    press(page, 2003);
    // The press is stored in the table, so the find still counts as viewed when a later page reads
    // it.
    EXPECT_EQ(value("SELECT HasViewed FROM CollectibleInfo WHERE ID = 2"), "1");
    // The badge is put away by moving it to negative coordinates, so its position is checked and
    // not its visibility.
    EXPECT_LT(badge->getLocalPosition().X, 0.0f);
    EXPECT_LT(badge->getLocalPosition().Y, 0.0f);
    EXPECT_NEAR(page->mJiggleTimers[2003], 0.5f - 1.0f / 60.0f, 1e-5);  // one update since the press
    Ostra::PropertyList const* dialogue = rec.listOf(Tarrow::ST_DIALOGUE);
    ASSERT_NE(dialogue, nullptr);
    // The default of -1 keeps a missing key from passing as type 0.
    EXPECT_EQ(dialogue->intForKey("DialogueType", -1), 0);
    // The dialogue gets finished text, looked up from the key, while the button record holds the
    // key itself.
    EXPECT_EQ(dialogue->stringForKey("Header"), Ostra::TextManager::getString("NAME_thing2"));
    EXPECT_EQ(dialogue->stringForKey("Body"), Ostra::TextManager::getString("PURPOSE_thing2"));
    EXPECT_EQ(dialogue->stringForKey("Image"), "/Tarrow/Textures/full_2.png");
}

TEST_F(Screen_CollectiblesTest, TheBadgeSitsOnTheItemsBottomLeftCorner)
{
    makeCollectibles({{7, 1, 0, 0, ""}});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    Ostra::Widget* item = page->mWidgetManager->getWidget(2008);
    Ostra::Widget* badge = page->mWidgetManager->getWidget(6008);
    ASSERT_TRUE(item && badge);
    // Positions are centres and y grows downwards, so the corner is x minus half the width and y
    // plus half the height. An item of 40 by 40 at (100, 100) has it at (80, 120), which puts a 10
    // by 10 badge at (85, 115).
    EXPECT_FLOAT_EQ(badge->getLocalPosition().X - badge->getSize().X / 2,
                    item->getLocalPosition().X - item->getSize().X / 2);
    EXPECT_FLOAT_EQ(badge->getLocalPosition().Y + badge->getSize().Y / 2,
                    item->getLocalPosition().Y + item->getSize().Y / 2);
    EXPECT_EQ(page->mButtonInfos[2008].header, "NAME_thing7");
    // The body's key depends on the type: this item of type 0 uses PERSONALITY_, the one of type 1
    // in the test before uses PURPOSE_.
    EXPECT_EQ(page->mButtonInfos[2008].body, "PERSONALITY_thing7");
}

TEST_F(Screen_CollectiblesTest, PressesOfLockedThingsJiggleAndSayWhy)
{
    // Row 1: no level met yet; row 2: the level of a collectible before it.
    makeCollectibles({{1, 0, 0, 0, ""},
                      {2, 0, 0, 0, ""},
                      {3, 0, 0, 0, ""},
                      {4, 0, 0, 0, "/Tarrow/Levels/bonus_01"},
                      {5, 0, 0, 0, ""},
                      {6, 0, 0, 0, ""}});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    frames(10);
    press(page, 2002);  // not found: only a jiggle
    press(page, 5003);  // incomplete row, no level yet: only a jiggle
    // Has to be checked before 5006 is pressed, since that press is the one that opens a dialogue.
    EXPECT_EQ(rec.listOf(Tarrow::ST_DIALOGUE), nullptr);
    EXPECT_EQ(page->mJiggleTimers.count(2002), 1u);
    EXPECT_EQ(page->mJiggleTimers.count(5003), 1u);

    // ID 4 carries the level and begins the second row, so this button knows a level to name as
    // locked, which the first row's button does not.
    press(page, 5006);
    Ostra::PropertyList const* dialogue = rec.listOf(Tarrow::ST_DIALOGUE);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->stringForKey("Header"), "This level is locked");
    EXPECT_FALSE(dialogue->stringForKey("Body").empty());
    EXPECT_FALSE(dialogue->keyExists("Image"));
    EXPECT_EQ(page->mButtonInfos[5006].levelFile, "/Tarrow/Levels/bonus_01");
}

TEST_F(Screen_CollectiblesTest, TheExtraLevelButtonJoinsTheFirstTabAndKeepsItsColoursUntilTheFadeEnds)
{
    makeCollectibles({{1, 0, 0, 0, ""}});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    Ostra::Widget_PushButton* extra = buttonOf(page, 8300);
    ASSERT_NE(extra, nullptr);
    // Copied by value, so the colour can still be compared after the fade is over.
    Ostra::Color const saved = page->mFadeColors[extra].first;
    // The saved colour must differ from the cleared one, or the two checks below could not tell a
    // fading button from a restored one.
    ASSERT_NE(saved, Ostra::Color(0, 0, 0, 0));
    frames(3);
    EXPECT_EQ(extra->getColor(), Ostra::Color(0, 0, 0, 0));
    // Not everything is cleared during the fade: the back button has a colour at the same moment.
    EXPECT_NE(buttonOf(page, 150)->getColor(), Ostra::Color(0, 0, 0, 0));
    frames(10);
    EXPECT_EQ(extra->getColor(), saved);
    EXPECT_TRUE(extra->isVisible());

    tap(8300);
    frames(10);
    // Starting the level takes away both the album and the menu below it.
    EXPECT_EQ(screen<Screen_Collectibles>(Tarrow::ST_COLLECTIBLES), nullptr);
    EXPECT_EQ(screen<MenuStandIn>(kMenu), nullptr);
    ASSERT_NE(rec.listOf(Tarrow::ST_GAME), nullptr);
    EXPECT_EQ(rec.listOf(Tarrow::ST_GAME)->stringForKey("Level"), "/Tarrow/Levels/s2_rollercoaster_the_level.png");
}

TEST_F(Screen_CollectiblesTest, BackHidesTheExtraButtonAndLeaves)
{
    makeCollectibles({{1, 0, 0, 0, ""}});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    frames(10);
    tap(150);
    // Read straight after the tap, while the page still exists; the thirty frames that follow
    // remove it.
    EXPECT_FALSE(page->mWidgetManager->getWidget(8300)->isVisible());
    frames(30);
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu}));
}

TEST_F(Screen_CollectiblesTest, TypesWithoutATabStayOutOfTheAlbum)
{
    // Beside the seed's collectibles of type 0, one of type -1 and one of type 5.
    exec("INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, LevelFile) "
         "VALUES (4, 0, 0, -1, '', '', 'nothing', ''), (9, 1, 0, 5, 'white.png', 'x.png', 'odd', '')");
    // makeCollectibles is not called here, so the seed's rows stay in the table next to the two
    // odd ones.
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mTabCount, 1);
    EXPECT_NE(page->mWidgetManager->getWidget(2002), nullptr);
    // IDs 4 and 9 would have been 2005 and 2010 in the first column.
    EXPECT_EQ(page->mWidgetManager->getWidget(2005), nullptr);
    EXPECT_EQ(page->mWidgetManager->getWidget(2010), nullptr);
    // Uses count because operator[] would insert the very entry whose absence is checked.
    EXPECT_EQ(page->mButtonInfos.count(2005), 0u);
    // Updates have to run through as well with the two rows left out.
    frames(20);
}

TEST_F(Screen_CollectiblesTest, AnEmptyTableLeavesAnEmptyAlbumThatStillLeaves)
{
    makeCollectibles({});
    Screen_Collectibles* page = openAlbum();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mTabCount, 0);
    EXPECT_EQ(page->mWidgetManager->getWidget(701), nullptr);
    // The extra button has no group to join but stays the page's own.
    ASSERT_NE(page->mWidgetManager->getWidget(8300), nullptr);
    // With no tab group to show it, the button exists but stays hidden.
    EXPECT_FALSE(page->mWidgetManager->getWidget(8300)->isVisible());
    frames(20);
    page->backKeyPressed();
    frames(30);
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu}));
}

}  // namespace
