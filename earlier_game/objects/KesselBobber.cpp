// The bobber: properties, absorbing, hatching and dying, the sponge, the
// per-step update of the normal states and the body drawing.
#include "earlier_game/objects/KesselBobber.h"

#include "earlier_game/objects/KesselBobberEffects.h"
#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselRandom.h"
#include "game/objects/StarSeed.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

// Runs a goal object that counts the fluid particles it takes in, shows them as a rising or
// sinking fill, and ends by hatching or dying. Particle contacts and the per-step update share
// mState, mStateTimer and mAbsorbedCount: contacts count gulps or kill, while the update advances
// the timer and plays out the current state. A sponge only counts on contact and leaves pulses and
// hatching to the update. Both endings report first, then fade until mDead is set. Properties must
// be read before _initFinished, which uses them to choose the starting state, the fill offset and
// the first waypoint.
char const* const kTag = "Kessel";
float const kPi = 3.14159265f;
// Indices into the foreground sprites. The two sprites behind the body are addressed by the plain
// numbers 0 and 1.
int const kBodySprite = 2;
int const kOverSprite = 3;
int const kSpongePulses = 3;

Ostra::SharedPtr<Ostra::Texture> texture(std::string const& path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

// A fade value f (0..1) as the alpha 255 - trunc(255 f); f <= 0 gives 255.
int fadeAlpha(float f)
{
    if (f <= 0.0f) {
        return 255;
    }
    // The product is truncated before the subtraction, so f = 0.5 gives 255 - 127 = 128, and f = 1
    // or more gives 0.
    return 255 - int(255.0f * std::min(f, 1.0f));
}

}  // namespace

StarSeed::StarSeed(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false),
      mState(BOBBER_IDLE),
      mStarType(STAR_NORMAL),
      mCutRadius(float(KesselConstants::RUBBER_BOBBER_CUT_RADIUS)),
      mNumParticlesToHatch(KesselConstants::NUMBER_WATER_PARTICLES_FOR_SEED_HATCH),
      mAbsorbedCount(0),
      mStateTimer(0.0f),
      mSpinSpeed(0.0f),
      mTint(255, 255, 255, 255),
      mBobPhase(0.0f),
      mOnceFlag(0),
      mTimeDivisor(1.0f),
      mIntroTimer(0.0f),
      mShockwaveTimer(0.0f),
      mBodyScale(1.0f, 1.0f),
      mGlowScale(1.0f, 1.0f),
      mTiltActive(false),
      mTiltTarget(0.0f),
      mAllowedFluid(KesselConstants::FT_WATER),
      mIgnoreFluid(KesselConstants::FT_STEAM),
      mBlastPower(2000.0f),
      mBlastRadius(7.5f),
      mVisible(true),
      mFillDirection(0),
      mFillScroll(0.0f),
      mFillScrollSpeed(1.0f),
      mFillOffset(-1.0f),
      mBodyPosition(0.0f, 0.0f),
      mPoofDone(false),
      mTeleportID(0),
      mTeleportWaitTime(4.0f),
      mTeleportMoveTime(0.0f),
      mTeleportMoveEase(EASE_OUT),
      mBurst(true),
      mCutsRock(false),
      mVortexSpriteIndex(-1),
      mSpongeMode(false),
      mAbsorbedThisFrame(false),
      mPulseCount(0),
      mWaypointTimer(0.0f),
      mWaypointIndex(0),
      mLastCutRadius(0.0f),
      mArrived(false),
      mBurstDone(false),
      mSpiralLevel(1.0f),
      mTrailAccumulator(0.0f),
      mVanishSoundDone(false),
      mWindupSoundDone(false),
      mBobberLifeline(this)
{
    mObjectType = OT_BOBBER;
    // The speed lands between 0.01 and 0.015 and the next draw picks its sign, so no backdrop
    // stands still.
    mSpinSpeed = float(effectRand() % 10001) * 5e-7f + 0.01f;
    if (effectRand() % 2 == 0) {
        mSpinSpeed = -mSpinSpeed;
    }
    // A starting phase between 0 and 1 keeps bobbers created together from moving in step.
    mBobPhase = float(effectRand() % 10001) * 1e-4f;
    mStartPosition = getWorldPosition();

    // The curves arrive in the members passed by address and may still be null when the first
    // updates run, so their users test for null. Only the bob curve needs a completion handler, to
    // make it loop.
    Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
    curves->getCurve(&mBobCurve, kBobCurveName, mBobberLifeline.makeCallback(&StarSeed::_curveLoaded));
    curves->getCurve(&mScaleCurve, kScaleCurveName, Ostra::SharedPtr<Ostra::Callback>());
    mFillTexture = texture(kDefaultFillTexture);
    mTeleportOutlineTexture = texture(kTeleportOutlineTexture);
    mStarTexture = texture(kStarTexture);
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->newSoundFromGroup(kLoopSoundGroup, mBobberLifeline.makeCallback(&StarSeed::_gotSound),
                                  PropertyList());
    }
}

StarSeed::~StarSeed() = default;

void StarSeed::_gotSound(void* data)
{
    auto* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    // The group is checked so that a result for another sound group cannot replace the loop sound.
    if (loaded != nullptr && loaded->group == kLoopSoundGroup) {
        mLoopSound = loaded->instance;
    }
}

void StarSeed::_curveLoaded(void* data)
{
    auto* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (loaded != nullptr && loaded->curve.get() != nullptr) {
        // mBobPhase grows without ever being wrapped, so the curve itself has to repeat past its
        // last key.
        loaded->curve->setPostLoop(1);  // the bob repeats for ever
    }
}

void StarSeed::_playSound(int group, float volume, float pitch)
{
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundFromGroup(group, volume, pitch);
    }
}

void StarSeed::_playSoundSpecific(int group, int asset, float volume, float pitch)
{
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundSpecific(group, asset, volume, pitch);
    }
}

// The newer game's bobbers have the same four kinds under the same names and numbers.
int StarSeed::strToStarType(std::string const& text) { return Tarrow::StarSeed::strToStarType(text); }
// The newer game's parser result goes into mStarType unconverted and is compared with this class's
// enum, so renumbering a special kind on one side only must stop the build.
static_assert(int(StarSeed::STAR_MEGA) == int(Tarrow::StarSeed::STAR_MEGA) &&
                  int(StarSeed::STAR_BABY) == int(Tarrow::StarSeed::STAR_BABY) &&
                  int(StarSeed::STAR_TELEPORT) == int(Tarrow::StarSeed::STAR_TELEPORT),
              "the two games number their bobber kinds alike");

float StarSeed::absorbPeriod() const
{
    return mStarType == STAR_MEGA ? KesselConstants::MEGABOBBER_ABSORB_PERIOD : KesselConstants::SEED_ABSORB_PERIOD;
}

Ostra::Sprite* StarSeed::_sprite(int index) const
{
    // The negative test comes before the cast to size_t, which would turn -1, the default of
    // mVortexSpriteIndex, into a huge index.
    if (index < 0 || size_t(index) >= mForegroundSprites.size()) {
        return nullptr;
    }
    return mForegroundSprites[size_t(index)].sprite;
}

void StarSeed::_playOn(int index, char const* name)
{
    if (Ostra::Sprite* sprite = _sprite(index)) {
        Ostra::SharedPtr<Ostra::SpriteAnimation> current = sprite->getCurrentAnimation();
        if (current.get() != nullptr) {
            current->stop();
        }
        sprite->playAnimation(name);
    }
}

// --- Properties ----------------------------------------------------------------------------

void StarSeed::setProperties(PropertyList const& list)
{
    // The base keys are read first. Below, a key that is absent leaves the constructor's value in
    // place.
    InteractiveObject::setProperties(list);

    if (list.keyExists("AllowedFluid")) {
        mAllowedFluid = KesselConstants::stringToFluidType(list["AllowedFluid"].asString());
    }
    if (list.keyExists("IgnoreFluid")) {
        mIgnoreFluid = KesselConstants::stringToFluidType(list["IgnoreFluid"].asString());
    }
    if (list.keyExists("StarType")) {
        mStarType = strToStarType(list["StarType"].asString());
    }
    readFloatProperty(list, "CutRadius", mCutRadius, "Bobber");
    if (list.keyExists("NumParticlesToHatch")) {
        int const count = list["NumParticlesToHatch"].asInt();
        if (count >= 1) {
            mNumParticlesToHatch = count;
        } else {
            // A bobber that needs nothing would hatch and fill on its first contact.
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Bobber: NumParticlesToHatch %d taken as 1\n", count);
            // The count is also the divisor of the fill level and of the sponge's pitch, so it
            // must never be 0.
            mNumParticlesToHatch = 1;
        }
    }
    if (list.keyExists("FillTexture")) {
        mFillTexture = texture(list["FillTexture"].asString());
    }
    if (list.keyExists("FillDirection")) {
        std::string const direction = Ostra::StringHelper::toLower(list["FillDirection"].asString());
        // Any other word leaves the direction as it was. The fill offset for the chosen direction
        // is set later, in _initFinished.
        if (direction == "down") {
            mFillDirection = 1;
        } else if (direction == "up") {
            mFillDirection = 0;
        }
    }
    readFloatProperty(list, "BlastRadius", mBlastRadius, "Bobber");
    readFloatProperty(list, "BlastPower", mBlastPower, "Bobber");
    readIntProperty(list, "TeleportID", mTeleportID);
    readFloatProperty(list, "TeleportWaitTime", mTeleportWaitTime, "Bobber");
    if (list.keyExists("VortexSpriteIndex")) {
        mVortexSpriteIndex = list["VortexSpriteIndex"].asInt();
        // The scale is captured only if the sprite exists by the time this key is read. Otherwise
        // the index is kept and mVortexScale stays unchanged.
        if (Ostra::Sprite* vortex = _sprite(mVortexSpriteIndex)) {
            mVortexScale = vortex->getWorldScale();
        }
    }
    readFlagProperty(list, "IsSponge", mSpongeMode);
    readFloatProperty(list, "TeleportMoveTime", mTeleportMoveTime, "Bobber");
    readFlagProperty(list, "CutsRock", mCutsRock);
    if (list.keyExists("TeleportMoveEase")) {
        mTeleportMoveEase = strToMoveEase(list["TeleportMoveEase"].asString());
    }
    readFlagProperty(list, "Burst", mBurst);
}

void StarSeed::_initFinished()
{
    // Named once here when the definition lacks one; later uses skip it quietly.
    char const* const uses[] = {"spinning backdrop", "glow", "body", "face"};
    for (size_t index = 0; index < 4; ++index) {
        foregroundSprite(*this, index, uses[index]);
    }
    if (Ostra::Sprite* body = _sprite(kBodySprite)) {
        body->playAnimation("BOBBER_EMPTY");
        // The resting scale and position are stored because later steps always compute from them.
        // Reading the sprite back instead would compound each step's scaling and bobbing.
        mBodyScale = body->getLocalScale();
        mBodyPosition = body->getLocalPosition();
    }
    if (Ostra::Sprite* over = _sprite(kOverSprite)) {
        over->playAnimation("IDLE");
    }
    if (Ostra::Sprite* glow = _sprite(1)) {
        mGlowScale = glow->getLocalScale();
    }
    // Special kinds wait hidden, and while hidden they let every particle pass.
    if (mStarType != STAR_NORMAL) {
        mState = BOBBER_HIDDEN;
    }
    // This lies just short of the empty offset of -1 or 1, so the first draws ease the fill the
    // remaining 0.15.
    mFillOffset = mFillDirection == 0 ? -0.85f : 0.85f;
    if (mStarType == STAR_TELEPORT) {
        // The bobber's own place becomes waypoint 0 and moves waypoints added earlier up by one.
        // It takes its wait, move, burst and cut settings from the bobber's properties, so those
        // must already be set.
        mWaypoints.insert(mWaypoints.begin(), TeleportWaypoint{getWorldPosition(), mTeleportWaitTime, mTeleportMoveTime,
                                                               mTeleportMoveEase, mBurst, mCutsRock});
        mWaypointTimer += mTeleportWaitTime;
        _hookTeleportAnimations();
    }
}

// --- Reports -------------------------------------------------------------------------------

void StarSeed::_report(int code, Vector2 const& position, bool feedback, float radius, bool cutsRock, float size,
                       float angle, Vector2 const& position2, float pitch)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    // The fields are filled by position, so this order must match StarSeedReport. The blast power
    // goes out with every report, whatever its code.
    StarSeedReport report{this, code, position, feedback, radius, mBlastPower, cutsRock, size, angle, position2, pitch};
    mStateCallback->invoke(&report);
}

void StarSeed::_goalReport(bool filled, bool dead)
{
    if (mGoalCallback.get() == nullptr) {
        return;
    }
    StarChangeParameters change{this, filled, dead};
    mGoalCallback->invoke(&change);
}

void StarSeed::_hatch(bool clearShapes)
{
    // With the count back at 0 a sponge no longer tests as full, so its update cannot hatch it a
    // second time.
    mAbsorbedCount = 0;
    // The hatch fade runs its 0.25 s from here. A plain bobber's last gulp
    // has just zeroed the timer; a sponge hatches a pulse period after its
    // last pulse, when the timer is already past the whole fade.
    mStateTimer = 0.0f;
    // The state changes before the reports, so a handler that looks at the bobber already sees it
    // hatched.
    mState = BOBBER_HATCHED;
    Vector2 const at = getWorldPosition();
    _report(BOBBER_HATCHED, at, true, 0.0f, false, 0.0f, 0.0f, at, 1.0f);
    _goalReport(true, false);
    _playOn(kBodySprite, "BOBBER_FULL");
    // Local and world shapes go together, so that no stale world copy is left to collide with. A
    // sponge passes false and keeps both.
    if (clearShapes) {
        mLocalShapes.clear();
        mWorldShapes.clear();
    }
}

void StarSeed::_die(bool clearShapes)
{
    // The fade is measured from this zero. The timer also turns away further particles for one
    // absorb period, which matters for a sponge, whose shapes are still there.
    mStateTimer = 0.0f;
    mState = BOBBER_DEAD;
    Vector2 const at = getWorldPosition();
    _report(BOBBER_DEAD, at, true, 0.0f, false, 0.0f, 0.0f, at, 1.0f);
    _goalReport(false, true);
    if (clearShapes) {
        mLocalShapes.clear();
        mWorldShapes.clear();
    }
}

// Unlike _die, this skips the fade: mDead is set in the same call, after both handlers have been
// told. Timer and shapes are left alone.
void StarSeed::killMe()
{
    mState = BOBBER_DEAD;
    Vector2 const at = getWorldPosition();
    _report(BOBBER_DEAD, at, true, 0.0f, false, 0.0f, 0.0f, at, 1.0f);
    _goalReport(false, true);
    mDead = true;
}

// --- Absorbing -----------------------------------------------------------------------------

void StarSeed::particleHasCollided(Fluids*, ParticleDescription const& particle, int, bool& remove)
{
    remove = false;
    // The comparison covers all the intro states, which are numbered from 12 upwards; a new state
    // numbered above them would ignore particles too. BOBBER_DEAD (11) is not covered and relies
    // on the timer check below.
    if (mState == BOBBER_HIDDEN || mState == BOBBER_HATCHED || mState >= BOBBER_MEGA_LIGHT_INTRO) {
        return;
    }
    int const fluid = particle.fluid;
    if (mSpongeMode) {
        if (fluid == mAllowedFluid) {
            // A full sponge stops swallowing and lets further allowed particles pass while it
            // finishes its pulses.
            if (mAbsorbedCount < mNumParticlesToHatch) {
                ++mAbsorbedCount;
                remove = true;
                // _updateSponge turns this flag into a pulse at the next update. Several particles
                // between two updates all count but give one pulse at most.
                mAbsorbedThisFrame = true;
            }
        } else if (fluid != mIgnoreFluid) {
            remove = true;
            // Leaving sponge mode stops _updateSponge from pulsing or hatching during the death
            // fade.
            mSpongeMode = false;
            _die(false);  // a sponge keeps its shapes while it fades
        }
        return;
    }
    // Within the period every fluid passes, harmful ones included. The timer starts at 0, so a new
    // bobber is also untouchable for its first period.
    if (mStateTimer <= absorbPeriod()) {
        return;
    }
    if (fluid == mAllowedFluid && mState == BOBBER_IDLE) {
        remove = true;
        ++mAbsorbedCount;
        // Zeroing the timer starts the next absorb period and also replays the swelling in
        // _updateNormalBobber, which reads its curve at this time.
        mStateTimer = 0.0f;
        // The last gulp is not reported as absorbed, because _hatch reports it instead. With 5
        // needed, gulps 1 to 4 send code 0 and the fifth sends code 10.
        if (mAbsorbedCount < mNumParticlesToHatch) {
            Vector2 const at = getWorldPosition();
            _report(REPORT_ABSORBED, at, true, 0.0f, false, 0.0f, 0.0f, at, 1.0f);
        }
    } else if (fluid != mIgnoreFluid) {
        remove = true;
        _die(true);
    }
    // The state is tested again because _die may have run a few lines above, and a bobber that has
    // just been killed must not hatch.
    if (mState != BOBBER_DEAD && mAbsorbedCount >= mNumParticlesToHatch) {
        _hatch(true);
    }
}

// --- Update --------------------------------------------------------------------------------

void StarSeed::_setSpriteColours(Ostra::Color const& colour, bool background)
{
    for (SpriteInfo& info : mForegroundSprites) {
        info.sprite->colour = colour;
    }
    if (background) {
        for (SpriteInfo& info : mBackgroundSprites) {
            info.sprite->colour = colour;
        }
    }
}

// Scales the body and the sprite over it from the body's resting scale, so factors do not build up
// from call to call. The upper sprite takes the body's scale, not its own.
void StarSeed::_scaleBody(float factor)
{
    for (int index : {kBodySprite, kOverSprite}) {
        if (Ostra::Sprite* sprite = _sprite(index)) {
            sprite->setLocalScale(mBodyScale * factor);
        }
    }
}

void StarSeed::update(float dt)
{
    InteractiveObject::update(dt);
    // A divisor of 0 or less counts as 1, which avoids dividing by zero or running time backwards.
    // With a divisor of 2, a dt of 0.02 advances the bobber's own timers by 0.01, while the base
    // step above still gets the full 0.02.
    float const divisor = mTimeDivisor > 0.0f ? mTimeDivisor : 1.0f;
    float const step = dt / divisor;
    mStateTimer += step;
    // The factor is 1 / 7.5, so the phase grows by 1 every 7.5 seconds of the bobber's time.
    mBobPhase += step * 0.13333334f;
    mFillScroll += step * mFillScrollSpeed;
    _introPoof();
    mVisible = mState != BOBBER_HIDDEN;

    switch (mState) {
        case BOBBER_HIDDEN:
            break;
        case BOBBER_HATCHED: {
            mIntroTimer = 3.5f;  // no teleport shockwave intro over a hatching bobber
            // f runs from 0 to 1 over kFadeTime. The first update past it keeps f at 1, fully
            // faded, and marks the object for removal.
            float f = 1.0f;
            if (mStateTimer <= kFadeTime) {
                f = mStateTimer / kFadeTime;
            } else {
                mDead = true;
            }
            int const alpha = fadeAlpha(f);
            mTint = Ostra::Color(255, 255, 255, alpha);
            // The body swells to three times its size as it fades. Halfway, at 0.125 s, f is 0.5,
            // the scale factor 2 and the alpha 128.
            _scaleBody(1.0f + 2.0f * f);
            // All four channels fall together here, while mTint, used for the filled body, keeps
            // white and lowers only alpha. Background sprites keep their colour.
            _setSpriteColours(Ostra::Color(alpha, alpha, alpha, alpha), false);
            break;
        }
        case BOBBER_DEAD: {
            float f = 1.0f;
            if (mStateTimer <= kFadeTime) {
                f = mStateTimer / kFadeTime;
            } else {
                mDead = true;
            }
            int const c = fadeAlpha(f);
            mTint = Ostra::Color(c, c, c, c);
            _setSpriteColours(mTint, true);
            // A dying body shrinks to nothing, the opposite of hatching, and the background
            // sprites fade with it.
            _scaleBody(1.0f - std::min(1.0f, std::max(0.0f, f)));
            break;
        }
        case BOBBER_MEGA_LIGHT_INTRO:
        case BOBBER_MEGA_RUN_INTRO:
        case BOBBER_TELEPORT_LIGHT_INTRO:
        case BOBBER_TELEPORT_RUN_INTRO:
        case BOBBER_BABY_LIGHT_INTRO:
        case BOBBER_BABY_RUN_INTRO:
            _updateIntro(step);
            break;
        default:
            // Kind-specific motion runs before the common bobbing, which sets the local position
            // of every sprite.
            if (mStarType == STAR_TELEPORT) {
                _updateTeleportingBobber(step);
            } else if (mStarType == STAR_MEGA) {
                _updateShockwave(step);
            }
            _updateNormalBobber();
            if (Ostra::Sprite* glow = _sprite(1)) {
                glow->setLocalScale(mGlowScale);
            }
            break;
    }

    if (Ostra::Sprite* backdrop = _sprite(0)) {
        // The turn is added per update and does not depend on dt or on the time divisor.
        backdrop->setLocalAngle(backdrop->getLocalAngle() + mSpinSpeed);
    }
    _updateTilt(step);
    if (mSpongeMode) {
        _updateSponge();
    }
    // This is cleared last, after _updateSponge has read it, so a contact counts for one update
    // only. A gulp inside the absorb period still fills the sponge but gives no pulse.
    mAbsorbedThisFrame = false;
}

void StarSeed::_updateTilt(float dt)
{
    // The step is a divisor below, so a zero step has to leave here.
    if (!mTiltActive || dt <= 0.0f) {
        return;
    }
    float d = mTiltTarget - getWorldAngle();
    // One whole turn is taken off or added so that the bobber turns the shorter way. From -3 to a
    // target of 3 the difference of 6 becomes about -0.28.
    if (d > kPi) {
        d -= 2.0f * kPi;
    } else if (d < -kPi) {
        d += 2.0f * kPi;
    }
    // d / dt is the speed that would close the gap in a single step. The velocity moves 1% of the
    // way towards it each update, which gives a soft pull instead of a snap.
    mAngularVelocity += (d / dt - mAngularVelocity) * 0.01f;
}

void StarSeed::_updateSponge()
{
    float const period = absorbPeriod();
    bool const full = mAbsorbedCount >= mNumParticlesToHatch;
    // Hatching needs a full sponge, three pulses and a whole period since the last pulse. Pulses
    // given while filling count too, so a sponge that filled slowly may need no more.
    if (full && mStateTimer > period && mPulseCount >= kSpongePulses) {
        _hatch(false);
        return;
    }
    // While filling, a pulse needs a fresh gulp. Once full, pulses repeat by themselves, one per
    // period, until there are three.
    if (mStateTimer > period && mState != BOBBER_HATCHED && mState != BOBBER_DEAD &&
        (mAbsorbedThisFrame || (full && mPulseCount < kSpongePulses))) {
        ++mPulseCount;
        mStateTimer = 0.0f;
        // The pitch rises with the filling from 0.75 towards 1.5; with 2 of 5 particles it is 0.75
        // + 0.3 = 1.05.
        float const pitch = 0.75f + 0.75f * float(mAbsorbedCount) / float(mNumParticlesToHatch);
        Vector2 const at = getWorldPosition();
        // The state number serves as the report code, and idle is 0, the same as REPORT_ABSORBED.
        _report(mState, at, true, 0.0f, false, 0.0f, 0.0f, at, pitch);
    }
}

void StarSeed::_updateNormalBobber()
{
    // Before the first gulp the body keeps its scale, although the timer is already running.
    if (mAbsorbedCount >= 1 && mScaleCurve.get() != nullptr) {
        float const s = mScaleCurve->evaluate(mStateTimer);
        // A curve value of 0 would make the body vanish, so it is skipped and the last scale
        // stays.
        if (s != 0.0f) {
            _scaleBody(s);
        }
    }
    float const bob = mBobCurve.get() != nullptr ? mBobCurve->evaluate(mBobPhase) : 0.0f;
    // Offsets start from the body's resting position, and every sprite, background ones included,
    // is placed there. Local positions from the definition are therefore overwritten, except the
    // body's own.
    Vector2 const at(mBodyPosition.X, mBodyPosition.Y + 2.0f * bob);
    for (SpriteInfo& info : mForegroundSprites) {
        info.sprite->setLocalPosition(at);
    }
    for (SpriteInfo& info : mBackgroundSprites) {
        info.sprite->setLocalPosition(at);
    }
}

// --- Drawing -------------------------------------------------------------------------------

void StarSeed::draw(Ostra::SpriteBatch* batch, bool, float)
{
    if (!mVisible || mState == BOBBER_TELEPORT_RUN_INTRO) {
        return;
    }
    _drawBody(batch);
}

void StarSeed::_drawBody(Ostra::SpriteBatch* batch)
{
    for (int index : {0, 1}) {
        if (Ostra::Sprite* sprite = _sprite(index)) {
            sprite->draw(batch);
        }
    }
    // drawMasked below is not given this batch, so the queued backdrops must go out first to end
    // up behind the body. The batch is then started again for the sprite on top.
    batch->flush();
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);

    float const g = float(mAbsorbedCount) / float(mNumParticlesToHatch);
    // When filling up, the offset goes from -1 (empty) to 0 (full), and when filling down from 1
    // to 0. With 2 of 5 particles the target is -0.6 or 0.6.
    float target = mFillDirection == 0 ? g - 1.0f : 1.0f - g;
    if (mState == BOBBER_HATCHED) {
        // Hatching has reset the count, so the formula above would aim at empty. This fixed target
        // lies one unit beyond that.
        target = mFillDirection == 0 ? -2.0f : 2.0f;
    }
    // Each draw covers half the remaining distance, so the speed follows the number of draws, not
    // dt. From -1 towards -0.6 the offset goes to -0.8, then -0.7.
    mFillOffset += (target - mFillOffset) * 0.5f;

    if (Ostra::Sprite* body = _sprite(kBodySprite)) {
        drawMasked(body, mFillTexture, Ostra::Rect(mFillScroll, mFillOffset, 1.0f, 1.0f), mTint);
    }
    if (Ostra::Sprite* over = _sprite(kOverSprite)) {
        over->draw(batch);
    }
}

}  // namespace Kessel
