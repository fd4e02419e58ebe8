/*
 * Emits particles at a steady rate from a scene node, with their properties drawn at random from
 * ranges set by code or read from an XML file. Loading checks the values from the file and passes
 * most of them through the same setters that code uses. update() turns elapsed time into emission
 * events, then steps the particle set and adds gravity for the next step; draw() hands the set the
 * texture list. Nothing is emitted until the emitter is active and has a rate and at least one
 * texture.
 */
#include "Ostra/Graphics/Particles/ParticleEmitter.h"

#include "Ostra/Animation/ContentAttributes.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <cmath>
#include <cstdlib>

namespace Ostra {

namespace {

float const kDegToRad = 0.017453292f;
float const kTwoPi = 6.2831855f;

// A new random unit in [0, 1.0001): four decimal places of rand().
float randomUnit() { return float(std::rand() % 10001) * 0.0001f; }

// Both ends can be drawn, since the random unit reaches 1. Equal ends return exactly that value,
// which is how a fixed property is expressed.
float randomIn(float lo, float hi) { return lo + (hi - lo) * randomUnit(); }

Vector2 randomIn(Vector2 const& lo, Vector2 const& hi)
{
    // Two separate draws, so the result can lie anywhere in the rectangle and not just on its
    // diagonal. The named locals fix the order of the draws, which function arguments would leave
    // open.
    float const x = randomIn(lo.X, hi.X);
    float const y = randomIn(lo.Y, hi.Y);
    return Vector2(x, y);
}

// Same limits as the asserts in the degree setters, so file values can be turned down with a log
// line before they reach an assert. A NaN fails too.
bool isDegrees(float value) { return value >= 0.0f && value < 360.0f; }

void logSkipped(char const* element, char const* why)
{
    Logger::printf("Ostra", Logger::SV_ERROR, "emitter file: %s skipped (%s)\n", element, why);
}

// An element's "min" and optional "max" (a missing max equals min). False when
// "min" is missing or either value is unreadable.
bool readFloatRange(xmlNode* element, float& lo, float& hi)
{
    using namespace ContentAttributes;
    if (!readFloat(element, "min", lo)) {
        return false;
    }
    hi = lo;
    std::string text;
    return !readText(element, "max", text) || readFloat(element, "max", hi);
}

// Same rule as readFloatRange, for pairs. Minimum and maximum are not compared with each other
// here.
bool readVectorRange(xmlNode* element, Vector2& lo, Vector2& hi)
{
    using namespace ContentAttributes;
    if (!readVector2(element, "min", lo)) {
        return false;
    }
    hi = lo;
    std::string text;
    return !readText(element, "max", text) || readVector2(element, "max", hi);
}

}  // namespace

// A count of -1 for mParticlesLeft means no limit, and an interval of 0 means no emission until a
// rate is set. maxParticles must not be negative, as the cast to unsigned would make it huge.
ParticleEmitter::ParticleEmitter(int maxParticles)
    : mGravityFactor(1.0f),
      mParticlesLeft(-1),
      mHasGravity(false),
      mActive(false),
      mUseScreenSpeed(false),
      mSizeMin(1.0f, 1.0f),
      mSizeMax(1.0f, 1.0f),
      mStartSizeMin(1.0f, 1.0f),
      mStartSizeMax(1.0f, 1.0f),
      mGrowToSizeMin(1.0f, 1.0f),
      mGrowToSizeMax(1.0f, 1.0f),
      mSpeedMin(0.0f),
      mSpeedMax(0.0f),
      mScreenSpeedMin(0.0f),
      mScreenSpeedMax(0.0f),
      mParticlesPerSecondMin(0.0f),
      mParticlesPerSecondMax(0.0f),
      mMassMin(1.0f),
      mMassMax(1.0f),
      mAngleMin(0.0f),
      mAngleMax(0.0f),
      mOmegaMin(0.0f),
      mOmegaMax(0.0f),
      mLifeTimeMin(0.0f),
      mLifeTimeMax(0.0f),
      mFadeTimeMin(0.5f),
      mFadeTimeMax(0.5f),
      mApexStart(0.0f),
      mApexEnd(0.0f),
      mSizeSlerpStart(false),
      mSizeSlerpEnd(false),
      mInterval(0.0f),
      mAccumulator(0.0f),
      mParticleSet(static_cast<unsigned int>(maxParticles)),
      mLifeline(this)
{
}

ParticleEmitter::~ParticleEmitter()
{
    // Without this the parent would keep a pointer to a destroyed child.
    if (getParent() != nullptr) {
        getParent()->removeChild(this);
    }
}

// ---- setters ---------------------------------------------------------------

void ParticleEmitter::addDirectionRangeDegrees(float minDir, float maxDir)
{
    OSTRA_ASSERT(minDir >= 0 && minDir < 360.0f);
    OSTRA_ASSERT(maxDir >= 0 && maxDir < 360.0f);
    OSTRA_ASSERT(minDir <= maxDir);
    // Stored in radians and added to the list, not replacing it. A range cannot cross 0, so a
    // spread around it needs two entries, such as 350 to 359 and 0 to 10. An event picks an entry
    // with equal chance, however wide it is.
    mDirectionRanges.push_back(std::make_pair(minDir * kDegToRad, maxDir * kDegToRad));
}

void ParticleEmitter::setSpeedRange(float minSpeed, float maxSpeed)
{
    OSTRA_ASSERT(minSpeed <= maxSpeed);
    mSpeedMin = minSpeed;
    mSpeedMax = maxSpeed;
}

void ParticleEmitter::setScreenSpeedRange(float minSpeed, float maxSpeed)
{
    // Kept beside the normal speed range; mUseScreenSpeed decides at emission which of the two is
    // drawn from.
    OSTRA_ASSERT(minSpeed <= maxSpeed);
    mScreenSpeedMin = minSpeed;
    mScreenSpeedMax = maxSpeed;
}

void ParticleEmitter::setMassRange(float minMass, float maxMass)
{
    OSTRA_ASSERT(minMass <= maxMass);
    mMassMin = minMass;
    mMassMax = maxMass;
}

void ParticleEmitter::setAngleRange(float minAngle, float maxAngle)
{
    // Checked in degrees and stored as given, unlike the direction ranges, which become radians.
    OSTRA_ASSERT(minAngle >= 0 && minAngle < 360.0f);
    OSTRA_ASSERT(maxAngle >= 0 && maxAngle < 360.0f);
    OSTRA_ASSERT(minAngle <= maxAngle);
    mAngleMin = minAngle;
    mAngleMax = maxAngle;
}

void ParticleEmitter::setOmegaRange(float minOmega, float maxOmega)
{
    OSTRA_ASSERT(minOmega <= maxOmega);
    mOmegaMin = minOmega;
    mOmegaMax = maxOmega;
}

void ParticleEmitter::setLifeTimeRange(float minLifeTime, float maxLifeTime)
{
    OSTRA_ASSERT(minLifeTime <= maxLifeTime);
    mLifeTimeMin = minLifeTime;
    mLifeTimeMax = maxLifeTime;
}

void ParticleEmitter::setFadeTimeRange(float minFadeTime, float maxFadeTime)
{
    OSTRA_ASSERT(minFadeTime <= maxFadeTime);
    mFadeTimeMin = minFadeTime;
    mFadeTimeMax = maxFadeTime;
}

void ParticleEmitter::setApexTimeSpan(float startApexTime, float endApexTime)
{
    OSTRA_ASSERT(startApexTime <= endApexTime);
    // Copied into each particle when it is emitted, so a change affects later particles and not
    // those already alive.
    mApexStart = startApexTime;
    mApexEnd = endApexTime;
}

void ParticleEmitter::setParticlesPerSecond(float minPPS, float maxPPS)
{
    OSTRA_ASSERT(minPPS <= maxPPS);
    mParticlesPerSecondMin = minPPS;
    mParticlesPerSecondMax = minPPS;
    // The time between events: 20 per second gives 0.05. A rate of 0 gives 0, which update()
    // treats as no emission and which also avoids a division by zero.
    mInterval = minPPS > 0.0f ? 1.0f / minPPS : 0.0f;
}

void ParticleEmitter::setSizeRange(Vector2 const& minSize, Vector2 const& maxSize)
{
    mSizeMin = minSize;
    mSizeMax = maxSize;
    // Particles keep their size unless told to grow, so the target range follows.
    // setGrowToSizeRange must therefore come after this call, and in a file GrowToSize must come
    // after Size, or its values are lost.
    mGrowToSizeMin = minSize;
    mGrowToSizeMax = maxSize;
}

void ParticleEmitter::setStartSizeRange(Vector2 const& minSize, Vector2 const& maxSize)
{
    mStartSizeMin = minSize;
    mStartSizeMax = maxSize;
}

void ParticleEmitter::setGrowToSizeRange(Vector2 const& minSize, Vector2 const& maxSize)
{
    mGrowToSizeMin = minSize;
    mGrowToSizeMax = maxSize;
}

void ParticleEmitter::setSizeSlerp(bool start, bool end)
{
    mSizeSlerpStart = start;
    mSizeSlerpEnd = end;
}

void ParticleEmitter::setGravity(Vector2 const& force)
{
    // The force is read anew in each update, so changing it also affects living particles,
    // provided they were emitted after gravity was first switched on.
    mGravity = force;
    mHasGravity = true;
}

// ---- loading ---------------------------------------------------------------

void ParticleEmitter::loadFromXML(std::string const& path, SharedPtr<Callback> loaded)
{
    // Stored before the read is started, so it is in place whenever the read completes. A second
    // load replaces it.
    mLoadedCallback = loaded;
    FileManager::getInstancePtr()->readFile(path, mLifeline.makeReadCallback(&ParticleEmitter::_fileRead),
                                            PropertyList(), FileManager::PP_USE_TAGS);
}

void ParticleEmitter::_fileRead(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    // No buffer means the file could not be read. This is the path that reports false; a file with
    // unusable content still reports true.
    if (params->buffer == nullptr) {
        Logger::missingContent("Ostra", "emitter", params->path.c_str());
        _finishLoad(false);
        return;
    }
    {
        // A file that is not an emitter changes nothing, yet counts as read.
        XMLDocument document(params->buffer, params->length, "Emitter");
        if (document.isLoaded()) {
            _applyDocument(document.getRootNode());
        }
    }
    // The buffer is owned here and freed once the inner block has destroyed the document that was
    // built on it. Clearing the pointer keeps the parameters from referring to freed memory.
    delete[] params->buffer;
    params->buffer = nullptr;
    _finishLoad(true);
}

void ParticleEmitter::_finishLoad(bool ok)
{
    // The local copy keeps the callback alive while it runs, even if it starts another load and so
    // replaces the member. The flag is passed by address and is valid only during the call.
    SharedPtr<Callback> loaded = mLoadedCallback;
    if (loaded.get() != nullptr) {
        loaded->invoke(&ok);
    }
}

// Applies what the file contains and leaves other settings alone. Zones, textures and directions
// are appended, so loading a second file adds to the first one's lists.
void ParticleEmitter::_applyDocument(xmlNode* root)
{
    using namespace ContentAttributes;
    std::string name;
    if (readText(root, "name", name)) {
        if (isValidNodeName(name)) {
            setName(name);
        } else {
            logSkipped("name", "too long");
        }
    }
    int count = 0;
    if (readInt(root, "maxParticles", count)) {
        // Checked before the cast to unsigned, where a negative count would turn into a huge one.
        if (count >= 0 && count <= kMaxParticlesFromFile) {
            mParticleSet.initParticles(unsigned(count));
        } else {
            logSkipped("maxParticles", "out of range");
        }
    }
    int active = 0;
    if (readInt(root, "active", active)) {
        mActive = active != 0;
    }
    // Children are handled in file order, which matters where one setter overwrites what another
    // has set. Unknown elements are passed over.
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (isElement(child, "EmitterZones")) {
            _readZones(child);
        } else if (isElement(child, "Textures")) {
            _readTextures(child);
        } else if (isElement(child, "Gravity")) {
            Vector2 force;
            if (readVector2(child, "force", force)) {
                setGravity(force);
            }
        } else if (isElement(child, "Particles")) {
            _readParticles(child);
        }
    }
}

void ParticleEmitter::_readZones(xmlNode* zones)
{
    using namespace ContentAttributes;
    for (xmlNode* child = zones->children; child != nullptr; child = child->next) {
        if (!isElement(child, "EmitterZone")) {
            continue;
        }
        EmitterZone zone;
        // The attributes are optional, so the results of these reads are not checked.
        readVector2(child, "position", zone.position);
        readFloat(child, "radius", zone.radius);
        readVector2(child, "rect", zone.rect);
        int ring = 1;
        if (readInt(child, "ringparticles", ring)) {
            // A count of 0 or less emits nothing from this zone.
            if (ring <= kMaxRingParticlesFromFile) {
                // The upper limit matters because each event runs its loop this many times.
                zone.ringParticles = ring;
            } else {
                logSkipped("ringparticles", "out of range");
            }
        }
        readFloat(child, "ringradius", zone.ringRadius);
        mEmitterZones.push_back(zone);
    }
}

void ParticleEmitter::_readTextures(xmlNode* textures)
{
    using namespace ContentAttributes;
    for (xmlNode* child = textures->children; child != nullptr; child = child->next) {
        std::string path;
        if (isElement(child, "Texture") && readText(child, "path", path)) {
            // Emission picks textures by position in this list, so a path listed twice is drawn
            // twice as often.
            mTextures.push_back(TextureManager::getManager()->getTexture(path, SharedPtr<Callback>(),
                                                                         FileManager::PP_USE_TAGS, false));
        }
    }
}

void ParticleEmitter::_readParticles(xmlNode* particles)
{
    using namespace ContentAttributes;
    // Counts emission events, not particles. 0 stops emission and a negative number means no
    // limit.
    readInt(particles, "number", mParticlesLeft);
    for (xmlNode* child = particles->children; child != nullptr; child = child->next) {
        // Text and comment nodes between the elements have to go first, since the last branch
        // below would try to read attributes from them.
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        char const* name = reinterpret_cast<char const*>(child->name);
        Vector2 vlo, vhi;
        float lo = 0.0f;
        float hi = 0.0f;
        // The elements with their own format are tested first. The final branch accepts whatever
        // is left with a readable min, so a new element that is not a scalar range belongs above
        // it.
        if (isElement(child, "Size")) {
            if (readVectorRange(child, vlo, vhi)) setSizeRange(vlo, vhi);
        } else if (isElement(child, "StartSize")) {
            if (readVectorRange(child, vlo, vhi)) setStartSizeRange(vlo, vhi);
        } else if (isElement(child, "GrowToSize")) {
            if (readVectorRange(child, vlo, vhi)) setGrowToSizeRange(vlo, vhi);
        } else if (isElement(child, "Directions")) {
            for (xmlNode* d = child->children; d != nullptr; d = d->next) {
                if (!isElement(d, "Direction") || !readFloatRange(d, lo, hi)) {
                    continue;
                }
                if (isDegrees(lo) && isDegrees(hi) && lo <= hi) {
                    addDirectionRangeDegrees(lo, hi);
                } else {
                    logSkipped("Direction", "needs 0 <= min <= max < 360");
                }
            }
        } else if (isElement(child, "SizeSlerp")) {
            int start = 0;
            if (readInt(child, "start", start)) {
                // A missing end takes over the start value, so one attribute sets both ends.
                int end = start;
                readInt(child, "end", end);
                setSizeSlerp(start != 0, end != 0);
            }
        } else if (isElement(child, "Apex")) {
            if (readFloat(child, "start", lo)) {
                hi = lo;
                readFloat(child, "end", hi);
                if (lo <= hi) {
                    setApexTimeSpan(lo, hi);
                } else {
                    logSkipped(name, "start after end");
                }
            }
        } else if (readFloatRange(child, lo, hi)) {
            // The scalar ranges: all need min <= max.
            if (lo > hi) {
                logSkipped(name, "min above max");
            } else if (isElement(child, "Speed")) {
                setSpeedRange(lo, hi);
            } else if (isElement(child, "ScreenSpeed")) {
                setScreenSpeedRange(lo, hi);
            } else if (isElement(child, "ParticlesPerSecond")) {
                // A rate beyond any screen's use would make one update emit for ever.
                if (lo > kMaxParticlesPerSecondFromFile) {
                    logSkipped(name, "out of range");
                } else {
                    setParticlesPerSecond(lo, hi);
                }
            } else if (isElement(child, "Mass")) {
                setMassRange(lo, hi);
            } else if (isElement(child, "Angle")) {
                // The order of the two values has been checked already; just the limits of the
                // circle remain.
                if (isDegrees(lo) && isDegrees(hi)) {
                    setAngleRange(lo, hi);
                } else {
                    logSkipped(name, "needs degrees in [0, 360)");
                }
            } else if (isElement(child, "Omega")) {
                setOmegaRange(lo, hi);
            } else if (isElement(child, "LifeTime")) {
                setLifeTimeRange(lo, hi);
            } else if (isElement(child, "FadeTime")) {
                setFadeTimeRange(lo, hi);
            }
        }
    }
}

// ---- frame -----------------------------------------------------------------

void ParticleEmitter::update(float dt)
{
    // Time is not collected while one of these conditions fails, so an emitter that is switched on
    // again does not release a burst for the pause.
    if (mActive && mParticlesLeft != 0 && mInterval != 0.0f && !mTextures.empty()) {
        mAccumulator += dt;
        float const due = mAccumulator / mInterval;
        if (due >= 1.0f) {
            float const whole = std::trunc(due);
            // With an interval of 0.05 and 0.12 collected, due is 2.4: two events fire and 0.02
            // stays for the next frame. This has to come before the loop, because _emitEvent sets
            // mInterval anew.
            mAccumulator -= mInterval * whole;
            // The counter is a double because a float counter stops growing at 16777216. The loop
            // ends early once the allowed events are used up.
            for (double e = 0.0; e < whole && mParticlesLeft != 0; e += 1.0) {
                _emitEvent();
                // A negative count is left alone, otherwise unlimited emission would keep counting
                // down.
                if (mParticlesLeft > 0) {
                    --mParticlesLeft;
                }
            }
        }
    }
    // A frame without time (the screens' first update, the pause overlay's)
    // takes no step: the step would move every particle a whole displacement
    // and divide by zero. Nor does it add gravity, which only that step
    // clears: forces would pile up over such frames.
    if (dt == 0.0f) {
        return;
    }
    // Particles emitted above take their first step in this same frame. Gravity is added after it
    // and so acts from the next step on.
    mParticleSet.updateParticles(dt);
    Vector2 const force = mGravity * mGravityFactor;
    for (int i = 0; i <= mParticleSet.getLastIndexToVisit(); ++i) {
        Particle& particle = mParticleSet.mParticles[size_t(i)];
        if (particle.mAlive && particle.mFlag) {
            particle.mForce += force;
        }
    }
}

// One event chooses a zone, a spawn point and a base direction, then emits the zone's whole ring
// from them. Size, speed, mass and the other properties are drawn separately for each particle.
// There must be at least one texture, which update() has checked.
void ParticleEmitter::_emitEvent()
{
    Vector2 const worldPosition = getWorldPosition();
    Vector2 const worldScale = getWorldScale();
    // With no zones in the list this default zone is used and the particles start at the emitter's
    // own position.
    EmitterZone zone;
    Vector2 spawn = worldPosition;
    if (!mEmitterZones.empty()) {
        zone = mEmitterZones[size_t(std::rand()) % mEmitterZones.size()];
        // Uniform in distance, not in area: the centre is favoured.
        float const phi = float(std::rand() % 10001) * 0.00062831852f;
        // With radius 50 a draw of 2500 gives a distance of 12.5. Half of the points fall within
        // half the radius, which is a quarter of the area.
        float const rho = float(std::rand() % 10001) * zone.radius * 0.0001f;
        spawn = worldPosition + worldScale * (zone.position + Vector2(std::cos(phi), std::sin(phi)) * rho);
        // Centres the rectangle on the point: a width of 20 gives offsets from -10 to 10. It is
        // added to the circle, so a zone with both spreads over their sum.
        float const rx = randomUnit() * zone.rect.X - zone.rect.X * 0.5f;
        float const ry = randomUnit() * zone.rect.Y - zone.rect.Y * 0.5f;
        spawn += worldScale * Vector2(rx, ry);
    }
    float base = 0.0f;
    if (!mDirectionRanges.empty()) {
        auto const& range = mDirectionRanges[size_t(std::rand()) % mDirectionRanges.size()];
        base = randomIn(range.first, range.second);
    }
    int const ringCount = zone.ringParticles;
    for (int j = 0; j < ringCount; ++j) {
        float const speed =
            mUseScreenSpeed ? randomIn(mScreenSpeedMin, mScreenSpeedMax) : randomIn(mSpeedMin, mSpeedMax);
        // Scaled by the emitter's world scale at birth, so scaling the emitter later does not
        // resize particles already out.
        Vector2 const size = randomIn(mSizeMin, mSizeMax) * worldScale;
        Vector2 const growTo = randomIn(mGrowToSizeMin, mGrowToSizeMax) * worldScale;
        Vector2 const startSize = randomIn(mStartSizeMin, mStartSizeMax) * worldScale;
        float const mass = randomIn(mMassMin, mMassMax);
        float const angle = randomIn(mAngleMin, mAngleMax);
        float const omega = randomIn(mOmegaMin, mOmegaMax);
        float const lifetime = randomIn(mLifeTimeMin, mLifeTimeMax);
        float const fade = randomIn(mFadeTimeMin, mFadeTimeMax);
        // The modulo would divide by zero on an empty list.
        int const textureIndex = int(size_t(std::rand()) % mTextures.size());

        // Spreads the ring evenly over a full turn: four particles stand at 0, 90, 180 and 270
        // degrees, and their directions are turned further by the base angle.
        float const ringAngle = kTwoPi * float(j) / float(ringCount);
        Vector2 direction = transformVector(Vector2(std::cos(base + ringAngle), std::sin(base + ringAngle)));
        // The transform can change the length, so it is brought back to 1 and the speed stays the
        // one drawn.
        direction.normalise();
        Vector2 const velocity = direction * speed;
        Vector2 position = spawn;
        if (zone.ringRadius > 0.0f) {
            if (ringCount >= 2) {
                position += worldScale * Vector2(std::cos(ringAngle), std::sin(ringAngle)) * zone.ringRadius;
            } else {
                // A lone particle has no ring to stand on, so it is moved out along its own
                // direction of flight.
                Vector2 along = velocity;
                along.normalise();
                position += along * zone.ringRadius;
            }
        }
        int index = -1;
        // The speed is passed on as the gap between old and new position, while the velocity
        // argument stays zero. Anything that moves the position here must move the old one as
        // well, or the particle changes speed.
        mParticleSet.addParticle(mass, position, position - velocity, angle, size, Vector2::Zero, Vector2::Zero,
                                 lifetime, omega, textureIndex, index);
        // No slot was given, so this particle is dropped and the rest of the ring still tries. The
        // event counts against the limit all the same.
        if (index < 0) {
            continue;
        }
        Particle& particle = mParticleSet.mParticles[size_t(index)];
        // These values are not parameters of addParticle, so they are written into the slot
        // afterwards. The end size is replaced by the grow-to size, and the gravity flag is fixed
        // here for the particle's life.
        particle.mFlag = mHasGravity;
        particle.mStartSize = startSize;
        particle.mEndSize = growTo;
        particle.mFadeOutTime = fade;
        particle.mApexStart = mApexStart;
        particle.mApexEnd = mApexEnd;
        particle.mEaseStart = mSizeSlerpStart;
        particle.mEaseEnd = mSizeSlerpEnd;
    }
    // The rate pair holds the minimum twice, so this keeps the interval.
    float const rate = randomIn(mParticlesPerSecondMin, mParticlesPerSecondMax);
    // Takes effect when the next update works out what is due; the events already counted in the
    // current loop still run.
    mInterval = rate != 0.0f ? 1.0f / rate : 0.0f;
}

void ParticleEmitter::draw(SpriteBatch* batch)
{
    // Living particles hold positions in this list. _readTextures only appends to it, so those
    // positions stay valid when another file is loaded.
    std::vector<SharedPtr<Texture>> textures = mTextures;
    mParticleSet.drawParticles(*batch, textures, Color(255, 255, 255, 255), 100);
}

}  // namespace Ostra
