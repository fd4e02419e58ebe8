// Shell::DeviceHelpers — the device questions start-up and the GL view ask:
// phone or tablet, the physical screen size, the screen scale, the hardware
// model identifier and its readable name.
//
// The answers come from Platform::DeviceInfo, so a test (or the program's
// device option) decides which device the shell believes it runs on. Every
// function is static, cheap, and answers on the main thread; nothing fails.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <optional>
#include <string>

namespace Shell {

class DeviceHelpers {
public:
    // True only on a device that reports the tablet idiom.
    static bool isIpad();

    // Physical screen size in millimetres held upright: X is the width, Y the
    // height. Phone (50.8, 76.2), tablet (147.8, 197.1).
    static Ostra::Vector2 screenDimensionsInMMPortrait();
    // The same sizes turned on their side: phone (76.2, 50.8), tablet (197.1, 147.8).
    static Ostra::Vector2 screenDimensionsInMMLandscape();

    // Pixels per point of the main screen (1 or more).
    static float screenScale();

    // The hardware model identifier, e.g. "iPhone3,1" ("x86_64" on a desktop).
    static std::string platform();

    // The readable name of platform() ("iPhone 4G", "Simulator", ...), or no
    // name at all for identifiers the shell does not know.
    static std::optional<std::string> platformString();
};

}  // namespace Shell
