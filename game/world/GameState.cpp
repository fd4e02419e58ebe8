/*
 * Tracks the goals of a level and works out, one step at a time, whether it is won, lost or still
 * open. The init overloads choose the mode and its goals, after which update applies that mode's
 * rules until mWon or mLost is set, and then only runs the win timer. Between updates the notice
 * methods record stars, switches, spouts, explosions and pops, and the requirement tests compare
 * those records with the lists read by setAdditionalRequirements. isGameWon and isGameOver combine
 * both sides into the answer for the caller. The fluid queries are static and work on a supply
 * snapshot, so they depend on no other state of the object.
 */
#include "game/world/GameState.h"

#include "game/world/Fluids.h"

#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>

namespace Tarrow {

namespace {

// Fluid numbers travel as plain int, and -1 can mean "any", so this check has to come before a
// number is used as an index into the supply arrays.
bool isFluidType(int f) { return f >= 0 && f < TC::NUM_FLUID_TYPES; }

bool contains(std::set<std::string> const& names, std::string const& name) { return names.count(name) > 0; }

// An empty name list gives false, so a "no..." requirement the level does not carry can never
// trip.
bool anyIn(std::vector<std::string> const& names, std::set<std::string> const& seen)
{
    return std::any_of(names.begin(), names.end(), [&](std::string const& n) { return contains(seen, n); });
}

std::vector<std::string> nameList(std::string const& value) { return Ostra::StringHelper::split(value, ','); }

// %i also picks the base from the prefix: "12" reads as 12, "0x10" as 16 and "010" as 8. Text that
// does not start with a number leaves n at 0.
int readInt(std::string const& value)
{
    int n = 0;
    std::sscanf(value.c_str(), "%i", &n);
    return n;
}

float readFloat(std::string const& value)
{
    float x = 0.0f;
    std::sscanf(value.c_str(), "%f", &x);
    return x;
}

}  // namespace

// The -1 defaults carry meaning. For stars and explosions they mean "no requirement", since 0 is a
// real one. With mWinWait at -1 the timer, starting at 0, is already past the wait, so a win
// counts as settled at once.
GameState::GameState(World* world, LevelView* view)
    : mWorld(world),
      mFluids(view ? view->worldFluids() : nullptr),
      mGoalBalloon(nullptr),
      mWon(false),
      mLost(false),
      mLoseReason(LR_NONE),
      mGoalMode(GM_PORTALS),
      mWaitForWin(true),
      mWinTimer(0.0f),
      mWinWait(-1.0f),
      mRequiredStars(-1),
      mFullStarCount(0),
      mRequiredExplosions(-1),
      mBombExplosions(0),
      mMixingExplosions(0),
      mOnlyBombs(false),
      mOnlyMixing(false),
      mIgnoreMixing(false),
      mIgnoreBombs(false),
      mBalloonOnScreen(true),
      mOffScreenTime(0.0f),
      mOffScreenLimit(2.0f),
      mBalloonPopped(false),
      mView(view)
{
}

void GameState::reset()
{
    mWinTimer = 0.0f;
    mFullStarCount = 0;
    mBombExplosions = 0;
    mMixingExplosions = 0;
    mLoseReason = LR_NONE;
    mWon = false;
    mLost = false;
}

void GameState::init(std::vector<Portal*> portals, std::vector<StarSeed*> stars)
{
    mGoals.clear();
    mSecondaryGoals.clear();
    mAcceptedFluids.clear();
    mGoalMode = GM_PORTALS;
    // The view may have had no fluids yet at construction, so a null pointer is asked for again
    // here; one already held is kept.
    if (!mFluids && mView) {
        mFluids = mView->worldFluids();
    }
    for (Portal* portal : portals) {
        if (!portal) {
            continue;
        }
        mGoals.push_back(Goal{portal});
        if (mView) {
            // The set merges the fluids of all goal portals, and duplicates collapse. The portal
            // rules later treat the level as open while any single one of them can still be had.
            for (int f : mView->portalAcceptableFluids(portal)) {
                mAcceptedFluids.insert(static_cast<TC::FluidType>(f));
            }
        }
    }
    for (StarSeed* star : stars) {
        if (!star) {
            continue;
        }
        int const type = mView ? mView->starAllowedFluid(star) : TC::FT_WATER;
        mSecondaryGoals.push_back(SecondaryGoal{star, false, false, type});
    }
}

void GameState::init(WaterBalloon* balloon)
{
    mGoalMode = GM_BALLOON;
    mAcceptedFluids.clear();
    mSecondaryGoals.clear();
    mLost = false;
    mWon = false;
    mGoalBalloon = balloon;
}

// Splits the text at spaces and each token at colons, using only the first two pieces. "bobbers:2
// nospout:a,b" sets mRequiredStars to 2 and mNoSpouts to a and b. Nothing is cleared first, so a
// second call adds to or overrides what an earlier one set.
void GameState::setAdditionalRequirements(std::string const& text)
{
    for (std::string const& token : Ostra::StringHelper::split(text, ' ')) {
        if (token.empty()) {
            continue;
        }
        std::vector<std::string> const pieces = Ostra::StringHelper::split(token, ':');
        if (pieces.empty()) {
            continue;
        }
        std::string const& keyword = pieces[0];
        bool const hasValue = pieces.size() > 1;
        std::string const value = hasValue ? pieces[1] : std::string();

        // Keywords without a value.
        if (keyword == "onlybombs") {
            // The two "only" flags exclude each other; when a text holds both keywords, the later
            // one wins.
            mOnlyBombs = true;
            mOnlyMixing = false;
            continue;
        }
        if (keyword == "onlymixing") {
            mOnlyBombs = false;
            mOnlyMixing = true;
            continue;
        }
        if (keyword == "ignoremixing") {
            mIgnoreMixing = true;
            continue;
        }
        if (keyword == "ignorebombs") {
            mIgnoreBombs = true;
            continue;
        }
        // The rest need one; reading a missing value as 0 or an empty list
        // would quietly turn a typo into a requirement ("bobbers" alone would
        // ask for no stars at all), so such a token is skipped.
        if (!hasValue) {
            continue;
        }
        if (keyword == "bobbers") {
            mRequiredStars = readInt(value);
        } else if (keyword == "explosions") {
            mRequiredExplosions = readInt(value);
        } else if (keyword == "nospout") {
            mNoSpouts = nameList(value);
        } else if (keyword == "noswitch") {
            mNoSwitches = nameList(value);
        } else if (keyword == "waitforwin") {
            // Only the value 1 keeps the wait; anything else, unreadable text included, switches
            // off the default of true.
            mWaitForWin = readInt(value) == 1;
        } else if (keyword == "losefluid") {
            for (std::string const& name : nameList(value)) {
                // Fluids are added to the set, so repeated tokens accumulate, whereas a repeated
                // name list such as "nospout" replaces the earlier one.
                mLoseFluids.insert(TC::stringToFluidType(name));
            }
        } else if (keyword == "nofingerpop") {
            mNoFingerPop = nameList(value);
        } else if (keyword == "nopop") {
            mNoPop = nameList(value);
        } else if (keyword == "winwait") {
            mWinWait = readFloat(value);
        }
    }
}

// Nothing is judged before the goals and fluids exist. Without this guard a level with no goals
// would have no accepted fluids either, and would be lost on its first step.
void GameState::update(float dt)
{
    if (mGoalMode == GM_BALLOON) {
        if (!mGoalBalloon) {
            return;
        }
    } else if (mGoals.empty() || !mFluids) {
        return;
    }

    if (!mWon && !mLost) {
        if (mGoalMode == GM_BALLOON) {
            _updateBalloonMode(dt);
        } else {
            _updatePortalMode();
        }
    }

    // Growth stops at the first value above mWinWait. With a wait of 1.0 and dt 0.5 the timer goes
    // 0.5, 1.0, 1.5 and stays there; the win counts as settled from 1.0 on.
    if (mWon && mWinTimer <= mWinWait) {
        mWinTimer += dt;
    }
}

// Finds losses only; the win of this mode comes from _notifyBalloonVacuumImpact. If both losses
// fall in one step, the off-screen reason is the one that remains.
void GameState::_updateBalloonMode(float dt)
{
    if (mBalloonPopped) {
        mLost = true;
        mLoseReason = LR_BALLOON_POPPED;
    }
    // The time out of view must be unbroken, as one step in view clears it. At the limit of 2.0
    // with dt 0.5, four steps reach exactly 2.0 and do not lose; the fifth gives 2.5 and does.
    if (mBalloonOnScreen) {
        mOffScreenTime = 0.0f;
    } else {
        mOffScreenTime += dt;
        if (mOffScreenTime > mOffScreenLimit) {
            mLost = true;
            mLoseReason = LR_BALLOON_OFF_SCREEN;
        }
    }
}

void GameState::_updatePortalMode()
{
    // Goal doors that no generator feeds accept nothing: they are on from
    // their first step without a drop delivered, so their being complete is
    // no win, and no water present or still to come can reach them.
    bool const acceptsNothing = mAcceptedFluids.empty();
    bool allComplete = !acceptsNothing;
    for (Goal const& goal : mGoals) {
        if (!mView || !mView->isPortalComplete(goal.portal)) {
            allComplete = false;
            break;
        }
    }
    if (allComplete) {
        // The goal is reached: running dry or a broken generator in the same
        // step no longer matters, and must not turn the win into a loss.
        mWon = true;
        return;
    }

    // One snapshot serves all the queries of this step, so every fluid is judged against the same
    // supply.
    FluidSupply const supply = mView ? mView->fluidSupply() : FluidSupply();
    bool anyObtainable = false;
    for (TC::FluidType f : mAcceptedFluids) {
        if (canStillHave(f, mFluids, supply)) {
            anyObtainable = true;
            break;
        }
    }
    // The last drops may already be in: the doors light one light per
    // 0.025 s, and door and portal each turn on an update after that, so a
    // goal portal can still complete after the fluid has run out.
    bool counting = false;
    for (Goal const& goal : mGoals) {
        counting = counting || (mView && mView->isPortalCounting(goal.portal));
    }
    // Lights still catching up delay the loss only for portals that accept something; with nothing
    // accepted there is no delivery to wait for.
    if (!anyObtainable && (acceptsNothing || !counting)) {
        mLost = true;
        mLoseReason = LR_NO_FLUID;
    }

    // Runs after the fluid test on purpose of order: a broken generator replaces LR_NO_FLUID as
    // the reason when both happen in one step. The goo reason is set first and stands when the
    // kill direction is 0.
    int killDirection = 0;
    if (mView && mView->firstBrokenGenerator(killDirection)) {
        mLoseReason = LR_GENERATOR_GOO;
        if (killDirection > 0) {
            mLoseReason = LR_GENERATOR_HEAT;
        } else if (killDirection < 0) {
            mLoseReason = LR_GENERATOR_COLD;
        }
        mLost = true;
    }
}

// --- Fluid queries --------------------------------------------------------------

bool GameState::isFluidPresent(Fluids const* fluids, int f)
{
    // The index is checked against the vector's own size as well, because that can be smaller than
    // the number of fluid types.
    if (!fluids || !isFluidType(f) || f >= static_cast<int>(fluids->mFluids.size())) {
        return false;
    }
    Fluid const& fluid = fluids->mFluids[f];
    return fluid.used && fluid.particles && fluid.particles->mLiveCount > 0;
}

bool GameState::hasOrCanProduce(int f, FluidSupply const& supply)
{
    if (!isFluidType(f)) {
        return false;
    }
    if (isFluidPresent(supply.fluids, f) || supply.touchSpoutFluids[f] || hasSpoutFluidType(f, supply)) {
        return true;
    }
    // Needs live particles of some fluid to convert. With 12 particles of another fluid left the
    // answer is true; with none left, only the queued fluids can still make it true.
    if (supply.converterFluids[f] && supply.fluids) {
        // A converter can turn whatever fluid is left into f.
        int live = 0;
        for (Fluid const& fluid : supply.fluids->mFluids) {
            if (fluid.used && fluid.particles) {
                live += fluid.particles->mLiveCount;
            }
        }
        if (live > 0) {
            return true;
        }
    }
    return supply.queuedFluids[f];
}

// For -1 this scans touch spouts and next fluids for any type. For a single fluid it leaves touch
// spouts out, and hasOrCanProduce tests those itself.
bool GameState::hasSpoutFluidType(int f, FluidSupply const& supply)
{
    if (f == -1) {
        for (int j = 0; j < TC::NUM_FLUID_TYPES; ++j) {
            if (supply.touchSpoutFluids[j] || supply.spoutNextFluids[j]) {
                return true;
            }
        }
        return false;
    }
    if (!isFluidType(f)) {
        return false;
    }
    return supply.endlessSpoutFluids[f] || supply.spoutNextFluids[f];
}

// Heat and cold are followed through hasOrCanProduce and not through this method again, so steam
// asking for water and water asking for steam cannot recurse endlessly.
bool GameState::canStillHave(int f, Fluids const* fluids, FluidSupply const& supply)
{
    if (!isFluidType(f)) {
        return false;
    }
    if (isFluidPresent(fluids, f) || hasOrCanProduce(f, supply)) {
        return true;
    }
    // Steam from boiling water, or from melting and then boiling ice (which
    // takes a second heat source).
    if (f == TC::FT_STEAM &&
        ((supply.heatingElements >= 1 && hasOrCanProduce(TC::FT_WATER, supply)) ||
         (supply.heatingElements >= 2 && supply.frozenWater))) {
        return true;
    }
    // Water from condensing steam, or from melting ice.
    if (f == TC::FT_WATER &&
        ((supply.coolingElements >= 1 && hasOrCanProduce(TC::FT_STEAM, supply)) ||
         (supply.heatingElements >= 1 && supply.frozenWater))) {
        return true;
    }
    // Covers a converter with no particles left to work on, as long as a spout can still supply
    // some.
    return supply.converterFluids[f] && hasSpoutFluidType(-1, supply);
}

// --- Requirements -----------------------------------------------------------------

bool GameState::_hasRequirements() const
{
    // The tests use >= 0 because "bobbers:0" is a real demand for no full star. Only the keywords
    // tested here switch the level from the plain won flag to the requirement tests; the others
    // act alongside them.
    return mRequiredStars >= 0 || !mNoSpouts.empty() || !mNoSwitches.empty() || mRequiredExplosions >= 0 ||
           !mLoseFluids.empty() || !mNoFingerPop.empty();
}

// Every condition must hold at the same moment. Counts are compared for equality, so going past
// the number is as unmet as falling short.
bool GameState::_requirementsWon() const
{
    if (mRequiredStars >= 0 && mFullStarCount != mRequiredStars) {
        return false;
    }
    if (mRequiredExplosions >= 0 && mBombExplosions + mMixingExplosions != mRequiredExplosions) {
        return false;
    }
    if (mOnlyBombs && mMixingExplosions >= 1) {
        return false;
    }
    // Bombs and mixing together never satisfy the requirements.
    if (mMixingExplosions != 0 && mBombExplosions >= 1) {
        return false;
    }
    if (anyIn(mNoSpouts, mActiveSpouts) || anyIn(mNoSwitches, mUsedSwitches)) {
        return false;
    }
    // A lose fluid only withholds the win while it has live particles; _requirementsFailed does
    // not look at it, so the win can still come once the fluid is gone.
    for (TC::FluidType f : mLoseFluids) {
        if (isFluidPresent(mFluids, f)) {
            return false;
        }
    }
    for (std::string const& name : mNoFingerPop) {
        auto const pop = mBalloonPops.find(name);
        // Each named balloon must actually have been popped, by something other than a finger. One
        // still whole leaves the level undecided, since _requirementsFailed ignores it.
        if (pop == mBalloonPops.end() || pop->second == kPopByFinger) {
            return false;
        }
    }
    for (std::string const& name : mNoPop) {
        if (mBalloonPops.count(name) > 0) {
            return false;
        }
    }
    // With the wait switched off, the requirements can be met before the portals are complete.
    if (mWaitForWin && !(mWon && mWinTimer >= mWinWait)) {
        return false;
    }
    return true;
}

bool GameState::_requirementsFailed() const
{
    // Too many stars fail at once, but too few fail only when the win has settled, because more
    // may fill until then. With "bobbers:2", a count of 3 fails immediately and a count of 1 fails
    // after the wait.
    bool const winSettled = mWon && mWinTimer >= mWinWait;
    if (mRequiredStars >= 0 &&
        (mFullStarCount > mRequiredStars || (mFullStarCount < mRequiredStars && winSettled))) {
        return true;
    }
    // Unlike stars, too few explosions fail as soon as mWon is set, without waiting for the timer.
    if (mRequiredExplosions >= 0) {
        int const n = mBombExplosions + mMixingExplosions;
        if ((mOnlyBombs && mMixingExplosions > 0) || (mOnlyMixing && mBombExplosions > 0) ||
            n > mRequiredExplosions || (n < mRequiredExplosions && mWon)) {
            return true;
        }
    }
    if (anyIn(mNoSpouts, mActiveSpouts) || anyIn(mNoSwitches, mUsedSwitches)) {
        return true;
    }
    for (std::string const& name : mNoFingerPop) {
        auto const pop = mBalloonPops.find(name);
        if (pop != mBalloonPops.end() && pop->second == kPopByFinger) {
            return true;
        }
    }
    for (std::string const& name : mNoPop) {
        if (mBalloonPops.count(name) > 0) {
            return true;
        }
    }
    return false;
}

bool GameState::isGameWon()
{
    // A level that is over is never also won (onlymixing with a bomb
    // explosion would otherwise pass the won test and fail the failure test).
    if (mLost) {
        return false;
    }
    if (_hasRequirements()) {
        return !_requirementsFailed() && _requirementsWon();
    }
    return mWon;
}

// Not a pure query: failed requirements overwrite any earlier lose reason. mLost stays untouched,
// so the failure is worked out afresh on each call.
bool GameState::isGameOver()
{
    if (_hasRequirements() && _requirementsFailed()) {
        mLoseReason = LR_REQUIREMENTS;
        return true;
    }
    return mLost;
}

// --- Scoring ------------------------------------------------------------------------

int GameState::getGoalOverflow()
{
    int sum = 0;
    if (mView) {
        for (Goal const& goal : mGoals) {
            sum += mView->portalOverflow(goal.portal);
        }
    }
    return sum;
}

// `which` selects what is counted: 0 every matching star, 1 the full ones, 2 the dead ones. Five
// matching stars are reported as 3.
int GameState::_countSecondaryGoals(int type, int which) const
{
    int n = 0;
    for (SecondaryGoal const& goal : mSecondaryGoals) {
        if (type != -1 && goal.type != type) {
            continue;
        }
        if (which == 0 || (which == 1 && goal.done) || (which == 2 && goal.failed)) {
            ++n;
        }
    }
    return std::min(n, 3);
}

int GameState::getNumSecondaryGoalsOfType(int type) const { return _countSecondaryGoals(type, 0); }

int GameState::getNumSecondaryGoalSuccesses(int type) const { return _countSecondaryGoals(type, 1); }

int GameState::getNumSecondaryGoalFailures(int type) const { return _countSecondaryGoals(type, 2); }

// --- Notices --------------------------------------------------------------------------

void GameState::_starChangeCallback(void* data)
{
    auto const* r = static_cast<StarChangeParameters const*>(data);
    if (!r) {
        return;
    }
    for (SecondaryGoal& goal : mSecondaryGoals) {
        if (goal.star == r->star) {
            goal.done = r->full;
            goal.failed = r->dead;
            break;
        }
    }
    // Counts reports, not distinct stars, and only once a star requirement is set, so the
    // requirements must be read before the first star fills.
    if (mRequiredStars >= 0 && r->full) {
        ++mFullStarCount;
    }
}

void GameState::_switchChangeCallback(void* data)
{
    auto const* r = static_cast<SwitchChangeParameters const*>(data);
    if (!r || !r->switchObject || !mView) {
        return;
    }
    mUsedSwitches.insert(mView->objectName(r->switchObject));
}

// Ignored explosions are dropped before counting, so they affect neither the required total nor
// the tests for bombs or mixing alone.
void GameState::_notifyExplosion(Ostra::Vector2 const& /*position*/, InteractiveObject* source)
{
    if (source) {
        if (!mIgnoreBombs) {
            ++mBombExplosions;
        }
    } else if (!mIgnoreMixing) {
        ++mMixingExplosions;
    }
}

// Every active spout is recorded, listed or not; the comparison with mNoSpouts happens when the
// requirements are tested.
void GameState::_notifySpoutActivity(Spout* spout)
{
    if (!spout || !mView) {
        return;
    }
    InteractiveObject* object = mView->objectOf(spout);
    if (object) {
        mActiveSpouts.insert(mView->objectName(object));
    }
}

// Any reason not listed counts as no pop, so a new pop reason has to be added here before the
// balloon rules notice it.
bool GameState::_isPopReason(int reason)
{
    switch (reason) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
        return true;
    default:
        return false;
    }
}

void GameState::_notifyBalloonCallback(void* data)
{
    auto const* r = static_cast<BalloonCallbackParameters const*>(data);
    if (!r || !_isPopReason(r->reason) || !r->balloon) {
        return;
    }
    if (mView) {
        InteractiveObject* object = mView->objectOf(r->balloon);
        if (object) {
            // Keyed by object name, so balloons sharing a name share one entry, and the latest
            // reason replaces the earlier one.
            mBalloonPops[mView->objectName(object)] = r->reason;
        }
    }
    // Only raises the flag; the next _updateBalloonMode turns it into a loss, provided the level
    // is still undecided.
    if (mGoalMode == GM_BALLOON && r->balloon == mGoalBalloon) {
        mBalloonPopped = true;
    }
}

// The null test matters in portal mode, where a null balloon would otherwise equal the null goal.
void GameState::_notifyPuffkinScreenStatus(WaterBalloon* balloon, bool onScreen)
{
    if (balloon && balloon == mGoalBalloon) {
        mBalloonOnScreen = onScreen;
    }
}

void GameState::_notifyBalloonVacuumImpact(PuffkinVacuum* /*vacuum*/, InteractiveObject* object)
{
    // Without a goal balloon a null object would match a null goal and shrink nothing.
    if (!object || !mGoalBalloon || !mView) {
        return;
    }
    // The notice carries the base object, so the goal balloon is converted through the view before
    // the two pointers are compared.
    if (mView->objectOf(mGoalBalloon) != object) {
        return;
    }
    // From here update skips the loss rules, so a later pop cannot undo the win. If mLost was
    // already set, isGameWon still answers false.
    mWon = true;
    mView->scaleDownBalloon(mGoalBalloon, 0.5f, 0.2f);
}

void GameState::_addParticleCallback(void* /*data*/) {}

}  // namespace Tarrow
