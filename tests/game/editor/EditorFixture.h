// What the level editor tests share: the level test fixture (the repository's
// content behind a scratch folder), a 320 x 480 screen, a user folder of its
// own, a message log, and a level editor loaded with the sample level.
#pragma once

#include "../progress/SaveDatabaseFixture.h"
#include "../world/LevelLoadTestSupport.h"
#include "game/editor/EditorFiles.h"
#include "game/editor/Screen_Editor.h"
#include "game/objects/InteractiveObject.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenLoader.h"

#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace EditorTest {

// A definition file like the bomb's, with a kind named in its defaults.
inline std::string boxDefinition(std::string const& type)
{
    return "<?xml version=\"1.0\"?>\n<InteractiveObject>\n  <DefaultProperties>\n"
           "    <Property name=\"Type\" value=\"" +
           type +
           "\"/>\n    <Property name=\"BlastRadius\" value=\"15\"/>\n  </DefaultProperties>\n"
           "  <Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/>"
           "<Point pos=\"1 -1\"/></Shape></Shapes>\n"
           "  <Sprites><Sprite filename=\"/Tarrow/Objects/bomb_sprite.xml\" pos=\"0 0\" angle=\"0\" "
           "gridSize=\"2 2\" drawLayer=\"mid\"/></Sprites>\n</InteractiveObject>\n";
}

class EditorFixture : public LevelTest::LevelFixture {
protected:
    void SetUp() override
    {
        LevelTest::LevelFixture::SetUp();
        mSavedSize = Ostra::ScreenCoord::sScreenSize;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
        Ostra::ScreenManager::resetForTests();
        Tarrow::ScreenLoader::install();
        Tarrow::GameSettings::UserStoreBasePath = user.path();
        ASSERT_TRUE(Tarrow::EditorFiles::makeUserFolders(user.path()));
        dir.write("Tarrow/Objects/test_box.hs", boxDefinition("bomb"));
        log.reset(new ProgressTest::MessageLog());
    }
    void TearDown() override
    {
        log.reset();
        editor.reset();
        Ostra::ScreenManager::resetForTests();
        Tarrow::GameSettings::UserStoreBasePath.clear();
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        LevelTest::LevelFixture::TearDown();
    }

    // A level editor that loaded the sample level (or `metaFile` over its image).
    Tarrow::Screen_Editor* openEditor(std::string const& metaFile = "")
    {
        editor = std::make_unique<Tarrow::Screen_Editor>();
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
        if (!metaFile.empty()) {
            list.setValueForKey("MetaFile", Ostra::Property(metaFile));
        }
        editor->loadPropertyList(list);
        return editor.get();
    }

    // The screen point (y down) over a world point of the editor's view.
    Ostra::Vector2 screenOf(Ostra::Vector2 const& world) const
    {
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        Ostra::Vector2 const& pos = editor->mCameraPos;
        Ostra::Vector2 const& size = editor->mCameraSize;
        return Ostra::Vector2((world.X - pos.X + size.X / 2) / size.X * screen.X,
                              (pos.Y + size.Y / 2 - world.Y) / size.Y * screen.Y);
    }

    Tarrow::InteractiveObject* object(std::string const& name) const { return editor->getObjectByName(name); }

    // Pushes queued on the screen manager, as (screen, parameters).
    static std::vector<std::pair<unsigned, Ostra::PropertyList>> queuedPushes()
    {
        std::vector<std::pair<unsigned, Ostra::PropertyList>> out;
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            if (op.operation == Ostra::ScreenManager::SO_PUSH) {
                out.emplace_back(op.screenName, op.properties);
            }
        }
        return out;
    }

    // Messages of `id` sent since the log was made.
    std::vector<Ostra::PropertyList> sent(int id) const
    {
        std::vector<Ostra::PropertyList> found;
        for (size_t i = 0; i < log->ids.size(); ++i) {
            if (log->ids[i] == id) {
                found.push_back(log->properties[i]);
            }
        }
        return found;
    }

    OstraTest::TempDir user;
    std::unique_ptr<Tarrow::Screen_Editor> editor;
    std::unique_ptr<ProgressTest::MessageLog> log;
    Ostra::Vector2 mSavedSize;
};

}  // namespace EditorTest
