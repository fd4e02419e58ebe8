/*
 * Decides whether a level is won or lost and drives the sounds of the filling goal. init turns
 * spouts and bobbers into goals, and setAdditionalRequirements can lay stricter rules over them.
 * Callbacks then record what happens in play: drops, bobbers, switches, balloons and explosions.
 * update turns the goal state into the won and lost flags, and isGameWon and isGameOver answer
 * from these flags or, where requirements are set, from the recorded events as well. Drops
 * reported by callback also pile up as pending particles, which audioUpdate uses up.
 */
#include "earlier_game/world/KesselGameState.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselFluidDescription.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PropertyList.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Kessel {

namespace {

int const kFillSoundGroup = 20;
int const kDripSoundGroup = 21;
// The fluid type is added to this base, which gives each wrong fluid its own sound group.
int const kWrongFluidSoundGroupBase = 50;
// No more than this many bobbers are needed for the secondary goal, however long the active list
// is.
size_t const kMaxShownBobbers = 3;
int const kMaxCountedBobbers = 12;

template <typename T>
bool contains(std::vector<T> const& list, T const& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A requirement's number as "%i" reads it: leading blanks, a sign, decimal, 0x
// hexadecimal or leading-0 octal, up to the first character that is no digit
// of it. False (the setting left as it was) when no number starts the text.
bool scanInt(std::string const& text, int& out)
{
    char const* start = text.c_str();
    char* end = nullptr;
    long const value = std::strtol(start, &end, 0);
    if (end == start) {
        return false;
    }
    // The clamp matters where long is wider than int: 3000000000 becomes INT_MAX instead of
    // wrapping to a negative number, which would read as not set.
    out = static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, value)));
    return true;
}

// The same for "%f"; a value that is no finite number is refused, since a wait
// of NaN or infinity seconds would never end.
bool scanFloat(std::string const& text, float& out)
{
    char const* start = text.c_str();
    char* end = nullptr;
    float const value = std::strtof(start, &end);
    if (end == start || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

// Repeated or trailing delimiters leave no empty parts: "a,,b," gives a and b.
std::vector<std::string> splitNonEmpty(std::string const& text, char delimiter)
{
    std::vector<std::string> parts;
    for (std::string const& part : Ostra::StringHelper::split(text, delimiter)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

}  // namespace

// The view may be null. The fluids are then missing too, and update does nothing until they are
// known; init looks for them once more.
GameState::GameState(World* world, LevelView* view)
    : mWorld(world), mFluids(view ? view->worldFluids() : nullptr), mView(view)
{
}

// Clears counters, the win timer and the outcome. Goals, their fill amounts and the requirement
// settings are left alone; the goal lists are rebuilt by init.
void GameState::reset()
{
    mWinTimer = 0.0f;
    mBobbersSaved = 0;
    mYSwitchFlips = 0;
    mBombExplosions = 0;
    mMixingExplosions = 0;
    mLossReason = LR_NONE;
    mWon = false;
    mLost = false;
    mSecondaryWon = false;
    mSecondaryLost = false;
}

void GameState::init(std::string presetName, std::vector<Spout*> goalSpouts, std::vector<StarSeed*> bobbers)
{
    // Any name but "Grumbo" selects the Mudlin preset; the bobbers-only preset can be reached just
    // through the other overload.
    StatePreset const preset = presetName == "Grumbo" ? SP_GRUMBO : SP_MUDLIN;
    init(preset, std::move(goalSpouts), std::move(bobbers));
}

void GameState::init(StatePreset preset, std::vector<Spout*> goalSpouts, std::vector<StarSeed*> bobbers)
{
    mRequiredFluids.clear();
    mIgnoredFluids.clear();
    mGoals.clear();
    mSecondaryGoals.clear();
    mAltSecondaryGoals.clear();
    mPreset = preset;
    if (!mFluids && mView) {
        mFluids = mView->worldFluids();
    }

    // A goal needs 20 and accepts up to this amount, so Mudlin leaves room for 10 extra, which
    // getGoalOverflow reports, and Grumbo for none.
    float const amountMax = preset == SP_GRUMBO ? 20.0f : 30.0f;
    if (preset == SP_MUDLIN || preset == SP_GRUMBO) {
        mRequiredFluids.push_back(preset == SP_GRUMBO ? KesselConstants::FT_CONTAMINATED_WATER
                                                      : KesselConstants::FT_WATER);
        mIgnoredFluids.push_back(KesselConstants::FT_STEAM);
        for (Spout* spout : goalSpouts) {
            mGoals.push_back({spout, 0.0f, 20.0f, amountMax, false});
        }
    }
    for (StarSeed* bobber : bobbers) {
        BobberInfo const info = mView ? mView->bobberInfo(bobber) : BobberInfo();
        // The type starts as the allowed fluid and is replaced by 5, 6 or 7 for star types 1, 2
        // and 3, so the counting methods can ask for either kind.
        SecondaryGoal goal{bobber, false, false, info.allowedFluid, info.starType == 2, info.allowedFluid};
        if (info.starType == 1) {
            goal.type = 5;
        } else if (info.starType == 2) {
            goal.type = 6;
        } else if (info.starType == 3) {
            goal.type = 7;
        }
        // Bit 1 places the bobber in the standard layout and bit 2 in the alternate one; 3 means
        // both, 0 neither.
        bool const standard = (info.layoutFlags & 1) != 0;
        bool const alternate = (info.layoutFlags & 2) != 0;
        if (standard) {
            mSecondaryGoals.push_back(goal);
        }
        // The hero's preset keeps the two layouts apart; the others show every
        // standard bobber in the alternate layout as well.
        if (preset == SP_MUDLIN ? alternate : (standard || alternate)) {
            mAltSecondaryGoals.push_back(goal);
        }
        // Without goal spouts, the supply check in update has to watch the fluids that the bobbers
        // accept, each listed once.
        if (preset == SP_BOBBERS_ONLY && !contains(mRequiredFluids, goal.fluid)) {
            mRequiredFluids.push_back(goal.fluid);
        }
    }
    mSecondaryOnly = preset == SP_BOBBERS_ONLY;
    if (preset == SP_MUDLIN || preset == SP_GRUMBO) {
        // The sounds are requested silently in advance so that they can be at hand when the first
        // drop arrives.
        if (!mDripSound.get()) {
            _requestSound(kDripSoundGroup, false);
        }
        if (!mFillSound.get()) {
            _requestSound(kFillSoundGroup, false);
        }
    }
}

// Reads tokens such as "bobbers:2 nospout:a,b nodig" on top of the settings already made. Unknown
// keys are passed over, a malformed number leaves its setting as it was, and a third ':' part is
// dropped.
void GameState::setAdditionalRequirements(std::string& requirements)
{
    for (std::string const& token : splitNonEmpty(requirements, ' ')) {
        // Key and value are the token's first two ':'-separated parts.
        size_t const colon = token.find(':');
        std::string const key = token.substr(0, colon);
        std::string value;
        if (colon != std::string::npos) {
            size_t const next = token.find(':', colon + 1);
            value = token.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        }
        int number = 0;
        float real = 0.0f;
        if (key == "bobbers") {
            if (scanInt(value, number)) {
                mBobbersRequired = number;
            }
        } else if (key == "explosions") {
            if (scanInt(value, number)) {
                mExplosionsRequired = number;
            }
        } else if (key == "nospout") {
            mNoSpouts = splitNonEmpty(value, ',');
        } else if (key == "noswitch") {
            mNoSwitches = splitNonEmpty(value, ',');
        } else if (key == "waitforwin") {
            if (scanInt(value, number)) {
                mWaitForWin = number == 1;
            }
        } else if (key == "losefluid") {
            for (std::string const& name : splitNonEmpty(value, ',')) {
                // Lose fluids add up over several tokens, while a name list is replaced by the
                // last token with its key.
                mLoseFluids.insert(KesselConstants::stringToFluidType(name));
            }
        } else if (key == "nofingerpop") {
            mNoFingerPop = splitNonEmpty(value, ',');
        } else if (key == "nopop") {
            mNoPop = splitNonEmpty(value, ',');
        } else if (key == "nodig") {
            mNoDig = true;
        } else if (key == "noalgaeooze") {
            mNoAlgaeOoze = true;
        } else if (key == "onlybombs") {
            mOnlyBombs = true;
            // The two restrictions exclude each other, so the later token wins.
            mOnlyMixing = false;
        } else if (key == "onlymixing") {
            mOnlyMixing = true;
            mOnlyBombs = false;
        } else if (key == "ignoremixing") {
            mIgnoreMixing = true;
        } else if (key == "ignorebombs") {
            mIgnoreBombs = true;
        } else if (key == "winwait") {
            if (scanFloat(value, real)) {
                mWinWait = real;
            }
        } else if (key == "yswitchcount") {
            if (scanInt(value, number)) {
                mYSwitchMax = number;
            }
        }
    }
}

// The layout is looked up on each call. The two lists hold separate copies of a goal, so a success
// marked in one does not show in the other.
std::vector<GameState::SecondaryGoal>& GameState::_activeSet()
{
    bool const alternate = (mView && mView->alternateLayout()) ||
                           GameSettings::currentStoryline == KesselConstants::ST_QUORREL;
    return alternate ? mAltSecondaryGoals : mSecondaryGoals;
}

// Tells whether a fluid can still turn up, first directly and then by conversion. It answers
// whether any way is left, not whether the amount would suffice.
bool GameState::_fluidCanArrive(int t)
{
    if (!mView) {
        return false;
    }
    using namespace KesselConstants;
    if (mView->fluidHasLiveParticles(t) || mView->hasOrCanProduce(t)) {
        return true;
    }
    bool const icyHots = mView->hasIcyHots();
    bool const coal = mView->hasCoal();
    auto produce = [this](int fluid) { return mView->hasOrCanProduce(fluid); };
    // With both helpers present, contaminated water can become steam and then water, a chain that
    // the single-helper rules below do not cover.
    if ((t == FT_STEAM || t == FT_WATER) && icyHots && coal &&
        (produce(FT_WATER) || produce(FT_CONTAMINATED_WATER) || produce(FT_STEAM))) {
        return true;
    }
    if (t == FT_STEAM && coal && (produce(FT_WATER) || produce(FT_CONTAMINATED_WATER))) {
        return true;
    }
    if (t == FT_WATER && icyHots && produce(FT_STEAM)) {
        return true;
    }
    // For a convertible fluid, any fluid from a source or waiting in a spout counts as supply,
    // whichever one it is.
    if (t >= 0 && t < NUM_FLUID_TYPES && mView->fluidConvertible(t)) {
        for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
            if (mView->fluidFromSource(f)) {
                return true;
            }
        }
        if (mView->anySpoutHasQueuedFluid()) {
            return true;
        }
    }
    return false;
}

void GameState::update(float dt)
{
    if (!mFluids) {
        return;
    }
    if (!mWon && !mLost && mGoals.empty() && getNumSecondaryGoals() == 0) {
        // Nothing to fill can never be won: a level file without goals is lost at once.
        Ostra::Logger::printf("KGS", Ostra::Logger::SV_WARN,
                              "level has no goal spout and no bobber: it cannot be won\n");
        mLost = true;
        mLossReason = LR_NO_SUPPLY;
        return;
    }
    if (mGoals.empty() && !mSecondaryOnly) {
        return;
    }
    // Won and lost exclude each other: a win decided in this update (the last
    // needed drop arriving as the supply runs out) stands.
    if (!mWon && !mLost) {
        if (!mSecondaryOnly) {
            size_t met = 0;
            size_t poisoned = 0;
            for (Goal const& goal : mGoals) {
                // Fullness is tested before poison, so a goal that has reached its amount counts
                // as met even if it was poisoned earlier.
                if (goal.amount >= goal.amountRequired) {
                    ++met;
                } else if (goal.poisoned) {
                    ++poisoned;
                }
            }
            if (met == mGoals.size()) {
                mWon = true;
            }
            // Poison loses the level just when it has hit all goals. With one goal met and one
            // poisoned, neither flag is set here.
            if (!mWon && poisoned >= mGoals.size()) {
                mLost = true;
            }
        }
        std::vector<SecondaryGoal> const& active = _activeSet();
        int const n = getNumSecondaryGoals();
        int s = 0;
        int f = 0;
        for (SecondaryGoal const& goal : active) {
            if (goal.succeeded) {
                ++s;
            } else if (goal.failed) {
                ++f;
            }
        }
        // Successes are counted over the whole list but compared with the capped number, so 3 of 5
        // bobbers are enough. Without bobbers this holds at once, as 0 >= 0.
        if (s >= n) {
            mSecondaryWon = true;
            if (mSecondaryOnly) {
                mWon = true;
            }
        } else if (f >= n) {
            mSecondaryLost = true;
            if (mSecondaryOnly) {
                mLost = true;
            }
        } else if (mSecondaryOnly && s + f >= n) {
            // All needed bobbers are settled with mixed results, such as 2 saved and 1 dead of 3.
            // At least one was saved, so a bobbers-only level counts as won.
            mWon = true;
        }
        bool supply = false;
        for (int fluid : mRequiredFluids) {
            if (_fluidCanArrive(fluid)) {
                supply = true;
                break;
            }
        }
        // One required fluid that can still arrive keeps the level open. Otherwise the reason
        // becomes lack of supply, even over an earlier wrong-fluid reason.
        if (!mWon && !supply) {
            mLost = true;
            mLossReason = LR_NO_SUPPLY;
        }
    }
    // The timer starts in the update that decides the win and stops once it has passed mWinWait;
    // the requirement checks use it to tell that the level has settled.
    if (mWon && mWinTimer <= mWinWait) {
        mWinTimer += dt;
    }
    if (!mSecondaryOnly) {
        audioUpdate(dt, 0);
    }
}

// Turns pending drops into sound: three or more run the continuous fill sound, one or two a single
// drip. The pitch follows how full the goal is, so 15 of 30 gives 1.5.
void GameState::audioUpdate(float dt, int goalIndex)
{
    float r = 0.0f;
    if (goalIndex >= 0 && goalIndex < static_cast<int>(mGoals.size()) && mGoals[goalIndex].amountMax > 0.0f) {
        r = mGoals[goalIndex].amount / mGoals[goalIndex].amountMax;
    }
    if (mDripSoundTimer > 0.0f) {
        // While this timer runs, drops keep collecting, so a steady stream reaches three by the
        // next check and moves from drip to fill.
        mDripSoundTimer -= dt;
    } else if (mPendingParticles >= 3) {
        if (mFillSound.get()) {
            int const state = mFillSound->getState();
            if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
                mFillSound->play(1.0f);
            } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
                mFillSound->resume();
            }
            mFillSound->setPitch(1.0f + r);
        }
        // Each new batch extends the fill sound by a quarter of a second, which bridges short gaps
        // between batches.
        mFillSoundTimer = 0.25f;
        mPendingParticles = 0;
    } else if (mPendingParticles >= 1) {
        // A drip that is still sounding is reused; otherwise a fresh one is requested and started
        // by _gotSE. The instance is tested again below because it may not have been delivered
        // yet.
        if (!mDripSound.get() || mDripSound->getState() != Ostra::SoundEffectInstance::STATE_PLAYING) {
            _requestSound(kDripSoundGroup, true);
        }
        if (mDripSound.get()) {
            if (mLossReason == LR_NONE) {
                // The pitch rises with the fill while no loss reason is set. Reasons 6 and 7 sound
                // lower and sink instead: half full they give 0.8 and 0.5.
                mDripSound->setPitch(1.0f + r);
            } else if (mLossReason == 6) {
                mDripSound->setPitch(0.85f - 0.1f * r);
            } else if (mLossReason == 7) {
                mDripSound->setPitch(0.6f - 0.2f * r);
            }
        }
        mDripSoundTimer = 0.1f;
        mPendingParticles = 0;
    }
    if (mFillSoundTimer > 0.0f) {
        mFillSoundTimer -= dt;
        if (mFillSoundTimer <= 0.0f && mFillSound.get()) {
            // Pausing rather than stopping lets the next batch resume the sound where it broke
            // off.
            mFillSound->pause();
        }
    }
}

bool GameState::isGameWon()
{
    // With requirements set, mWon alone decides nothing; it matters here just when mWaitForWin
    // asks for it.
    return _hasRequirements() ? _requirementsWon() : mWon;
}

bool GameState::isGameOver()
{
    // A won level is never also over, whichever rule would end it.
    if (isGameWon()) {
        return false;
    }
    if (_hasRequirements() && _requirementsFailed()) {
        // The query also stores the reason, so a caller should ask isGameOver before reading it.
        mLossReason = LR_REQUIREMENTS;
        return true;
    }
    return mLost;
}

int GameState::getGoalOverflow()
{
    int sum = 0;
    for (Goal const& goal : mGoals) {
        // A goal that falls short lowers the sum: 25 and 18 of 20 each give 5 - 2 = 3. Fractions
        // are cut off after each goal, not once at the end.
        sum = static_cast<int>(static_cast<float>(sum) + (goal.amount - goal.amountRequired));
    }
    return sum;
}

int GameState::getNumSecondaryGoals()
{
    return static_cast<int>(std::min(_activeSet().size(), kMaxShownBobbers));
}

int GameState::getNumSecondaryGoalsOfType(int type)
{
    std::vector<SecondaryGoal> const& active = _activeSet();
    // Comparing addresses tells which list is active: the alternate layout counts up to 12
    // bobbers, the standard one up to 3. Type -1 matches any bobber.
    int const limit = &active == &mAltSecondaryGoals ? kMaxCountedBobbers : static_cast<int>(kMaxShownBobbers);
    int count = 0;
    for (SecondaryGoal const& goal : active) {
        if (type == -1 || goal.type == type) {
            ++count;
        }
    }
    return std::min(count, limit);
}

int GameState::getNumSecondaryGoalSuccesses(int type)
{
    int count = 0;
    for (SecondaryGoal const& goal : _activeSet()) {
        if ((type == -1 || goal.type == type) && goal.succeeded) {
            ++count;
        }
    }
    return std::min(count, kMaxCountedBobbers);
}

int GameState::getNumSecondaryGoalFailures(int type)
{
    int count = 0;
    for (SecondaryGoal const& goal : _activeSet()) {
        if ((type == -1 || goal.type == type) && goal.failed) {
            ++count;
        }
    }
    return std::min(count, kMaxCountedBobbers);
}

// Books arriving particles on the goal of their spout. The count in the caller's struct is changed
// too: it becomes 0 when the goal ignores or refuses the particles. Particles from a spout without
// a goal still count for the sound.
void GameState::_addParticleCallback(void* data)
{
    GoalParticleParameters* p = static_cast<GoalParticleParameters*>(data);
    if (!p) {
        return;
    }
    Goal* goal = nullptr;
    for (Goal& g : mGoals) {
        if (g.spout == p->spout) {
            goal = &g;
            break;
        }
    }
    if (goal) {
        if (contains(mIgnoredFluids, p->fluidType)) {
            p->count = 0;
            return;
        }
        if (contains(mRequiredFluids, p->fluidType) && !mLost) {
            // A batch is taken whole or not at all: 3 particles at 28 of 30 are refused and the
            // amount stays 28.
            if (goal->amount + static_cast<float>(p->count) <= goal->amountMax) {
                goal->amount += static_cast<float>(p->count);
            } else {
                p->count = 0;
            }
        } else {
            // A batch that would pass the required amount is dropped without harm, so a filled
            // goal can no longer be poisoned. At 18 of 20, two wrong particles still poison it.
            if (goal->amount + static_cast<float>(p->count) > goal->amountRequired) {
                p->count = 0;
                return;
            }
            goal->poisoned = true;
            // The first wrong fluid sets the reason; later ones do not replace it.
            if (mLossReason == LR_NONE) {
                mLossReason = p->fluidType == KesselConstants::FT_MUD ? 7 : LR_WRONG_FLUID_BASE + p->fluidType;
            }
            Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kWrongFluidSoundGroupBase + p->fluidType, 1.0f,
                                                                      1.0f);
            // Even a single wrong particle is raised to at least 3, enough for audioUpdate to
            // choose the fill sound over a drip.
            p->count += p->fluidType == KesselConstants::FT_WATER ? 5 : 2;
        }
    }
    if (p->count >= 1) {
        mPendingParticles += p->count;
    }
}

void GameState::_starChangeCallback(void* data)
{
    StarChangeParameters const* p = static_cast<StarChangeParameters const*>(data);
    if (!p) {
        return;
    }
    for (SecondaryGoal& goal : _activeSet()) {
        if (goal.seed == p->bobber) {
            goal.succeeded = p->filled;
            goal.failed = p->dead;
            break;
        }
    }
    // Saved bobbers are counted just while a bobber requirement is set, so the requirements must
    // be read before play begins. Each report of a filled bobber adds one.
    if (mBobbersRequired >= 0 && p->filled) {
        ++mBobbersSaved;
    }
}

void GameState::_switchChangeCallback(void* data)
{
    Switch* const* sw = static_cast<Switch* const*>(data);
    if (!sw || !*sw) {
        return;
    }
    mUsedSwitches.insert(mView ? mView->switchName(*sw) : std::string());
}

void GameState::_ySwitchFlipped(void*)
{
    ++mYSwitchFlips;
}

void GameState::_notifyExplosion(Ostra::Vector2 const&, InteractiveObject* source)
{
    // A source object marks a bomb, and null marks an explosion from mixing. Ignored kinds are not
    // counted at all, so they can neither meet nor break a rule.
    if (source) {
        if (!mIgnoreBombs) {
            ++mBombExplosions;
        }
    } else if (!mIgnoreMixing) {
        ++mMixingExplosions;
    }
}

void GameState::_notifySpoutActivity(Spout* spout)
{
    if (!spout) {
        return;
    }
    mActiveSpouts.insert(mView ? mView->spoutName(spout) : std::string());
}

void GameState::_notifyBalloonCallback(void* data)
{
    BalloonChangeParameters const* p = static_cast<BalloonChangeParameters const*>(data);
    if (!p || !p->balloon) {
        return;
    }
    // Just these reasons count as a pop. Reason 0 is the one that the nofingerpop rule forbids,
    // and a later pop under the same name replaces the reason.
    switch (p->reason) {
        case 0:
        case 1:
        case 2:
        case 6:
        case 7:
        case 8:
            mBalloonPops[mView ? mView->balloonName(p->balloon) : std::string()] = p->reason;
            break;
        default:
            break;
    }
}

void GameState::_gotSE(void* data)
{
    Ostra::SoundInstanceLoadedParameters* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (!p || !p->instance.get()) {
        return;
    }
    if (p->group == kFillSoundGroup) {
        mFillSound = p->instance;
    } else if (p->group == kDripSoundGroup) {
        mDripSound = p->instance;
    } else {
        return;
    }
    // The mere presence of the key starts playback; its value is not read.
    if (p->userData.keyExists("play")) {
        p->instance->play(1.0f);
    }
}

// The instance is delivered through _gotSE, not returned, so the wish to play at once travels
// along in the user data.
void GameState::_requestSound(int group, bool play)
{
    Ostra::PropertyList userData;
    if (play) {
        userData.setValueForKey("play", Ostra::Property(1));
    }
    Ostra::SoundManager::getInstancePtr()->newSoundFromGroup(group, mLifeline.makeCallback(&GameState::_gotSE),
                                                             userData);
}

bool GameState::_hasRequirements()
{
    // A negative number means not set, so 0 is a real requirement, such as no explosion at all.
    // onlybombs, onlymixing and waitforwin refine other rules and do not switch the requirements
    // on by themselves.
    return mBobbersRequired >= 0 || !mNoSpouts.empty() || !mNoSwitches.empty() || mExplosionsRequired >= 0 ||
           !mLoseFluids.empty() || !mNoFingerPop.empty() || mNoDig || mNoAlgaeOoze || mYSwitchMax >= 0;
}

bool GameState::_loseFluidsGone()
{
    for (int fluid : mLoseFluids) {
        if (mView && mView->fluidHasLiveParticles(fluid)) {
            return false;
        }
    }
    return true;
}

// True when all rules hold at this moment. Counts must match exactly: with 2 bobbers required, 3
// saved is no win. Unless mWaitForWin is set, this can be true before the goal spouts are full.
bool GameState::_requirementsWon()
{
    if (mBobbersRequired >= 0 && mBobbersSaved != mBobbersRequired) {
        return false;
    }
    if (mExplosionsRequired >= 0 && mBombExplosions + mMixingExplosions != mExplosionsRequired) {
        return false;
    }
    if ((mOnlyBombs && mMixingExplosions > 0) || (mOnlyMixing && mBombExplosions > 0)) {
        return false;
    }
    for (std::string const& name : mNoSpouts) {
        if (mActiveSpouts.count(name)) {
            return false;
        }
    }
    for (std::string const& name : mNoSwitches) {
        if (mUsedSwitches.count(name)) {
            return false;
        }
    }
    if (!_loseFluidsGone()) {
        return false;
    }
    for (std::string const& name : mNoFingerPop) {
        auto const pop = mBalloonPops.find(name);
        // The named balloon must have popped, and not for reason 0. While it is still whole the
        // level is not won, but it has not failed either.
        if (pop == mBalloonPops.end() || pop->second == 0) {
            return false;
        }
    }
    for (std::string const& name : mNoPop) {
        if (mBalloonPops.count(name)) {
            return false;
        }
    }
    if (mNoDig && mView && mView->cutCount() != 0) {
        return false;
    }
    if (mNoAlgaeOoze && mView && mView->algaeBurned()) {
        return false;
    }
    if (mYSwitchMax >= 0 && mYSwitchFlips > mYSwitchMax) {
        return false;
    }
    if (mWaitForWin && !(mWon && mWinTimer >= mWinWait)) {
        return false;
    }
    return true;
}

// Not the plain opposite of _requirementsWon: in between, the level is still open. Broken bans and
// exceeded counts fail at once, while shortfalls fail after the win has settled. With 2 bobbers
// required, 3 saved fails immediately, but 1 saved fails just when done is true.
bool GameState::_requirementsFailed()
{
    bool const done = mWon && mWinTimer >= mWinWait;
    if (mBobbersRequired >= 0 && (mBobbersSaved > mBobbersRequired || (done && mBobbersSaved < mBobbersRequired))) {
        return true;
    }
    if (mExplosionsRequired >= 0) {
        int const total = mBombExplosions + mMixingExplosions;
        if ((mOnlyBombs && mMixingExplosions > 0) || (mOnlyMixing && mBombExplosions > 0) ||
            total > mExplosionsRequired || (done && total < mExplosionsRequired)) {
            return true;
        }
    }
    for (std::string const& name : mNoSpouts) {
        if (mActiveSpouts.count(name)) {
            return true;
        }
    }
    for (std::string const& name : mNoSwitches) {
        if (mUsedSwitches.count(name)) {
            return true;
        }
    }
    for (std::string const& name : mNoFingerPop) {
        auto const pop = mBalloonPops.find(name);
        if (pop != mBalloonPops.end() && pop->second == 0) {
            return true;
        }
    }
    // Lose fluids may still drain away until the win has settled; after that, a live remainder
    // ends the level.
    if (done && !_loseFluidsGone()) {
        return true;
    }
    for (std::string const& name : mNoPop) {
        if (mBalloonPops.count(name)) {
            return true;
        }
    }
    if ((mNoDig && mView && mView->cutCount() > 0) || (mNoAlgaeOoze && mView && mView->algaeBurned())) {
        return true;
    }
    if (mYSwitchMax >= 0 && mYSwitchFlips > mYSwitchMax) {
        return true;
    }
    if (mBobbersRequired >= 0) {
        // Bobbers already saved count as alive here. If 2 of 3 are dead and 2 are required, the
        // remaining 1 cannot be enough, so the level ends without waiting for it.
        int alive = 0;
        for (SecondaryGoal const& goal : _activeSet()) {
            if (!goal.failed) {
                ++alive;
            }
        }
        if (alive < mBobbersRequired) {
            return true;
        }
    }
    return false;
}

}  // namespace Kessel
