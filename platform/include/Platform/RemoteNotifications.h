// Platform::RemoteNotifications — our stand-in for the phone's push service,
// which hands the program a device token the backend can address it by.
//
// A desktop has no push service: registration fails with
// "this platform has no push service". Tests set a device token to stand for
// a device that has one. Exactly one of the two callbacks runs, before
// registerForRemoteNotifications returns. Process-wide, main thread only.
#pragma once

#include <functional>
#include <string>

namespace Platform {

class RemoteNotifications {
public:
    typedef std::function<void(std::string const& deviceToken)> Registered;  // the token's raw bytes
    typedef std::function<void(std::string const& error)> Failed;

    static void registerForRemoteNotifications(Registered const& registered, Failed const& failed);

    // The token the next registrations receive; empty: they fail (the default).
    static void setDeviceTokenForTests(std::string const& token);
    static void resetForTests();
};

}  // namespace Platform
