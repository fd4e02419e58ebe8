/*
 * Sorts addresses by scheme and passes accepted ones to a launcher. openURL() takes http, https
 * and one scheme its caller names, while canOpenURL() answers for http, https and the schemes
 * given to setInstalledSchemes(). Both read the scheme through schemeOf(), and share one
 * process-wide state that lasts until resetForTests(). openWithDesktop() stands apart from that
 * state and starts xdg-open.
 */
#include "Platform/LinkOpener.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

namespace {

struct OpenerState {
    std::set<std::string> installed;
    std::vector<std::string> opened;
    LinkOpener::Launcher launcher;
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
    // Recorded before the launcher runs, so openedURLs() also lists addresses whose launch failed.
    // Without a launcher, recording counts as success.
    state().opened.push_back(url);
    return !state().launcher || state().launcher(url);
}

void LinkOpener::setLauncher(Launcher const& launcher)
{
    state().launcher = launcher;
}

bool LinkOpener::openWithDesktop(std::string const& url)
{
    // A control character could end the address early for some openers.
    bool clean = true;
    for (char const c : url) {
        clean = clean && !std::iscntrl(static_cast<unsigned char>(c));
    }
    if (schemeOf(url) != "https" || !clean) {
        std::fprintf(stderr, "LinkOpener: only https addresses go to the desktop\n");
        return false;
    }
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    char program[] = "xdg-open";
    std::string address = url;
    char* const arguments[] = {program, &address[0], nullptr};
    // The child reports a failed exec through this pipe (closed on a good one).
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    // Two forks: the opener is a grandchild that init adopts, so the program
    // neither waits for the browser nor leaves a zombie behind.
    pid_t const child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        if (fork() != 0) {
            _exit(0);
        }
        // On success this does not return, and O_CLOEXEC closes the pipe. On failure errno goes
        // through it to the waiting parent.
        execvp(program, arguments);
        int const error = errno;
        ssize_t const written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    int childStatus = 0;
    // The first child exits at once, so this wait is short; it is repeated if a signal interrupts
    // it.
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    // The parent's own write end has to be closed, or the read below would never see the end of
    // the pipe. Reading 0 bytes means no failure was reported.
    close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        std::fprintf(stderr, "LinkOpener: xdg-open could not start\n");
        return false;
    }
    return true;
}

bool LinkOpener::canOpenURL(std::string const& url)
{
    std::string const scheme = schemeOf(url);
    return scheme == "http" || scheme == "https" || (!scheme.empty() && state().installed.count(scheme) > 0);
}

void LinkOpener::setInstalledSchemes(std::set<std::string> const& schemes)
{
    // Replaces the earlier set. Schemes are stored in lower case because canOpenURL() looks them
    // up in that form.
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
