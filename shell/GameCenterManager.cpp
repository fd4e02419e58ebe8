/*
 * Puts the platform's achievements service behind one availability flag that is settled in the
 * constructor. A sign-in runs from authenticateLocalPlayer through the service's answer to
 * onAuthenticated, which sets the signed-in flag before it has the engine send its achievements,
 * because reportAchievement passes nothing on while that flag is false. The dictionary is filled
 * from two sides, by getAchievementForIdentifier on demand and by the service's loaded list, and
 * in both cases an object already stored wins. Callbacks that need the manager hold a weak
 * reference to mSelf, while the load callback holds the dictionary itself.
 */
#include "GameCenterManager.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace Shell {

namespace {

char const* const kLogTag = "GameCenter";
char const* const kFirstServiceVersion = "4.1";

// "4.10.2" -> {4, 10, 2}; a component stops at its first non-digit.
std::vector<unsigned long> versionNumbers(std::string const& version)
{
    std::vector<unsigned long> numbers;
    // An empty version gives no numbers, which versionIsBefore reads as zeros, so it counts as
    // older than "4.1".
    if (version.empty()) {
        return numbers;
    }
    std::size_t pos = 0;
    for (;;) {
        unsigned long value = 0;
        // The cast matters: std::isdigit is undefined for a negative char other than EOF.
        while (pos < version.size() && std::isdigit(static_cast<unsigned char>(version[pos]))) {
            value = value * 10 + static_cast<unsigned long>(version[pos] - '0');
            ++pos;
        }
        numbers.push_back(value);
        // Searching from the first non-digit skips the rest of the component, so "4.1b2.3" gives
        // {4, 1, 3}. A trailing dot adds a zero: "4." gives {4, 0}, which still compares equal to
        // "4".
        std::size_t const dot = version.find('.', pos);
        if (dot == std::string::npos) {
            return numbers;
        }
        pos = dot + 1;
    }
}

// Number by number, missing numbers counting as 0, so "4.10" is after "4.9"
// and "4" before "4.1".
bool versionIsBefore(std::string const& version, std::string const& reference)
{
    std::vector<unsigned long> const a = versionNumbers(version);
    std::vector<unsigned long> const b = versionNumbers(reference);
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        unsigned long const x = i < a.size() ? a[i] : 0;
        unsigned long const y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

}  // namespace

bool GameCenterManager::gameCenterAvailable()
{
    // The version is asked for only when the player class exists.
    return Platform::AchievementService::playerClassExists() &&
           !versionIsBefore(Platform::AchievementService::systemVersion(), kFirstServiceVersion);
}

GameCenterManager::GameCenterManager()
    : mGameCenterAvailable(gameCenterAvailable()),
      mIsPlayerAuthenticated(false),
      mWasUpdated(false),
      mAuthenticationObserver(0),
      mSelf(std::make_shared<GameCenterManager*>(this))
{
    // getAchievementForIdentifier dereferences the dictionary after testing only the availability
    // flag, so the two must agree from here on.
    if (mGameCenterAvailable) {
        mAchievementsDictionary = std::make_shared<AchievementDictionary>();
    }
}

GameCenterManager::~GameCenterManager()
{
    if (mAuthenticationObserver != 0) {
        Platform::AchievementService::removeAuthenticationObserver(mAuthenticationObserver);
    }
}

void GameCenterManager::authenticateLocalPlayer()
{
    if (!mGameCenterAvailable) {
        return;
    }
    std::weak_ptr<GameCenterManager*> const self = mSelf;
    Platform::AchievementService::authenticateLocalPlayer([self](bool succeeded) {
        if (std::shared_ptr<GameCenterManager*> const alive = self.lock()) {
            (*alive)->onAuthenticated(succeeded);
        }
    });
}

void GameCenterManager::onAuthenticated(bool succeeded)
{
    if (!succeeded) {
        // The alias stays stored, but getPlayerAliasUTF8String hides it while this flag is false.
        mIsPlayerAuthenticated = false;
        return;
    }
    mPlayerAlias = Platform::AchievementService::localPlayerAlias();
    mIsPlayerAuthenticated = true;
    registerForAuthenticationNotification();
    // After an upgrade the save's progress is sent again like after any
    // sign-in; nothing is reset, so achievements earned on other devices stay.
    mWasUpdated = false;
    Ostra::AchievementManager::getInstancePtr()->sendAchievementsToPlatform();
    loadAchievementsIntoDictionary(mAchievementsDictionary);
}

void GameCenterManager::registerForAuthenticationNotification()
{
    // Each successful sign-in comes through here again. The token test keeps it to one observer,
    // the one the destructor can remove.
    if (!mGameCenterAvailable || mAuthenticationObserver != 0) {
        return;
    }
    std::weak_ptr<GameCenterManager*> const self = mSelf;
    mAuthenticationObserver = Platform::AchievementService::addAuthenticationObserver([self]() {
        if (std::shared_ptr<GameCenterManager*> const alive = self.lock()) {
            (*alive)->authenticationChanged();
        }
    });
}

void GameCenterManager::authenticationChanged()
{
    mIsPlayerAuthenticated = Platform::AchievementService::isLocalPlayerAuthenticated();
}

void GameCenterManager::loadAchievementsIntoDictionary(AchievementDictionaryPtr dictionary)
{
    if (!mGameCenterAvailable || !dictionary) {
        return;
    }
    Platform::AchievementService::loadAchievements(
        [dictionary](bool succeeded, std::vector<Platform::AchievementPtr> const& achievements) {
            if (!succeeded) {
                return;
            }
            // Objects made here since launch stay: they may hold progress the
            // service has not heard of yet.
            for (Platform::AchievementPtr const& achievement : achievements) {
                if (achievement) {
                    // emplace leaves an existing entry alone, where assigning through [] would
                    // replace the object and the percent it holds.
                    dictionary->emplace(achievement->identifier, achievement);
                }
            }
        });
}

Platform::AchievementPtr GameCenterManager::getAchievementForIdentifier(std::string const& identifier)
{
    if (!mGameCenterAvailable) {
        return Platform::AchievementPtr();
    }
    // operator[] inserts a null pointer for a new identifier, and the reference lets the
    // assignment below store the new object in that same slot.
    Platform::AchievementPtr& entry = (*mAchievementsDictionary)[identifier];
    if (!entry) {
        entry = std::make_shared<Platform::Achievement>(identifier);
    }
    return entry;
}

void GameCenterManager::reportAchievement(Platform::AchievementPtr const& achievement, float percentComplete)
{
    if (!mGameCenterAvailable || !achievement) {
        return;
    }
    // The percent is kept even while signed out; only the sending depends on the sign-in.
    achievement->percentComplete = percentComplete;
    if (mIsPlayerAuthenticated) {
        Platform::AchievementService::reportAchievement(*achievement, Platform::AchievementService::Completion());
    }
}

void GameCenterManager::resetAchievements()
{
    if (!mGameCenterAvailable) {
        return;
    }
    // A new dictionary, not a cleared one: a load still in flight holds the old one and so cannot
    // put wiped achievements back into this one.
    mAchievementsDictionary = std::make_shared<AchievementDictionary>();
    Platform::AchievementService::resetAchievements([](bool succeeded) {
        if (succeeded) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Achievements Reset!\n");
        }
    });
}

char const* GameCenterManager::getPlayerAliasUTF8String() const
{
    if (mGameCenterAvailable && mIsPlayerAuthenticated) {
        return mPlayerAlias.c_str();
    }
    return "";
}

void GameCenterManager::setWasUpdated()
{
    mWasUpdated = true;
}

Ostra::SharedPtr<Ostra::Callback> GameCenterManager::makeWasUpdatedCallback()
{
    return Ostra::makeCallback(this, &GameCenterManager::databaseWasUpdated);
}

void GameCenterManager::databaseWasUpdated(void* /*unused*/)
{
    setWasUpdated();
}

void GameCenterManager::setMAchievementsDictionary(AchievementDictionaryPtr dictionary)
{
    // Keeps the rule that the dictionary is not null while the service is available.
    if (mGameCenterAvailable && !dictionary) {
        dictionary = std::make_shared<AchievementDictionary>();
    }
    mAchievementsDictionary = dictionary;
}

}  // namespace Shell
