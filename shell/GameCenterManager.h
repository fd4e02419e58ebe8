// Shell::GameCenterManager — the shell's thin client of the platform's
// achievements service (Platform::AchievementService).
//
// It signs the local player in, keeps one achievement object per identifier
// for as long as the program runs, sends percentages while the player is
// signed in, and can wipe the player's achievements on the service. The game
// never calls it: the engine's achievement manager broadcasts its progress and
// the message bridge turns that into reportAchievement calls here.
//
// Whether the service exists is decided once, at construction. Without it
// every operation does nothing: no dictionary, no achievement objects, an
// empty alias.
//
// Answers of the service (sign-in, load, reset, the authentication-changed
// notice) arrive when the platform's queue is pumped, on the pumping thread:
// the program pumps on the main thread, so everything here runs there. The
// signed-in flag is atomic all the same, since the bridge reads it to decide
// whether to show the service's achievements page. Answers that arrive after
// the manager is gone are dropped.
//
// After the save database was upgraded (setWasUpdated, normally through
// makeWasUpdatedCallback handed to Shell::updateDatabaseAt), the next
// successful sign-in sends the game's achievements again without resetting the
// service first: a reset would wipe achievements earned on other devices.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Platform/AchievementService.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace Shell {

class GameCenterManager {
public:
    // identifier -> the one achievement object of that identifier.
    typedef std::map<std::string, Platform::AchievementPtr> AchievementDictionary;
    // Shared, so that a load in flight fills the dictionary it was asked to fill.
    typedef std::shared_ptr<AchievementDictionary> AchievementDictionaryPtr;

    // True when the platform has the local-player class and its system
    // version, compared number by number, is "4.1" or later ("4.10" > "4.9").
    static bool gameCenterAvailable();

    // Available: an empty dictionary; else none. Not signed in, no upgrade pending.
    GameCenterManager();
    // Stops listening to authentication changes.
    ~GameCenterManager();

    GameCenterManager(GameCenterManager const&) = delete;
    GameCenterManager& operator=(GameCenterManager const&) = delete;

    // Asks the service to sign the player in. Failure leaves the player signed
    // out. Success: keeps the alias, marks the player signed in, listens to
    // authentication changes, clears the upgrade flag, has the engine
    // re-broadcast every achievement above 0 and merges the service's
    // achievements into the dictionary.
    void authenticateLocalPlayer();
    // Keeps IsPlayerAuthenticated current with the service's notices (once; repeats do nothing).
    void registerForAuthenticationNotification();
    // IsPlayerAuthenticated = the service's current signed-in state.
    void authenticationChanged();
    // Asks the service for the player's achievements and stores, under its
    // identifier, each one `dictionary` does not hold yet. Errors are ignored.
    void loadAchievementsIntoDictionary(AchievementDictionaryPtr dictionary);
    // The dictionary's object for `identifier`, made and stored when missing;
    // null when the service is unavailable.
    Platform::AchievementPtr getAchievementForIdentifier(std::string const& identifier);
    // Sets the achievement's percent and, while signed in, sends it (the answer
    // is ignored). A null achievement or an unavailable service does nothing.
    void reportAchievement(Platform::AchievementPtr const& achievement, float percentComplete);
    // Empties the dictionary and asks the service to forget every achievement;
    // prints "Achievements Reset!" when it has.
    void resetAchievements();
    // The alias while available and signed in, else "". Valid until the alias changes.
    char const* getPlayerAliasUTF8String() const;
    // The save database was upgraded: the next successful sign-in sends everything again.
    void setWasUpdated();
    // setWasUpdated in the form of a callback (the data pointer is ignored);
    // it must not outlive this manager.
    Ostra::SharedPtr<Ostra::Callback> makeWasUpdatedCallback();

    bool isGameCenterAvailable() const { return mGameCenterAvailable; }
    std::string const& playerAlias() const { return mPlayerAlias; }
    void setMPlayerAlias(std::string const& alias) { mPlayerAlias = alias; }
    bool IsPlayerAuthenticated() const { return mIsPlayerAuthenticated.load(); }
    void setMIsPlayerAuthenticated(bool authenticated) { mIsPlayerAuthenticated.store(authenticated); }
    bool wasUpdated() const { return mWasUpdated; }
    // Null while the service is unavailable.
    AchievementDictionaryPtr const& achievementsDictionary() const { return mAchievementsDictionary; }
    // Replaces the dictionary; a null one counts as empty while the service is available.
    void setMAchievementsDictionary(AchievementDictionaryPtr dictionary);

private:
    void databaseWasUpdated(void* unused);
    void onAuthenticated(bool succeeded);

    bool mGameCenterAvailable;
    AchievementDictionaryPtr mAchievementsDictionary;
    std::string mPlayerAlias;
    std::atomic<bool> mIsPlayerAuthenticated;
    bool mWasUpdated;

    int mAuthenticationObserver;  // token of the service's observer; 0 while not listening
    // Answers of the service hold a weak reference to this and are dropped once it is gone.
    std::shared_ptr<GameCenterManager*> mSelf;
};

}  // namespace Shell
