// Shell::PushRegistration — tells the maker's backend which device token
// reaches this installation, so that it can send notices to it.
//
// Flow: registerForPush asks the platform's push service for a token
// (Platform::RemoteNotifications; a desktop has none, and the failure is
// logged as "Error in registration. Error: ..."); a token is posted as the
// backend call "save_notification" (JXOBackendSettings::pushTokenURL) with
// "device_token" (the token's bytes as upper-case hex) and "locale.language"
// (the language's ISO code), signed with the promotion key and secret.
// A reply with status code 1 sets hasRegisteredForPush; any other reply is
// logged as "Error: <reason> (Error Code: <code>)".
//
// Without a promotion key or secret the registration is unconfigured: it says
// so once in the log and sends nothing. The secret is never logged or sent.
//
// Main thread; replies arrive through MainThreadQueue::pump. Replies that
// arrive after this object is gone are dropped.
#pragma once

#include <memory>
#include <string>

class JXOBackendConnection;

namespace Shell {

class PushRegistration {
public:
    PushRegistration(std::string const& promotionKey, std::string const& promotionSecret);
    ~PushRegistration();
    PushRegistration(PushRegistration const&) = delete;
    PushRegistration& operator=(PushRegistration const&) = delete;

    bool configured() const { return !mKey.empty() && !mSecret.empty(); }
    bool hasRegisteredForPush() const { return mRegistered; }

    // Asks the platform for a token and submits it.
    void registerForPush();
    void didRegisterForRemoteNotifications(std::string const& deviceToken);
    void didFailToRegisterForRemoteNotifications(std::string const& error);
    // Posts the token; false (nothing sent) when unconfigured.
    bool submitDeviceTokenInformation(std::string const& deviceToken);

private:
    void _submitPushCompleted(bool ok, std::string const& reason, long code);

    std::string mKey;
    std::string mSecret;
    bool mRegistered = false;
    bool mToldUnconfigured = false;
    std::shared_ptr<JXOBackendConnection> mConnection;
    std::shared_ptr<PushRegistration*> mSelf;
};

}  // namespace Shell
