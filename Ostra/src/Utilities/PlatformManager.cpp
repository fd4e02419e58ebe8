#include "Ostra/Utilities/PlatformManager.h"

#include "Ostra/Utilities/StringHelper.h"

#include <cstring>

namespace Ostra {

namespace {

// The literals behind PlatformStrings; the constructor measures these rather
// than the std::string array, which may not be built yet if the manager is
// first asked for during static initialisation.
char const* const kTagLiterals[4] = {"", "-HD", "-Tab", "-TabHD"};

}  // namespace

std::string const PlatformStrings[4] = {kTagLiterals[0], kTagLiterals[1], kTagLiterals[2], kTagLiterals[3]};

PlatformManager* PlatformManager::instance = nullptr;

PlatformManager::PlatformManager()
    : mIgnoredExtensions{".wav"},
      mIsSimulator(0),
      mDisplayType(DISPLAY_STANDARD),
      mDeviceType(DEVICE_PHONE),
      mPerformanceLevel(1),
      mMemoryLevel(64),
      mScaleFactor(1.0f),
      mPlatformFlags(0),
      mLongestTagLength(0)
{
    for (char const* tag : kTagLiterals) {
        int length = static_cast<int>(std::strlen(tag));
        if (length > mLongestTagLength) {
            mLongestTagLength = length;
        }
    }
}

PlatformManager* PlatformManager::getInstancePtr()
{
    if (!instance) {
        instance = new PlatformManager();
    }
    return instance;
}

std::vector<std::string> PlatformManager::getPrioritizedPlatformTags() const
{
    bool const tablet = (mPlatformFlags & DEVICE_TABLET) != 0;
    bool const highDensity = (mPlatformFlags & DISPLAY_HIGH_DENSITY) != 0;

    std::vector<std::string> tags;
    if (tablet) {
        if (highDensity) {
            tags.push_back(PlatformStrings[3]);
        }
        tags.push_back(PlatformStrings[2]);
    }
    // A standard-density tablet has pixels enough for the high-density phone art.
    if (tablet || highDensity) {
        tags.push_back(PlatformStrings[1]);
    }
    tags.push_back(PlatformStrings[0]);
    return tags;
}

bool PlatformManager::extensionShouldBeIgnored(std::string const& name) const
{
    return mIgnoredExtensions.count(StringHelper::getExtension(name)) != 0;
}

std::string PlatformManager::stripPlatformSpecificFilename(std::string const& name) const
{
    std::string::size_type const dot = name.rfind('.');
    if (dot == std::string::npos) {
        return name;
    }
    std::string const extension = name.substr(dot);

    // A tag sits just before the extension, so the search starts a tag's length
    // before the dot; "-HD" comes first so that "-TabHD" is matched by "-Tab"
    // (the letters "bHD" are no match for "-HD").
    long start = static_cast<long>(dot) - 1 - mLongestTagLength;
    if (start < 0) {
        start = 0;
    }
    for (int i = 1; i < 4; ++i) {
        std::string::size_type const found = name.find(PlatformStrings[i], static_cast<std::string::size_type>(start));
        if (found != std::string::npos) {
            return name.substr(0, found) + extension;
        }
    }
    return name;
}

}  // namespace Ostra
