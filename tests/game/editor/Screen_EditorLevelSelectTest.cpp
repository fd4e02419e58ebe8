#include "EditorFixture.h"

#include "game/editor/Screen_EditorLevelSelect.h"
#include "game/screens/ScreenTypes.h"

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
