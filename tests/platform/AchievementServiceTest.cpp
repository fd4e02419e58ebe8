/*
 * Drives the achievement service through its request queue: a test makes sign-in, report, reset or
 * load requests, gets their answers once pump() runs, then reads the stored progress, the alias or
 * the sign-in state. The service is static, so its state would leak from test to test; the fixture
 * resets it before and after each one. Callbacks capture locals of the test body by reference, so
 * a test must pump before it returns.
 */
#include "Platform/AchievementService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::AchievementService;

class AchievementServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AchievementService::resetForTests(); }
    void TearDown() override { AchievementService::resetForTests(); }
};

TEST_F(AchievementServiceTest, RequestsWaitForThePumpAndRunInOrder)
{
    std::vector<std::string> answers;
    AchievementService::authenticateLocalPlayer([&](bool ok) {
        answers.push_back(ok ? "signed in" : "refused");
        // Made from a completion: carried out in the same pump.
        AchievementService::loadAchievements([&](bool loaded, std::vector<Platform::AchievementPtr> const& all) {
            answers.push_back((loaded ? "loaded " : "load failed ") + std::to_string(all.size()));
        });
    });
    // Queued behind the sign-in. The load made inside the sign-in's callback joins the queue after
    // this reset and the report, so it answers last.
    AchievementService::resetAchievements([&](bool ok) { answers.push_back(ok ? "reset" : "reset failed"); });
    AchievementService::reportAchievement(Platform::Achievement("a", 40.0),
                                          [&](bool ok) { answers.push_back(ok ? "a" : "a failed"); });
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(AchievementService::isLocalPlayerAuthenticated());

    AchievementService::pump();

    // "loaded 1" follows from the order: the reset runs first, then the report stores "a", then
    // the load counts it.
    EXPECT_EQ((std::vector<std::string>{"signed in", "reset", "a", "loaded 1"}), answers);
    EXPECT_EQ("Player", AchievementService::localPlayerAlias());
    // Returns 0, so the nested load was not left over for a second pump.
    EXPECT_EQ(0u, AchievementService::pump());
}

TEST_F(AchievementServiceTest, NothingChangesWithoutASignedInPlayer)
{
    AchievementService::setStoredAchievements({{"a", 10.0}});
    std::vector<bool> answers;
    AchievementService::setSignInSucceeds(false);
    AchievementService::authenticateLocalPlayer([&](bool ok) { answers.push_back(ok); });
    AchievementService::reportAchievement(Platform::Achievement("a", 90.0), [&](bool ok) { answers.push_back(ok); });
    AchievementService::resetAchievements([&](bool ok) { answers.push_back(ok); });
    // Pushes false only when the load both fails and hands over an empty list, so one value checks
    // two things.
    AchievementService::loadAchievements(
        [&](bool ok, std::vector<Platform::AchievementPtr> const& all) { answers.push_back(ok || !all.empty()); });

    AchievementService::pump();

    EXPECT_EQ((std::vector<bool>{false, false, false, false}), answers);
    // The seeded 10 survives both the report of 90 and the reset.
    EXPECT_EQ((std::map<std::string, double>{{"a", 10.0}}), AchievementService::storedAchievements());
    EXPECT_EQ("", AchievementService::localPlayerAlias());
}

TEST_F(AchievementServiceTest, ProgressOnlyRises)
{
    AchievementService::setStoredAchievements({{"a", 60.0}, {"b", 10.0}});
    AchievementService::authenticateLocalPlayer(AchievementService::Completion());
    // Below the stored 60, so it is dropped; "b" rises from 10 to 30, and "c", not stored before,
    // starts at 5.
    AchievementService::reportAchievement(Platform::Achievement("a", 20.0), AchievementService::Completion());
    AchievementService::reportAchievement(Platform::Achievement("b", 30.0), AchievementService::Completion());
    AchievementService::reportAchievement(Platform::Achievement("c", 5.0), AchievementService::Completion());
    AchievementService::pump();
    EXPECT_EQ((std::map<std::string, double>{{"a", 60.0}, {"b", 30.0}, {"c", 5.0}}),
              AchievementService::storedAchievements());
}

TEST_F(AchievementServiceTest, ObserversHearEachChangeUntilRemoved)
{
    int heard = 0;
    int const token = AchievementService::addAuthenticationObserver([&] { ++heard; });
    AchievementService::authenticateLocalPlayer(AchievementService::Completion());
    AchievementService::authenticateLocalPlayer(AchievementService::Completion());  // no change
    AchievementService::pump();
    EXPECT_EQ(1, heard);

    AchievementService::signOutLocalPlayer();
    AchievementService::removeAuthenticationObserver(token);  // also drops the notice already queued
    AchievementService::pump();
    EXPECT_EQ(1, heard);
    EXPECT_FALSE(AchievementService::isLocalPlayerAuthenticated());
}

}  // namespace
