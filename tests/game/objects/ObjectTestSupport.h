// What the level-object tests share: a content folder in a TempDir served by
// the file manager (with a small image list and a sprite file over it), a
// recorder for the loaded callback, a probe kind that logs the base's
// hooks in the order they run, and a probe of the sound groups played.
#pragma once

#include "game/objects/InteractiveObject.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AudioKit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ObjectTest {

// Every answer of a loaded callback, in order.
struct LoadRecord {
    std::vector<Tarrow::InteractiveObject::LoadedCallbackParameters> calls;

    void onLoaded(void* data)
    {
        calls.push_back(*static_cast<Tarrow::InteractiveObject::LoadedCallbackParameters*>(data));
    }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &LoadRecord::onLoaded); }
};

// A kind that notes which hooks ran, and what the object looked like then.
class ProbeObject : public Tarrow::InteractiveObject {
public:
    ProbeObject()
        : InteractiveObject(Ostra::Vector2(0.0f, 0.0f), 0.0f, Ostra::Vector2(1.0f, 1.0f), true, false)
    {
    }

    void setProperties(Ostra::PropertyList const& list) override
    {
        InteractiveObject::setProperties(list);
        events.push_back("setProperties:" + std::to_string(list.size()) + " sprites=" +
                         std::to_string(mForegroundSprites.size() + mBackgroundSprites.size()));
    }
    void _initFromXML(xmlDoc*, xmlNode* root) override
    {
        events.push_back(std::string("initFromXML:") + reinterpret_cast<char const*>(root->name));
    }
    void _initFinished() override { events.push_back("initFinished"); }
    void _spriteHasLoaded(Ostra::Sprite*) override { events.push_back("spriteLoaded"); }

    std::vector<std::string> events;
};

// A content folder served by the file manager's folder source. Logs above
// FATAL are silenced: the failure paths log by design.
class ContentFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        Ostra::TextureManager::resetForTests();
        // One 16 x 8 frame ("a.png") and one 32 x 16 frame ("b.png").
        mDir.write("/O/atlas.xml",
                   "<ImageList imgSize=\"64 32\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 8\"/><Image name=\"b.png\" rect=\"16 0 32 16\"/>"
                   "</ImageList>");
        mDir.write("/O/sprite.xml",
                   "<Sprite>"
                   "<Animation name=\"IDLE\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation>"
                   "<Animation name=\"TOUCHED\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"b.png\"/></Animation>"
                   "<Animation name=\"IDLE_ON\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"b.png\"/></Animation>"
                   "</Sprite>");
    }

    void TearDown() override
    {
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A definition file at `name` with the given children of the root.
    void writeDefinition(std::string const& name, std::string const& body)
    {
        mDir.write(name, "<?xml version=\"1.0\"?><InteractiveObject>" + body + "</InteractiveObject>");
    }

    OstraTest::TempDir mDir;
    int mSeverity = 0;
};

// Names the sound groups objects ask for: a sound manager on the manual
// output whose list holds each of `groups` with one file that does not decode,
// so the first request for a group logs "ERROR loading sound {/Probe/N.wav}".
// Resets the file manager; the list and files live in a folder of their own.
class SoundGroupProbe {
public:
    explicit SoundGroupProbe(std::vector<int> const& groups)
    {
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 1);
        std::string list = "<?xml version=\"1.0\"?>\n<SoundList>";
        for (int group : groups) {
            std::string const id = std::to_string(group);
            mDir.write("Probe/" + id + ".wav", "not a sound");
            list += "<Group id='" + id + "'><Sound filename='/Probe/" + id + ".wav'/></Group>";
        }
        mDir.write("Data/SoundList.xml", list + "</SoundList>");
    }
    ~SoundGroupProbe()
    {
        Ostra::SoundManager::teardown();
        Ostra::FileManager::resetForTests();
        Platform::AudioSystem::setDefaultOutput(mOutput);
    }
    SoundGroupProbe(SoundGroupProbe const&) = delete;
    SoundGroupProbe& operator=(SoundGroupProbe const&) = delete;

    // A fresh manager, so that every group loads (and is named) again.
    void reset()
    {
        Ostra::SoundManager::teardown();
        std::string list = "/Data/SoundList.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 16000);
    }

    static bool asked(std::string const& log, int group)
    {
        return log.find("ERROR loading sound {/Probe/" + std::to_string(group) + ".wav}") != std::string::npos;
    }

private:
    OstraTest::TempDir mDir;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
};

}  // namespace ObjectTest
