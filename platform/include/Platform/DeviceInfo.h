// Platform::DeviceInfo — the few facts about the device the shell asks for:
// phone or tablet, the screen's scale (pixels per point) and the hardware
// model identifier.
//
// On this machine there is no phone to ask, so the facts are a plain record:
// by default a phone at scale 1 whose model identifier is the machine field of
// uname() (for example "x86_64"; empty if uname fails). Tests and the program's
// device option replace the record with set() before start-up reads it, and
// reset() brings back the machine's own facts.
//
// Process-wide, main thread only; nothing here fails or logs.
#pragma once

#include <string>

namespace Platform {

enum class UserInterfaceIdiom {
    Phone = 0,
    Tablet = 1,
};

struct DeviceInfo {
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    float screenScale = 1.0f;   // pixels per point of the main screen
    std::string hardwareModel;  // the model identifier, e.g. "iPhone3,1"

    // The facts in force: the last set(), else host().
    static DeviceInfo const& current();
    // Makes `info` the facts in force until the next set() or reset().
    static void set(DeviceInfo const& info);
    // Back to host().
    static void reset();
    // This machine: a phone at scale 1 named after uname's machine field.
    static DeviceInfo host();
};

}  // namespace Platform
