// Shared pieces of the sound tests: WAV images made in memory and a file source
// that holds reads back until the test lets them through.
#pragma once

#include "Ostra/IO/FileManager.h"

#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace OstraTest {

// A PCM WAV image: `frames` frames of a sine at `toneHz` (0 gives a constant
// level), `channels` 1 or 2, `bits` 8 or 16.
inline std::string makeWav(int frames, int rate, float toneHz = 440.0f, int channels = 1, int bits = 16,
                           float amplitude = 0.5f)
{
    std::string data;
    for (int i = 0; i < frames; ++i) {
        float v = toneHz > 0.0f ? amplitude * std::sin(2.0f * 3.14159265f * toneHz * i / rate) : amplitude;
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                data.push_back(static_cast<char>(static_cast<int>(std::lround(v * 127.0f)) + 128));
            } else {
                int16_t s = static_cast<int16_t>(std::lround(v * 32767.0f));
                data.push_back(static_cast<char>(s & 0xFF));
                data.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
    }
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    std::string wav = "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVE";
    wav += "fmt " + u32(16) + u16(1) + u16(static_cast<uint16_t>(channels)) + u32(static_cast<uint32_t>(rate)) +
           u32(static_cast<uint32_t>(rate) * blockAlign) + u16(blockAlign) + u16(static_cast<uint16_t>(bits));
    wav += "data" + u32(static_cast<uint32_t>(data.size())) + data;
    return wav;
}

// A source in front of the folders that keeps every read until pump(), then
// answers it from the test's folder (a miss passes on to the next source).
// Existence questions pass straight on. Counts the reads it was asked for.
class HeldReads : public Ostra::FileHandler {
public:
    explicit HeldReads(std::string root) : mRoot(std::move(root)) {}

    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }
    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override
    {
        ++mReads[name];
        mQueue.push_back({name, callback, userData});
    }
    std::string getName() override { return "HELD"; }

    // Answers every read held so far; reads made while answering wait for the next pump.
    void pump()
    {
        std::vector<Request> batch;
        batch.swap(mQueue);
        Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
        for (Request const& r : batch) {
            std::string path = mRoot + r.name;
            std::string bytes;
            FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) {
                manager->_readFail(r.name, this, r.callback, r.userData);
                continue;
            }
            std::fclose(f);
            bytes = readWholeFile(path);
            char* buffer = new char[bytes.size() + 1];
            bytes.copy(buffer, bytes.size());
            manager->_readSuccess(r.name, this);
            Ostra::FileManager::ReadFileCallbackParameters params = {r.name, buffer, bytes.size(), path, getName(),
                                                                     r.userData};
            r.callback->invoke(&params);
        }
    }

    std::map<std::string, int> mReads;

private:
    struct Request {
        std::string name;
        Ostra::SharedPtr<Ostra::Callback> callback;
        Ostra::PropertyList userData;
    };
    std::string mRoot;
    std::vector<Request> mQueue;
};

}  // namespace OstraTest
