// Builds binary curve collections byte by byte for the tests, independently of
// the engine's writers, so a fault shared by writer and reader still shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace OstraTest {

struct CollectionBytes {
    std::string bytes;

    CollectionBytes& u8(unsigned v)
    {
        bytes += static_cast<char>(v & 0xFF);
        return *this;
    }
    CollectionBytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    CollectionBytes& u32(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
    CollectionBytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, sizeof v);
        return u32(v);
    }
    // Length, then the name and its zero byte.
    CollectionBytes& name(std::string const& n) { return u32(static_cast<uint32_t>(n.size() + 1)).raw(n).u8(0); }
    CollectionBytes& raw(std::string const& s)
    {
        bytes += s;
        return *this;
    }
    // One uncompressed 24-byte key.
    CollectionBytes& key(float position, float value, float tangentIn = 0, float tangentOut = 0, int continuity = 0)
    {
        return f32(position).f32(value).f32(tangentIn).f32(tangentOut).u32(static_cast<uint32_t>(continuity)).u32(0);
    }
    // Loop rules, length and inverse length after the keys.
    CollectionBytes& tail(int pre, int post, float length)
    {
        return u32(static_cast<uint32_t>(pre)).u32(static_cast<uint32_t>(post)).f32(length).f32(1.0f / length);
    }
};

}  // namespace OstraTest
