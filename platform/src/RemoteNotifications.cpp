/*
 * Answers a registration request before the call returns, using the token held in one process-wide
 * string: an empty string leads to failed, otherwise registered gets the token, and an unset
 * callback is skipped.
 */
#include "Platform/RemoteNotifications.h"

namespace Platform {

namespace {

std::string& deviceToken()
{
    static std::string sToken;
    return sToken;
}

}  // namespace

void RemoteNotifications::registerForRemoteNotifications(Registered const& registered, Failed const& failed)
{
    if (deviceToken().empty()) {
        if (failed) {
            failed("this platform has no push service");
        }
        return;
    }
    if (registered) {
        registered(deviceToken());
    }
}

void RemoteNotifications::setDeviceTokenForTests(std::string const& token) { deviceToken() = token; }

void RemoteNotifications::resetForTests() { deviceToken().clear(); }

}  // namespace Platform
