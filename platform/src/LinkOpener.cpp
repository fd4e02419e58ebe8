#include "Platform/LinkOpener.h"

#include <cctype>
#include <cstdio>

namespace Platform {

namespace {

struct OpenerState {
    std::set<std::string> installed;
    std::vector<std::string> opened;
};

OpenerState& state()
{
    static OpenerState sState;
    return sState;
}

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

std::string LinkOpener::schemeOf(std::string const& url)
{
    std::size_t const colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::string();
    }
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char const c = static_cast<unsigned char>(url[i]);
        bool const ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) {
            return std::string();
        }
    }
    return lower(url.substr(0, colon));
}

bool LinkOpener::openURL(std::string const& url, std::string const& alsoAllowedScheme)
{
    std::string const scheme = schemeOf(url);
    bool const allowed = scheme == "http" || scheme == "https" ||
                         (!scheme.empty() && scheme == lower(alsoAllowedScheme));
    if (!allowed) {
        std::fprintf(stderr, "LinkOpener: refused to open an address with scheme \"%s\"\n", scheme.c_str());
        return false;
    }
    state().opened.push_back(url);
    return true;
}

bool LinkOpener::canOpenURL(std::string const& url)
{
    std::string const scheme = schemeOf(url);
    return scheme == "http" || scheme == "https" || (!scheme.empty() && state().installed.count(scheme) > 0);
}

void LinkOpener::setInstalledSchemes(std::set<std::string> const& schemes)
{
    state().installed.clear();
    for (std::string const& scheme : schemes) {
        state().installed.insert(lower(scheme));
    }
}

std::vector<std::string> const& LinkOpener::openedURLs()
{
    return state().opened;
}

void LinkOpener::resetForTests()
{
    state() = OpenerState();
}

}  // namespace Platform
