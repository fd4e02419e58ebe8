/*
 * Splits addresses into their parts and decides which image addresses may be fetched.
 * saveImageAddress() relies on parseOpenedURL() to take the outer address apart and returns the
 * image address found in its query. That result is plain text until ImageSourcePolicy::allows()
 * has accepted it, a check that is not made here. The policy's host list comes from the
 * environment or the built-in default, and both go through fromList(), whose lower-casing the host
 * comparison depends on.
 */
#include "UrlEntry.h"

#include "services/HttpTransfer.h"


#include <cctype>
#include <cstdlib>

namespace Shell {

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        // tolower() is undefined for negative values other than EOF, hence the step through
        // unsigned char for bytes above 0x7f.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string trimmed(std::string const& text)
{
    std::size_t const first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool endsWith(std::string const& text, std::string const& tail)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool parseOpenedURL(std::string const& url, OpenedURL& parts)
{
    // Cleared up front, and filled only after all checks have passed, so a false return leaves
    // every part empty.
    parts = OpenedURL();
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    std::size_t const schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) {
        return false;
    }
    for (std::size_t i = 0; i < schemeEnd; ++i) {
        char const c = url[i];
        bool const letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        // The first character must be a letter; digits, '+', '-' and '.' are accepted only after
        // it.
        if (!letter && (i == 0 || !(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))) {
            return false;
        }
    }
    parts.scheme = lowerCase(url.substr(0, schemeEnd));
    std::size_t const hostStart = schemeEnd + 3;
    // The fragment is cut off before the query is looked for, so a '?' behind the '#' stays in the
    // fragment.
    std::size_t const fragmentStart = url.find('#', hostStart);
    std::string const beforeFragment = url.substr(hostStart, fragmentStart == std::string::npos
                                                                 ? std::string::npos
                                                                 : fragmentStart - hostStart);
    if (fragmentStart != std::string::npos) {
        parts.fragment = url.substr(fragmentStart + 1);
    }
    std::size_t const queryStart = beforeFragment.find('?');
    std::string const beforeQuery = beforeFragment.substr(0, queryStart);
    if (queryStart != std::string::npos) {
        parts.query = beforeFragment.substr(queryStart + 1);
    }
    std::size_t const pathStart = beforeQuery.find('/');
    std::string authority = beforeQuery.substr(0, pathStart);
    if (pathStart != std::string::npos) {
        parts.path = beforeQuery.substr(pathStart);
    }
    // Credentials and a port are no part of the host.
    std::size_t const at = authority.rfind('@');
    if (at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    // A bracketed IPv6 host contains colons itself, so it ends at ']' rather than at the first
    // ':'. "[::1]:8080" gives "[::1]", brackets included.
    if (!authority.empty() && authority[0] == '[') {
        std::size_t const close = authority.find(']');
        parts.host = lowerCase(authority.substr(0, close == std::string::npos ? std::string::npos : close + 1));
    } else {
        parts.host = lowerCase(authority.substr(0, authority.find(':')));
    }
    return true;
}

std::string saveImageAddress(std::string const& url)
{
    OpenedURL parts;
    if (!parseOpenedURL(url, parts) || parts.host != "saveimage") {
        return std::string();
    }
    std::size_t const equals = parts.query.find('=');
    if (equals == std::string::npos || parts.query.size() - equals - 1 < 2) {
        return std::string();
    }
    return parts.query.substr(equals + 1);
}

char const* const ImageSourcePolicy::kDefaultHosts = "tarrow.example,*.tarrow.example";

ImageSourcePolicy ImageSourcePolicy::fromList(std::string const& list)
{
    ImageSourcePolicy policy;
    std::size_t start = 0;
    // With "a, b" the passes start at 0 and 2, and the last sets start to 5, past the size of 4,
    // which ends the loop. Empty names are dropped, so an empty list gives a policy that allows
    // nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string const name = lowerCase(trimmed(list.substr(start, end - start)));
        if (!name.empty()) {
            policy.hosts.push_back(name);
        }
        start = end + 1;
    }
    return policy;
}

ImageSourcePolicy ImageSourcePolicy::fromEnvironment()
{
    char const* value = std::getenv("TARROW_IMAGE_HOSTS");
    // A variable that is set but empty counts as unset and selects the default hosts.
    return fromList(value != nullptr && *value != '\0' ? value : kDefaultHosts);
}

bool ImageSourcePolicy::allows(std::string const& address) const
{
    if (!Services::HttpTransfer::isSecureURL(address)) {
        return false;
    }
    std::string const host = lowerCase(Services::HttpTransfer::hostOf(address));
    for (std::string const& entry : hosts) {
        if (entry.compare(0, 2, "*.") == 0) {
            // The pattern is compared with its dot kept: "*.tarrow.example" needs a host longer
            // than the 15 characters of ".tarrow.example". So "a.tarrow.example" matches, while
            // "tarrow.example" and "eviltarrow.example" do not.
            if (host.size() > entry.size() - 1 && endsWith(host, entry.substr(1))) {
                return true;
            }
        } else if (host == entry) {
            return true;
        }
    }
    return false;
}

}  // namespace Shell
