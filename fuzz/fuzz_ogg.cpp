// Arbitrary bytes as an in-memory Ogg Vorbis sound: our glue over libvorbisfile
// (memory reads and seeks, channel and rate checks, the decode loop). Sounds can
// arrive with downloaded content.
#include "AudioFuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Without the capture pattern the kit takes the WAV reader, which fuzz_wav covers.
    if (size < 4 || std::memcmp(data, "OggS", 4) != 0) {
        return 0;
    }
    exerciseSound(data, size);
    return 0;
}
