// JXOBackendSettings — where the maker's backend lives and the values that the
// backend and this program share, kept out of the code paths that use them.
//
// Every field starts from the environment variable named beside it, else from
// the default shown. The token key is a secret shared with the backend: none is
// built in, it is never logged, and without one (tokenKeyIsConfigured() false)
// no device token is made. Endpoints default to https; TLS peers are always verified by
// the transfers.
//
// Connections read the settings when they are created. Main thread; tests
// change the shared settings and call resetFromEnvironment() afterwards.
#pragma once

#include <cstdint>
#include <string>

struct JXOBackendSettings {
    std::string analyticsEndpoint;   // OSTRA_ANALYTICS_URL, "https://analytics.tarrow.example"
    std::string applicationHost;     // OSTRA_BACKEND_APP_HOST, "https://apps.tarrow.example"
    std::string probeHost;           // OSTRA_PROBE_HOST, "probe.tarrow.example": host (and port) the transfer probes ask
    std::string tokenKeyHex;         // OSTRA_BACKEND_TOKEN_KEY: 32 hex digits, "" (unconfigured) by default
    std::string cachesFolder;        // OSTRA_CACHES_DIR, else $XDG_CACHE_HOME/ostra, else $HOME/.cache/ostra
    std::string appVersion;          // OSTRA_APP_VERSION, "1.0"
    std::string bundleIdentifier;    // OSTRA_BUNDLE_ID, "net.ostra-games.tarrow"
    std::string deviceModel;         // OSTRA_DEVICE_MODEL, "Linux"
    std::string vendorIdentifier;    // OSTRA_VENDOR_ID, "" (no vendor identifier)
    std::string advertisingIdentifier;  // "" always by default: this platform has no advertising identifier
    // The player's leave to use the network at all, set by the program (never
    // from the environment). Calls that go out whatever the analytics posting
    // switch says still need it.
    bool networkAllowed = false;
    // kJXODownloadHelperKey: while backend transfers run, keep probe traffic
    // going to the probe host. Off unless the program sets it (nothing does).
    bool downloadHelperProbes = false;
    uint64_t maxReplyBytes = 1024 * 1024;  // a longer reply is cut off and counts as failed
    long timeoutSeconds = 60;              // idle time-out of every transfer

    // The shared settings (made from the environment on first use).
    static JXOBackendSettings& shared();
    // Rebuilds the shared settings from the environment.
    static void resetFromEnvironment();
    // The settings the environment gives.
    static JXOBackendSettings fromEnvironment();

    // The 16 key bytes; false when tokenKeyHex is not 32 hex digits.
    bool tokenKey(std::string& key16) const;
    bool tokenKeyIsConfigured() const;

    // Endpoints on the application host.
    std::string pushTokenURL() const { return applicationHost + "/misc/notifications/save_notification"; }
    std::string logLevelURL() const { return applicationHost + "/misc/analytics/get_log_level"; }
    std::string interstitialURL() const { return applicationHost + "/ads/get"; }
};
