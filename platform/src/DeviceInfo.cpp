/*
 * Keeps one process-wide set of device facts, filled from uname on first use, which can be
 * replaced by other facts and put back to the host's own.
 */
#include "Platform/DeviceInfo.h"

#include <sys/utsname.h>

namespace Platform {

namespace {

DeviceInfo& facts()
{
    static DeviceInfo sFacts = DeviceInfo::host();
    return sFacts;
}

}  // namespace

DeviceInfo const& DeviceInfo::current()
{
    return facts();
}

void DeviceInfo::set(DeviceInfo const& info)
{
    facts() = info;
}

void DeviceInfo::reset()
{
    facts() = host();
}

DeviceInfo DeviceInfo::host()
{
    DeviceInfo info;
    struct utsname name;
    if (uname(&name) == 0) {
        info.hardwareModel = name.machine;
    }
    return info;
}

}  // namespace Platform
