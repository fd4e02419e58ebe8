// The water balloon: contents, size, steam lift, the spout it hangs on,
// popping and the lattice release, and its overlay and mouth drawing.
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/objects/KesselAngles.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluidDescription.h"
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace Kessel {

namespace {

char const* const kTag = "KSO";
float const kPi = 3.14159265f;
// Released particles are damped to this share of their motion for this many steps.
constexpr float kPopDamping = 0.1f;
constexpr int kPopDampingSteps = 8;
// A balloon holds no more than this, whatever the content asks.
constexpr int kMaxCapacity = 100000;

// Turns v by angle radians about the origin: at a quarter turn (1, 0) becomes (0, 1). update()
// passes the balloon's negated angle to bring a world offset into the balloon's own frame.
Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(c * v.X - s * v.Y, s * v.X + c * v.Y);
}

// Divides each axis on its own. A zero divisor gives 0 on that axis, so a balloon with a zero
// scale never puts infinities into the mouth sprite's position or scale.
Vector2 divide(Vector2 const& v, Vector2 const& by)
{
    return Vector2(by.X != 0.0f ? v.X / by.X : 0.0f, by.Y != 0.0f ? v.Y / by.Y : 0.0f);
}

// Scales v to length 1. A vector of almost no length comes back as it is, which keeps
// _drawAttachMouth free of a division by zero when two of its points coincide.
Vector2 unit(Vector2 v)
{
    float const length = v.length();
    return length > 1e-8f ? v / length : v;
}

// A quarter turn of v, (1, 0) to (0, 1), with its length kept.
Vector2 perp(Vector2 const& v) { return Vector2(-v.Y, v.X); }

}  // namespace

WaterBalloon::WaterBalloon(Vector2 position, float angle, Vector2 scale)
    : Floater(position, angle, scale),
      mMinParticles(15),
      mMaxParticles(50),
      mParticleDryness(0.0f),
      mMinScale(2.35f, 2.35f),
      mMaxScale(4.0f, 4.0f),
      mMinMass(1.0f),
      mMaxMass(1.0f),
      mSpout(nullptr),
      mAttachVertIndex(0),
      mMouthSpriteIndex(1),
      mMouthBaseScale(1.0f, 1.0f),
      mMouthAttachScaleFactor(2.0f),
      mMouthBaseAngle(0.0f),
      mAttachRadius(1.0f),
      mStretchPopThresholdMin(0.5f),
      mStretchPopThresholdMax(0.5f),
      mStretchPopThreshold(0.5f),
      mStretchPopVertThreshold(4),
      mBaseGravityScale(2.0f),
      mContaminatedSpriteIndex(1),
      mSteamSpriteIndex(2),
      mMudSpriteIndex(4),
      mTouching(false),
      mTouchTime(-1.0f)
{
    mObjectType = OT_WATER_BALLOON;
}

WaterBalloon::~WaterBalloon()
{
    // Unlinked quietly: nobody should hear from a balloon being deleted.
    if (mSpout != nullptr && mSpout->mBalloon == this) {
        // Cleared only while the spout still names this balloon, so a link the spout has since
        // made to another balloon survives.
        mSpout->mBalloon = nullptr;
    }
}

void WaterBalloon::setProperties(PropertyList const& list)
{
    Floater::setProperties(list);
    // The unlifted gravity is kept apart because addFluidParticles works the steam lift out from
    // it afresh each time; subtracting from mGravityScale itself would add the lift up with every
    // fill. It must be set before "InitialParticles" is read, since that already calls
    // addFluidParticles.
    mBaseGravityScale = mGravityScale;
    readFloatProperty(list, "ParticleDryness", mParticleDryness, "WaterBalloon");
    readIntProperty(list, "MinParticles", mMinParticles);
    readIntProperty(list, "MaxParticles", mMaxParticles);
    // Both limits are brought into 0 to kMaxCapacity before any particle is stored. Their order is
    // not enforced here; getCapacityInterpVal copes with a minimum above the maximum.
    mMinParticles = std::max(0, std::min(mMinParticles, kMaxCapacity));
    mMaxParticles = std::max(0, std::min(mMaxParticles, kMaxCapacity));
    readVectorProperty(list, "MinScale", mMinScale, "WaterBalloon");
    readVectorProperty(list, "MaxScale", mMaxScale, "WaterBalloon");
    readIntProperty(list, "AttachVertIndex", mAttachVertIndex);
    readIntProperty(list, "MouthSpriteIndex", mMouthSpriteIndex);
    readFloatProperty(list, "MouthSpriteAttachScaleFactor", mMouthAttachScaleFactor, "WaterBalloon");
    readFloatProperty(list, "StretchPopThresholdMin", mStretchPopThresholdMin, "WaterBalloon");
    readFloatProperty(list, "StretchPopThresholdMax", mStretchPopThresholdMax, "WaterBalloon");
    readIntProperty(list, "StretchPopVertThreshold", mStretchPopVertThreshold);
    readIntProperty(list, "ContaminatedSpriteIndex", mContaminatedSpriteIndex);
    readIntProperty(list, "SteamSpriteIndex", mSteamSpriteIndex);
    readIntProperty(list, "MudSpriteIndex", mMudSpriteIndex);
    // Read last, because the fill below depends on the capacity, the scales, the dryness and the
    // base gravity read above.
    if (list.keyExists("InitialParticles")) {
        // The listed contents replace what the balloon held; without this, setting the properties
        // twice would add them twice.
        mStoredParticles.clear();
        std::istringstream pairs(list["InitialParticles"].asString());
        std::string name;
        std::string count;
        // A name and a count must both be read for a turn of the loop, so in "water 10 steam" the
        // trailing name is dropped.
        while (pairs >> name >> count) {
            int n = 0;
            // %i also takes hexadecimal and octal, so "0x10" is 16 and "010" is 8. Counts that are
            // no number, zero or negative skip the pair, which also makes the cast to unsigned
            // below sound.
            if (std::sscanf(count.c_str(), "%i", &n) == 1 && n > 0) {
                addFluidParticles(stringToFluidType(name), mParticleDryness, unsigned(n));
            }
        }
    }
}

void WaterBalloon::_initFinished()
{
    Floater::_initFinished();
    // Only a warning: mAttachVertIndex keeps its bad value, and _attachPoint makes the fall back
    // to point 0 on each use.
    if (bodyPointCount() > 0 && (mAttachVertIndex < 0 || size_t(mAttachVertIndex) >= bodyPointCount())) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "WaterBalloon '%s' (%s): AttachVertIndex %d is no point of its %zu; point 0 is used\n",
                              getName(), mFileName.c_str(), mAttachVertIndex, bodyPointCount());
    }
    // Needed even when nothing was stored, since an empty balloon takes "MinScale" and not the
    // scale it was placed with. It also sets the attach radius and the stretch threshold that
    // update() tests against.
    _updateScale();
    _updateMass();
    setLocalPosition(getLocalPosition());
    _applyConstraints();
    // The points start on the outline at the balloon's own size: left at the
    // level's scale they would lie far from their goals and the stretch test
    // would pop the balloon in its first update.
    _updateGlobalShape(true);
    // The mouth's rest scale and angle are taken before the first update() overwrites them. Later
    // scales are worked out from this rest value, and _detachFromSpout goes back to this angle.
    if (Ostra::Sprite* mouth = _mouthSprite()) {
        mMouthBaseScale = mouth->getLocalScale();
        mMouthBaseAngle = mouth->getLocalAngle();
    }
}

// Null when the index names no foreground sprite, so callers must test the result. The index is
// checked on each call and not stored as a pointer.
Ostra::Sprite* WaterBalloon::_mouthSprite() const
{
    if (mMouthSpriteIndex < 0 || size_t(mMouthSpriteIndex) >= mForegroundSprites.size()) {
        return nullptr;
    }
    return mForegroundSprites[size_t(mMouthSpriteIndex)].sprite;
}

// Gives 0 for an empty outline too, so callers make sure there is at least one point before they
// index with the result.
size_t WaterBalloon::_attachPoint() const
{
    size_t const n = mLocalShapes.empty() ? 0 : mLocalShapes[0].size();
    return mAttachVertIndex >= 0 && size_t(mAttachVertIndex) < n ? size_t(mAttachVertIndex) : 0;
}

// With 15 to 50 particles, 15 or fewer give 0, 32 give 17 / 35, about 0.49, and 50 give 1. The
// range is held at 1 or more, so equal or reversed limits cause no division by zero.
float WaterBalloon::getCapacityInterpVal() const
{
    int const range = std::max(1, mMaxParticles - mMinParticles);
    float const c = float(int(mStoredParticles.size()) - mMinParticles) / float(range);
    return c > 0.0f ? std::min(c, 1.0f) : 0.0f;
}

int WaterBalloon::numParticlesOfFluidType(int type) const
{
    return int(std::count_if(mStoredParticles.begin(), mStoredParticles.end(),
                             [type](WaterBalloonStoredParticle const& p) { return p.fluidType == type; }));
}

bool WaterBalloon::containsFluidType(int type) const { return numParticlesOfFluidType(type) > 0; }

// The report takes its own copy of the particles, so a handler may change mStoredParticles while
// it reads them. The report lives on the stack and the call is made at once, so a handler must not
// keep the pointer.
void WaterBalloon::_report(int reason, std::vector<WaterBalloonStoredParticle> const& particles, int fluid)
{
    if (mCallback.get() == nullptr) {
        return;
    }
    WaterBalloonReport report{this, reason, particles, fluid};
    mCallback->invoke(&report);
}

void WaterBalloon::addFluidParticles(int type, float dryness, unsigned count)
{
    // With 48 of 50 stored and a count of 5, room is 2 and n becomes 2. The signed difference is
    // tested before the cast, because a negative room would turn into a huge unsigned number.
    int const room = mMaxParticles - int(mStoredParticles.size());
    unsigned const n = room > 0 ? std::min(count, unsigned(room)) : 0u;
    if (n == 0 || mDead) {
        return;
    }
    if (type == FT_LAVA) {
        // Lava is never stored: the report carries what the balloon held before. The pop is
        // reported first and the detachment second, and the contents stay in place for pop() to
        // release.
        _report(BALLOON_POP_LAVA, mStoredParticles, -1);
        if (mSpout != nullptr) {
            _detachFromSpout();
        }
        mDead = true;
        return;
    }
    // Worked out before the insert, so it asks whether the earlier contents were contaminated.
    // Steam or mud added to a contaminated balloon does not set it.
    bool const poisoned = type == FT_CONTAMINATED_WATER || (type == FT_WATER && containsFluidType(FT_CONTAMINATED_WATER));
    mStoredParticles.insert(mStoredParticles.end(), n, WaterBalloonStoredParticle{type, dryness});
    if (poisoned) {
        // The loop covers the new particles as well as the old. Ten water and three steam plus one
        // contaminated particle end as eleven contaminated and three steam, as steam is left
        // alone.
        for (WaterBalloonStoredParticle& p : mStoredParticles) {
            if (p.fluidType == FT_WATER || p.fluidType == FT_MUD) {
                p = WaterBalloonStoredParticle{FT_CONTAMINATED_WATER, 0.0f};
            }
        }
    }
    // Comes before the report, so a handler already sees the swollen balloon.
    _updateScale();
    // The report lists the n particles with the type and dryness they arrived with, even where the
    // loop above has just turned them into contaminated water.
    _report(mSpout != nullptr ? BALLOON_FILLED_ON_SPOUT : BALLOON_FILLED,
            std::vector<WaterBalloonStoredParticle>(n, WaterBalloonStoredParticle{type, dryness}), type);
    // A full balloon lets go of its spout by itself, so the handler gets the fill report and then
    // BALLOON_DETACHED.
    if (mSpout != nullptr && int(mStoredParticles.size()) >= mMaxParticles) {
        _detachFromSpout();
    }
    // Steam lifts: three quarters of the capacity in steam gives the whole lift.
    float const s = float(numParticlesOfFluidType(FT_STEAM)) / (float(std::max(1, mMaxParticles)) * kSteamLiftShare);
    // With a maximum of 50 and a base of 2, 15 steam give s = 15 / 37.5 = 0.4 and a gravity scale
    // of 2 - 2.5 * 0.4 = 1. From 38 steam on, s is capped at 1 and the scale is -0.5, so the
    // balloon rises. Without steam the scale is left as it is.
    if (s > 0.0f) {
        mGravityScale = mBaseGravityScale - kSteamLift * std::min(s, 1.0f);
    }
}

// Derives everything that depends on how full the balloon is, apart from mass and lift. It has to
// run after each change of the contents, and the scale must be set first because the attach radius
// is measured with it.
void WaterBalloon::_updateScale()
{
    float const c = getCapacityInterpVal();
    // Half full with the default scales gives 2.35 + 1.65 * 0.5 = 3.175 on both axes.
    setLocalScale(mMinScale + (mMaxScale - mMinScale) * c);
    _updateSpringDs();
    if (!mLocalShapes.empty() && !mLocalShapes[0].empty()) {
        // The distance from the balloon's origin to its attach point at the present size. The
        // stretch test divides by it, so the same threshold suits a small and a swollen balloon.
        mAttachRadius = (mLocalShapes[0][_attachPoint()] * getLocalScale()).length();
    }
    mStretchPopThreshold = mStretchPopThresholdMin + c * (mStretchPopThresholdMax - mStretchPopThresholdMin);
}

// Gives each body point the same mass, between the two limits by how full the balloon is. Mass and
// inverse mass must change together; a mass of 0 gets an inverse of 0 instead of a division by
// zero.
void WaterBalloon::_updateMass()
{
    if (mPoints == nullptr) {
        return;
    }
    float const mass = mMinMass + getCapacityInterpVal() * (mMaxMass - mMinMass);
    for (size_t i = 0; i < bodyPointCount(); ++i) {
        mPoints->mParticles[i].mMass = mass;
        mPoints->mParticles[i].mInvMass = mass != 0.0f ? 1.0f / mass : 0.0f;
    }
}

void WaterBalloon::update(float dt)
{
    Floater::update(dt);
    size_t const n = bodyPointCount();
    Ostra::Sprite* mouth = _mouthSprite();
    if (n > 0) {
        Ostra::Particle& attach = mPoints->mParticles[_attachPoint()];
        Vector2 m = attach.mPosition;
        if (mSpout != nullptr) {
            // The attach point is put back on the spout after the floater's step has moved it. The
            // old position and the velocity are set too, or the jump to the hold would count as
            // motion in the next step.
            Vector2 const hold = mSpout->getWorldMouthPosition(kAttachOffset);
            attach.mPosition = hold;
            attach.mOldPosition = hold;
            attach.mVelocity = Vector2(0.0f, 0.0f);
            // While hanging, the mouth sprite sits at the spout's mouth itself and not at the hold
            // point kAttachOffset along it.
            m = mSpout->getWorldMouthPosition(0.0f);
        }
        Vector2 const scale = getWorldScale();
        float const angle = getWorldAngle();
        if (mouth != nullptr) {
            // The mouth keeps its size while the balloon swells.
            mouth->setLocalPosition(rotate(divide(m - getWorldPosition(), scale), -angle));
            float const o = mSpout != nullptr ? mMouthAttachScaleFactor : 1.0f;
            // The sprite inherits the balloon's scale, so that is divided out. At a balloon scale
            // of 4 and a minimum of 2.35 the factor is 0.5875, and 4 * 0.5875 is 2.35 again.
            mouth->setLocalScale(mMouthBaseScale * divide(mMinScale, scale) * o);
            if (mSpout != nullptr) {
                // The sprite's angle is relative to the balloon, so the balloon's own angle is
                // taken off to keep the mouth in line with the spout however the balloon turns.
                mouth->setLocalAngle(wrapAngleToPi(mMouthBaseAngle + (mSpout->getWorldAngle() - angle) + kPi * 0.5f));
            }
        }
    }
    _updateGlobalShape(false);
    // The size test keeps the index valid in both arrays, and the radius test prevents a division
    // by zero. With a threshold of 0.5 and a radius of 3, a point counts as stretched from 1.5
    // units off its goal, and by default four such points pop the balloon.
    if (n > 0 && !mDead && mGoalPositions.size() == n && mAttachRadius > 0.0f) {
        int stretched = 0;
        for (size_t i = 0; i < n; ++i) {
            if ((mPoints->mParticles[i].mPosition - mGoalPositions[i]).length() / mAttachRadius >=
                mStretchPopThreshold) {
                ++stretched;
            }
        }
        if (stretched >= mStretchPopVertThreshold) {
            // The balloon is only reported and marked here; it stays on its spout with its
            // contents until pop() is called.
            _report(BALLOON_POP_STRETCH, mStoredParticles, -1);
            mDead = true;
        }
    }
    if (mTouching) {
        mTouchTime += dt;
    }
}

void WaterBalloon::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    // Set first, so each path that does not meet lava leaves the particle in the world.
    remove = false;
    if (mDead) {
        return;
    }
    if (particle.fluid == FT_LAVA) {
        _report(BALLOON_POP_LAVA, mStoredParticles, -1);
        // Marked dead at once, so further lava particles return at the test above and the pop is
        // reported a single time.
        mDead = true;
        remove = true;
        return;
    }
    _handleCollision(fluids, particle, shape);
}

void WaterBalloon::handleTouchDown(Vector2 const&)
{
    mTouching = true;
    mTouchTime = 0.0f;
}

void WaterBalloon::handleTouchMoved(Vector2 const&, Vector2 const&) {}

bool WaterBalloon::handleLostTouch() { return true; }

void WaterBalloon::handleTouchUp(Vector2 const&)
{
    // mTouchTime grows only in update(), so a press and release between two updates counts as 0
    // seconds and is a tap. A hanging balloon needs two taps to pop: the first takes it off the
    // spout.
    if (mTouching && mTouchTime < kTapTime && !mDead) {
        if (mSpout != nullptr) {
            _detachFromSpout();
        } else {
            _report(BALLOON_POP_TAP, mStoredParticles, -1);
            mDead = true;
        }
    }
    mTouching = false;
    mTouchTime = -1.0f;
}

// The extra touch radius applies before a touch and for its first kHoldSlopTime seconds, then
// drops to 0 while the finger stays down.
float WaterBalloon::getTouchRadiusSlop()
{
    return mTouching && mTouchTime >= kHoldSlopTime ? 0.0f : INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS;
}

// Links both sides, after undoing any link either side already has, so that mSpout and the spout's
// mBalloon name each other. Asking for the present spout changes nothing and sends no report.
void WaterBalloon::attachToSpout(Spout* spout)
{
    if (spout == nullptr) {
        if (mSpout != nullptr) {
            _detachFromSpout();
        }
        return;
    }
    if (mSpout == spout) {
        return;
    }
    if (mSpout != nullptr) {
        _detachFromSpout();
    }
    // A spout holds one balloon: an earlier one lets go.
    if (spout->mBalloon != nullptr && spout->mBalloon != this) {
        // This goes through the other balloon's own detach, so it reports BALLOON_DETACHED and
        // gets its mouth sprite back.
        spout->mBalloon->_detachFromSpout();
    }
    mSpout = spout;
    spout->mBalloon = this;
    if (Ostra::Sprite* mouth = _mouthSprite()) {
        mouth->playAnimation("spout");
        // Hidden because draw() bends the current frame of this sprite into a strip between
        // balloon and spout; shown as well, the mouth would appear twice.
        mouth->visible = false;
    }
}

void WaterBalloon::_detachFromSpout()
{
    if (mSpout == nullptr) {
        return;
    }
    if (mSpout->mBalloon == this) {
        mSpout->mBalloon = nullptr;
    }
    // Sent while mSpout is still set, so a handler can read which spout was left, though the spout
    // no longer names this balloon.
    _report(BALLOON_DETACHED, {}, -1);
    mSpout = nullptr;
    if (Ostra::Sprite* mouth = _mouthSprite()) {
        mouth->visible = true;
        mouth->playAnimation("bind");
        // update() turns the mouth only while the balloon hangs, so the rest angle has to be put
        // back here.
        mouth->setLocalAngle(mMouthBaseAngle);
    }
}

void WaterBalloon::doPop(WaterBalloonCallbackReason reason)
{
    if (mDead) {
        return;  // popped once already
    }
    // The contents are reported but kept: pop() needs them afterwards to release them.
    _report(reason, mStoredParticles, -1);
    mDead = true;
}

// Moves the stored particles into the world, then empties the balloon and leaves the spout. With
// null fluids the contents are simply dropped. It neither reports a pop nor marks the balloon
// dead, which doPop and the other pop paths do beforehand.
void WaterBalloon::pop(Fluids* fluids)
{
    size_t const count = mStoredParticles.size();
    if (fluids != nullptr && count > 0) {
        // The smallest square that holds them all: 10 particles give ceil(3.16) = 4, so rows of 4,
        // 4 and 2.
        int const side = int(std::ceil(std::sqrt(float(count))));
        Vector2 const extent = mAABB.Max - mAABB.Min;
        // The lattice covers 95 percent of the bounding box, and a box with its limits reversed
        // counts as size 0. side is at least 1 here because count is above 0.
        Vector2 const spacing(0.95f * std::max(0.0f, extent.X) / float(side),
                              0.95f * std::max(0.0f, extent.Y) / float(side));
        Vector2 const start = getWorldPosition() - spacing * (float(side) * 0.5f);
        for (size_t k = 0; k < count; ++k) {
            WaterBalloonStoredParticle const& stored = mStoredParticles[k];
            // Guards the table lookup below against a type outside the known fluids. The particle
            // is lost and its lattice place stays empty.
            if (stored.fluidType < 0 || stored.fluidType >= NUM_FLUID_TYPES) {
                continue;
            }
            Vector2 const p = start + Vector2(float(int(k) % side) * spacing.X, float(int(k) / side) * spacing.Y);
            FluidDescription const& description = FluidDescriptions[stored.fluidType];
            // The same point is given as present and previous position, so the particle starts at
            // rest.
            int const index = fluids->addParticle(stored.fluidType, description.particleMass, p, p,
                                                  description.initialHeat, stored.dryness);
            // A negative index means that no particle was made, so there is nothing to damp.
            if (index >= 0) {
                fluids->mDampings.push_back(
                    Fluids::CustomParticleDamping{fluids->handle(stored.fluidType, index), kPopDamping,
                                                  kPopDampingSteps});
            }
        }
    }
    // Emptied so that a second call releases nothing.
    mStoredParticles.clear();
    if (mSpout != nullptr) {
        _detachFromSpout();
    }
}

void WaterBalloon::drawBackground(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    _draw(batch, debug, lineWidth);
    // Without this test an empty balloon would have 0 of everything, poison would equal the
    // maximum, and the contaminated overlay would be drawn.
    if (!mStoredParticles.empty()) {
        // The dominant fluid tints the balloon; on ties poison shows first, then steam, then mud.
        int const poison = numParticlesOfFluidType(FT_CONTAMINATED_WATER);
        int const steam = numParticlesOfFluidType(FT_STEAM);
        int const mud = numParticlesOfFluidType(FT_MUD);
        // Whatever is not one of the three counted fluids goes in as water, which has no overlay
        // of its own.
        int const water = int(mStoredParticles.size()) - poison - steam - mud;
        int const most = std::max(std::max(poison, steam), std::max(mud, water));
        // The order of the tests settles ties: 5 steam and 5 water show steam, 5 contaminated and
        // 5 steam show contaminated.
        int const overlay = poison == most  ? mContaminatedSpriteIndex
                            : steam == most ? mSteamSpriteIndex
                            : mud == most   ? mMudSpriteIndex
                                            : -1;
        if (overlay >= 0) {
            // _drawSprite skips an index naming no foreground sprite.
            _drawSprite(batch, overlay, kOverlayLayer);
        }
    }
    if (mSpout == nullptr) {
        InteractiveObject::draw(batch, debug, lineWidth);
    }
}

void WaterBalloon::draw(Ostra::SpriteBatch* batch, bool, float)
{
    if (mSpout != nullptr) {
        _drawAttachMouth(batch);
    }
}

// Draws the stretched mouth as a band of three vertex pairs, from inside the balloon over a bend
// at the spout to a far end. It uses the sprite's current frame, so its animation goes on although
// the sprite itself is hidden.
void WaterBalloon::_drawAttachMouth(Ostra::SpriteBatch* batch)
{
    Ostra::Sprite* mouth = _mouthSprite();
    size_t const n = bodyPointCount();
    if (batch == nullptr || mouth == nullptr || mSpout == nullptr || n == 0) {
        return;
    }
    Ostra::SharedPtr<Ostra::Texture> texture;
    Ostra::Rect r;
    if (!currentFrame(mouth, texture, r)) {
        return;
    }

    Vector2 const centre = getWorldPosition();
    // The near end lies 40 percent of the way from the balloon's centre to its attach point, so
    // the band starts inside the body.
    Vector2 const c = centre + (mPoints->mParticles[_attachPoint()].mPosition - centre) * kAttachOffset;
    Vector2 const g = mSpout->getWorldMouthPosition(0.2f);
    Vector2 const t = mSpout->getWorldMouthPosition(-0.7f);
    Vector2 const dirA = unit(g - c);
    Vector2 const dirB = unit(t - g);
    // The edge at the bend leans 9 to 1 towards the far section, so the near section takes up most
    // of the turn.
    Vector2 const dirC = unit(dirB * 0.9f + dirA * 0.1f);
    // Each pair lies 2 units to either side of its centre point, which makes the band 4 units
    // wide. The uvs below follow the same order of pairs and sides.
    Vector2 const positions[6] = {c + perp(dirA) * 2.0f, c - perp(dirA) * 2.0f, g + perp(dirC) * 2.0f,
                                  g - perp(dirC) * 2.0f, t + perp(dirB) * 2.0f, t - perp(dirB) * 2.0f};
    float const x0 = r.upperLeft.X;
    float const x1 = r.upperLeft.X + r.size.X;
    float const y = r.upperLeft.Y;
    float const h = r.size.Y;
    Vector2 const uvs[6] = {Vector2(x0, y + 0.75f * h), Vector2(x1, y + 0.75f * h), Vector2(x0, y + 0.2f * h),
                            Vector2(x1, y + 0.2f * h),  Vector2(x0, y),             Vector2(x1, y)};
    batch->drawVerts(texture, 6, false, positions, uvs, nullptr, Ostra::VCBM_MODULATE);
}

}  // namespace Kessel
