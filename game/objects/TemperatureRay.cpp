// The temperature ray's state, its beam path and what the beam does to pools,
// ice, balloons and star seeds; crossings with other rays; touches.
#include "game/objects/TemperatureRay.h"

#include "game/objects/Mirror.h"
#include "game/objects/StarSeed.h"
#include "game/objects/WaterBalloon.h"
#include "game/world/Fluids.h"
#include "game/world/Grid.h"
#include "game/world/TC.h"
#include "game/world/World.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::Sprite;
using Ostra::Vector2;

namespace Tarrow {

namespace {

// Degrees to radians: a "RayAngle" of 90 becomes 1.5708, the constructor's default, which points
// along the emitter's local +Y axis.
float const kDegreesToRadians = 0.017453292f;
float const kTwoPi = 6.2831855f;
// A beam meeting a mirror stopper creeps on 0.01 units a cast. Far from the
// level's origin that step is lost to rounding and the creep would never end,
// so one path stops after this many casts.
int const kMaxCastsPerPath = 200000;

char const* const kHotTexture = "/Tarrow/Textures/part_heat_texture.png";
char const* const kColdTexture = "/Tarrow/Textures/part_freeze_texture.png";
char const* const kMatterTexture = "/Tarrow/Textures/part_matter_texture.png";

// Without a current GL context a texture handle is made but not uploaded.
bool glContextIsCurrent() { return glGetString(GL_VERSION) != nullptr; }

// The last argument is true when glGetString answers null, which is how a missing GL context shows
// itself.
SharedPtr<Ostra::Texture> loadTexture(std::string const& path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, !glContextIsCurrent());
}

// normalise() changes its vector in place, so this works on a copy and lets callers pass an
// expression.
Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

}  // namespace

// Both sprite indices start at -1 and fail the range tests made before each use, so no foreground
// sprite is addressed until the properties name one. The cell size of 1 by 1 stands until
// _initFinished reads the grid.
TemperatureRay::TemperatureRay(Vector2 position, float angle, Vector2 scale, Fluids* fluids)
    : InteractiveObject(position, angle, scale, true, false),
      mLevelFluids(fluids),
      mTemperatureType(TT_COLD),
      mBeamType(BT_ONE_SHOT),
      mButtonIndex(-1),
      mRayIndex(-1),
      mFirePending(false),
      mReflected(false),
      mMatterPushStrength(20.0f),
      mBeamTextureLength(16.0f),
      mBeamTextureOffset(0.0f, 0.0f),
      mBeamTextureVelocity(-1.25f, 0.0f),
      mBeamFlipped(false),
      mBeamFlips(false),
      mBeamFlipTimer(0.0f),
      mBeamFlipDuration(0.1f),
      mGlowPosition(0.0f, 0.0f),
      mGlowSize(0.0f, 0.0f),
      mGlowPhase(0.0f),
      mCellSize(1.0f, 1.0f),
      mRayAngle(1.5707964f),
      mRayStartOffset(0.0f, 7.0f),
      mRayRadius(0.8f),
      mFadeTimer(0.0f),
      mFadeDuration(0.5f),
      mImpactSprites{nullptr, nullptr},
      mButtonPressed(false),
      mBeamShapeFirst(-1),
      mRayLifeline(this)
{
    mType = KIND_TEMPERATURE_RAY;
    for (Ostra::Color& colour : mBeamColors) {
        colour = Ostra::Color(0, 0, 0, 255);
    }
}

TemperatureRay::~TemperatureRay() { _deleteImpactSprites(); }

void TemperatureRay::_deleteImpactSprites()
{
    // Nulling each pointer after its delete lets this run again, as it does when setProperties
    // replaces the pair and the destructor comes later.
    for (Sprite*& sprite : mImpactSprites) {
        delete sprite;
        sprite = nullptr;
    }
}

// --- Properties ----------------------------------------------------------------

void TemperatureRay::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);

    // Unrecognised text leaves both the type and its texture as they were. This key is read before
    // "StartActive" because _setActive picks the start sound by type.
    if (list.keyExists("TemperatureType")) {
        std::string const type = Ostra::StringHelper::toLower(list["TemperatureType"].asString());
        if (type == "hot") {
            mTemperatureType = TT_HOT;
            mBeamTexture = loadTexture(kHotTexture);
        } else if (type == "cold") {
            mTemperatureType = TT_COLD;
            mBeamTexture = loadTexture(kColdTexture);
        } else if (type == "matter") {
            mTemperatureType = TT_MATTER;
            mBeamTexture = loadTexture(kMatterTexture);
        }
    }
    if (list.keyExists("RayBeamType")) {
        std::string const type = Ostra::StringHelper::toLower(list["RayBeamType"].asString());
        if (type == "oneshot") {
            mBeamType = BT_ONE_SHOT;
        } else if (type == "touch") {
            mBeamType = BT_TOUCH;
            // Written directly, so choosing a touch ray makes no sound and no report.
            // "StartActive" is read further down and can still switch the ray on.
            mActive = false;
            mInteractive = true;
        }
    }
    if (list.keyExists("RayStartOffset")) {
        mRayStartOffset = list["RayStartOffset"].asVector2();
    }
    if (list.keyExists("RayAngle")) {
        mRayAngle = list["RayAngle"].asFloat() * kDegreesToRadians;
    }
    if (list.keyExists("StartActive")) {
        _setActive(list["StartActive"].asInt() == 1);
    }
    if (list.keyExists("ButtonIndex")) {
        mButtonIndex = list["ButtonIndex"].asInt();
    }
    if (list.keyExists("RayIndex")) {
        mRayIndex = list["RayIndex"].asInt();
    }
    if (list.keyExists("ImpactSprite")) {
        // A second "ImpactSprite" replaces the pair rather than leaking it.
        _deleteImpactSprites();
        std::string const file = list["ImpactSprite"].asString();
        // The wanted size in world units: with the default radius 0.8 and a world scale of 1 it is
        // 2.8. _gotImpactSprite later divides it by the frame size, which is unknown until the
        // file has loaded.
        Vector2 const scale = getWorldScale() * (mRayRadius * 3.5f);
        for (Sprite*& sprite : mImpactSprites) {
            sprite = new Sprite("IMPACT", getWorldPosition(), 0.0f, Vector2(1.0f, 1.0f), 0);
            sprite->setLocalScale(scale);
        }
        // The callback recognises its sprite by comparing pointers with this array, so both are
        // stored before either load starts.
        for (Sprite* sprite : mImpactSprites) {
            sprite->loadFromXML(file, mRayLifeline.makeCallback(&TemperatureRay::_gotImpactSprite));
        }
    }
    if (list.keyExists("BeamTextureSpeed")) {
        mBeamTextureVelocity = Vector2(-list["BeamTextureSpeed"].asFloat(), 0.0f);
    }
    if (list.keyExists("BeamTextureFlips")) {
        mBeamFlips = list["BeamTextureFlips"].asInt() == 1;
        if (mBeamFlips) {
            if (list.keyExists("BeamTextureFlipDuration")) {
                mBeamFlipDuration = list["BeamTextureFlipDuration"].asFloat();
            }
            // Starting at the full duration puts the first flip one whole period away.
            mBeamFlipTimer = mBeamFlipDuration;
        }
    }
    if (list.keyExists("HeatGlowTexture")) {
        mGlowTexture = loadTexture(list["HeatGlowTexture"].asString());
        if (list.keyExists("HeatGlowTextureSize")) {
            mGlowSize = list["HeatGlowTextureSize"].asVector2();
        }
        // The fallback needs mRayStartOffset to be final, so "RayStartOffset" has to be read
        // earlier in this method.
        mGlowPosition = list.keyExists("HeatGlowTexturePosition") ? list["HeatGlowTexturePosition"].asVector2()
                                                                  : mRayStartOffset;
        mGlowPhase = 0.0f;
    }

    if (mActive) {
        _setActive(true);
    }
}

void TemperatureRay::_gotImpactSprite(void* data)
{
    Sprite* sprite = *static_cast<Sprite**>(data);
    Vector2 const s = sprite->getLocalScale();
    Vector2 const frame = sprite->getCurrentSize();
    // A sprite without a usable frame keeps its scale instead of an infinite one.
    float const w = frame.X != 0.0f ? frame.X : 1.0f;
    float const h = frame.Y != 0.0f ? frame.Y : 1.0f;
    // The first sprite divides by the frame width on both axes and keeps its proportions: a size
    // of 2.8 and a frame 64 wide give a scale of 0.04375. The second fits width and height
    // separately, so a 64 by 32 frame gets 0.04375 by 0.0875.
    if (sprite == mImpactSprites[0]) {
        sprite->setLocalScale(Vector2(s.X / w, s.X / w));
        sprite->playAnimation("FULL");
    } else if (sprite == mImpactSprites[1]) {
        sprite->setLocalScale(Vector2(s.X / w, s.Y / h));
        sprite->playAnimation("HALF");
    }
}

// --- State ---------------------------------------------------------------------

void TemperatureRay::_initFinished()
{
    if (mWorld != nullptr && mWorld->mGrid != nullptr) {
        mCellSize = Vector2(mWorld->mGrid->cellWidthAbs, mWorld->mGrid->cellHeightAbs);
    }
    // The outline of a round cap sampled at 45 degree steps, 0.707 being the sine of 45 degrees.
    // The widest point appears twice, once for each half, and the tips keep a tenth of the width
    // instead of closing to a point.
    mBeamProfile = {{-1.0f, 0.1f}, {-0.707f, 0.707f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.707f, 0.707f}, {1.0f, 0.1f}};
    // White blended 15 % toward black: the truncated share is taken off each
    // channel (255 - 38), not the channel scaled and truncated (216).
    uint8_t const grey = uint8_t(255 - int(255.0f * 0.15f));
    for (Ostra::Color& colour : mBeamColors) {
        colour = Ostra::Color(grey, grey, grey, 255);
    }
    if (mRayIndex >= 0 && size_t(mRayIndex) < mForegroundSprites.size()) {
        mForegroundSprites[size_t(mRayIndex)].sprite->playAnimation("IDLE");
    }
    for (SpriteInfo const& info : mForegroundSprites) {
        info.sprite->playAnimation(mActive ? "SHOOT" : "IDLE");
    }
    // Sent without comparing states, unlike in _setActive, so the receiver learns the starting
    // state even when nothing has changed.
    if (mStateCallback.get() != nullptr) {
        StateChangeParameters state{mTemperatureType, mActive};
        mStateCallback->invoke(&state);
    }
}

void TemperatureRay::_setActive(bool on)
{
    bool const was = mActive;
    // Asking for the state the ray already has plays no sound and sends no report, so callers need
    // not check first.
    if (!was && on) {
        Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(
            mTemperatureType == TT_HOT ? kHotStartSoundGroup : kStartSoundGroup, 1.0f, 1.0f);
    }
    mActive = on;
    if (mStateCallback.get() != nullptr && was != on) {
        StateChangeParameters state{mTemperatureType, on};
        mStateCallback->invoke(&state);
    }
    // Runs on each request to switch a matter ray off, even if it was off already, so its bar does
    // not stay solid once the beam is gone.
    if (mTemperatureType == TT_MATTER && !on) {
        mMatterShapeActive = false;
        mReflected = false;
    }
}

void TemperatureRay::_fired()
{
    // A shot can be pending on a ray that has been switched off meanwhile, for example by a tap.
    // It then starts no fade and plays no fire sound.
    if (!mActive) {
        return;
    }
    _setActive(false);
    mFadeTimer = mFadeDuration;
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(
        mTemperatureType == TT_HOT ? kHotFireSoundGroup : kFireSoundGroup, 1.0f, 1.0f);
    if (mBeamType == BT_TOUCH && mButtonIndex >= 0 && size_t(mButtonIndex) < mForegroundSprites.size()) {
        mForegroundSprites[size_t(mButtonIndex)].sprite->playAnimation(mActive ? "PRESSED" : "IDLE");
    }
}

void TemperatureRay::_raycastFilter(void* data)
{
    auto* filter = static_cast<World::RaycastFilterParameters*>(data);
    InteractiveObject* candidate = filter->candidate;
    // A null candidate is not skipped. The kind is tested before the cast, which is valid only for
    // another temperature ray.
    filter->skip = candidate == this ||
                   (candidate != nullptr && candidate->mType == KIND_TEMPERATURE_RAY &&
                    static_cast<TemperatureRay*>(candidate)->mTemperatureType == TT_MATTER);
}

// --- Update --------------------------------------------------------------------

void TemperatureRay::update(float dt)
{
    // The flag was set by an earlier path or crossing. Handling it before the path is traced turns
    // the ray off before its beam can act a second time, unless a timer below turns it on again.
    if (mFirePending) {
        mFirePending = false;
        _fired();
    }
    // Taken before the base step, which may move the node, so that an idle ray can tell below
    // whether its stored path is out of date.
    Vector2 const before = getWorldPosition();
    InteractiveObject::update(dt);
    for (Sprite* sprite : mImpactSprites) {
        if (sprite != nullptr) {
            sprite->update(dt);
        }
    }
    if (!mTimers.empty() && mBeamType != BT_TOUCH) {
        // The current timer's state is written again on each update, so a one-shot ray that has
        // just fired comes back on while that timer says on.
        mActive = mTimers[size_t(mTimerIndex)].on;
    }
    if (mFadeTimer > 0.0f) {
        mFadeTimer -= dt;
    }
    if (mActive) {
        _computePath(true, dt);
    } else if (getWorldPosition() != before) {
        _computePath(false, dt);
    }

    std::string animation = mActive ? "SHOOT" : "IDLE";
    if (mBeamType == BT_TOUCH && mButtonPressed) {
        animation += "_PRESSED";
    }
    for (SpriteInfo const& info : mForegroundSprites) {
        SharedPtr<Ostra::SpriteAnimation> current = info.sprite->getCurrentAnimation();
        // Restarting only on a change of name lets a running animation advance; playing it on each
        // update would hold it at its beginning.
        if (current.get() == nullptr || current->getName() != animation) {
            info.sprite->playAnimation(animation);
        }
    }

    // The velocity is stored negated, so subtracting it moves the offset forward: -1.25 over 0.1
    // seconds adds 0.125.
    mBeamTextureOffset -= mBeamTextureVelocity * dt;
    if (mBeamFlips) {
        mBeamFlipTimer -= dt;
        if (mBeamFlipTimer <= 0.0f) {
            mBeamFlipped = !mBeamFlipped;
            mBeamFlipTimer = mBeamFlipDuration;
        }
    }
    if (mButtonIndex >= 0 && size_t(mButtonIndex) < mForegroundSprites.size()) {
        // Cancels the emitter's rotation to keep the button upright: at a world angle of 0.5 it
        // gets a local angle of -0.5.
        mForegroundSprites[size_t(mButtonIndex)].sprite->setLocalAngle(-getWorldAngle());
    }
    if (mGlowTexture.get() != nullptr) {
        mGlowPhase += dt;
        // Taking off one turn keeps the phase bounded over a long run, and is enough as long as a
        // single step is shorter than a turn.
        if (mGlowPhase > kTwoPi) {
            mGlowPhase -= kTwoPi;
        }
    }
}

// Works in stages whose order decides what the beam affects. Casts first build the path, following
// mirrors and remembering the terrain or star seed at its end. Then the nearest fluid particle on
// the path is found and its pool dealt with. Ice and the star seed come last, because a pool that
// takes the shot sets mFirePending and shields them. Without effects the method stops once the
// path is built.
void TemperatureRay::_computePath(bool effects, float dt)
{
    mRayPoints.clear();
    Vector2 start = transformPoint(mRayStartOffset);
    Vector2 d = unitOrSelf(transformVector(Vector2(std::cos(mRayAngle), std::sin(mRayAngle))));
    mRayPoints.push_back(start);
    if (mWorld == nullptr) {
        mRayPoints.push_back(start + d * kCastLength);
        return;
    }

    int reflections = 0;
    bool terrainHit = false;
    GridCell terrainCell;
    int terrainMaterial = TC::MT_EMPTY;
    InteractiveObject* starSeed = nullptr;
    float starDistance = 0.0f;
    std::vector<TC::MaterialType> passThrough{TC::MT_ALGAE};
    SharedPtr<Ostra::Callback> filter = mRayLifeline.makeCallback(&TemperatureRay::_raycastFilter);

    for (int casts = 0;; ++casts) {
        Vector2 end = start + d * kCastLength;
        World::RaycastResults results;
        // The cast limit is tested first, so no further raycast is made once it is reached. Both a
        // miss and the limit end the path a full kCastLength from the current start.
        if (casts >= kMaxCastsPerPath || !mWorld->raycast(start, end, 0.0f, filter, passThrough, results)) {
            mRayPoints.push_back(end);
            break;
        }
        // The beam stops its own radius short of the hit: at distance 10 with radius 0.8 it ends
        // at 9.2. A hit at 0.5 gives 0, because a negative length would turn the segment
        // backwards.
        end = start + d * std::max(0.0f, results.distance - mRayRadius);
        mRayPoints.push_back(end);
        InteractiveObject* object = results.object;
        if (object == nullptr) {
            // Only remembered here, since a pool in front of the ice may still take the shot.
            terrainHit = true;
            terrainCell = results.cell;
            terrainMaterial = results.material;
            break;
        }
        int const kind = object->mType;
        if (kind == KIND_MIRROR) {
            // A hit on a mirror away from its reflecting edge ends the beam as a plain obstacle
            // would.
            if (!static_cast<Mirror*>(object)->pointIsOnMirror(results.point)) {
                break;
            }
            start = end;
            mReflected = true;
            Vector2 const n = results.normal;
            // Mirrors the direction about the surface normal. With d = (1, 0) and n = (-0.707,
            // 0.707) the dot product is -0.707, and the result is (0, 1), a right-angle turn.
            Vector2 const bounced = d - n * (2.0f * d.dot(n));
            // A dot product below -0.98 means the bounce returns within about 11 degrees of the
            // way it came. Such a beam ends at the mirror instead of running back over itself; a
            // head-on hit gives -1.
            if (reflections > kMaxReflections || bounced.dot(d) < -0.98f) {
                break;
            }
            ++reflections;
            d = bounced;
            continue;
        }
        if (!effects) {
            break;
        }
        if (kind == KIND_STAR) {
            // The seed is not killed yet, because fluid in front of it may use up the shot first.
            starSeed = object;
            starDistance = results.distance;
            break;
        }
        if (kind == KIND_WATER_BALLOON) {
            WaterBalloon* balloon = static_cast<WaterBalloon*>(object);
            if (!balloon->mDead) {
                balloon->hitByTemperatureRay(mTemperatureType);
                // The push runs from the start of the last segment towards the balloon's centre.
                // Scaling by dt makes it add up by time and not by the number of updates: strength
                // 20 over 0.05 seconds gives an impulse of 1.
                if (mTemperatureType == TT_MATTER && mRayPoints.size() >= 2) {
                    Vector2 const from = mRayPoints[mRayPoints.size() - 2];
                    Vector2 const push = unitOrSelf(balloon->getWorldPosition() - from);
                    balloon->addImpulse(push * (mMatterPushStrength * dt));
                }
            }
            break;
        }
        if (kind == KIND_MIRROR_STOPPER) {
            // Resumes slightly further along the same line. The end point is removed again, so the
            // stretch before and after the stopper stays one segment. With radius 0.8, about 80
            // casts pass between first stopping short and reaching the surface.
            start = end + d * 0.01f;
            mRayPoints.pop_back();
            continue;
        }
        break;
    }

    if (!effects) {
        return;
    }

    // C: the particle nearest the last segment's start that lies on the beam.
    Vector2 const s = start;
    float best = -1.0f;
    bool found = false;
    ParticleDescription candidate{0, 0};
    size_t candidateSegment = 0;
    float candidateT = 0.0f;
    float k = 0.0f;
    // The null test sits in the loop condition, so a ray without fluids finds no particle and goes
    // on to terrain and star seed.
    for (int f = 0; f < TC::NUM_FLUID_TYPES && mLevelFluids != nullptr; ++f) {
        // A hot beam passes through steam, which would otherwise hide water behind it.
        if (mTemperatureType == TT_HOT && f == TC::FT_STEAM) {
            continue;
        }
        Ostra::FluidParticleSet* set = mLevelFluids->getParticlesForFluid(f);
        if (set == nullptr) {
            continue;
        }
        // The last index is inclusive, and slots below it may hold dead particles, hence the test
        // inside the loop.
        int const last = set->getLastIndexToVisit();
        for (int index = 0; index <= last; ++index) {
            Ostra::FluidParticle const& particle = set->mParticles[size_t(index)];
            if (!particle.mAlive) {
                continue;
            }
            for (size_t i = 0; i + 1 < mRayPoints.size(); ++i) {
                Vector2 u = mRayPoints[i + 1] - mRayPoints[i];
                // normalise() returns the old length while making u a unit vector, so both come
                // from one call. The normal is u turned by a quarter circle.
                float const length = u.normalise();
                Vector2 const normal(-u.Y, u.X);
                float t = 0.0f;
                float const distance = Ostra::VectorTools::distToLineSegment(mRayPoints[i], mRayPoints[i + 1], u,
                                                                             normal, length, particle.mPosition, t);
                if (std::fabs(distance) > mRayRadius) {
                    continue;
                }
                float const a = Fluids::fastDistance((particle.mPosition - s).lengthSquared());
                // Nearness is measured from s whichever segment the particle lies on. Only a
                // strictly smaller distance replaces the candidate, so the first one found wins a
                // tie.
                if (!found || a < best) {
                    found = true;
                    best = a;
                    candidate = ParticleDescription{f, index};
                    candidateSegment = i;
                    candidateT = t;
                    if (starSeed != nullptr && a < starDistance) {
                        k = std::max(0.0f, a - mRayRadius);
                        mRayPoints.back() = s + u * k;
                    } else {
                        k = length;
                    }
                }
            }
        }
    }

    // D: what the beam does to the pool of that particle.
    if (found && mTemperatureType != TT_MATTER) {
        // No null tests are needed here: found is true only if the fluids and this particle's set
        // existed in the loop above.
        float const temperature =
            particleTemperature(mLevelFluids->getParticlesForFluid(candidate.fluid)->mParticles[size_t(candidate.index)]);
        bool const hot = mTemperatureType == TT_HOT;
        World::TempChange const change = hot ? World::TC_HEAT : World::TC_COOL;
        bool cut = false;
        bool changePool = false;
        bool explode = false;
        // Ooze is judged by the sign of its temperature relative to the beam. For a hot beam, ooze
        // at 1 is already hot and merely blocks it, ooze at 0 is heated, and ooze at -1 explodes.
        // A cold beam flips the sign, so ooze at -1 blocks it and ooze at 1 explodes.
        if (candidate.fluid == TC::FT_BLACK_OOZE) {
            float const same = hot ? temperature : -temperature;
            cut = same > 0.0f;
            changePool = temperature == 0.0f;
            explode = same < 0.0f;
        } else {
            changePool = true;  // water either way, steam only under a cold beam
        }
        // Changing or exploding a pool counts as the shot. A beam that is merely blocked does not
        // set the flag, so the ray stays on.
        if (changePool) {
            mWorld->changePoolTemperature(candidate, change, TC::POOL_H_SCALE_GENEROUS, false);
            mFirePending = true;
        } else if (explode) {
            mWorld->explodePool(candidate, TC::POOL_H_SCALE_GENEROUS);
            mFirePending = true;
        } else if (cut && candidateSegment + 1 < mRayPoints.size()) {
            Vector2 const u = unitOrSelf(mRayPoints[candidateSegment + 1] - mRayPoints[candidateSegment]);
            mRayPoints.back() = mRayPoints[candidateSegment] + u * (candidateT * k);
        }
    }

    // E: ice at the end of the beam, then a star seed in front of it.
    if (terrainHit && !mFirePending && terrainMaterial == TC::MT_ICE) {
        if (mTemperatureType == TT_MATTER) {
            mWorld->removeIceCell(terrainCell);
        } else if (mTemperatureType == TT_HOT) {
            mWorld->changeMaterialPoolTemperature(terrainCell, World::TC_HEAT);
            mFirePending = true;
        }
    }
    if (starSeed != nullptr && !mFirePending) {
        static_cast<StarSeed*>(starSeed)->killMe();
    }

    // The impact sprites are not children of the ray's node, so the world-space end point serves
    // directly as a local position.
    if (mImpactSprites[0] != nullptr) {
        mImpactSprites[0]->setLocalPosition(mRayPoints.back());
    }
}

// --- Crossings -------------------------------------------------------------------

void TemperatureRay::clipRay(unsigned segment, Vector2 const& point)
{
    // The empty test must come first, because size() is unsigned and size() - 1 would wrap to a
    // huge number.
    if (mRayPoints.empty() || size_t(segment) >= mRayPoints.size() - 1) {
        return;
    }
    // Segment n ends at point n + 1, so n + 2 points remain. Clipping segment 1 of a four-point
    // path leaves three points, the last moved to the crossing.
    mRayPoints.resize(size_t(segment) + 2);
    mRayPoints[size_t(segment) + 1] = point;
}

void TemperatureRay::rayIntersectCheck()
{
    // Only the hot ray does the work, so a hot and cold pair is handled from one side and does not
    // explode twice in a pass. It compares stored paths, so both rays should have been traced
    // beforehand; the shots flagged here take effect in each ray's next update.
    if (mTemperatureType != TT_HOT || !mActive || mWorld == nullptr) {
        return;
    }
    // By index: an explosion may change nothing in the list, but stay safe if it did.
    for (size_t o = 0; o < mWorld->mObjects.size(); ++o) {
        InteractiveObject* object = mWorld->mObjects[o];
        if (object == nullptr || object == this || object->mType != KIND_TEMPERATURE_RAY || !object->mActive) {
            continue;
        }
        TemperatureRay* other = static_cast<TemperatureRay*>(object);
        if (other->mTemperatureType == TT_HOT) {
            continue;
        }
        bool const cold = other->mTemperatureType == TT_COLD;
        for (size_t e = 0; e + 1 < mRayPoints.size(); ++e) {
            // Both sizes are read again on each pass because clipRay shortens the paths. After a
            // cold crossing both segments are the last of their paths, so the loops end with one
            // explosion for that ray. After a matter crossing the shortened hot segment is still
            // tested against the rest of the matter path and may be cut again.
            for (size_t i = 0; i + 1 < other->mRayPoints.size() && e + 1 < mRayPoints.size(); ++i) {
                Vector2 q;
                float ua = 0.0f;
                float ub = 0.0f;
                if (!Ostra::VectorTools::lineIntersect(mRayPoints[e], mRayPoints[e + 1], other->mRayPoints[i],
                                                       other->mRayPoints[i + 1], q, ua, ub)) {
                    continue;
                }
                clipRay(unsigned(e), q);
                if (cold) {
                    other->clipRay(unsigned(i), q);
                    mFirePending = true;
                    other->mFirePending = true;
                    mWorld->goExplosion(q, TC::MIX_EXPLOSION_RADIUS_MAX, TC::MIX_EXPLOSION_POWER_MAX, false, false);
                }
            }
        }
    }
}

// --- Touches -----------------------------------------------------------------------

void TemperatureRay::_toggleByTouch()
{
    _setActive(!mActive);
    // Stays set until handleTouchUp; meanwhile update plays the "_PRESSED" form of the animation.
    mButtonPressed = true;
}

void TemperatureRay::handleTouchDown(Vector2 const& p)
{
    if (mBeamType != BT_TOUCH) {
        return;
    }
    // Without a beam shape there is nothing to tell apart from the emitter, so the tap toggles at
    // once.
    if (mMatterShapeIndex == -1) {
        _toggleByTouch();
        return;
    }
    float const slop = getTouchRadiusSlop();
    Vector2 point;
    Vector2 normal;
    float const toButton = getClosestPointOnShape(p, 0, point, normal);
    // Shape 0 is the emitter, and a near miss within the slop counts as a hit. Answers of 9999.9
    // or more are refused whatever the slop. With fewer than two path points there is no beam that
    // could have been touched instead.
    if (shapeContains(p, 0) || (toButton < 9999.9f && toButton <= slop) || mRayPoints.size() < 2) {
        _toggleByTouch();
        mMatterShapeIndex = -1;
        return;
    }
    bool onBeam = false;
    for (size_t i = 0; i + 1 < mRayPoints.size() && !onBeam; ++i) {
        // Shapes are tried downwards from mMatterShapeIndex, one for each segment: index 5 with
        // three segments tests 5, 4 and 3.
        onBeam = shapeContains(p, mMatterShapeIndex - int(i));
    }
    if (!onBeam) {
        onBeam = getClosestPoint(p, point, normal) <= slop;
    }
    // A tap on the beam is swallowed: it neither toggles the ray nor shows the button as pressed.
    if (onBeam) {
        return;
    }
    _toggleByTouch();
    mMatterShapeIndex = -1;
}

void TemperatureRay::handleTouchUp(Vector2 const&)
{
    // Lifting the finger ends the pressed look and leaves the beam on or off as the tap set it.
    if (mBeamType == BT_TOUCH) {
        mButtonPressed = false;
    }
}

}  // namespace Tarrow
