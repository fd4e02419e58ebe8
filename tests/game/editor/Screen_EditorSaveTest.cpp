// Saving from the level editor: the group file follows the groups, a failed
// scratch save keeps the editor where it is, and levels of sub-folders save
// where the game looks for them.
#include "EditorFixture.h"

#include "game/screens/ScreenTypes.h"

#include "LogCapture.h"
#include "Ostra/Utilities/StringHelper.h"

#include <filesystem>

using EditorTest::EditorFixture;
using Tarrow::Screen_Editor;

namespace {

TEST_F(EditorFixture, SavingWithNoGroupsLeftClearsTheGroupFile)
{
    Screen_Editor* ed = openEditor();
    ed->selectObject(object("bomb_a"), true);
    ed->selectObject(object("star_a"), true);
    ed->_toggleGroup();
    dir.write("Tarrow/Test/saved.png", OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content" +
                                                                 LevelTest::kSampleImage));
    std::string const path = dir.file("Tarrow/Test/saved.xml");
    bool wroteMetafile = false;
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    ASSERT_TRUE(wroteMetafile);

    // Ungrouped (the same selection toggles the group away) and saved again.
    ed->_toggleGroup();
    ASSERT_TRUE(ed->mGroups.empty());
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));

    Screen_Editor again;
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property("/Tarrow/Test/saved.png"));
    again.loadPropertyList(list);
    ASSERT_TRUE(again.mLevelLoaded);
    EXPECT_TRUE(again.mGroups.empty());
}

TEST_F(EditorFixture, AFailedScratchSaveKeepsTheEditorAndSaysSo)
{
    Screen_Editor* ed = openEditor();
    // The user's folder cannot take the scratch file: a folder stands in its name.
    std::filesystem::create_directories(user.path() + "/metaTemp.xml/blocked");
    std::string const log =
        OstraTest::captureLog([&] { ed->handleEvent(2, Ostra::Widget::WidgetActionRet(), nullptr); });
    for (auto const& push : queuedPushes()) {
        EXPECT_NE(push.first, static_cast<unsigned>(Tarrow::ST_GAME));
    }
    EXPECT_NE(log.find("could not save"), std::string::npos);
}

TEST_F(EditorFixture, LevelsOfSubFoldersSaveIntoTheSameSubFolderOfTheUsersLevels)
{
    Screen_Editor* ed = openEditor();
    ed->mLevelPath = "/Tarrow/Levels/w1/w2/mine.png";
    ed->mFolders = {"w1", "w2"};
    EXPECT_EQ(ed->localLevelPath(), user.path() + "/Tarrow/Levels/w1/w2/mine.xml");
    ASSERT_TRUE(ed->saveAndUpload());
    EXPECT_TRUE(Ostra::FileHelper::fileExists(user.path() + "/Tarrow/Levels/w1/w2/mine.xml"));
    auto const uploads = sent(5);
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads[0].stringForKey("dest"), "Content/Tarrow/Levels/w1/w2/mine.xml");
}

}  // namespace
