// Ostra::PlatformManager — what kind of device the program runs on, and the
// file-name tags that pick device-specific variants of content.
//
// A singleton of plain public fields. The shell writes them once at start-up,
// before any content is read, and then calls FileManager::updatePlatformTags();
// nothing is notified of later changes. Readers read the fields directly.
//
// A platform tag is a suffix placed before a file's extension: on a
// high-density tablet /T/a.png is looked for as /T/a-TabHD.png, /T/a-Tab.png,
// /T/a-HD.png and finally /T/a.png. Caches that key by file name strip the tag
// again with stripPlatformSpecificFilename(). Main thread only.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace Ostra {

// The tags by index: "" (0), "-HD" (1), "-Tab" (2), "-TabHD" (3).
extern std::string const PlatformStrings[4];

class PlatformManager {
public:
    // Values of the class fields; mPlatformFlags is the OR of one of each.
    enum {
        PERFORMANCE_MASK = 0x3F,        // 1 .. 32, higher is faster
        MEMORY_MASK = 0x7C0,            // 64 .. 1024, higher is more memory
        DISPLAY_STANDARD = 2048,
        DISPLAY_HIGH_DENSITY = 4096,
        DEVICE_PHONE = 8192,
        DEVICE_TABLET = 16384,
    };

    // The singleton, made with the defaults below on first use; never destroyed.
    static PlatformManager* getInstancePtr();

    // Tags to try, most specific first, always ending with the empty tag; a
    // function of mPlatformFlags only (tablet: "-TabHD" when also high density,
    // then "-Tab"; tablet or high density: "-HD"; then "").
    std::vector<std::string> getPrioritizedPlatformTags() const;

    // True when the name's extension (StringHelper::getExtension, dot included,
    // compared exactly) is one that never takes a tag.
    bool extensionShouldBeIgnored(std::string const& name) const;

    // The name without its platform tag: x-HD.png and x-TabHD.png give x.png.
    // The tags are searched from a tag's length before the last dot to the end
    // of the name; text between the tag and the extension is dropped. A name
    // without a dot or without a tag there comes back unchanged.
    std::string stripPlatformSpecificFilename(std::string const& name) const;

    std::set<std::string> mIgnoredExtensions;  // {".wav"}
    int mIsSimulator;                          // 0; the shell sets 1 on a simulator
    int mDisplayType;                          // DISPLAY_STANDARD
    int mDeviceType;                           // DEVICE_PHONE
    int mPerformanceLevel;                     // 1
    int mMemoryLevel;                          // 64
    float mScaleFactor;                        // 1.0, points to pixels
    int mPlatformFlags;                        // 0; the tags depend on this word only
    int mLongestTagLength;                     // longest of PlatformStrings (6)

    static PlatformManager* instance;

private:
    PlatformManager();
    PlatformManager(PlatformManager const&) = delete;
    PlatformManager& operator=(PlatformManager const&) = delete;
};

}  // namespace Ostra
