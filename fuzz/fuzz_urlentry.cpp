// Feeds arbitrary bytes to the reader of addresses handed to the program
// (`--open-url`) and checks what it gives: parts taken from the address
// itself, a scheme and host in lower case, a "saveimage" address only from
// that host, and an image policy that never allows what is not https (or
// plain http to this machine).
#include "UrlEntry.h"

#include "services/HttpTransfer.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool lowerCase(std::string const& text)
{
    for (char c : text) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const url(reinterpret_cast<char const*>(data), size);
    Shell::OpenedURL parts;
    bool const parsed = Shell::parseOpenedURL(url, parts);
    if (parsed) {
        if (parts.scheme.empty() || !lowerCase(parts.scheme) || !lowerCase(parts.host)) {
            std::abort();
        }
        if (url.find(parts.query) == std::string::npos || url.find(parts.fragment) == std::string::npos ||
            url.find(parts.path) == std::string::npos) {
            std::abort();
        }
    } else if (!parts.scheme.empty() || !parts.host.empty() || !parts.query.empty()) {
        std::abort();
    }
    std::string const address = Shell::saveImageAddress(url);
    if (!address.empty() && (!parsed || parts.host != "saveimage" || address.size() < 2 ||
                             parts.query.find(address) == std::string::npos)) {
        std::abort();
    }
    Shell::ImageSourcePolicy const policy =
        Shell::ImageSourcePolicy::fromList(Shell::ImageSourcePolicy::kDefaultHosts);
    if (policy.allows(url) && !Services::HttpTransfer::isSecureURL(url)) {
        std::abort();
    }
    return 0;
}
