// What the tests of the earlier game's bombs, collectibles, hot and cold
// emitters, algae hiders and dirty walls share: a content folder served by
// the file manager holding one image list, a sprite file with the animations
// a test names (each a play-once run of two frames at 10 frames a second, so
// it finishes 0.2 s after it starts), and definition files; a loader that
// runs an object's init and checks that `done` came once with loaded = true;
// and fluids to collide particles with.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KesselHazardTest {

// A sprite file body whose animations are `names`, all of frames a.png and b.png of /O/atlas.xml.
inline std::string spriteXml(std::vector<std::string> const& names)
{
    std::string text = "<Sprite>";
    for (std::string const& name : names) {
        text += "<Animation name=\"" + name +
                "\" playbackMode=\"once\" fps=\"10\" textureBasePath=\"/O/f/\" atlas=\"/O/atlas.xml\">"
                "<Frame name=\"a.png\"/><Frame name=\"b.png\"/></Animation>";
    }
    return text + "</Sprite>";
}

// A definition file with one 2 x 2 square shape round the origin and the given sprites.
struct SpriteLine {
    std::string file;
    bool background = false;
    std::string pos = "0 0";  // offset from the object, object units
};

inline std::string definitionXml(std::vector<SpriteLine> const& sprites, std::string const& defaults = "")
{
    std::string text = "<?xml version=\"1.0\"?><InteractiveObject><Shapes><Shape>"
                       "<Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/><Point pos=\"1 -1\"/>"
                       "</Shape></Shapes><Sprites>";
    for (SpriteLine const& line : sprites) {
        text += "<Sprite filename=\"" + line.file + "\" pos=\"" + line.pos + "\" angle=\"0\" gridSize=\"2 2\"" +
                (line.background ? " isBackground=\"true\"" : "") + " sizeRefAnim=\"\"/>";
    }
    text += "</Sprites>";
    if (!defaults.empty()) {
        text += "<DefaultProperties>" + defaults + "</DefaultProperties>";
    }
    return text + "</InteractiveObject>";
}

struct LoadRecord {
    int calls = 0;
    bool loaded = false;
    void onLoaded(void* data)
    {
        ++calls;
        loaded = static_cast<Kessel::InteractiveObject::LoadedCallbackParameters*>(data)->loaded;
    }
};

// A content folder in a TempDir served by the file manager; logs above FATAL
// are silenced, because the hostile cases log by design.
class ContentFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        Ostra::TextureManager::resetForTests();
        mDir.write("/O/atlas.xml",
                   "<ImageList imgSize=\"32 16\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 16\"/><Image name=\"b.png\" rect=\"16 0 16 16\"/>"
                   "</ImageList>");
    }

    void TearDown() override
    {
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    void writeSprite(std::string const& name, std::vector<std::string> const& animations)
    {
        mDir.write(name, spriteXml(animations));
    }

    // Runs init on `object` with `definition` (written to /O/object.hs) and
    // `properties`; expects one successful `done`.
    template <typename T>
    std::unique_ptr<T> load(T* object, std::string const& definition,
                            Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        std::unique_ptr<T> owned(object);
        mDir.write("/O/object.hs", definition);
        LoadRecord record;
        owned->init("/O/object.hs", properties, Ostra::makeCallback(&record, &LoadRecord::onLoaded));
        EXPECT_EQ(record.calls, 1);
        EXPECT_TRUE(record.loaded);
        return owned;
    }

    // Fluids of 32 slots per fluid over a 64 x 64 box.
    static std::unique_ptr<Kessel::Fluids> makeFluids()
    {
        return std::make_unique<Kessel::Fluids>(32, Ostra::AABB(Ostra::Vector2(-32, -32), Ostra::Vector2(32, 32)));
    }

    OstraTest::TempDir mDir;
    int mSeverity = 0;
};

}  // namespace KesselHazardTest
