#include "EditorFixture.h"

#include "game/editor/Screen_EditorLevelSelect.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

#include <cstdio>
#include <memory>

using EditorTest::EditorFixture;
using Tarrow::Screen_EditorLevelSelect;

namespace {

Ostra::Message listing(std::vector<std::string> const& entries)
{
    Ostra::Message message(16, 4);
    message.mProperties.setValueForKey("count", Ostra::Property(static_cast<int>(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i) {
        message.mProperties.setValueForKey(std::to_string(i), Ostra::Property(entries[i]));
    }
    return message;
}

Ostra::PropertyList folders(std::vector<std::string> const& names)
{
    Ostra::PropertyList list;
    list.setValueForKey("FolderSize", Ostra::Property(static_cast<int>(names.size())));
    for (size_t i = 0; i < names.size(); ++i) {
        list.setValueForKey("Folder" + std::to_string(i), Ostra::Property(names[i]));
    }
    return list;
}

}  // namespace

TEST_F(EditorFixture, LevelListIsBuiltFromAListingOfTheUserFolder)
{
    // A listing of a folder holding two levels, a sub-folder and a sub-folder
    // named like the folder itself.
    std::string const w1 = user.path() + "/Tarrow/Levels/w1/";
    std::vector<std::string> entries = {w1 + "deeper", w1 + "level_1.png", w1 + "level_2.png", w1 + "w1"};
    entries.push_back("/Content/Tarrow/Levels/Levels");
    entries.push_back("/Content/Tarrow/Levels/..");

    Screen_EditorLevelSelect screen;
    screen.loadPropertyList(folders({"w1"}));
    EXPECT_EQ(screen.listedDirectory(), "/Content/Tarrow/Levels/w1");
    EXPECT_TRUE(Ostra::BroadcastManager::getInstancePtr() != nullptr);
    Ostra::BroadcastManager::getInstancePtr()->messageTx(listing(entries));
    EXPECT_EQ(Tarrow::GameSettings::mLevelList,
              (std::vector<std::string>{"/Tarrow/Levels/w1/level_1.png", "/Tarrow/Levels/w1/level_2.png"}));
    // The folder's own name, "Levels" and ".." are not sub-folders.
    EXPECT_EQ(screen.mSubFolders, std::vector<std::string>{"deeper"});
    EXPECT_TRUE(screen.mTextMode);

    // Buttons: the sub-folder first, then the levels.
    screen.pickButton(2);
    EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, 1);
    screen.update(1.0f / 60.0f, true);
    auto pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back().first, static_cast<unsigned>(Tarrow::ST_EDITOR));
    EXPECT_EQ(pushes.back().second.stringForKey("Level"), "/Tarrow/Levels/w1/level_2.png");
    EXPECT_EQ(pushes.back().second.stringForKey("Folder0"), "w1");
    EXPECT_EQ(Tarrow::GameSettings::currentLevelName, "NULL");
}

TEST_F(EditorFixture, LevelListWalksIntoFoldersAndBack)
{
    Screen_EditorLevelSelect screen;
    screen.loadPropertyList(folders({"w1", "w2"}));
    screen.buildList({"/Content/Tarrow/Levels/w1/w2/inner"});
    screen.pickButton(0);
    auto pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back().first, static_cast<unsigned>(Tarrow::ST_EDITOR_LEVEL_SELECT));
    EXPECT_EQ(pushes.back().second.intForKey("FolderSize"), 3);
    EXPECT_EQ(pushes.back().second.stringForKey("Folder2"), "inner");
    EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, -1);

    Ostra::ScreenManager::resetForTests();
    Tarrow::ScreenLoader::install();
    screen.backKeyPressed();
    screen.backKeyPressed();  // once only
    pushes = queuedPushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].second.intForKey("FolderSize"), 1);
    EXPECT_EQ(pushes[0].second.stringForKey("Folder0"), "w1");

    // Hostile folder parameters are dropped.
    Screen_EditorLevelSelect other;
    other.loadPropertyList(folders({"..", "w1/../x"}));
    EXPECT_TRUE(other.mFolders.empty());
    EXPECT_EQ(other.listedDirectory(), "/Content/Tarrow/Levels");
}

TEST_F(EditorFixture, LongLevelListsScrollAndOpenAtTheCurrentLevel)
{
    std::vector<std::string> entries;
    for (int i = 0; i < 30; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "/Content/Tarrow/Levels/level_%02d.png", i);
        entries.push_back(name);
    }
    struct Case {
        int current;
        bool atTop;  // the list opens at its beginning
    } const cases[] = {{-1, true}, {0, true}, {25, false}};
    for (Case const& c : cases) {
        Tarrow::GameSettings::currentLevelIndex = c.current;
        Screen_EditorLevelSelect screen;
        screen.buildList(entries);
        auto* scroller = dynamic_cast<Ostra::Widget_ScrollableGroup*>(screen.mWidgetManager->getWidget(400));
        auto* rows = dynamic_cast<Ostra::Widget_Group*>(screen.mWidgetManager->getWidget(220));
        ASSERT_NE(scroller, nullptr) << c.current;
        ASSERT_NE(rows, nullptr) << c.current;
        EXPECT_EQ(scroller->getGroup(), rows);
        EXPECT_EQ(scroller->getDirectionMask(), Ostra::Vector2(0.0f, 1.0f));
        EXPECT_NE(rows->getWidget(401), nullptr);
        EXPECT_NE(rows->getWidget(430), nullptr);
        // Thirty rows are longer than the screen: the list can scroll by the excess.
        EXPECT_GT(scroller->getMaxOffset().Y - scroller->getMinOffset().Y, 480.0f) << c.current;
        screen.update(1.0f / 60.0f, true);
        screen.update(1.0f / 60.0f, true);
        if (c.atTop) {
            // The beginning of the list: the first row at 0.2 of the screen.
            EXPECT_NEAR(screen.mWidgetManager->getWidget(401)->getLocalPosition().Y, 96.0f, 1.0f) << c.current;
        } else {
            // The current level's row is brought into view.
            float const currentY = screen.mWidgetManager->getWidget(401 + c.current)->getLocalPosition().Y;
            EXPECT_GT(currentY, 0.0f) << c.current;
            EXPECT_LT(currentY, 480.0f) << c.current;
        }
        // Icon mode shows one picture per level, icon id = level index, and
        // hides the rows and the scroller; text mode brings them back.
        auto* icons = dynamic_cast<Ostra::Widget_IconList*>(screen.mWidgetManager->getWidget(210));
        ASSERT_NE(icons, nullptr);
        ASSERT_EQ(icons->getIcons().size(), entries.size());
        EXPECT_EQ(icons->getIcons()[7].id, 7);
        EXPECT_EQ(icons->getIcons()[7].textureName, "/Tarrow/Levels/level_07.png");
        EXPECT_FALSE(icons->isVisible());
        screen.handleEvent(310, Ostra::Widget::WidgetActionRet(), nullptr);
        EXPECT_TRUE(icons->isVisible());
        EXPECT_FALSE(scroller->isVisible());
        EXPECT_FALSE(screen.mWidgetManager->getWidget(401)->isVisible());
        screen.handleEvent(310, Ostra::Widget::WidgetActionRet(), nullptr);
        EXPECT_TRUE(scroller->isVisible());
    }
    Tarrow::GameSettings::currentLevelIndex = -1;
}

// A list shorter than the screen sits in its middle, whatever the current level.
TEST_F(EditorFixture, ShortLevelListsAreCentred)
{
    struct Case {
        int levels;
    } const cases[] = {{1}, {3}, {6}};
    for (Case const& c : cases) {
        std::vector<std::string> entries;
        for (int i = 0; i < c.levels; ++i) {
            entries.push_back("/Content/Tarrow/Levels/level_" + std::to_string(i) + ".png");
        }
        Tarrow::GameSettings::currentLevelIndex = c.levels - 1;
        Screen_EditorLevelSelect screen;
        screen.buildList(entries);
        screen.update(1.0f / 60.0f, true);
        screen.update(1.0f / 60.0f, true);
        float const first = screen.mWidgetManager->getWidget(401)->getLocalPosition().Y;
        float const last = screen.mWidgetManager->getWidget(400 + c.levels)->getLocalPosition().Y;
        // The group reaches 0.2 of the screen above the first row and 0.175 below the last.
        EXPECT_NEAR((first - 96.0f + last + 84.0f) / 2.0f, 240.0f, 1.0f) << c.levels;
        EXPECT_NEAR(last - first, (c.levels - 1) * 36.0f, 0.5f) << c.levels;
    }
    Tarrow::GameSettings::currentLevelIndex = -1;
}

// The list as the developer handles it: a finger that lands on a row and
// moves scrolls the list and opens nothing; a tap on a tool button opens
// nothing either, though a row lies beneath it; a tap on a row opens its level.
TEST_F(EditorFixture, DraggingARowScrollsTheListAndTapsReachTheToolsAboveIt)
{
    Tarrow::GameSettings::currentLevelIndex = -1;
    Screen_EditorLevelSelect screen;
    screen.loadPropertyList(Ostra::PropertyList());
    screen.enter();
    std::vector<std::string> entries;
    for (int i = 0; i < 30; ++i) {
        entries.push_back("/Content/Tarrow/Levels/level_" + std::to_string(i) + ".png");
    }
    ASSERT_TRUE(screen.messageRx(listing(entries)));
    auto frame = [&]() { screen.update(1.0f / 60.0f, true); };
    frame();
    frame();
    Ostra::Widget* row = screen.mWidgetManager->getWidget(405);
    ASSERT_NE(row, nullptr);
    float const before = row->getLocalPosition().Y;
    EXPECT_NEAR(before, 96.0f + 4 * 36.0f, 1.0f);

    // A short drag, the finger never leaving the row.
    Ostra::Vector2 at(160.0f, before);
    screen.touchDown(0, at);
    frame();
    for (int i = 0; i < 3; ++i) {
        Ostra::Vector2 const from = at;
        at.Y -= 3.0f;
        screen.touchMoved(0, at, from);
        frame();
    }
    screen.touchUp(0, at);
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, -1) << "a drag opened a level";
    EXPECT_TRUE(queuedPushes().empty());
    EXPECT_LT(row->getLocalPosition().Y, before - 2.0f) << "the list did not follow the finger";

    // Back, over the row that lies beneath it.
    Ostra::Widget* back = screen.mWidgetManager->getWidget(100);
    ASSERT_NE(back, nullptr);
    Ostra::AABB const backBox = back->getAABB();
    Ostra::Vector2 onBack;
    bool covered = false;
    for (float y = backBox.Min.Y + 1.0f; y < backBox.Max.Y && !covered; y += 1.0f) {
        onBack = Ostra::Vector2(backBox.Max.X - 4.0f, y);
        for (int id = 401; id <= 430; ++id) {
            covered = covered || screen.mWidgetManager->getWidget(id)->getAABB().contains(onBack);
        }
    }
    ASSERT_TRUE(covered) << "no row lies beneath the back button";
    screen.touchDown(1, onBack);
    frame();
    screen.touchUp(1, onBack);
    frame();
    EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, -1);
    auto pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back().first, static_cast<unsigned>(Tarrow::ST_WORLD_SELECT));

    // A tap on a row picks its level.
    Ostra::ScreenManager::resetForTests();
    Tarrow::ScreenLoader::install();
    Ostra::Vector2 const onRow(160.0f, row->getLocalPosition().Y);
    screen.touchDown(2, onRow);
    frame();
    screen.touchUp(2, onRow);
    frame();
    EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, 4);
    screen.exit();
    Tarrow::GameSettings::currentLevelIndex = -1;
}

// An empty listing, as the shell sends for a folder it cannot serve, still
// wraps the (empty) rows in the scroller, and Back still answers a tap.
TEST_F(EditorFixture, AnEmptyListingShowsTheScrollerAndBackStillWorks)
{
    Tarrow::GameSettings::currentLevelIndex = -1;
    Screen_EditorLevelSelect screen;
    screen.loadPropertyList(Ostra::PropertyList());
    screen.enter();
    ASSERT_TRUE(screen.messageRx(listing({})));
    EXPECT_TRUE(Tarrow::GameSettings::mLevelList.empty());
    Ostra::Widget* scroller = screen.mWidgetManager->getWidget(400);
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->isVisible());
    EXPECT_EQ(screen.mWidgetManager->getWidget(401), nullptr);
    screen.update(1.0f / 60.0f, true);
    Ostra::Widget* back = screen.mWidgetManager->getWidget(100);
    ASSERT_NE(back, nullptr);
    Ostra::AABB const box = back->getAABB();
    Ostra::Vector2 const onBack = (box.Min + box.Max) * 0.5f;
    screen.touchDown(0, onBack);
    screen.update(1.0f / 60.0f, true);
    screen.touchUp(0, onBack);
    screen.update(1.0f / 60.0f, true);
    auto pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back().first, static_cast<unsigned>(Tarrow::ST_WORLD_SELECT));
    screen.exit();
}

// The list as the developer meets it: the layout asks for the folder, the
// toggle keeps the edit-or-play choice, rows read the level names, and a pick
// opens the level in the screen the toggle names.
TEST_F(EditorFixture, LevelListAsksForItsFolderAndOpensPicksWhereTheToggleSays)
{
    struct Case {
        char const* what;
        bool editMode;  // "EditMode" given on push
        unsigned opens;  // the screen a picked level opens in
    } const cases[] = {
        {"edit", true, Tarrow::ST_EDITOR},
        {"play", false, Tarrow::ST_GAME},
    };
    for (Case const& c : cases) {
        Ostra::ScreenManager::resetForTests();
        Tarrow::ScreenLoader::install();
        log.reset(new ProgressTest::MessageLog());
        Tarrow::GameSettings::currentLevelIndex = 1;
        Ostra::PropertyList parameters = folders({"w1", "w2"});
        if (c.editMode) {
            parameters.setValueForKey("EditMode", Ostra::Property(1));
        }
        Screen_EditorLevelSelect screen;
        screen.loadPropertyList(parameters);
        screen.enter();
        ASSERT_EQ(sent(13).size(), 1u) << c.what;
        EXPECT_EQ(sent(13)[0].stringForKey("Event"), "page_view");
        EXPECT_EQ(sent(13)[0].stringForKey("location"), "screen_editor_level_select");
        ASSERT_EQ(sent(3).size(), 1u) << c.what;
        EXPECT_EQ(sent(3)[0].stringForKey("dir"), "/Content/Tarrow/Levels/w1/w2");
        EXPECT_EQ(sent(3)[0].stringForKey("extension"), "png");
        auto* title = dynamic_cast<Ostra::Widget_Label*>(screen.mWidgetManager->getWidget(10));
        ASSERT_NE(title, nullptr);
        Ostra::Vector2 const tile = title->getUVRect().upperLeft;
        screen.update(1.0f, true);
        EXPECT_NEAR(title->getUVRect().upperLeft.X - tile.X, TC::LINES_TILE_SPEED.X, 1e-6) << "the title's lines move";
        EXPECT_NEAR(title->getUVRect().upperLeft.Y - tile.Y, TC::LINES_TILE_SPEED.Y, 1e-6);
        auto* path = dynamic_cast<Ostra::Widget_Label*>(screen.mWidgetManager->getWidget(200));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->getText(), "w1/w2/");
        EXPECT_EQ(screen.playMode(), !c.editMode) << c.what;

        // Only the listing is consumed.
        EXPECT_FALSE(screen.messageRx(Ostra::Message(16, 5)));
        EXPECT_TRUE(screen.messageRx(listing({"/Content/Tarrow/Levels/w1/w2/deeper",
                                              "/Content/Tarrow/Levels/w1/w2/level_1.png",
                                              "/Content/Tarrow/Levels/w1/w2/level_2.png"})));
        auto button = [&](int id) {
            return dynamic_cast<Ostra::Widget_PushButton*>(screen.mWidgetManager->getWidget(id));
        };
        ASSERT_NE(button(403), nullptr);
        EXPECT_EQ(button(401)->getText(), "deeper");
        EXPECT_EQ(button(402)->getText(), "level_1");
        EXPECT_EQ(button(401)->getColor(), Ostra::Color(173, 212, 243, 255));
        EXPECT_EQ(button(402)->getColor(), Ostra::Color(173, 212, 243, 255));
        EXPECT_EQ(button(403)->getColor(), Ostra::Color(243, 219, 173, 255)) << "the current level's row";
        EXPECT_EQ(button(310)->getText(), "ICONS");
        screen.handleEvent(310, Ostra::Widget::WidgetActionRet(), nullptr);
        EXPECT_EQ(button(310)->getText(), "TEXT");
        EXPECT_FALSE(screen.mTextMode);
        // The layout's icon list shows one picture per level.
        auto* icons = dynamic_cast<Ostra::Widget_IconList*>(screen.mWidgetManager->getWidget(210));
        ASSERT_NE(icons, nullptr);
        EXPECT_TRUE(icons->isVisible());
        EXPECT_EQ(icons->getIcons().size(), 2u);

        // A sub-folder keeps the choice for the next list.
        screen.handleEvent(401, Ostra::Widget::WidgetActionRet(), nullptr);
        auto pushes = queuedPushes();
        ASSERT_EQ(pushes.size(), 1u) << c.what;
        EXPECT_EQ(pushes[0].first, static_cast<unsigned>(Tarrow::ST_EDITOR_LEVEL_SELECT));
        EXPECT_EQ(pushes[0].second.keyExists("EditMode"), c.editMode) << c.what;
        Screen_EditorLevelSelect next;
        next.loadPropertyList(pushes[0].second);
        next.enter();
        EXPECT_EQ(next.playMode(), screen.playMode()) << c.what;

        // An icon picks a level by its id; it opens on the next update.
        Ostra::ScreenManager::resetForTests();
        Tarrow::ScreenLoader::install();
        Ostra::Widget::WidgetActionRet icon;
        icon.intValue1 = 0;
        screen.handleEvent(210, icon, nullptr);
        EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, 0);
        EXPECT_TRUE(queuedPushes().empty());
        Tarrow::GameSettings::currentLevelIsBonus = true;
        screen.update(1.0f / 60.0f, true);
        pushes = queuedPushes();
        ASSERT_EQ(pushes.size(), 1u) << c.what;
        EXPECT_EQ(pushes[0].first, c.opens) << c.what;
        Ostra::PropertyList const& opened = pushes[0].second;
        EXPECT_EQ(opened.stringForKey("Level"), "/Tarrow/Levels/w1/w2/level_1.png");
        EXPECT_EQ(opened.getValueForKey("CameraSize")->asVector2(), Ostra::Vector2(64.0f, 96.0f));
        EXPECT_EQ(opened.getValueForKey("CameraPos")->asVector2(), Ostra::Vector2(0.0f, 0.0f));
        EXPECT_EQ(opened.intForKey("FolderSize"), 2);
        EXPECT_EQ(opened.stringForKey("Folder1"), "w2");
        EXPECT_FALSE(Tarrow::GameSettings::currentLevelIsBonus);
        EXPECT_EQ(Tarrow::GameSettings::currentLevelName, "NULL");
        EXPECT_FALSE(Ostra::ScreenManager::mTransitions.empty()) << "the iris closes over the change";
        screen.exit();
        next.exit();
    }
    Tarrow::GameSettings::currentLevelIndex = -1;
}

// The back button at the top of the level tree leaves the editor.
TEST_F(EditorFixture, LevelListBackAtTheTopShowsTheChapterSelect)
{
    Tarrow::GameSettings::currentLevelIndex = 3;
    Screen_EditorLevelSelect screen;
    screen.loadPropertyList(Ostra::PropertyList());
    screen.enter();
    screen.handleEvent(100, Ostra::Widget::WidgetActionRet(), nullptr);
    auto const pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back().first, static_cast<unsigned>(Tarrow::ST_WORLD_SELECT));
    EXPECT_EQ(Tarrow::GameSettings::currentLevelIndex, -1);
    screen.exit();
}
