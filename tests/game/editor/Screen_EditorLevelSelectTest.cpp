#include "EditorFixture.h"

#include "game/editor/Screen_EditorLevelSelect.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"

#include <cstdio>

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
    user.write("Tarrow/Levels/w1/level_1.png", "x");
    user.write("Tarrow/Levels/w1/level_2.png", "x");
    user.write("Tarrow/Levels/w1/notes.txt", "x");
    user.write("Tarrow/Levels/w1/deeper/level_3.png", "x");
    user.write("Tarrow/Levels/w1/w1/level_4.png", "x");
    std::vector<std::string> entries =
        Tarrow::EditorFiles::listFolder(user.path() + "/Tarrow/Levels/w1", "png");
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
        float const firstRowY = screen.mWidgetManager->getWidget(401)->getLocalPosition().Y;
        screen.update(1.0f / 60.0f, true);
        screen.update(1.0f / 60.0f, true);
        float const shift = screen.mWidgetManager->getWidget(401)->getLocalPosition().Y - firstRowY;
        if (c.atTop) {
            EXPECT_NEAR(shift, 0.0f, 1.0f) << c.current;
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
