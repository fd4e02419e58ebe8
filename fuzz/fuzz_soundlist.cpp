// Reads arbitrary bytes as the sound list, then asks for every sound and track it
// registered, as game code would. The content comes from a source held in memory
// (the folders are not asked), so a run touches no file but its own; the kit runs
// on its manual output, so nothing mixes unless this target says so.
//
// Known names: /s/a.wav and /s/fr/a.wav (valid), /s/b.ogg (not a sound),
// /s/c.wav (valid, stereo 8-bit). Anything else is missing.
#include "MemoryFileSource.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string wav(int frames, int channels, int bits)
{
    auto u32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    };
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    std::string data(static_cast<size_t>(frames * channels * bits / 8), '\x10');
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) +
           u16(uint16_t(channels)) + u32(8000) + u32(8000u * align) + u16(align) + u16(uint16_t(bits)) + "data" +
           u32(uint32_t(data.size())) + data;
}

MemoryFileSource* gSource = nullptr;
std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> held;

void keep(void* data)
{
    auto* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    held.push_back(loaded->instance);
    loaded->instance->play(0.7f);
    loaded->instance->setPitch(1.5f);
    if (held.size() > 8) {
        held.clear();  // loops stop here, one-shots play on
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlSetGenericErrorFunc(nullptr, silenceXmlErrors);
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL + 1;
    Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    manager->removeFileHandler(manager->mDefaultHandler);
    gSource = new MemoryFileSource();
    gSource->answersExists = true;
    gSource->resolvedPrefix = "mem:";  // a path no stream can open: music requests take their failure path
    gSource->files["/s/a.wav"] = wav(400, 1, 16);
    gSource->files["/s/fr/a.wav"] = wav(200, 1, 16);
    gSource->files["/s/b.ogg"] = "OggS not really";
    gSource->files["/s/c.wav"] = wav(300, 2, 8);
    manager->addFileHandler(0, gSource);
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_FRENCH_NTSC;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    gSource->files["/list.xml"] = std::string(reinterpret_cast<char const*>(data), size);
    std::srand(0);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    std::string list = "/list.xml";
    sound->init(list, 8000);

    std::vector<int> groups;
    for (auto const& entry : sound->getSoundGroups()) {
        groups.push_back(static_cast<int>(entry.first));
    }
    Ostra::SharedPtr<Ostra::Callback> keeper = Ostra::makeCallback(&keep);
    for (int group : groups) {
        int count = sound->soundCountForGroup(group);
        for (int asset = -1; asset <= count && asset < 16; ++asset) {
            sound->newSoundSpecific(group, asset, keeper, Ostra::PropertyList());
        }
        sound->playSoundFromGroup(group, 0.5f, 2.0f);
        sound->freeGroup(group, false);
    }
    sound->playSoundFile("/s/a.wav", 1.0f, 1.0f, true);
    sound->initDefaultSubtitleText();
    for (auto const& entry : sound->getSoundGroups()) {
        for (auto const& info : entry.second.missing) {
            sound->refreshSound(info.path, true, -1);
            break;
        }
    }

    std::vector<int> music;
    for (auto const& entry : sound->getMusicGroups()) {
        music.push_back(static_cast<int>(entry.first));
    }
    for (int group : music) {
        sound->playMusicFromGroup(group, true);
        sound->playNextTrackInGroup(group);
        sound->playCurrentTrackInGroup(group);
        sound->playSpecificMusicFromGroup(group, 1);
        sound->refreshStreamedTrack("/s/c.wav", group);
    }
    sound->modifyMusicFilePath("mem:/s/a.wav", "/s/c.wav");

    if (Platform::AudioSystem* system = sound->getAudioSystem()) {
        float out[512 * 2];
        system->mix(out, 512);
    }
    sound->optimize(false);
    held.clear();
    Ostra::SoundManager::teardown();
    return 0;
}
