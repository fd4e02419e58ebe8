// What the level loading, object file and handler tests share: the
// repository's content served beside a scratch folder for test files, a
// completion counter, and lookups of a loaded World's objects.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/progress/GameSettings.h"
#include "game/world/World.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"

#include "../../Ostra/Sound/SoundTestSupport.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace LevelTest {

constexpr char const* kSampleImage = "/Tarrow/Levels/sample_cavern.png";

// Counts completion callbacks.
struct DoneCounter {
    int calls = 0;
    void onDone(void*) { ++calls; }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &DoneCounter::onDone); }
};

class LevelFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
        Tarrow::GameSettings::resetForTests();
        // Test files first, then the shipped content.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                           1);
    }
    void TearDown() override
    {
        world.reset();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
        Ostra::ValueTweaker::resetForTests();
        Tarrow::GameSettings::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A new World loading the sample image with `objectFile` (an engine name).
    Tarrow::World* load(std::string const& objectFile)
    {
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        world->loadLevel(kSampleImage, objectFile, done.callback());
        return world.get();
    }

    // Writes a level image under /Tarrow/Test/ from a character map, one
    // pixel per character (the keys of WorldTest::paletteIndexOf, rows of
    // equal length), and loads it with the object file `xml`. The World adds
    // two columns on the left, so image column c is grid column c + 2.
    Tarrow::World* loadImageAndText(std::vector<std::string> const& rows, std::string const& xml,
                                    std::string const& name = "level")
    {
        std::vector<unsigned char> rgba;
        for (Ostra::Color const& c : WorldTest::pixelsOf(rows)) {
            rgba.insert(rgba.end(), {c.R, c.G, c.B, 255});
        }
        int const width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        EXPECT_TRUE(Platform::writePNG(dir.file("Tarrow/Test/" + name + ".png"), width,
                                       static_cast<int>(rows.size()), rgba.data()));
        dir.write("Tarrow/Test/" + name + ".xml", xml);
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        world->loadLevel("/Tarrow/Test/" + name + ".png", "/Tarrow/Test/" + name + ".xml", done.callback());
        return world.get();
    }

    // Writes an object file under /Tarrow/Test/ and loads it over the sample image.
    Tarrow::World* loadText(std::string const& xml, std::string const& name = "level.xml")
    {
        dir.write("Tarrow/Test/" + name, xml);
        return load("/Tarrow/Test/" + name);
    }

    // The first object of that node name, or null.
    Tarrow::InteractiveObject* named(std::string const& name) const
    {
        for (Tarrow::InteractiveObject* object : world->mObjects) {
            if (object && name == object->getName()) {
                return object;
            }
        }
        return nullptr;
    }

    template <class K>
    K* namedAs(std::string const& name) const
    {
        return dynamic_cast<K*>(named(name));
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (Tarrow::InteractiveObject* object : world->mObjects) {
            out.push_back(object ? object->getName() : "(null)");
        }
        return out;
    }

    // Fixed steps until `until` holds or `limit` steps have run; the steps run.
    template <class F>
    int stepUntil(F until, int limit)
    {
        int steps = 0;
        while (steps < limit && !until()) {
            world->update(TC::PhysicsUpdateRate);
            world->postUpdate(TC::PhysicsUpdateRate);
            ++steps;
        }
        return steps;
    }

    OstraTest::TempDir dir;
    DoneCounter done;
    std::unique_ptr<Tarrow::World> world;
    int mSeverity = 0;
};

// A LevelFixture with a sound manager over the kit's manual output, whose
// sound list the test writes: nothing mixes, so a one-shot that was played
// stays a channel of the effects group.
class SoundListFixture : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
    }

    // A fresh sound manager whose list holds exactly `groups`, one tone each.
    void soundGroups(std::vector<int> const& groups)
    {
        std::vector<std::pair<int, int>> sized;
        for (int group : groups) {
            sized.emplace_back(group, 1);
        }
        soundGroups(sized);
    }
    // The same with (group, number of tones) pairs.
    void soundGroups(std::vector<std::pair<int, int>> const& groups)
    {
        Ostra::SoundManager::teardown();
        std::string body;
        for (auto const& group : groups) {
            body += "<Group id='" + std::to_string(group.first) + "'>";
            for (int i = 0; i < group.second; ++i) {
                std::string const name = "Audio/tone" + std::to_string(i) + ".wav";
                dir.write(name, OstraTest::makeWav(1600, 16000));
                body += "<Sound filename='/" + name + "'/>";
            }
            body += "</Group>";
        }
        dir.write("Data/TestSounds.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + body + "</SoundList>");
        std::string list = "/Data/TestSounds.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 16000);
        ASSERT_NE(Ostra::SoundManager::getInstancePtr()->getAudioSystem(), nullptr);
    }

    // A fresh instance of the group's first tone, not playing.
    static Ostra::SharedPtr<Ostra::SoundEffectInstance> instanceOf(int group)
    {
        struct Keep {
            Ostra::SharedPtr<Ostra::SoundEffectInstance> instance;
            void on(void* data) { instance = static_cast<Ostra::SoundInstanceLoadedParameters*>(data)->instance; }
        } keep;
        Ostra::SoundManager::getInstancePtr()->newSoundSpecific(group, 0, Ostra::makeCallback(&keep, &Keep::on),
                                                                Ostra::PropertyList());
        EXPECT_NE(keep.instance.get(), nullptr);
        return keep.instance;
    }

    // One-shots and loops playing now.
    static int playing()
    {
        int count = -1;
        Ostra::SoundManager::getInstancePtr()->getSfxGroup()->getNumChannels(&count);
        return count;
    }

    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

// An object file holding `body` inside its root element.
inline std::string objects(std::string const& body)
{
    return "<?xml version=\"1.0\"?>\n<Objects>\n" + body + "\n</Objects>\n";
}

}  // namespace LevelTest
