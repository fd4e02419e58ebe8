/*
 * Stands in for an online achievement service with state held in this process. Sign-in, reporting,
 * loading and resetting do no work when called: each puts a task on one first-in, first-out queue,
 * and pump() runs the tasks and their completions. Whether the player is signed in is therefore
 * judged when a task runs, not when it was asked for. The setters change the shared state at once
 * and so steer tasks that are still waiting. Nothing locks, so the calls and pump() belong on one
 * thread.
 */
#include "Platform/AchievementService.h"

#include <deque>
#include <utility>

namespace Platform {

namespace {

struct ServiceState {
    std::string systemVersion = "6.0";
    bool playerClassExists = true;

    bool signInSucceeds = true;
    std::string aliasOnSignIn = "Player";
    bool authenticated = false;
    std::string alias;

    std::map<int, AchievementService::Observer> observers;
    int nextObserverToken = 1;

    std::map<std::string, double> stored;
    std::deque<std::function<void()>> queue;
};

ServiceState& state()
{
    static ServiceState sState;
    return sState;
}

// The tokens are copied first because an observer that removes itself would otherwise invalidate
// the map iterator in use. An observer added during the round waits for the next one.
void notifyObservers()
{
    // Observers may come and go while they are told; each one that is still
    // registered when its turn comes hears the notice once.
    std::vector<int> tokens;
    for (auto const& entry : state().observers) {
        tokens.push_back(entry.first);
    }
    for (int token : tokens) {
        auto const it = state().observers.find(token);
        if (it != state().observers.end()) {
            // A copy, so that the function stays alive while it runs even if it removes its own
            // registration.
            AchievementService::Observer const observer = it->second;
            observer();
        }
    }
}

// The alias is refreshed on every call, but a notice is queued only when the signed-in state
// flips: a second successful sign-in tells the observers nothing. The notice goes behind tasks
// already waiting.
void setSignedIn(bool signedIn)
{
    ServiceState& s = state();
    bool const changed = s.authenticated != signedIn;
    s.authenticated = signedIn;
    s.alias = signedIn ? s.aliasOnSignIn : std::string();
    if (changed) {
        s.queue.push_back(&notifyObservers);
    }
}

void complete(AchievementService::Completion const& completion, bool succeeded)
{
    if (completion) {
        completion(succeeded);
    }
}

}  // namespace

std::string const& AchievementService::systemVersion()
{
    return state().systemVersion;
}

void AchievementService::setSystemVersion(std::string const& version)
{
    state().systemVersion = version;
}

bool AchievementService::playerClassExists()
{
    return state().playerClassExists;
}

void AchievementService::setPlayerClassExists(bool exists)
{
    state().playerClassExists = exists;
}

bool AchievementService::isLocalPlayerAuthenticated()
{
    return state().authenticated;
}

std::string const& AchievementService::localPlayerAlias()
{
    return state().alias;
}

// The completion runs inside this task, so it is called before the observers hear of the change.
void AchievementService::authenticateLocalPlayer(Completion completion)
{
    state().queue.push_back([completion]() {
        bool const succeeded = state().signInSucceeds;
        setSignedIn(succeeded);
        complete(completion, succeeded);
    });
}

int AchievementService::addAuthenticationObserver(Observer observer)
{
    // Tokens count up from 1 and are not reused after a removal, so a stale token cannot remove a
    // later observer.
    int const token = state().nextObserverToken++;
    state().observers[token] = std::move(observer);
    return token;
}

void AchievementService::removeAuthenticationObserver(int token)
{
    state().observers.erase(token);
}

void AchievementService::reportAchievement(Achievement const& achievement, Completion completion)
{
    state().queue.push_back([achievement, completion]() {
        if (!state().authenticated) {
            complete(completion, false);
            return;
        }
        // Like the real services, progress only ever rises.
        auto const stored = state().stored.find(achievement.identifier);
        // With 40 stored, a report of 25 leaves 40 and still completes with true; a first report
        // is stored whatever its value.
        if (stored == state().stored.end() || stored->second < achievement.percentComplete) {
            state().stored[achievement.identifier] = achievement.percentComplete;
        }
        complete(completion, true);
    });
}

void AchievementService::loadAchievements(LoadCompletion completion)
{
    state().queue.push_back([completion]() {
        std::vector<AchievementPtr> loaded;
        bool const succeeded = state().authenticated;
        if (succeeded) {
            for (auto const& entry : state().stored) {
                loaded.push_back(std::make_shared<Achievement>(entry.first, entry.second));
            }
        }
        if (completion) {
            completion(succeeded, loaded);
        }
    });
}

void AchievementService::resetAchievements(Completion completion)
{
    state().queue.push_back([completion]() {
        if (!state().authenticated) {
            complete(completion, false);
            return;
        }
        state().stored.clear();
        complete(completion, true);
    });
}

std::size_t AchievementService::pump()
{
    std::size_t count = 0;
    while (!state().queue.empty()) {
        std::function<void()> const task = std::move(state().queue.front());
        state().queue.pop_front();
        task();
        ++count;
    }
    return count;
}

void AchievementService::setSignInSucceeds(bool succeeds)
{
    state().signInSucceeds = succeeds;
}

void AchievementService::setPlayerAlias(std::string const& alias)
{
    state().aliasOnSignIn = alias;
}

void AchievementService::signOutLocalPlayer()
{
    // Takes effect at once, while the observers hear of it in the next pump(). Reports still
    // queued then fail.
    setSignedIn(false);
}

std::map<std::string, double> const& AchievementService::storedAchievements()
{
    return state().stored;
}

void AchievementService::setStoredAchievements(std::map<std::string, double> const& achievements)
{
    // Replaces the whole store, without the sign-in check or the rule that progress only rises.
    state().stored = achievements;
}

void AchievementService::resetForTests()
{
    // Waiting tasks are dropped unrun, so their completions are never called.
    state() = ServiceState();
}

}  // namespace Platform
