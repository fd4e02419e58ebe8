// Feeds arbitrary bytes to the tuning-file reader as a tuning file, then reads
// every tweakable it may have defined as every type and binds and unbinds
// variables to it, as game objects do after a developer reload.
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader traces every accepted line on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::abort();
    }
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL + 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    Ostra::ValueTweaker::loadFromText(text);
    // A second pass sets the same names again: known names, fired mappings.
    Ostra::ValueTweaker::loadFromText(text);

    int owner = 0;
    int asInt = 0;
    float asFloat = 0.0f;
    Ostra::Vector2 asVector;
    std::vector<std::string> lines = Ostra::StringHelper::split(text, '\n');
    for (size_t i = 0; i < lines.size() && i < 256; ++i) {
        std::vector<std::string> fields = Ostra::StringHelper::split(lines[i], ';');
        if (fields.empty()) {
            continue;
        }
        Ostra::ValueTweaker::TweakableValue const* t = Ostra::ValueTweaker::getTweakableValue(fields[0]);
        if (!t) {
            continue;
        }
        if (static_cast<int>(t->type) < 0 || static_cast<int>(t->type) > 5) {
            std::abort();
        }
        t->asInt();
        t->asFloat();
        t->asVector2();
        t->asRect();
        t->asColor();
        Ostra::ValueTweaker::mapTweakableValue(fields[0], &asInt, &owner);
        Ostra::ValueTweaker::mapTweakableValue(fields[0], &asFloat, &owner);
        Ostra::ValueTweaker::mapTweakableValue(fields[0], &asVector, &owner);
    }
    Ostra::ValueTweaker::loadFromText(text);
    Ostra::ValueTweaker::removeMappingsForOwner(&owner);
    Ostra::ValueTweaker::resetForTests();
    return 0;
}
