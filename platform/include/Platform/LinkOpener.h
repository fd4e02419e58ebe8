// Platform::LinkOpener — our stand-in for the system's link opener: hands an
// address to whatever the system opens it with (a browser, another
// application) and answers whether an address could be opened.
//
// Only http and https addresses are opened, plus, per call, one further
// scheme the caller names as its own; anything else is refused and logged, so
// a page can never make the program launch an arbitrary scheme. The question
// canOpenURL answers true for http and https and for the schemes of the
// "installed" applications (tests set them).
//
// Opened addresses are recorded for inspection and then handed to the
// launcher, if one is set; without one (tests) nothing leaves the process.
// The program sets openWithDesktop, the desktop's own opener.
// Process-wide, main thread only.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Platform {

class LinkOpener {
public:
    // Hands an accepted address to the system; false when it could not.
    typedef std::function<bool(std::string const& url)> Launcher;

    // Opens `url` when its scheme is http, https or `alsoAllowedScheme`
    // (compared without regard to case; empty: none) and the launcher (when
    // set) takes it. False when refused or the launcher failed.
    static bool openURL(std::string const& url, std::string const& alsoAllowedScheme = std::string());
    // Whether some application would open `url`.
    static bool canOpenURL(std::string const& url);
    // The lower-cased scheme of `url` ("" when it has none).
    static std::string schemeOf(std::string const& url);

    // Where accepted addresses go from now on (empty: nowhere, only recorded).
    static void setLauncher(Launcher const& launcher);
    // The desktop's opener: runs "xdg-open <url>" as a child process (an
    // argument vector, no shell) for https addresses only, and does not wait
    // for it. False when the address is not https or the child could not start.
    static bool openWithDesktop(std::string const& url);

    // -- The far side, for tests.
    static void setInstalledSchemes(std::set<std::string> const& schemes);
    static std::vector<std::string> const& openedURLs();
    static void resetForTests();
};

}  // namespace Platform
