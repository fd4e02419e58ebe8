// The water balloon: contents and size, lift, the spout hold, popping and
// releasing the contents, the cold and hot beams, the shrink, touches and the
// attached mouth strip.
#include "game/objects/WaterBalloon.h"

#include "game/objects/SeaweedStrand.h"
#include "game/objects/Spout.h"
#include "game/world/Fluids.h"
#include "game/world/GameState.h"


#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/Angles.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kPi = 3.14159265f;
float const kTapTime = 0.5f;          // a shorter hold is a tap
float const kNoSlopHoldTime = 0.33f;  // a longer hold no longer reaches past the outline
float const kRiseSpeed = 8.0f;        // units per second the lift aims for

// Turns v by an angle in radians. A negative angle takes a world direction back into the balloon's
// own frame.
Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

bool isFluidType(int type) { return type >= 0 && type < TC::NUM_FLUID_TYPES; }

}  // namespace

// These defaults stand until setProperties replaces them. The two stretch limits start equal, so
// the pop limit does not depend on the filling until a list sets them apart. A touch time of -1
// stands for no touch.
WaterBalloon::WaterBalloon(Vector2 position, float angle, Vector2 scale)
    : Floater(position, angle, scale),
      mFingerPoppable(true),
      mMinParticles(15),
      mMaxParticles(50),
      mMinScale(2.35f, 2.35f),
      mMaxScale(4.0f, 4.0f),
      mMinMass(1.0f),
      mMaxMass(1.0f),
      mAttachedSpout(nullptr),
      mAttachVertIndex(0),
      mMouthSpriteIndex(1),
      mMouthBaseScale(1.0f, 1.0f),
      mMouthAttachScaleFactor(2.0f),
      mMouthBaseAngle(0.0f),
      mMouthDistance(1.0f),
      mStretchPopThresholdMin(0.5f),
      mStretchPopThresholdMax(0.5f),
      mStretchPopThreshold(0.5f),
      mStretchPopVertThreshold(4),
      mContaminatedSpriteIndex(1),
      mSteamSpriteIndex(2),
      mTouchHeld(false),
      mTouchTime(-1.0f),
      mString(nullptr),
      mStringSegmentLength(0.0f),
      mColdStiffened(false),
      mScalingDown(false),
      mScaleDownTime(0.0f),
      mScaleDownDuration(0.0f),
      mScaleDownTarget(0.2f)
{
    mType = KIND_WATER_BALLOON;
}

WaterBalloon::~WaterBalloon()
{
    // The balloon owns its string strand. Deleting null is harmless, so a balloon without one
    // needs no test.
    delete mString;
    mString = nullptr;
}

// --- Properties ------------------------------------------------------------------

void WaterBalloon::setProperties(PropertyList const& list)
{
    Floater::setProperties(list);

    // A key that is missing leaves its value as it is, so a list may set just a few of them.
    if (list.keyExists("MinParticles")) {
        mMinParticles = list["MinParticles"].asInt();
    }
    if (list.keyExists("MaxParticles")) {
        mMaxParticles = list["MaxParticles"].asInt();
    }
    if (list.keyExists("MinScale")) {
        mMinScale = list["MinScale"].asVector2();
    }
    if (list.keyExists("MaxScale")) {
        mMaxScale = list["MaxScale"].asVector2();
    }
    // After the capacity keys, so a list setting both fills the new capacity.
    if (list.keyExists("InitialParticles")) {
        // The key replaces the contents instead of adding to them.
        mContents.clear();
        std::istringstream pairs(list["InitialParticles"].asString());
        std::string name;
        std::string countText;
        // The text is a row of name and count pairs separated by white space; a last name without
        // a count ends the loop and is dropped.
        while (pairs >> name >> countText) {
            int count = 0;
            // A count that is no number, zero or negative is skipped. %i also reads hexadecimal
            // and octal, so "010" means 8.
            if (std::sscanf(countText.c_str(), "%i", &count) == 1 && count > 0) {
                // Goes through the normal filling path, so the capacity holds here too, and a
                // callback that is already set hears of each pair.
                addFluidParticles(TC::stringToFluidType(name), unsigned(count));
            }
        }
    }
    if (list.keyExists("AttachVertIndex")) {
        mAttachVertIndex = list["AttachVertIndex"].asInt();
    }
    if (list.keyExists("MouthSpriteIndex")) {
        mMouthSpriteIndex = list["MouthSpriteIndex"].asInt();
    }
    if (list.keyExists("MouthSpriteAttachScaleFactor")) {
        mMouthAttachScaleFactor = list["MouthSpriteAttachScaleFactor"].asFloat();
    }
    if (list.keyExists("StretchPopThresholdMin")) {
        mStretchPopThresholdMin = list["StretchPopThresholdMin"].asFloat();
    }
    if (list.keyExists("StretchPopThresholdMax")) {
        mStretchPopThresholdMax = list["StretchPopThresholdMax"].asFloat();
    }
    if (list.keyExists("StretchPopVertThreshold")) {
        mStretchPopVertThreshold = list["StretchPopVertThreshold"].asInt();
    }
    if (list.keyExists("ContaminatedSpriteIndex")) {
        mContaminatedSpriteIndex = list["ContaminatedSpriteIndex"].asInt();
    }
    if (list.keyExists("SteamSpriteIndex")) {
        mSteamSpriteIndex = list["SteamSpriteIndex"].asInt();
    }
    if (list.keyExists("FingerPoppable")) {
        // Exactly 1 allows popping by finger; any other number forbids it.
        mFingerPoppable = list["FingerPoppable"].asInt() == 1;
    }
    // The other string keys are read only when this one is 1. A value of 0 does not take away a
    // string that already exists.
    if (list.keyExists("HasString") && list["HasString"].asInt() == 1) {
        _buildString(list);
    }
}

void WaterBalloon::_buildString(PropertyList const& list)
{
    float const width = list.floatForKey("StringWidth", 0.25f);
    float const length = list.floatForKey("StringLength", 14.0f);
    int const segments = list.intForKey("StringSegments", 15);
    float const mass = list.floatForKey("StringParticleMass", 3.0f);
    std::string const texture = list.stringForKey("StringTexture", "/Tarrow/Textures/white.png");
    // A second list with a string replaces the first strand instead of leaking it.
    delete mString;
    Sprite* mouth = _mouthSprite();
    // The string starts at the mouth sprite, or at the balloon's centre if there is none.
    Vector2 const anchor = mouth != nullptr ? mouth->getWorldPosition() : getWorldPosition();
    mString = new SeaweedStrand();
    mString->init(width, length, segments, anchor, mass, 0.0f, Vector2(0.0f, -1.0f));
    mString->mTexture = Ostra::TextureManager::getManager()->getTexture(
        texture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, true);
    mString->mStrandGravity = TC::GRAVITY_MAG * -0.2f * Ostra::ScreenCoord::sResConvert.Y;
    mString->mSwayStrength = 10.0f;
    mString->mDamping = 0.992f;
    // The full segment length is kept because the shrink works out each shorter length from it.
    // The defaults give 14 / 15, about 0.93. Zero segments must not divide.
    mStringSegmentLength = segments > 0 ? length / float(segments) : 0.0f;
}

void WaterBalloon::_initFinished()
{
    Floater::_initFinished();
    // Starts without gravity of its own; the lift in update() raises the balloon, and a cold beam
    // later turns gravity on.
    mGravityScale = 0.0f;
    _updateScale();
    _updateMass();
    setLocalPosition(getLocalPosition());
    _applyConstraints();
    // Forced: the points take the outline at the content size at rest. Left
    // at the size the file gave, the first stretch test would find every
    // point far from its target and pop a balloon that was just made.
    _updateGlobalShape(true);
    if (Sprite* mouth = _mouthSprite()) {
        // Taken before the first update, which overwrites the sprite's scale. Later scales are
        // computed from this value, and a detach puts the angle back.
        mMouthBaseScale = mouth->getLocalScale();
        mMouthBaseAngle = mouth->getLocalAngle();
    }
}

Sprite* WaterBalloon::_mouthSprite() const
{
    // An index outside the sprite list means the balloon has no mouth, so callers have to test for
    // null.
    if (mMouthSpriteIndex < 0 || size_t(mMouthSpriteIndex) >= mForegroundSprites.size()) {
        return nullptr;
    }
    return mForegroundSprites[size_t(mMouthSpriteIndex)].sprite;
}

// --- Contents and size -------------------------------------------------------------

void WaterBalloon::_report(WaterBalloonCallbackReason reason, std::vector<TC::FluidType> const& fluids)
{
    if (mBalloonCallback.get() == nullptr) {
        return;
    }
    // The parameters live on the stack and are valid only during the call; a callback that needs
    // them later must copy them.
    GameState::BalloonCallbackParameters parameters{this, int(reason), fluids};
    // The local pointer keeps the callback alive if the invoked code replaces or clears
    // mBalloonCallback.
    Ostra::SharedPtr<Ostra::Callback> callback = mBalloonCallback;
    callback->invoke(&parameters);
}

void WaterBalloon::addFluidParticles(int type, unsigned count)
{
    if (!isFluidType(type)) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_ERROR, "WaterBalloon: fluid type %d ignored\n", type);
        return;
    }
    // Computed in signed long, because the contents can exceed a capacity that was lowered
    // afterwards; the room is then 0, not a huge unsigned number.
    long const room = std::max(0L, long(mMaxParticles) - long(mContents.size()));
    // Takes only what fits: with 45 of 50 held and 10 offered, 5 go in, and the report names 5.
    size_t const add = size_t(std::min(long(count), room));
    // A full balloon neither changes nor reports.
    if (add == 0) {
        return;
    }
    mContents.insert(mContents.end(), add, TC::FluidType(type));
    _updateScale();
    bool const attached = mAttachedSpout != nullptr;
    _report(attached ? WBCR_FILLED_ATTACHED : WBCR_FILLED_FREE, std::vector<TC::FluidType>(add, TC::FluidType(type)));
    // The spout is read again, since the callback may have ended the hold. A balloon that has just
    // become full lets go of its spout.
    if (long(mContents.size()) == long(mMaxParticles) && mAttachedSpout != nullptr) {
        _detachFromSpout();
    }
}

bool WaterBalloon::containsFluidType(int type) const
{
    return std::find(mContents.begin(), mContents.end(), type) != mContents.end();
}

int WaterBalloon::numParticlesOfFluidType(int type) const
{
    return int(std::count(mContents.begin(), mContents.end(), type));
}

// Derives everything that depends on the filling: the scale, the distance to the attach point and
// the stretch limit. It has to run after each change to the contents or the shrink time. With the
// default limits, 29 particles give (29 - 15) / 35 = 0.4 and a scale of 2.35 + 1.65 * 0.4 = 3.01.
void WaterBalloon::_updateScale()
{
    // Equal minimum and maximum counts make the size a step at that count.
    float fill = 0.0f;
    float const n = float(mContents.size());
    if (mMaxParticles != mMinParticles) {
        fill = (n - float(mMinParticles)) / float(mMaxParticles - mMinParticles);
    } else {
        fill = n >= float(mMaxParticles) ? 1.0f : 0.0f;
    }
    // Below the minimum count the balloon stays at its smallest size, and above the maximum at its
    // largest.
    float const k = std::max(0.0f, std::min(1.0f, fill));
    float shrink = 1.0f;
    if (mScalingDown) {
        // The shrink multiplies the content size, so both can change together. With a target of
        // 0.2, halfway through the factor is 1 - 0.8 * 0.5 = 0.6. A duration of zero counts as
        // finished.
        float g = mScaleDownDuration > 0.0f ? mScaleDownTime / mScaleDownDuration : 1.0f;
        g = std::max(0.0f, std::min(1.0f, g));
        shrink = 1.0f + (mScaleDownTarget - 1.0f) * g;
    }
    setLocalScale((mMinScale + (mMaxScale - mMinScale) * k) * shrink);
    _updateSpringDs();
    if (!mLocalShapes.empty() && mAttachVertIndex >= 0 && size_t(mAttachVertIndex) < mLocalShapes[0].size()) {
        // Reads the local scale, so it must come after setLocalScale. update() measures stretch as
        // a fraction of this distance, which makes the limit independent of the balloon's size.
        mMouthDistance = (mLocalShapes[0][size_t(mAttachVertIndex)] * getLocalScale()).length();
    }
    mStretchPopThreshold = mStretchPopThresholdMin + k * (mStretchPopThresholdMax - mStretchPopThresholdMin);
}

void WaterBalloon::_updateMass()
{
    float fill = 0.0f;
    if (mMaxParticles != mMinParticles) {
        fill = (float(mContents.size()) - float(mMinParticles)) / float(mMaxParticles - mMinParticles);
    } else {
        fill = int(mContents.size()) >= mMaxParticles ? 1.0f : 0.0f;
    }
    mPointMass = mMinMass + std::min(1.0f, fill) * (mMaxMass - mMinMass);
    if (mPointMasses == nullptr) {
        return;
    }
    int const last = mPointMasses->getLastIndexToVisit();
    // The last index is included. Dead slots inside the range are skipped.
    for (int i = 0; i <= last; ++i) {
        Ostra::Particle& p = mPointMasses->mParticles[size_t(i)];
        if (p.mAlive) {
            p.mMass = mPointMass;
            // The inverse must always follow the mass; a mass of zero gets an inverse of 0 instead
            // of a division by zero.
            p.mInvMass = mPointMass > 0.0f ? 1.0f / mPointMass : 0.0f;
        }
    }
}

// --- Step -----------------------------------------------------------------------------

void WaterBalloon::update(float dt)
{
    Floater::update(dt);
    // points stays null while there is no body, and the steps that use the outline points test for
    // that.
    size_t const n = _bodyPointCount();
    std::vector<Ostra::Particle>* points = n > 0 ? &mPointMasses->mParticles : nullptr;

    // Lift: close 1 % of the gap to the rising speed per step.
    if (points != nullptr && dt > 0.0f) {
        // Dividing by dt cancels the step length, so a balloon at rest gains 0.08 units per second
        // in each step, whatever dt is. Above the rising speed the term turns negative and slows
        // the balloon.
        float const lift = 0.01f * (kRiseSpeed - mVelocity.Y) / dt;
        for (size_t i = 0; i < n; ++i) {
            (*points)[i].mForce.Y += (*points)[i].mMass * lift;
        }
    }

    bool const attachPointValid = points != nullptr && mAttachVertIndex >= 0 && size_t(mAttachVertIndex) < n;
    Vector2 mouthPosition = getWorldPosition();
    if (mAttachedSpout != nullptr) {
        if (attachPointValid) {
            Ostra::Particle& p = (*points)[size_t(mAttachVertIndex)];
            // Pins the attach point to the spout again in each step. Old and new position are made
            // equal because any difference between them would act as speed.
            p.mPosition = mAttachedSpout->getWorldMouthPosition(0.4f);
            p.mOldPosition = p.mPosition;
            p.mVelocity = Vector2(0.0f, 0.0f);
        }
        mouthPosition = mAttachedSpout->getWorldMouthPosition(0.0f);
    } else if (attachPointValid) {
        mouthPosition = (*points)[size_t(mAttachVertIndex)].mPosition;
    }

    if (Sprite* mouth = _mouthSprite()) {
        Vector2 const scale = getWorldScale();
        // A balloon shrunk to zero in one direction would divide by zero below; 1 stands in for
        // that part.
        Vector2 const safeScale(scale.X != 0.0f ? scale.X : 1.0f, scale.Y != 0.0f ? scale.Y : 1.0f);
        mouth->setLocalPosition(rotate((mouthPosition - getWorldPosition()) / safeScale, -getWorldAngle()));
        if (!mScalingDown) {
            // The knot keeps the size it has on an empty balloon.
            float const f = mAttachedSpout != nullptr ? mMouthAttachScaleFactor : 1.0f;
            // At a balloon scale of 4.0 and a minimum of 2.35 the local factor is 0.5875, which
            // the balloon's own scale brings back to 2.35. During the shrink this is left out, so
            // the mouth gets smaller with the balloon.
            mouth->setLocalScale(mMouthBaseScale * f * mMinScale / safeScale);
        }
        if (mAttachedSpout != nullptr) {
            // Expresses the spout's direction in the balloon's frame, plus a quarter turn, and
            // wraps the result so that it cannot grow as either object turns.
            mouth->setLocalAngle(
                Ostra::wrapFiniteAngleToPi(mAttachedSpout->getWorldAngle() - getWorldAngle() + mMouthBaseAngle + kPi * 0.5f));
        }
    }

    _updateGlobalShape(false);

    // Points and targets are paired by index, so their numbers must match, and the distance must
    // be positive to divide by it.
    if (points != nullptr && mMouthDistance > 0.0f && mShapeMatchTargets.size() == n) {
        int stretched = 0;
        for (size_t i = 0; i < n; ++i) {
            float const stretch = ((*points)[i].mPosition - mShapeMatchTargets[i]).length() / mMouthDistance;
            // With a mouth distance of 3 and a limit of 0.5, a point counts once it is 1.5 units
            // or more from its target.
            if (stretch >= mStretchPopThreshold) {
                ++stretched;
            }
        }
        // Several points must be stretched at once, four by default, so one that is pulled away
        // does not pop the balloon. A threshold of 0 would pop it in the first step that gets
        // here.
        if (stretched >= mStretchPopVertThreshold) {
            doPop(WBCR_STRETCH_POP);
        }
    }

    if (mString != nullptr) {
        int const last = mString->mParticles.getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::Particle& p = mString->mParticles.mParticles[size_t(i)];
            int shape = -1;
            // Pushes string points that are inside the balloon towards the nearest place on its
            // outline, harder the deeper they are: 0.1 units deep gives a force of 6. The forces
            // are added before the string's own update.
            if (p.mAlive && contains(p.mPosition, shape)) {
                Vector2 closest;
                Vector2 normal;
                getClosestPoint(p.mPosition, closest, normal);
                p.mForce += (closest - p.mPosition) * 60.0f;
            }
        }
        mString->update(dt);
        Sprite* mouth = _mouthSprite();
        // Comes after the mouth has been placed, so the string hangs from this step's position.
        mString->setBottomPosition(mouth != nullptr ? mouth->getWorldPosition() : getWorldPosition());
    }

    // The duration is above zero whenever this runs, since the time starts at 0 and must be below
    // it, so the division is sound. The last step may go past the end, which the clamps on g
    // absorb.
    if (mScalingDown && mScaleDownTime < mScaleDownDuration) {
        mScaleDownTime += dt;
        if (mString != nullptr) {
            float const g = std::max(0.0f, std::min(1.0f, mScaleDownTime / mScaleDownDuration));
            // Starts from the stored full length each time; scaling the current length would
            // compound. Halfway through the factor is 0.525, and 5 % remains at the end.
            mString->mSegmentLength = mStringSegmentLength * (1.0f - 0.95f * g);
        }
        _updateScale();
    }

    if (mTouchHeld) {
        // handleTouchUp and the touch reach both go by this time, so a hold is measured in
        // simulated time.
        mTouchTime += dt;
    }
}

// --- Popping ------------------------------------------------------------------------------

void WaterBalloon::doPop(WaterBalloonCallbackReason reason)
{
    // A balloon pops once; later causes in the same step or after it neither report nor change
    // anything.
    if (mDead) {
        return;
    }
    // Only reports and marks the balloon dead. The contents stay in place until pop() turns them
    // into free particles.
    _report(reason, mContents);
    mDead = true;
}

void WaterBalloon::pop(Fluids* fluids)
{
    size_t const n = mContents.size();
    if (fluids != nullptr && n > 0) {
        // Lays the particles out in a square grid over the balloon's bounds. For 20 particles the
        // root is 4.47, so there are 5 columns, 4 rows are filled and each step is 0.19 of the
        // box.
        float const side = std::ceil(std::sqrt(float(n)));
        // Without valid bounds the box is zero, and all the particles start at the centre.
        Vector2 const box = mBounds.Validity != 0 ? mBounds.Max - mBounds.Min : Vector2(0.0f, 0.0f);
        Vector2 const centre = getWorldPosition();
        Vector2 const step = box * 0.95f / side;
        Vector2 const first = centre - step * (side / 2.0f);
        size_t const columns = size_t(side);
        for (size_t j = 0; j < n; ++j) {
            int const type = mContents[j];
            if (!isFluidType(type)) {
                continue;
            }
            Vector2 const position = first + Vector2(float(j % columns) * step.X, float(j / columns) * step.Y);
            int const slot = fluids->addParticle(type, TC::FluidDescriptions[type].mass, position, position, 0.0f);
            // A negative slot means no particle was made, so there is nothing to damp.
            if (slot >= 0) {
                fluids->addDamping(ParticleDescription{type, slot}, 0.1f, 8);
            }
        }
    }
    // Emptied even when no fluids were given, so a second call cannot release the same contents
    // twice.
    mContents.clear();
    if (mAttachedSpout != nullptr) {
        _detachFromSpout();
    }
}

void WaterBalloon::hitByTemperatureRay(int temperatureType)
{
    if (temperatureType == 0) {
        // Turns the balloon from rising to sinking. Setting the same values on every hit is
        // harmless, and the effect does not end with the beam.
        mGravityDirection = Vector2(0.0f, -1.0f);
        mGravityScale = 3.0f;
        // The beam hits every step it stays on the balloon; compounding the
        // factors would blow the springs up within a few steps, so they
        // stiffen on the first hit only, and no further than the fixed step
        // integrates stably.
        if (!mColdStiffened) {
            mColdStiffened = true;
            // Asks for five times the stiffness and gets less if the step could not carry it. The
            // damping below is tripled either way.
            float const factor = _stableStiffeningFactor(5.0f);
            for (InternalSpring& spring : mSprings) {
                spring.stiffness *= factor;
                spring.damping *= 3.0f;
            }
        }
    } else if (temperatureType == 1) {
        // The hot beam pops the balloon whether or not a finger may.
        doPop(WBCR_HOT_RAY_POP);
    }
}

float WaterBalloon::_stableStiffeningFactor(float wanted) const
{
    // Verlet integration of a spring network stays bounded while every mode's
    // w^2 dt^2 stays below 4. Gershgorin bounds the largest w^2 by
    // (2 * sum of the stiffnesses at a point + shape-matching stiffness) / mass,
    // taken at the point that carries the most; a margin keeps it clear of the edge.
    std::vector<float> load(mLocalShapes.empty() ? 0 : mLocalShapes[0].size(), 0.0f);
    // Adds up the stiffness that meets at each outline point; a spring counts at both of its ends.
    // Springs with an index outside the outline are passed over.
    for (InternalSpring const& spring : mSprings) {
        if (spring.a < 0 || spring.b < 0 || size_t(spring.a) >= load.size() || size_t(spring.b) >= load.size()) {
            continue;
        }
        load[size_t(spring.a)] += std::fabs(spring.stiffness);
        load[size_t(spring.b)] += std::fabs(spring.stiffness);
    }
    float const heaviest = load.empty() ? 0.0f : *std::max_element(load.begin(), load.end());
    float const dt = TC::PhysicsUpdateRate;
    // What the step can carry, less the share of the shape matching. For a mass of 1, a step of
    // 1/60 and a shape stiffness of 520 this is 0.8 * 4 * 3600 - 520 = 11000.
    float const budget = 0.8f * 4.0f * mPointMass / (dt * dt) - std::fabs(mShapeMatchingK);
    if (heaviest <= 0.0f || budget <= 0.0f) {
        // Without spring load nothing limits the factor; without any budget the springs stay as
        // they are.
        return heaviest <= 0.0f ? wanted : 1.0f;
    }
    // Continuing with 11000 and a heaviest load of 2000, the factor is 11000 / 4000 = 2.75 instead
    // of 5. It never drops below 1, so a cold hit cannot soften the springs.
    return std::max(1.0f, std::min(wanted, budget / (2.0f * heaviest)));
}

void WaterBalloon::goScaleDown(float duration, float targetScale)
{
    // The first call decides. The flag stays set after the shrink has run out, so a later call can
    // neither restart nor change it.
    if (mScalingDown) {
        return;
    }
    mScalingDown = true;
    mScaleDownDuration = duration;
    mScaleDownTime = 0.0f;
    mScaleDownTarget = targetScale;
    if (duration <= 0.0f) {
        // Nothing to run over: the balloon takes the target size at once.
        _updateScale();
    }
}

// --- Spout --------------------------------------------------------------------------------

void WaterBalloon::attachToSpout(Spout* spout)
{
    // Attaching to null is the same as letting go, with the report that goes with it.
    if (spout == nullptr) {
        _detachFromSpout();
        return;
    }
    if (mAttachedSpout != nullptr && mAttachedSpout != spout && mAttachedSpout->mWaterBalloon == this) {
        // The old spout must not go on filling a balloon that left it.
        mAttachedSpout->mWaterBalloon = nullptr;
    }
    mAttachedSpout = spout;
    // The link is held on both sides, and _detachFromSpout clears both.
    spout->mWaterBalloon = this;
    if (Sprite* mouth = _mouthSprite()) {
        mouth->playAnimation("spout");
        // While attached, the sprite itself is hidden and _drawAttachMouth draws a strip from its
        // current animation frame, so the animation is still needed.
        mouth->visible = false;
    }
}

void WaterBalloon::_detachFromSpout()
{
    if (mAttachedSpout == nullptr) {
        return;
    }
    // The spout may already hold another balloon, whose link must stay.
    if (mAttachedSpout->mWaterBalloon == this) {
        mAttachedSpout->mWaterBalloon = nullptr;
    }
    _report(WBCR_DETACHED, std::vector<TC::FluidType>());
    mAttachedSpout = nullptr;
    if (Sprite* mouth = _mouthSprite()) {
        // Undoes what attaching and update() did to the mouth: it is shown again, changes
        // animation and returns to its own angle.
        mouth->visible = true;
        mouth->playAnimation("bind");
        mouth->setLocalAngle(mMouthBaseAngle);
    }
}

void WaterBalloon::notifyObjectDestroyed(InteractiveObject* object)
{
    // The spout is still whole here (it is deleted after the notices): the
    // balloon lets go of it as from any detach, with its report and its mouth.
    if (object != nullptr && object == static_cast<InteractiveObject*>(mAttachedSpout)) {
        _detachFromSpout();
    }
}

// --- Touches ------------------------------------------------------------------------------

void WaterBalloon::handleTouchDown(Vector2 const&)
{
    mTouchHeld = true;
    mTouchTime = 0.0f;
}

void WaterBalloon::handleTouchMoved(Vector2 const&, Vector2 const&) {}

void WaterBalloon::handleTouchUp(Vector2 const&)
{
    // Only a finger that came down on the balloon taps it.
    if (mTouchHeld && mTouchTime >= 0.0f && mTouchTime < kTapTime) {
        // A tap on an attached balloon only frees it; popping it takes another tap. A hold of half
        // a second or longer does neither.
        if (mAttachedSpout != nullptr) {
            _detachFromSpout();
        } else if (mFingerPoppable) {
            doPop(WBCR_FINGER_POP);
        }
    }
    // Cleared after every release, so a second one without a new touch does nothing.
    mTouchHeld = false;
    mTouchTime = -1.0f;
}

bool WaterBalloon::handleLostTouch() { return false; }

float WaterBalloon::getTouchRadiusSlop()
{
    // The time is -1 while nobody touches the balloon, so a new finger gets the full reach; after
    // 0.33 seconds of holding only the outline counts.
    return mTouchTime >= kNoSlopHoldTime ? 0.0f : TC::INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS;
}

void WaterBalloon::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    // The balloon never takes the particle away, and once dead it no longer pushes it either.
    remove = false;
    if (mDead) {
        return;
    }
    _handleCollision(fluids, particle, shape);
}

// --- Drawing ------------------------------------------------------------------------------

void WaterBalloon::drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    Floater::_draw(batch, layer, debug, lineWidth);
    // Doubling the count avoids a fraction: of 5 particles at least 3 must be steam, of 4 exactly
    // half is enough. An empty balloon passes as well.
    bool const mostlySteam = 2 * size_t(numParticlesOfFluidType(TC::FT_STEAM)) >= mContents.size();
    if (layer == DRAW_LAYER_BACK && mostlySteam && mAttachedSpout == nullptr) {
        InteractiveObject::draw(batch, DRAW_LAYER_BACK, debug, lineWidth);
    }
}

void WaterBalloon::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool, float)
{
    // Adds only the strip to the spout and the string; the balloon's body is drawn by
    // drawBackground().
    if (mAttachedSpout != nullptr) {
        _drawAttachMouth(batch, layer);
    }
    if (layer == DRAW_LAYER_BACK && mString != nullptr) {
        mString->draw(batch);
    }
}

void WaterBalloon::_drawAttachMouth(Ostra::SpriteBatch* batch, DrawLayer)
{
    Sprite* mouth = _mouthSprite();
    if (mouth == nullptr || mAttachedSpout == nullptr) {
        return;
    }
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = mouth->getCurrentAnimation();
    if (animation.get() == nullptr || animation->getFrames().empty()) {
        return;
    }
    std::vector<Ostra::SpriteAnimation::AnimationFrame> const& frames = animation->getFrames();
    // Keeps the frame number inside the list, whatever the animation reports. The list is known
    // not to be empty here.
    size_t const frameIndex = std::min(size_t(std::max(0, animation->getCurrentFrame())), frames.size() - 1);
    Ostra::SharedPtr<Ostra::Texture> texture = frames[frameIndex].texture;
    if (texture.get() == nullptr) {
        return;
    }
    Vector2 outPosition;
    float outAngle = 0.0f;
    Vector2 outSize;
    Ostra::Rect rect;
    // Only the texture rectangle is used; the strip below takes its place and shape from the
    // balloon and the spout.
    animation->projectCurrentFrame(mouth->getWorldPosition(), mouth->getWorldAngle(), mouth->getWorldScale(),
                                   outPosition, outAngle, outSize, rect, mouth->flipped);
    float const x = rect.upperLeft.X;
    float const y = rect.upperLeft.Y;
    float const w = rect.size.X;
    float const h = rect.size.Y;

    Vector2 const centre = getWorldPosition();
    size_t const n = _bodyPointCount();
    Vector2 attach = centre;
    if (n > 0 && mAttachVertIndex >= 0 && size_t(mAttachVertIndex) < n) {
        attach = mPointMasses->mParticles[size_t(mAttachVertIndex)].mPosition;
    }
    // The strip begins inside the balloon, 40 % of the way from the centre to the attach point, so
    // no gap shows at the neck.
    Vector2 const neck = centre + (attach - centre) * 0.4f;
    Vector2 const m1 = mAttachedSpout->getWorldMouthPosition(0.2f);
    Vector2 const m2 = mAttachedSpout->getWorldMouthPosition(-0.7f);
    Vector2 const a = unitOrSelf(m1 - neck);
    Vector2 const b = unitOrSelf(m2 - m1);
    // The middle section leans mostly towards the second half's direction, with a tenth of the
    // first, which softens the bend where the two halves meet.
    Vector2 const e = unitOrSelf(b * 0.9f + a * 0.1f);
    Vector2 const na = a.getPerpendicular() * 2.0f;
    Vector2 const ne = e.getPerpendicular() * 2.0f;
    Vector2 const nb = b.getPerpendicular() * 2.0f;
    // Three cross-sections, each with one vertex on either side, in the alternating order a
    // triangle strip needs.
    Vector2 const verts[6] = {neck + na, neck - na, m1 + ne, m1 - ne, m2 + nb, m2 - nb};
    // Follows the vertex order. The strip runs from the frame's y + h edge at the neck to 0.3 of
    // its height at the spout, so the remaining part of the frame is not shown.
    Vector2 const uvs[6] = {Vector2(x, y + h),         Vector2(x + w, y + h),         Vector2(x, y + 0.55f * h),
                            Vector2(x + w, y + 0.55f * h), Vector2(x, y + 0.3f * h), Vector2(x + w, y + 0.3f * h)};
    batch->drawVerts(texture, 6, true, verts, uvs, nullptr, Ostra::VCBM_MODULATE);
}

}  // namespace Tarrow
