// Ostra::ParticleEmitter — a scene-graph node that owns a ParticleSet and fills
// it with sprite particles at a steady rate, from random emission zones placed
// relative to the node, each property drawn at random from a range.
//
// Settings come from an emitter file (XML, root "Emitter"; see loadFromXML) or
// from the setters. The owner calls update(dt) every frame and draw(batch) in
// its draw pass; skeleton actors switch emitters on and off through the public
// fields. Randomness is the C library's rand(), never seeded here.
//
// Emitter files are content: an element whose values cannot be used (a range
// whose minimum exceeds its maximum, an angle outside [0, 360), an unusable
// name or particle count) is logged and skipped. A file that cannot be read is
// a failed load; one whose root is not "Emitter" changes nothing but is read.
// An emitter without textures emits nothing.
//
// Ownership: the emitter owns its particle set, zones and direction ranges; it
// shares its textures with the texture manager. Deleting an emitter unlinks it
// from its parent node. A file answer that arrives after the emitter was
// deleted is dropped. Game thread only.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/Node.h"

#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

namespace Ostra {

class SpriteBatch;

class ParticleEmitter : public Node {
public:
    // Where particles are born, relative to the node (scaled by the node's
    // world scale, not turned by its angle).
    struct EmitterZone {
        Vector2 position;       // centre of the zone
        float radius = 0.0f;    // a random point this far at most from the centre
        Vector2 rect;           // full width and height of a rectangle around that point
        int ringParticles = 1;  // particles per emission event, spread evenly around a circle
        float ringRadius = 0.0f;  // distance of the ring particles from the spawn point
    };

    // Limits for values read from files (larger ones are logged and skipped).
    static constexpr int kMaxParticlesFromFile = 65536;
    static constexpr int kMaxRingParticlesFromFile = 1024;
    static constexpr float kMaxParticlesPerSecondFromFile = 1.0e6f;

    // Defaults as documented on the fields; a particle set of `maxParticles`
    // slots (usually 0, sized later by the file's "maxParticles").
    explicit ParticleEmitter(int maxParticles);
    // Unlinks itself from its parent node, if any.
    ~ParticleEmitter() override;

    ParticleEmitter(ParticleEmitter const&) = delete;
    ParticleEmitter& operator=(ParticleEmitter const&) = delete;

    // Reads an emitter file (platform tags used). `loaded` (may be empty) is
    // invoked with a bool* once the file is read: false when it could not be
    // read, otherwise true (also when it was not an emitter and changed nothing).
    void loadFromXML(std::string const& path, SharedPtr<Callback> loaded);

    // Emits what is due (active, events left, a non-zero interval and at least
    // one texture), then, unless dt is 0, steps the particle set and adds
    // gravity to every live particle that carries the gravity flag.
    void update(float dt);
    // Every live particle with its texture, white, on layer 100.
    void draw(SpriteBatch* batch);

    // Range setters. Preconditions (asserted): min <= max; directions and
    // angles in [0, 360) degrees; apex start <= end.
    void addDirectionRangeDegrees(float minDir, float maxDir);
    void setSpeedRange(float minSpeed, float maxSpeed);
    void setScreenSpeedRange(float minSpeed, float maxSpeed);
    void setMassRange(float minMass, float maxMass);
    void setAngleRange(float minAngle, float maxAngle);
    void setOmegaRange(float minOmega, float maxOmega);
    void setLifeTimeRange(float minLifeTime, float maxLifeTime);
    void setFadeTimeRange(float minFadeTime, float maxFadeTime);
    void setApexTimeSpan(float startApexTime, float endApexTime);
    // Rate in particles per second; only the minimum is used. interval =
    // 1 / min, or 0 (no emission) for 0. Asserts min <= max.
    void setParticlesPerSecond(float minPPS, float maxPPS);
    // Size after growth; also sets the grow-to size range to the same.
    void setSizeRange(Vector2 const& minSize, Vector2 const& maxSize);
    void setStartSizeRange(Vector2 const& minSize, Vector2 const& maxSize);
    void setGrowToSizeRange(Vector2 const& minSize, Vector2 const& maxSize);
    void setSizeSlerp(bool start, bool end);
    // Gravity force; also sets mHasGravity.
    void setGravity(Vector2 const& force);

    float getInterval() const { return mInterval; }
    float getAccumulator() const { return mAccumulator; }
    Vector2 const& getGravity() const { return mGravity; }
    std::vector<std::pair<float, float>> const& getDirectionRanges() const { return mDirectionRanges; }
    ParticleSet& getParticleSet() { return mParticleSet; }
    ParticleSet const& getParticleSet() const { return mParticleSet; }
    bool getStartSlerp() const { return mSizeSlerpStart; }
    bool getEndSlerp() const { return mSizeSlerpEnd; }

    // File answer; public only so a callback can reach it.
    void _fileRead(void* readFileCallbackParameters);

    std::vector<SharedPtr<Texture>> mTextures;  // each particle picks one at random
    std::vector<EmitterZone> mEmitterZones;     // none: particles start at the node
    float mGravityFactor;  // multiplies the gravity force; 1 (screen-space actors negate it)
    int mParticlesLeft;    // emission events still allowed; -1 = unlimited
    bool mHasGravity;      // a gravity force was given
    bool mActive;          // emission on
    bool mUseScreenSpeed;  // take the screen speed range (screen-space actors)

private:
    // Applies a parsed document; unusable elements are logged and skipped.
    void _applyDocument(xmlNode* root);
    void _readZones(xmlNode* zones);
    void _readTextures(xmlNode* textures);
    void _readParticles(xmlNode* particles);
    void _emitEvent();
    void _finishLoad(bool ok);

    Vector2 mSizeMin, mSizeMax;
    Vector2 mStartSizeMin, mStartSizeMax;
    Vector2 mGrowToSizeMin, mGrowToSizeMax;
    std::vector<std::pair<float, float>> mDirectionRanges;  // radians
    float mSpeedMin, mSpeedMax;
    float mScreenSpeedMin, mScreenSpeedMax;
    float mParticlesPerSecondMin, mParticlesPerSecondMax;  // both hold the minimum rate
    float mMassMin, mMassMax;
    float mAngleMin, mAngleMax;  // degrees
    float mOmegaMin, mOmegaMax;  // degrees per step
    float mLifeTimeMin, mLifeTimeMax;
    float mFadeTimeMin, mFadeTimeMax;
    Vector2 mGravity;
    float mApexStart, mApexEnd;
    bool mSizeSlerpStart, mSizeSlerpEnd;
    SharedPtr<Callback> mLoadedCallback;
    float mInterval;     // seconds between emission events; 0 = none
    float mAccumulator;  // time not yet spent on emission events
    ParticleSet mParticleSet;
    Lifeline<ParticleEmitter> mLifeline;
};

}  // namespace Ostra
