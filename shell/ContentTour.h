// A tour of the content tree through the engine's file access, used by the
// program until it has a window: mount the tree the way start-up does, then list
// or read files through the FileManager so that tags and sources show.
#pragma once

#include <ostream>
#include <string>

namespace Shell {

enum class DeviceKind { Phone, PhoneHD, Tablet, TabletHD };

// "phone", "phone-hd", "tablet", "tablet-hd"; false for anything else.
bool parseDeviceKind(std::string const& text, DeviceKind& kind);

// Describes the device to the PlatformManager, adds `contentDir` as the folder
// source's content base path and, when present, mounts the texture archive.
void mountContent(std::string const& contentDir, DeviceKind device);

// Lists every file below `contentDir` by its plain content path and where the
// FileManager finds it. Returns the number of paths that were not found.
int listContent(std::string const& contentDir, std::ostream& out);

// Reads one content path and writes its bytes to `out`. False when not found.
bool readContent(std::string const& path, std::ostream& out);

// The title and variant from /Tarrow/Data/ContentInfo.xml, or an empty string.
std::string describeContent();

}  // namespace Shell
