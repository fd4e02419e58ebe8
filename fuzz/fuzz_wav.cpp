// Arbitrary bytes as an in-memory WAV. Inputs that look like Ogg are left to
// fuzz_ogg: this target is about our own WAV reader.
#include "AudioFuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
        return 0;
    }
    exerciseSound(data, size);
    return 0;
}
