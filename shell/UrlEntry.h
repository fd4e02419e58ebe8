// Shell::UrlEntry — addresses handed to the program from outside: the
// `--open-url` option (what a phone's "open this address in the game" is on
// a desktop) and the social network's login page returning to the game.
//
// Two kinds are served, both by TarrowGameAppDelegate::handleOpenURL:
//   <scheme>://saveimage?<name>=<image address>
//       saves the image at the address for the player; only addresses
//       ImageSourcePolicy allows are fetched
//   the social network's login callback
//       offered to the social-network manager
//
// Everything here is plain text work on untrusted input: no address is
// fetched or logged with its query here. Thread: any.
#pragma once

#include <string>
#include <vector>

namespace Shell {

// The parts of an absolute address "scheme://host[:port]/path?query#fragment".
struct OpenedURL {
    std::string scheme;    // lower case
    std::string host;      // lower case, without port
    std::string path;      // from the first '/' after the host, without query and fragment
    std::string query;     // after the first '?', without the fragment
    std::string fragment;  // after the first '#'
};

// Splits `url`; false when it has no "scheme://" or no scheme letters, or
// holds control characters.
bool parseOpenedURL(std::string const& url, OpenedURL& parts);

// For a "saveimage" address: the text after the first '=' of its query when
// that is at least two characters long; "" for anything else.
std::string saveImageAddress(std::string const& url);

// Which image addresses may be fetched for the player: https (or plain http
// to this machine, for a local development server) on one of the maker's
// hosts. A host entry is a name ("tarrow.example") or a domain pattern
// ("*.tarrow.example", which matches its subdomains, not the domain itself).
struct ImageSourcePolicy {
    std::vector<std::string> hosts;

    // The hosts of TARROW_IMAGE_HOSTS (comma separated), else kDefaultHosts.
    static ImageSourcePolicy fromEnvironment();
    static char const* const kDefaultHosts;  // "tarrow.example,*.tarrow.example"
    // Parses a comma-separated host list (spaces around names ignored, names lower-cased).
    static ImageSourcePolicy fromList(std::string const& list);

    bool allows(std::string const& address) const;

    // The most a picture saved for the player may be: bytes downloaded and pixels a side.
    static constexpr unsigned long long kMaxBytes = 16ull * 1024 * 1024;
    static constexpr int kMaxSide = 4096;
};

}  // namespace Shell
