/*
 * Carries a device token from the platform to the backend in two asynchronous hops.
 * registerForPush gives the platform two callbacks; the token one leads to
 * submitDeviceTokenInformation, whose reply ends in _submitPushCompleted, where mRegistered turns
 * true. The callbacks hold only a weak reference to mSelf, which this object owns, so after its
 * destruction lock() yields null and they do nothing.
 */
#include "PushRegistration.h"

#include "services/Analytics.h"
#include "services/BackendConnection.h"
#include "services/BackendSettings.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/RemoteNotifications.h"

#include <cstdio>

namespace Shell {

namespace {

char const* const kLogTag = "PushRegistration";

std::string upperHex(std::string const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char byte : bytes) {
        // Without the cast a byte above 127 could be negative and index outside the table. Byte
        // 0xAF is 175: 175 >> 4 is 10, "A", and 175 & 15 is 15, "F".
        unsigned char const value = static_cast<unsigned char>(byte);
        hex += digits[value >> 4];
        hex += digits[value & 15];
    }
    return hex;
}

}  // namespace

PushRegistration::PushRegistration(std::string const& promotionKey, std::string const& promotionSecret)
    : mKey(promotionKey), mSecret(promotionSecret), mSelf(std::make_shared<PushRegistration*>(this))
{
}

PushRegistration::~PushRegistration() = default;

void PushRegistration::registerForPush()
{
    std::weak_ptr<PushRegistration*> weak = mSelf;
    Platform::RemoteNotifications::registerForRemoteNotifications(
        [weak](std::string const& token) {
            if (std::shared_ptr<PushRegistration*> self = weak.lock()) {
                (*self)->didRegisterForRemoteNotifications(token);
            }
        },
        [weak](std::string const& error) {
            if (std::shared_ptr<PushRegistration*> self = weak.lock()) {
                (*self)->didFailToRegisterForRemoteNotifications(error);
            }
        });
}

void PushRegistration::didRegisterForRemoteNotifications(std::string const& deviceToken)
{
    submitDeviceTokenInformation(deviceToken);
}

void PushRegistration::didFailToRegisterForRemoteNotifications(std::string const& error)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error in registration. Error: %s\n", error.c_str());
    // A platform failure also takes back an acceptance from an earlier registration.
    mRegistered = false;
}

bool PushRegistration::submitDeviceTokenInformation(std::string const& deviceToken)
{
    if (!configured()) {
        if (!mToldUnconfigured) {
            mToldUnconfigured = true;
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                                  "push registration is not configured (no promotion key and secret)\n");
        }
        return false;
    }
    // Made at the first configured submission and reused by later ones.
    if (!mConnection) {
        mConnection = JXOBackendConnection::initWithURL(JXOBackendSettings::shared().pushTokenURL(), mKey, mSecret);
    }
    std::weak_ptr<PushRegistration*> weak = mSelf;
    mConnection
        ->_callRemoteMethod("save_notification",
                            {{"device_token", upperHex(deviceToken)}, {"locale.language", JXOAnalytics::localeLanguage()}})
        ->returnTarget([weak](std::shared_ptr<JXOBackendResponse> const& call, std::any const*) {
            if (std::shared_ptr<PushRegistration*> self = weak.lock()) {
                (*self)->_submitPushCompleted(call->ok(), call->statusText(), static_cast<long>(call->statusCode()));
            }
        });
    // True means only that the call was handed over; the backend's verdict shows later in
    // mRegistered.
    return true;
}

void PushRegistration::_submitPushCompleted(bool ok, std::string const& reason, long code)
{
    if (ok) {
        mRegistered = true;
        return;
    }
    // A refusal leaves mRegistered as it was, so an earlier acceptance stands.
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error: %s (Error Code: %ld)\n", reason.c_str(), code);
}

}  // namespace Shell
