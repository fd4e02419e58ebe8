// Platform::AchievementService — our stand-in for the phone's online
// achievements service: one local player who signs in, and that player's
// achievements (identifier and percent) kept on the "server".
//
// Requests never answer inside the call. Each one is queued and carried out,
// in the order it was made, when someone calls pump(); its completion then runs
// on the pumping thread. The program pumps once per frame on the main thread,
// tests pump where they want the answer to arrive. A completion that makes a
// new request sees it carried out in the same pump(). Signing in or out also
// queues an authentication-changed notice for the observers.
//
// Report, load and reset need a signed-in player; otherwise they fail and the
// server is left alone. The server keeps the last percent reported for an
// identifier; a reset forgets them all.
//
// The far side is set by hand (setters below): whether signing in succeeds,
// the alias it gives, what the server already holds, and the two facts a
// client checks before using the service at all (the system version and
// whether the player class exists; by default the service is there).
//
// Process-wide, main thread only, nothing is locked. Nothing fails loudly: a
// failed request only reports false to its completion.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One achievement of the local player. Clients own theirs (shared, so several
// holders may keep the same object); a report sends a copy of its values.
struct Achievement {
    explicit Achievement(std::string const& id = std::string(), double percent = 0.0)
        : identifier(id), percentComplete(percent)
    {
    }

    std::string identifier;
    double percentComplete;  // 0..100
};
typedef std::shared_ptr<Achievement> AchievementPtr;

class AchievementService {
public:
    // `succeeded` is false when the request failed; the completion may be empty.
    typedef std::function<void(bool succeeded)> Completion;
    // On success, a fresh object for every achievement the server holds, in identifier order.
    typedef std::function<void(bool succeeded, std::vector<AchievementPtr> const& achievements)> LoadCompletion;
    typedef std::function<void()> Observer;

    // -- What a client checks before using the service.
    // The operating system's version, e.g. "6.0" (the default).
    static std::string const& systemVersion();
    static void setSystemVersion(std::string const& version);
    // Whether the local-player class exists on this system (default true).
    static bool playerClassExists();
    static void setPlayerClassExists(bool exists);

    // -- The local player.
    static bool isLocalPlayerAuthenticated();
    // The signed-in player's alias; empty while nobody is signed in.
    static std::string const& localPlayerAlias();
    // Queues a sign-in. When carried out it either signs the player in (also
    // when already signed in) and reports true, or signs the player out and
    // reports false, as setSignInSucceeds decided.
    static void authenticateLocalPlayer(Completion completion);
    // Calls `observer` (on the pumping thread) after every change of the
    // signed-in state. Returns a token for removeAuthenticationObserver (never 0).
    static int addAuthenticationObserver(Observer observer);
    // Stops the notices to that observer, also one already queued; unknown tokens are ignored.
    static void removeAuthenticationObserver(int token);

    // -- Achievements of the signed-in player.
    // Stores the achievement's current percent on the server.
    static void reportAchievement(Achievement const& achievement, Completion completion);
    // Hands every stored achievement to the completion.
    static void loadAchievements(LoadCompletion completion);
    // Forgets every stored achievement.
    static void resetAchievements(Completion completion);

    // Carries out every queued request and notice, including those queued
    // while it runs; returns how many ran (0 when nothing was waiting).
    static std::size_t pump();

    // -- The far side, for tests and the program's options.
    // Whether the next sign-ins succeed (default true).
    static void setSignInSucceeds(bool succeeds);
    // The alias a successful sign-in gives (default "Player").
    static void setPlayerAlias(std::string const& alias);
    // The player signs out elsewhere (in the system's settings); observers hear of it at the next pump().
    static void signOutLocalPlayer();
    // What the server holds: identifier -> percent.
    static std::map<std::string, double> const& storedAchievements();
    static void setStoredAchievements(std::map<std::string, double> const& achievements);

    // Everything back to the defaults: nobody signed in, nothing stored, no
    // observers, and queued requests dropped without their completions.
    static void resetForTests();
};

}  // namespace Platform
