/*
 * Builds the backend settings from environment variables with fallbacks and decodes the token key
 * on request. fromEnvironment gathers a fresh set; shared() keeps one such set for the process,
 * and resetFromEnvironment overwrites it. The key stays as hex text until tokenKey turns it into
 * bytes.
 */
#include "services/BackendSettings.h"

#include <cstdlib>
#include <memory>

namespace {

// A variable that is set but empty counts as unset.
std::string environment(char const* name, std::string const& fallback)
{
    char const* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string defaultCachesFolder()
{
    std::string const xdg = environment("XDG_CACHE_HOME", "");
    if (!xdg.empty()) {
        return xdg + "/ostra";
    }
    return environment("HOME", "/tmp") + "/.cache/ostra";
}

}  // namespace

JXOBackendSettings JXOBackendSettings::fromEnvironment()
{
    JXOBackendSettings settings;
    settings.analyticsEndpoint = environment("OSTRA_ANALYTICS_URL", "https://analytics.tarrow.example");
    settings.applicationHost = environment("OSTRA_BACKEND_APP_HOST", "https://apps.tarrow.example");
    settings.probeHost = environment("OSTRA_PROBE_HOST", "probe.tarrow.example");
    settings.tokenKeyHex = environment("OSTRA_BACKEND_TOKEN_KEY", "");
    settings.cachesFolder = environment("OSTRA_CACHES_DIR", defaultCachesFolder());
    settings.appVersion = environment("OSTRA_APP_VERSION", "1.0");
    settings.bundleIdentifier = environment("OSTRA_BUNDLE_ID", "net.ostra-games.tarrow");
    settings.deviceModel = environment("OSTRA_DEVICE_MODEL", "Linux");
    settings.vendorIdentifier = environment("OSTRA_VENDOR_ID", "");
    return settings;
}

JXOBackendSettings& JXOBackendSettings::shared()
{
    static JXOBackendSettings settings = fromEnvironment();
    return settings;
}

// Assigns into the existing object, so references from shared() stay valid. Fields that the
// environment does not set, such as networkAllowed, return to their defaults.
void JXOBackendSettings::resetFromEnvironment() { shared() = fromEnvironment(); }

// Each pair of digits makes one byte: 7f is 7 * 16 + 15 = 127. A bad digit clears the bytes
// gathered so far.
bool JXOBackendSettings::tokenKey(std::string& key16) const
{
    key16.clear();
    if (tokenKeyHex.size() != 32) {
        return false;
    }
    for (std::size_t i = 0; i < 32; i += 2) {
        int const high = hexDigit(tokenKeyHex[i]);
        int const low = hexDigit(tokenKeyHex[i + 1]);
        if (high < 0 || low < 0) {
            key16.clear();
            return false;
        }
        key16 += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Tests for presence, not form: a malformed key counts as configured although tokenKey fails.
bool JXOBackendSettings::tokenKeyIsConfigured() const { return !tokenKeyHex.empty(); }
