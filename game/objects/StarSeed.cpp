// The star seed: taking particles, filling, popping, dying, teleporting, and
// the two-unit fill drawing.
#include "game/objects/StarSeed.h"

#include "game/world/GameState.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kPi = 3.14159265358979f;
// Bob phase gained per second; one whole unit of phase takes 7.5 seconds.
float const kBobRate = 0.13333334f;
// Arrival lengths in seconds, measured by mAbsorbTimer in update.
float const kMegaArrival = 0.75f;
float const kBabyArrival = 0.175f;
// Length in seconds of the pop and of the death fade. update multiplies the timer by 4 to get a
// progress of 0 to 1, so changing this value means changing that factor too (0.25 * 4 = 1).
float const kPopTime = 0.25f;
// Seconds before a jump during which the reported cut radius grows from nothing to full size.
float const kTeleportLead = 0.3f;
float const kVortexLead = 2.5f;
// Size of the first drawn fill level. It lies just inside the empty target of 1 (negative when
// filling up), so the first draws ease the short way to it.
float const kStartLevel = 0.85f;

Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// Maps progress p in 0..1 to eased progress; every kind keeps 0 at 0 and 1 at 1. Halfway, kind 1
// gives about 0.29 (slow start), kind 2 about 0.71 (slow end), and kind 3 and the linear default
// give 0.5.
float ease(int kind, float p)
{
    switch (kind) {
        case 1: return 1.0f - std::cos(p * kPi * 0.5f);
        case 2: return std::sin(p * kPi * 0.5f);
        case 3: return 0.5f - 0.5f * std::cos(p * kPi);
        default: return p;
    }
}

// The colour with red, green and blue scaled by its alpha.
Color premultiplied(Color const& c)
{
    // Integer arithmetic that rounds down: red 200 with alpha 128 becomes 200 * 128 / 255 = 100.
    // The int casts keep the product from being cut to a byte.
    return Color(int(c.R) * int(c.A) / 255, int(c.G) * int(c.A) / 255, int(c.B) * int(c.A) / 255, int(c.A));
}

}  // namespace

// Builds a waiting star with default rules. setProperties then overrides what the level names, and
// _initFinished derives the values that need the loaded sprites, so the star is not ready for play
// before both have run.
StarSeed::StarSeed(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false),
      mState(STATE_WAITING),
      mStarType(STAR_NORMAL),
      mCutRadius(float(TC::RUBBER_BOBBER_CUT_RADIUS)),
      mParticlesToHatch(TC::NUMBER_WATER_PARTICLES_FOR_SEED_HATCH),
      mAbsorbedCount(0),
      mAbsorbTimer(0.0f),
      mSpin(0.0f),
      mColor(255, 255, 255, 255),
      mBobPhase(0.0f),
      mFillSpriteScale(1.0f, 1.0f),
      mAllowedFluid(TC::FT_WATER),
      mIgnoredFluid(TC::FT_STEAM),
      mBlastPower(2000.0f),
      mBlastRadius(7.5f),
      mVisible(true),
      mFillDirection(0),
      mFillVerts(),
      mFillTime(0.0f),
      mFillLevel(-kStartLevel),
      mFillSpritePosition(0.0f, 0.0f),
      mTeleportID(0),
      mTeleportWaitTime(4.0f),
      mTeleportTimer(0.0f),
      mWaypointIndex(0),
      mReportedCutRadius(0.0f),
      mVortexSpriteIndex(-1),
      mVortexScale(1.0f, 1.0f),
      mTeleportMoveTime(0.0f),
      mTeleportMoveEase(0),
      mCutsRock(false),
      mMoveReportsOff(false),
      mSponge(false),
      mSpongeStore(0),
      mSpongeSpare(true),
      mStarLifeline(this)
{
    mType = KIND_STAR;
    // A spin of 0.01 to 0.015 radians either way. update adds it once per call without scaling by
    // dt, so the turning speed follows the update rate.
    mSpin = float(std::rand() % 10001) * 5e-7f + 0.01f;
    if (std::rand() % 2 == 0) {
        mSpin = -mSpin;
    }
    // A random starting phase in 0..1 keeps neighbouring stars from bobbing in step.
    mBobPhase = float(std::rand() % 10001) * 1e-4f;
    mPreviousPosition = getWorldPosition();

    Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
    // The bob curve gets a load callback because its post-loop mode must be set once it exists;
    // the pulse curve is used as loaded. update and the drawing code test for null before using
    // either curve or the fill texture.
    curves->getCurve(&mBobCurve, kBobCurveName, mStarLifeline.makeCallback(&StarSeed::_curveLoadCallback));
    curves->getCurve(&mPulseCurve, kPulseCurveName, Ostra::SharedPtr<Ostra::Callback>());
    mFillTexture = Ostra::TextureManager::getManager()->getTexture(kDefaultFillTexture, Ostra::SharedPtr<Ostra::Callback>(),
                                                                  Ostra::FileManager::PP_USE_TAGS, false);
}

StarSeed::~StarSeed() = default;

// update keeps adding to mBobPhase and does not wrap it, so the curve needs a post-loop mode to
// answer for phases beyond its end. A failed load arrives here with a null curve and is ignored,
// which leaves the star without a bob.
void StarSeed::_curveLoadCallback(void* data)
{
    auto* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (loaded != nullptr && loaded->path == kBobCurveName && loaded->curve.get() != nullptr) {
        loaded->curve->setPostLoop(1);
    }
}

// Case does not matter, and an unknown word gives a normal star instead of an error.
int StarSeed::strToStarType(std::string const& text)
{
    std::string const lower = Ostra::StringHelper::toLower(text);
    if (lower == "mega") {
        return STAR_MEGA;
    }
    if (lower == "baby") {
        return STAR_BABY;
    }
    if (lower == "teleport") {
        return STAR_TELEPORT;
    }
    return STAR_NORMAL;
}

// The sign is tested before the cast, because -1, the value for no sprite, would turn into a huge
// size_t.
bool StarSeed::_validSprite(int index) const { return index >= 0 && size_t(index) < mForegroundSprites.size(); }

bool StarSeed::shouldOccludeVacuums() { return false; }

// Keys that are absent leave their members alone, so a later list changes just what it names. The
// base runs first.
void StarSeed::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // A value that is not finite is dropped and the old one kept; a NaN radius or time would
    // otherwise spread into positions, timers and reports.
    auto readFloat = [&list](char const* key, float& out) {
        if (list.keyExists(key)) {
            float const value = list[key].asFloat();
            if (std::isfinite(value)) {
                out = value;
            }
        }
    };
    if (list.keyExists("AllowedFluid")) {
        mAllowedFluid = TC::stringToFluidType(list["AllowedFluid"].asString());
    }
    if (list.keyExists("IgnoreFluid")) {
        mIgnoredFluid = TC::stringToFluidType(list["IgnoreFluid"].asString());
    }
    if (list.keyExists("StarType")) {
        mStarType = strToStarType(list["StarType"].asString());
    }
    readFloat("CutRadius", mCutRadius);
    if (list.keyExists("NumParticlesToHatch")) {
        // A count below 1 would make the star full before it took anything
        // (and divide the fill level by zero).
        mParticlesToHatch = std::max(1, list["NumParticlesToHatch"].asInt());
    }
    if (list.keyExists("FillTexture")) {
        mFillTexture = Ostra::TextureManager::getManager()->getTexture(
            list["FillTexture"].asString(), Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    }
    if (list.keyExists("FillDirection")) {
        // Any word other than "down" or "up" keeps the direction already set.
        std::string const direction = Ostra::StringHelper::toLower(list["FillDirection"].asString());
        if (direction == "down") {
            mFillDirection = 1;
        } else if (direction == "up") {
            mFillDirection = 0;
        }
    }
    readFloat("BlastRadius", mBlastRadius);
    readFloat("BlastPower", mBlastPower);
    if (list.keyExists("TeleportID")) {
        mTeleportID = list["TeleportID"].asInt();
    }
    readFloat("TeleportWaitTime", mTeleportWaitTime);
    if (list.keyExists("VortexSpriteIndex")) {
        mVortexSpriteIndex = list["VortexSpriteIndex"].asInt();
        // The index may name a sprite that is not loaded yet; the size is then left for
        // _initFinished to read.
        if (_validSprite(mVortexSpriteIndex)) {
            mVortexScale = mForegroundSprites[size_t(mVortexSpriteIndex)].sprite->getWorldScale();
        }
    }
    if (list.keyExists("IsSponge")) {
        mSponge = list["IsSponge"].asInt() != 0;
    }
    readFloat("TeleportMoveTime", mTeleportMoveTime);
    if (list.keyExists("CutsRock")) {
        mCutsRock = list["CutsRock"].asInt() != 0;
    }
    if (list.keyExists("TeleportMoveEase")) {
        mTeleportMoveEase = strToMoveEase(list["TeleportMoveEase"].asString());
    }
}

// Captures the resting scale and position of sprite 2. Every later pulse, pop and bob is computed
// from these two values and not from the sprite's current state, so the effects do not pile up
// from update to update.
void StarSeed::_initFinished()
{
    if (_validSprite(2)) {
        Ostra::Sprite* fill = mForegroundSprites[2].sprite;
        fill->playAnimation("EMPTY");
        mFillSpriteScale = fill->getLocalScale();
        mFillSpritePosition = fill->getLocalPosition();
    }
    if (mStarType == STAR_MEGA || mStarType == STAR_BABY) {
        // Mega and baby stars start unseen and take no particles. update does not leave this state
        // by itself; whoever moves the star to STATE_ARRIVING also has to restart mAbsorbTimer,
        // since a timer already past the arrival length ends the arrival at once.
        mState = STATE_HIDDEN;
    }
    mFillLevel = mFillDirection == 0 ? -kStartLevel : kStartLevel;
    if (mStarType == STAR_TELEPORT) {
        // The star's own place joins the end of the route, so a route of waypoints leads back to
        // where the star was set down.
        mWaypoints.push_back(
            TeleportWaypoint{getWorldPosition(), mTeleportWaitTime, mTeleportMoveTime, mTeleportMoveEase, mCutsRock});
        // Just the wait is added, not the move time, so the first waypoint starts with its move
        // counted as finished.
        mTeleportTimer += mTeleportWaitTime;
    }
    // The vortex size is read again from the loaded sprite: a definition whose
    // defaults come before its sprites names the vortex before it exists, and
    // its size would stay at 1 (the frame's own pixels in level units).
    if (_validSprite(mVortexSpriteIndex)) {
        mVortexScale = mForegroundSprites[size_t(mVortexSpriteIndex)].sprite->getWorldScale();
    }
    mPreviousPosition = getWorldPosition();
}

// --- Reports ------------------------------------------------------------------------------

void StarSeed::_report(int state, bool settled, float radius, bool cutsRock, Vector2 const& second)
{
    if (mStateChangeCallback.get() == nullptr) {
        return;
    }
    StarSeedStateChangeParameters parameters{this,        state,    getWorldPosition(), settled,      radius,
                                             mBlastPower, cutsRock, second,             mAllowedFluid};
    // The local copy holds the callback alive even if the handler replaces or clears
    // mStateChangeCallback while it runs.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateChangeCallback;
    callback->invoke(&parameters);
}

void StarSeed::_goalReport(bool full, bool dead)
{
    if (mGoalCallback.get() == nullptr) {
        return;
    }
    StarChangeParameters parameters{this, full, dead};
    Ostra::SharedPtr<Ostra::Callback> callback = mGoalCallback;
    callback->invoke(&parameters);
}

// --- Particles --------------------------------------------------------------------------------

float StarSeed::_absorbPeriod() const
{
    return mStarType == STAR_MEGA ? TC::MEGABOBBER_ABSORB_PERIOD : TC::SEED_ABSORB_PERIOD;
}

// Counts one particle and restarts mAbsorbTimer, which both holds off the next particle and
// replays the pulse in update. The particle that completes the count sends no waiting report here;
// the caller must compare the count and call _becomeFull, which reports instead.
void StarSeed::_absorbOne()
{
    mAbsorbedCount += 1;
    mAbsorbTimer = 0.0f;
    if (mAbsorbedCount < mParticlesToHatch) {
        _report(STATE_WAITING, true, 0.0f, mCutsRock, getWorldPosition());
    }
}

// Ends the waiting phase. The state changes before the reports go out, so handlers already see a
// full star. The pop is timed by mAbsorbTimer, which the _absorbOne just before has set to zero.
void StarSeed::_becomeFull(bool removeShapes)
{
    // With the count cleared, fillTarget needs its own case for a full star, or the level would
    // run back to empty.
    mAbsorbedCount = 0;
    mState = STATE_FULL;
    _report(STATE_FULL, true, 0.0f, mCutsRock, getWorldPosition());
    _goalReport(true, false);
    if (_validSprite(2)) {
        Ostra::Sprite* fill = mForegroundSprites[2].sprite;
        if (fill->getCurrentAnimation().get() != nullptr) {
            fill->getCurrentAnimation()->stop();
        }
        fill->playAnimation("FULL");
    }
    // Without shapes nothing can touch the popping star, and mVacuumShape must not go on pointing
    // into the emptied list. The sponge path keeps its shapes; particleHasCollided turns later
    // particles away by the state.
    if (removeShapes) {
        mLocalShapes.clear();
        mWorldShapes.clear();
        mVacuumShape = -1;
        updateShapes();
    }
}

// Starts the death fade: the timer restarts here, and update sets mDead once kPopTime has passed.
// killMe, in contrast, sets mDead at once.
void StarSeed::_die()
{
    mAbsorbTimer = 0.0f;
    mState = STATE_DEAD;
    _report(STATE_DEAD, true, 0.0f, mCutsRock, getWorldPosition());
    _goalReport(false, true);
}

// Takes at most one particle per absorb period. A normal star leaves particles that arrive in
// between in the world, while a sponge may soak them up for update to count later. The ignored
// fluid is neither removed nor counted.
void StarSeed::particleHasCollided(Fluids*, ParticleDescription const& particle, int, bool& remove)
{
    remove = false;
    if (mState != STATE_WAITING && mState != STATE_TELEPORT_NOTICE) {
        return;
    }
    int const fluid = particle.fluid;
    // The comparison is strict, and the timer starts at zero, so a new star also waits one period
    // before its first particle.
    if (mAbsorbTimer > _absorbPeriod()) {
        if (fluid == mAllowedFluid && mState == STATE_WAITING) {
            _absorbOne();
            remove = true;
        } else if (fluid != mIgnoredFluid) {
            remove = true;
            _die();
        }
        if (mAbsorbedCount >= mParticlesToHatch) {
            _becomeFull(true);
        }
        return;
    }
    if (!mSponge) {
        return;
    }
    if (fluid == mAllowedFluid) {
        // Stored and counted particles together stop at the number needed: with 10 to hatch and 4
        // counted, the store takes 6 more and leaves the rest in the world.
        if (mSpongeStore + mAbsorbedCount < mParticlesToHatch) {
            mSpongeStore += 1;
            remove = true;
        }
    } else if (fluid != mIgnoredFluid && mSpongeSpare) {
        // Soaks up a single harmful particle and marks the star as doomed; update calls _die when
        // the current absorb period runs out.
        mSpongeSpare = false;
        remove = true;
    }
}

// Removes the star without a fade. The state report is skipped when the star was already dead,
// because that report has gone out before; the goal report is sent either way.
void StarSeed::killMe()
{
    bool const wasDead = mState == STATE_DEAD;
    mState = STATE_DEAD;
    if (!wasDead) {
        _report(STATE_DEAD, true, 0.0f, mCutsRock, getWorldPosition());
    }
    _goalReport(false, true);
    mDead = true;
}

// --- Update ------------------------------------------------------------------------------------

void StarSeed::_fade(float g)
{
    g = std::min(g, 1.0f);
    mColor = Color(255, 255, 255, 255 - int(255.0f * g));
    float const grow = mStarType == STAR_BABY ? 1.0f - g : 1.0f + 2.0f * g;
    for (int i : {2, 3}) {
        if (_validSprite(i)) {
            mForegroundSprites[size_t(i)].sprite->setLocalScale(mFillSpriteScale * grow);
        }
    }
    // Sprites take the premultiplied colour, while mColor itself stays plain because _drawFill
    // blends by source alpha.
    Color const shown = premultiplied(mColor);
    for (SpriteInfo const& info : mForegroundSprites) {
        info.sprite->colour = shown;
    }
    // Makes the star visible again after STATE_HIDDEN cleared the flag.
    mVisible = true;
}

void StarSeed::update(float dt)
{
    InteractiveObject::update(dt);

    // One timer serves several purposes: time since the last particle, progress of an arrival and
    // progress of a pop or death. Code that enters one of these phases has to restart it.
    mAbsorbTimer += dt;
    mFillTime += dt;
    mBobPhase += dt * kBobRate;

    if (mState == STATE_HIDDEN) {
        mVisible = false;
    } else if (mState == STATE_ARRIVING) {
        float g = 1.0f;
        if (mStarType == STAR_MEGA || mStarType == STAR_BABY) {
            float const length = mStarType == STAR_MEGA ? kMegaArrival : kBabyArrival;
            if (mAbsorbTimer <= length) {
                // For a mega star 0.3 seconds in, g is 1 - 0.3 / 0.75 = 0.6.
                g = 1.0f - mAbsorbTimer / length;
            } else {
                // The blast report goes out once, because the state changes right after it and
                // this branch is not entered again.
                if (mStarType == STAR_MEGA) {
                    _report(STATE_ARRIVING, false, mBlastRadius, mCutsRock, getWorldPosition());
                }
                mState = STATE_WAITING;
                g = 0.0f;
            }
        }
        _fade(g);
    } else if (mState == STATE_FULL) {
        float g = 1.0f;
        if (mAbsorbTimer <= kPopTime) {
            g = 4.0f * mAbsorbTimer;
        } else {
            mDead = true;
        }
        _fade(g);
    } else if (mState == STATE_DEAD) {
        float g = 1.0f;
        if (mAbsorbTimer <= kPopTime) {
            g = 4.0f * mAbsorbTimer;
        } else {
            mDead = true;
        }
        g = std::min(g, 1.0f);
        int const v = 255 - int(255.0f * g);
        // All four channels fall together, which is white already premultiplied by its alpha.
        // Unlike _fade, this also covers the background sprites.
        mColor = Color(v, v, v, v);
        for (int i : {2, 3}) {
            if (_validSprite(i)) {
                mForegroundSprites[size_t(i)].sprite->setLocalScale(mFillSpriteScale * (1.0f - g));
            }
        }
        for (std::vector<SpriteInfo>* list : {&mBackgroundSprites, &mForegroundSprites}) {
            for (SpriteInfo const& info : *list) {
                info.sprite->colour = mColor;
            }
        }
    } else {
        if (mStarType == STAR_TELEPORT) {
            _updateTeleport(dt);
        }
        if (mAbsorbedCount >= 1 && mPulseCurve.get() != nullptr) {
            // The curve is read at the time since the last particle, so each one starts the pulse
            // afresh. A value of zero is skipped, since it would shrink the fill and outline to
            // nothing.
            float const pulse = mPulseCurve->evaluate(mAbsorbTimer);
            if (pulse != 0.0f) {
                for (int i : {2, 3}) {
                    if (_validSprite(i)) {
                        mForegroundSprites[size_t(i)].sprite->setLocalScale(mFillSpriteScale * pulse);
                    }
                }
            }
        }
        float const bob = mBobCurve.get() != nullptr ? mBobCurve->evaluate(mBobPhase) : 0.0f;
        // Every sprite is set to the fill sprite's resting place plus the bob, so offsets of their
        // own do not survive. This moves the vortex too; _drawBGSprites places it again before
        // drawing it.
        Vector2 const place(mFillSpritePosition.X, mFillSpritePosition.Y + 2.0f * bob);
        for (std::vector<SpriteInfo>* list : {&mBackgroundSprites, &mForegroundSprites}) {
            for (SpriteInfo const& info : *list) {
                info.sprite->setLocalPosition(place);
            }
        }
    }

    if (_validSprite(0)) {
        Ostra::Sprite* back = mForegroundSprites[0].sprite;
        back->setLocalAngle(back->getLocalAngle() + mSpin);
    }

    // The sponge counts what it soaked, one per absorb period, while it waits:
    // once it is full or dead it reports nothing more, or a destroyed star
    // would count as collected (or die after it was collected).
    if (mSponge && (mState == STATE_WAITING || mState == STATE_TELEPORT_NOTICE) && mAbsorbTimer > _absorbPeriod()) {
        if (mSpongeSpare) {
            if (mSpongeStore >= 1) {
                // Moves one stored particle into the count. _absorbOne restarts the timer, so a
                // full store drains at the same pace as particles taken directly.
                mSpongeStore -= 1;
                _absorbOne();
                if (mAbsorbedCount >= mParticlesToHatch) {
                    _becomeFull(false);
                }
            }
        } else {
            // A harmful particle goes before the store: what is still soaked up is no longer
            // counted.
            mSponge = false;
            _die();
        }
    }
}

// Runs one leg of the route. mTeleportTimer counts down from moveTime + waitTime of the current
// waypoint: above waitTime the star is travelling to it, below that it rests there, and at zero
// the next waypoint becomes current.
void StarSeed::_updateTeleport(float dt)
{
    int const n = int(mWaypoints.size());
    if (n == 0) {
        return;
    }
    // The clamp keeps the index usable if the list has changed. The two references below point
    // into mWaypoints, so a handler called by _report must not add or remove waypoints.
    mWaypointIndex = std::max(0, std::min(mWaypointIndex, n - 1));
    TeleportWaypoint const& current = mWaypoints[size_t(mWaypointIndex)];
    TeleportWaypoint const& next = mWaypoints[size_t((mWaypointIndex + 1) % n)];

    mTeleportTimer -= dt;
    bool const instantNext = next.moveTime <= 0.0f;
    // Sent from the old place, before the star jumps further down. It goes out with the notice
    // state, while mState itself stays as it is.
    if (mTeleportTimer <= 0.0f && instantNext) {
        _report(STATE_TELEPORT_NOTICE, false, mCutRadius, next.cutsRock, getWorldPosition());
    }
    if (instantNext) {
        // The lead is cut to the length of the whole leg, so a short stop still gets a full
        // growth. With a cut radius of 4 and 0.15 of 0.3 seconds left, the radius is 2.
        float const lead = std::min(kTeleportLead, current.waitTime + current.moveTime);
        if (mTeleportTimer >= 0.0f && mTeleportTimer < lead && lead > 0.0f) {
            float const radius = mCutRadius * (1.0f - mTeleportTimer / lead);
            // Reports go out in steps of at least 0.25 units, which saves a report on every
            // update.
            if (radius - mReportedCutRadius >= 0.25f) {
                mReportedCutRadius = radius;
                _report(mState, false, radius, next.cutsRock, getWorldPosition());
            }
        }
    }
    if (current.moveTime > 0.0f) {
        mPreviousPosition = getWorldPosition();
        // With a wait of 4 and a move of 2, the timer starts at 6 and p at 0; at 5 p is 0.5; from
        // 4 down it is held at 1, which keeps the star on the waypoint.
        float const r = (mTeleportTimer - current.waitTime) / current.moveTime;
        float const p = std::max(0.0f, std::min(1.0f - r, 1.0f));
        Vector2 const from = getPreviousTeleportPos();
        setLocalPosition(from + (current.position - from) * ease(current.moveEase, p));
        if (!mMoveReportsOff) {
            // Passing the position from before the step lets the receiver handle the whole stretch
            // covered in this update, not just its end.
            _report(mState, false, mCutRadius, current.cutsRock, mPreviousPosition);
        }
        if (p <= 0.0f) {
            mMoveReportsOff = true;
        }
    }
    if (mTeleportTimer <= 0.0f) {
        mWaypointIndex = (mWaypointIndex + 1) % n;
        TeleportWaypoint const& arrived = mWaypoints[size_t(mWaypointIndex)];
        // The timer is zero or below here, and adding it carries the overshoot into the next leg:
        // at -0.01 a wait of 4 becomes 3.99, so the schedule does not drift.
        mTeleportTimer = arrived.waitTime + arrived.moveTime + mTeleportTimer;
        mReportedCutRadius = 0.0f;
        // A waypoint with a move time is not set here; the travel branch takes the star there from
        // the next update on.
        if (arrived.moveTime <= 0.0f) {
            setLocalPosition(arrived.position);
        }
        mMoveReportsOff = false;
        // Read after the jump, so that the stretch from the old place to the new one is not taken
        // for a movement.
        mPreviousPosition = getWorldPosition();
    }
}

Vector2 StarSeed::getPreviousTeleportPos()
{
    int const n = int(mWaypoints.size());
    if (n == 0) {
        return getWorldPosition();
    }
    int const index = std::max(0, std::min(mWaypointIndex, n - 1));
    // Adding n before subtracting keeps the remainder from going negative: index 0 of 3 gives 2,
    // the last waypoint.
    return mWaypoints[size_t((index + n - 1) % n)].position;
}

// --- Drawing -------------------------------------------------------------------------------------

float StarSeed::fillTarget() const
{
    if (mState == STATE_FULL) {
        return mFillDirection == 0 ? -2.0f : 2.0f;
    }
    float const f = float(mAbsorbedCount) / float(std::max(1, mParticlesToHatch));
    return mFillDirection == 0 ? f - 1.0f : 1.0f - f;
}

// Writes one rotated quad as a six-vertex strip, so verts needs room for six. The first set of
// texture coordinates picks the sprite frame; the second spans one whole unit of the fill texture,
// shifted sideways by fillTime and vertically by level.
void StarSeed::buildStrip(Vector2 const& centre, float angle, Vector2 const& size, Ostra::Rect const& uv,
                          float fillTime, float level, Color const& colour, PositionTwoTextureColorVert* verts)
{
    Vector2 const half(size.X * 0.5f, size.Y * 0.5f);
    Vector2 const a = centre + rotate(Vector2(-half.X, half.Y), angle);
    Vector2 const b = centre + rotate(Vector2(-half.X, -half.Y), angle);
    Vector2 const c = centre + rotate(Vector2(half.X, half.Y), angle);
    Vector2 const d = centre + rotate(Vector2(half.X, -half.Y), angle);
    float const ua = uv.upperLeft.X;
    float const va = uv.upperLeft.Y;
    PositionTwoTextureColorVert const va0{a, Vector2(ua, va), Vector2(fillTime, level), colour};
    PositionTwoTextureColorVert const vb{b, Vector2(ua, va + uv.size.Y), Vector2(fillTime, level + 1.0f), colour};
    PositionTwoTextureColorVert const vc{c, Vector2(ua + uv.size.X, va), Vector2(fillTime + 1.0f, level), colour};
    PositionTwoTextureColorVert const vd{d, Vector2(ua + uv.size.X, va + uv.size.Y),
                                         Vector2(fillTime + 1.0f, level + 1.0f), colour};
    // The first and last corners are doubled. The extra triangles have no area, and the two in the
    // middle, a-b-c and b-c-d, make up the quad.
    verts[0] = va0;
    verts[1] = va0;
    verts[2] = vb;
    verts[3] = vc;
    verts[4] = vd;
    verts[5] = vd;
}

// The fill is drawn for the front layer alone, and after _drawBGSprites, whose flush has to come
// before the direct GL calls.
void StarSeed::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool, float)
{
    if (!mVisible) {
        return;
    }
    _drawBGSprites(batch);
    if (layer == DRAW_LAYER_FRONT) {
        _drawFill();
    }
}

// Draws foreground sprites 0 and 1 and, shortly before a jump, the vortex at the place where the
// star will land.
void StarSeed::_drawBGSprites(Ostra::SpriteBatch* batch)
{
    for (int i : {0, 1}) {
        if (_validSprite(i)) {
            mForegroundSprites[size_t(i)].sprite->draw(batch);
        }
    }
    int const n = int(mWaypoints.size());
    if (_validSprite(mVortexSpriteIndex) && n > 0) {
        int const index = std::max(0, std::min(mWaypointIndex, n - 1));
        TeleportWaypoint const& current = mWaypoints[size_t(index)];
        TeleportWaypoint const& next = mWaypoints[size_t((index + 1) % n)];
        float const lead = std::min(kVortexLead, current.waitTime);
        // A lead of zero can't satisfy both timer tests, so the division below is not reached with
        // it.
        if (next.moveTime <= 0.0f && mTeleportTimer >= 0.0f && mTeleportTimer < lead) {
            // h falls from 1 to 0 as the jump nears, so the vortex grows from nothing while it
            // unwinds two full turns. With 1.25 of 2.5 seconds left it has half its size and one
            // turn to go.
            float const h = mTeleportTimer / lead;
            Vector2 const scale = getWorldScale();
            Vector2 const offset = next.position - getWorldPosition();
            Ostra::Sprite* vortex = mForegroundSprites[size_t(mVortexSpriteIndex)].sprite;
            vortex->setLocalScale(mVortexScale * (1.0f - h));
            // The offset is in world units and the sprite's position is in the star's own scale,
            // hence the division. It is worked out on every draw, as the star and its bob may have
            // moved the vortex since.
            vortex->setLocalPosition(Vector2(scale.X != 0.0f ? offset.X / scale.X : 0.0f,
                                             scale.Y != 0.0f ? offset.Y / scale.Y : 0.0f));
            vortex->setLocalAngle(h * -12.566371f);
            vortex->draw(batch);
        }
    }
    // The queued sprites have to go out before _drawFill issues its own GL calls, or the drawing
    // order would change. The batch is then started again for whoever draws next.
    batch->flush();
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

// Draws sprite 2 with two textures: its current frame on unit 0 gives the shape, and the fill
// texture on unit 1 slides over it by mFillLevel. Sprite 3 follows as a plain outline.
void StarSeed::_drawFill()
{
    if (!_validSprite(2)) {
        return;
    }
    Ostra::Sprite* mask = mForegroundSprites[2].sprite;
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = mask->getCurrentAnimation();
    // An empty frame list must stop the drawing here, because the current frame is used as an
    // index below.
    if (animation.get() == nullptr || animation->getFrames().empty()) {
        return;
    }

    auto project = [](Ostra::Sprite* sprite, Ostra::SpriteAnimation const& anim, Vector2& centre, float& angle,
                      Vector2& size, Ostra::Rect& uv) {
        Vector2 scale = sprite->getWorldScale();
        scale.Y = -scale.Y;
        anim.projectCurrentFrame(sprite->getWorldPosition(), sprite->getWorldAngle(), scale, centre, angle, size, uv,
                                 sprite->flipped);
    };

    Vector2 centre;
    float angle = 0.0f;
    Vector2 size;
    Ostra::Rect uv;
    project(mask, *animation, centre, angle, size, uv);
    // Closes half of the remaining gap on each draw, whatever the time step: from -0.85 towards
    // -0.5 the next level is -0.675.
    mFillLevel += (fillTarget() - mFillLevel) * 0.5f;
    buildStrip(centre, angle, size, uv, mFillTime, mFillLevel, mColor, mFillVerts);

    // A copy by value, since the calls below change the live state. Blending and the active
    // texture unit are put back from it at the end.
    Ostra::GraphicsGL::State const saved = *Ostra::GraphicsGL::getState();
    static constexpr GLsizei stride = sizeof(PositionTwoTextureColorVert);
    // Points GL at the vertex array without copying it, so the vertices must stay unchanged until
    // glDrawArrays has run. Unit 0 is active again on return.
    auto bindArrays = [](PositionTwoTextureColorVert const* verts, bool secondUnit) {
        Ostra::GraphicsGL::enableVertexClientState();
        glVertexPointer(2, GL_FLOAT, stride, &verts[0].position);
        Ostra::GraphicsGL::setActiveTexture(0);
        Ostra::GraphicsGL::enableColorClientState();
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, &verts[0].color);
        Ostra::GraphicsGL::enableTextureClientState();
        glTexCoordPointer(2, GL_FLOAT, stride, &verts[0].texCoord0);
        if (secondUnit) {
            Ostra::GraphicsGL::setActiveTexture(1);
            Ostra::GraphicsGL::enableTextureClientState();
            glTexCoordPointer(2, GL_FLOAT, stride, &verts[0].texCoord1);
            Ostra::GraphicsGL::setActiveTexture(0);
        }
    };

    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint const frameName = animation->getFrames()[size_t(animation->getCurrentFrame())].texture->getName();
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(frameName);
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);

    bool const hasFill = mFillTexture.get() != nullptr && mFillTexture->getName() != Ostra::NO_TEXTURE;
    if (hasFill) {
        Ostra::GraphicsGL::setActiveTexture(1);
        Ostra::GraphicsGL::setTextureEnabled(true);
        Ostra::GraphicsGL::bindTexture(mFillTexture->getName());
        // The record is told "combine" so that it restores plain modulation
        // afterwards; the interpolation itself is set up here.
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_ADD);
        // Mixes the colours by the fill texture's alpha: at 0.25 the result is a quarter fill and
        // three quarters sprite frame. Alpha is taken from unit 0 unchanged, so the fill can't
        // spill outside the sprite's shape.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        Ostra::GraphicsGL::setActiveTexture(0);
    }
    bindArrays(mFillVerts, hasFill);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);

    // Unit 1 has to be switched off before the outline, which would otherwise be mixed with the
    // fill texture as well.
    if (hasFill) {
        Ostra::GraphicsGL::setActiveTexture(1);
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
        Ostra::GraphicsGL::disableTextureClientState();
        Ostra::GraphicsGL::setTextureEnabled(false);
        Ostra::GraphicsGL::setActiveTexture(0);
    }

    // The test relies on the order of the state values, so inserting a state in the enum can
    // change when the outline shows.
    if (mState <= STATE_ARRIVING && _validSprite(3)) {
        Ostra::Sprite* outline = mForegroundSprites[3].sprite;
        Ostra::SharedPtr<Ostra::SpriteAnimation> outlineAnimation = outline->getCurrentAnimation();
        if (outlineAnimation.get() != nullptr && !outlineAnimation->getFrames().empty()) {
            project(outline, *outlineAnimation, centre, angle, size, uv);
            // mFillVerts can be reused because the fill has already been drawn from it. The second
            // coordinates are zero-based fillers, as unit 1 is off for this draw.
            buildStrip(centre, angle, size, uv, 0.0f, 0.0f, mColor, mFillVerts);
            Ostra::GraphicsGL::bindTexture(
                outlineAnimation->getFrames()[size_t(outlineAnimation->getCurrentFrame())].texture->getName());
            bindArrays(mFillVerts, false);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
        }
    }

    Ostra::GraphicsGL::setAlphaBlending(saved.blendEnabled, saved.blendSrc, saved.blendDst);
    Ostra::GraphicsGL::setActiveTexture(saved.activeTexture);
}

}  // namespace Tarrow
