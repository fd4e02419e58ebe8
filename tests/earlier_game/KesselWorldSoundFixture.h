// A fixture for tests of the earlier game's world with its sounds: the audio
// kit on its manual output (silent; nothing mixes unless a test asks), a
// sound list of tiny tones for the world's groups (loops marked as loops) in
// a TempDir, the objects of Content/Kessel behind it, and a small empty level
// (20 x 20 cells) loaded into a fresh World.
//
// `soundList(skip)` leaves groups out, as a demo download missing a file would.
#pragma once

#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"

#include "../Ostra/Sound/SoundTestSupport.h"
#include "KesselManagersFixture.h"
#include "TestSupport.h"

#include "Platform/AudioKit.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KesselTest {

class WorldSoundFixture : public ManagersFixture {
protected:
    // The world's loops, and its one-shots (three variants for the balloon pops).
    static std::vector<int> loopGroups()
    {
        return {1, 285, 30, 31, 32, 42, 43, 44, 70, 71, 72, 73, 74, 113, 180, 201, 202, 250, 260, 261, 271, 301};
    }
    static std::vector<int> shotGroups() { return {10, 11, 12, 14, 80, 81, 82, 83, 84, 200, 203, 204, 205, 288, 300}; }

    void SetUp() override
    {
        ManagersFixture::SetUp();
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 0);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(
            std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/", 1);
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        mDir.write("Audio/tone.wav", OstraTest::makeWav(1600, 16000));
        mDir.write("Audio/loop.wav", OstraTest::makeWav(8000, 16000));
        std::vector<unsigned char> rgba;
        for (int i = 0; i < 20 * 20; ++i) {
            Ostra::Color const c = KesselConstants::LevelEditorPalette[0];
            rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
        }
        std::string const path = mDir.write("Levels/test.png", "");
        ASSERT_TRUE(stbi_write_png(path.c_str(), 20, 20, 4, rgba.data(), 20 * 4));
    }

    void TearDown() override
    {
        world.reset();
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        ManagersFixture::TearDown();
    }

    // Starts the sound manager on a list of every world group but `skip`.
    void startSounds(std::set<int> const& skip = {})
    {
        std::string body;
        for (int group : loopGroups()) {
            if (!skip.count(group)) {
                body += "<Group id=\"" + std::to_string(group) +
                        "\" loop=\"true\"><Sound filename=\"/Audio/loop.wav\"/></Group>";
            }
        }
        for (int group : shotGroups()) {
            if (!skip.count(group)) {
                body += "<Group id=\"" + std::to_string(group) + "\">";
                for (int i = 0; i < 4; ++i) {
                    body += "<Sound filename=\"/Audio/tone.wav\"/>";
                }
                body += "</Group>";
            }
        }
        mDir.write("Data/worldsounds.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + body + "</SoundList>");
        std::string list = "/Data/worldsounds.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 16000);
    }

    // A fresh world on the test level with these meta-file objects.
    Kessel::World* load(std::string const& objects = "")
    {
        mDir.write("Levels/test.xml", "<?xml version=\"1.0\"?><Objects>" + objects + "</Objects>");
        world.reset();
        world = std::make_unique<Kessel::World>(0.8f, 90);
        world->loadLevel("/Levels/test.png", Ostra::SharedPtr<Ostra::Callback>());
        return world.get();
    }

    // One meta-file object of `type` from `file`, at cell-free world point (x, y).
    static std::string object(std::string const& name, std::string const& type, std::string const& file, float x,
                              float y, std::string const& extra = "")
    {
        return "<Object name=\"" + name + "\"><AbsoluteLocation value=\"" + std::to_string(x) + " " +
               std::to_string(y) + "\"/><Properties><Property name=\"Type\" value=\"" + type +
               "\"/><Property name=\"Filename\" value=\"" + file + "\"/>" + extra + "</Properties></Object>";
    }

    static int state(Ostra::SharedPtr<Ostra::SoundEffectInstance> const& sound)
    {
        return sound.get() ? sound->getState() : -1;
    }
    static float volume(Ostra::SharedPtr<Ostra::SoundEffectInstance> const& sound)
    {
        float v = -1.0f;
        if (sound.get() && sound->hasChannel()) {
            sound->getChannel().getVolume(&v);
        }
        return v;
    }
    static float pitch(Ostra::SharedPtr<Ostra::SoundEffectInstance> const& sound)
    {
        float f = 0.0f;
        if (sound.get() && sound->hasChannel()) {
            sound->getChannel().getFrequency(&f);
        }
        return sound.get() && sound->getBaseFrequency() > 0.0f ? f / sound->getBaseFrequency() : -1.0f;
    }
    // Channels now playing in the effects group (one-shots included).
    static int playingEffects()
    {
        int count = -1;
        Platform::AudioChannelGroup* group = Ostra::SoundManager::getInstancePtr()->getSfxGroup();
        if (group) {
            group->getNumChannels(&count);
        }
        return count;
    }

    OstraTest::TempDir mDir;
    std::unique_ptr<Kessel::World> world;

private:
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

}  // namespace KesselTest
