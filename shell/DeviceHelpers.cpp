/*
 * Answers questions about the device from Platform::DeviceInfo::current(): tablet or phone,
 * physical screen size, scale and model name. Nothing is cached, so each call reflects the current
 * device record.
 */
#include "DeviceHelpers.h"

#include "Platform/DeviceInfo.h"

namespace Shell {

namespace {

// Pairs a hardware identifier with a display name. Several identifiers may share one name, as the
// three "iPad 2G" rows do, so a name cannot be turned back into an identifier.
struct ModelName {
    char const* identifier;
    char const* name;
};

// Exact identifiers only: a later revision of a model is unknown until listed.
ModelName const kModelNames[] = {
    {"iPhone1,1", "iPhone 1G"},    {"iPhone1,2", "iPhone 3G"},    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4G"},    {"iPhone3,2", "iPhone 4G"},    {"iPod1,1", "iPod touch 1G"},
    {"iPod2,1", "iPod touch 2G"},  {"iPod3,1", "iPod touch 3G"},  {"iPod4,1", "iPod touch 4G"},
    {"iPad1,1", "iPad 1G"},        {"iPad2,1", "iPad 2G"},        {"iPad2,2", "iPad 2G"},
    {"iPad2,3", "iPad 2G"},        {"iPad3,1", "iPad 3G"},        {"iPad3,2", "iPad 3G"},
    {"iPad3,3", "iPad 3G"},        {"i386", "Simulator"},         {"x86_64", "Simulator"},
};

// Width, then height, in millimetres, held upright.
Ostra::Vector2 const kPhoneScreenMM(50.8f, 76.2f);
Ostra::Vector2 const kTabletScreenMM(147.8f, 197.1f);

}  // namespace

bool DeviceHelpers::isIpad()
{
    return Platform::DeviceInfo::current().idiom == Platform::UserInterfaceIdiom::Tablet;
}

// One fixed size for each idiom; the exact model is not considered.
Ostra::Vector2 DeviceHelpers::screenDimensionsInMMPortrait()
{
    return isIpad() ? kTabletScreenMM : kPhoneScreenMM;
}

// Swaps the portrait sides, so a phone gives 76.2 by 50.8.
Ostra::Vector2 DeviceHelpers::screenDimensionsInMMLandscape()
{
    Ostra::Vector2 const portrait = screenDimensionsInMMPortrait();
    return Ostra::Vector2(portrait.Y, portrait.X);
}

float DeviceHelpers::screenScale()
{
    // A screen without a usable scale is an ordinary one.
    float const scale = Platform::DeviceInfo::current().screenScale;
    // Zero and negative values become 1, and so does NaN, because its comparison is false.
    return scale > 0.0f ? scale : 1.0f;
}

std::string DeviceHelpers::platform()
{
    return Platform::DeviceInfo::current().hardwareModel;
}

// Empty for an identifier the table does not list, so callers need a fallback such as the raw
// platform() text.
std::optional<std::string> DeviceHelpers::platformString()
{
    std::string const identifier = platform();
    for (ModelName const& model : kModelNames) {
        if (identifier == model.identifier) {
            return std::string(model.name);
        }
    }
    return std::nullopt;
}

}  // namespace Shell
