// Shared pieces of the sound tests: WAV images made in memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace OstraTest {

// A PCM WAV image: `frames` frames of a sine at `toneHz` (0 gives a constant
// level), `channels` 1 or 2, `bits` 8 or 16.
inline std::string makeWav(int frames, int rate, float toneHz = 440.0f, int channels = 1, int bits = 16,
                           float amplitude = 0.5f)
{
    // Samples are built first because both size fields in the header depend on the finished byte
    // count.
    std::string data;
    for (int i = 0; i < frames; ++i) {
        float v = toneHz > 0.0f ? amplitude * std::sin(2.0f * 3.14159265f * toneHz * i / rate) : amplitude;
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: a level of 0.5 gives
                // lround(63.5) = 64, stored as 192.
                data.push_back(static_cast<char>(static_cast<int>(std::lround(v * 127.0f)) + 128));
            } else {
                // 16-bit samples are signed and go low byte first: 0.5 becomes 16384 (0x4000),
                // written as 00 40. An amplitude above 1 would not fit the type.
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
    // The RIFF size leaves out its own eight-byte header: 4 for WAVE, 24 for the format chunk and
    // 8 for the data header make 36.
    std::string wav = "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVE";
    // 16 is the length of the format body, and format 1 means plain PCM.
    wav += "fmt " + u32(16) + u16(1) + u16(static_cast<uint16_t>(channels)) + u32(static_cast<uint32_t>(rate)) +
           u32(static_cast<uint32_t>(rate) * blockAlign) + u16(blockAlign) + u16(static_cast<uint16_t>(bits));
    wav += "data" + u32(static_cast<uint32_t>(data.size())) + data;
    return wav;
}

}  // namespace OstraTest
