// Kessel::IcyHot — a hot or cold fixture (a cold one may be an icicle) that
// turns steam back into water.
//
// Whatever its temperature, every steam particle that touches it disappears
// (remove = true) and one water particle is queued; the queue drips at
// "ParticlesPerSecond" from the object's mouths ("SpawnOffset%i", picked by
// percent ranges from "SpawnOffsetProbability%i"), straight down the world's
// y axis at "ParticleSpeed". Other fluids bounce off it. Each caught particle
// is reported to mStateCallback (an IcyHotReport*). A drip the fluids refuse
// (full set) stays queued for the next update.
//
// Pictures: foreground sprite 0 is the glow, drawn multiplied into the scene
// with a brightness swinging between 128 and 192 over ten seconds
// ("ShowGlow" 0 keeps it opaque white); foreground sprite 1 is the body, which
// on an icicle plays "ICICLE_IDLE" and every ten seconds "ICICLE_SHINE". A
// definition lacking either sprite is logged once and that picture is skipped.
//
// The object does not own the fluids it drips into (null: it catches but
// never drips). Main thread only.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Containers/RingBuffer.h"

#include <deque>
#include <utility>
#include <vector>

namespace Kessel {

class IcyHot : public InteractiveObject {
public:
    enum TemperatureType : int { TEMPERATURE_COLD = 0, TEMPERATURE_HOT = 1 };
    // mIcyObjectType: 0 marks an icicle; anything else is a plain fixture.
    enum IcyObjectType : int { ICY_OBJECT_ICICLE = 0, ICY_OBJECT_PLAIN = 1 };

    static constexpr int kRecentParticles = 5;
    static constexpr float kShinePeriod = 10.0f;    // seconds between an icicle's shines
    static constexpr float kGlowHalfPeriod = 5.0f;  // seconds from dim to bright

    // What mStateCallback receives; valid during the call.
    struct IcyHotReport {
        int code;                 // always 1: a steam particle was caught
        Ostra::Vector2 position;  // where the caught particle was
    };

    // Type OT_ICY_HOT, off, not interactive; drips into `fluids` (not owned, may be null).
    IcyHot(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, Fluids* fluids);

    // Base keys, then "TemperatureType", "ObjectType", "ParticleSpeed",
    // "ParticlesPerSecond", "OffsetVariation", the spawn offsets and
    // "ShowGlow"; then the glow starts at a random phase, or sprite 0 turns
    // opaque white without it.
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step, an icicle's shine, the glow, then the drips that are due.
    void update(float dt) override;
    using InteractiveObject::draw;
    // Sprite 0 multiplied into what lies below (dst colour, 1 - src alpha),
    // then sprite 1 with the usual blending; other foreground sprites are not drawn.
    void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // Steam is caught (remove = true, reported, water queued); other fluids bounce.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Fetches the two sprites; an icicle's body starts "ICICLE_IDLE".
    void _initFinished() override;

    // Appends a mouth (object units) whose percent range is the probability x
    // 100 (whole part) wide: the first [0, a - 1], each later one [h + 1,
    // h + 1 + a] after the previous high end h.
    void addOffsetToMouthWithProbability(Ostra::Vector2 const& offset, float probability);
    // A cold icicle.
    bool isIcicle() const { return mTemperatureType == TEMPERATURE_COLD && mIcyObjectType == ICY_OBJECT_ICICLE; }

    std::vector<Ostra::Vector2> mOffsetsToMouth;     // object units
    std::vector<std::pair<int, int>> mMouthRanges;  // inclusive percent range of each mouth
    Ostra::RingBuffer<ParticleDescription> mRecentParticles;  // the last five drips
    float mOffsetVariation;     // largest sideways jitter of a drip, world units
    Fluids* mFluids;            // not owned
    float mParticleSpeed;       // world units per second, downwards
    std::deque<int> mParticleQueue;  // fluid types waiting to drip, front first
    int mParticlesPerSecond;
    float mEmitAccumulator;     // fraction of a drip carried to the next update
    int mTemperatureType;       // TemperatureType
    int mIcyObjectType;         // IcyObjectType
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the world; gets an IcyHotReport*
    float mShineTimer;          // seconds since an icicle's last shine
    bool mShowGlow;
    float mGlowPhase;           // 0..5 seconds
    bool mGlowRising;

private:
    void _drip(int count, float dt);
    // Pushes the recent drips within `h` (the drip's interaction distance) out
    // of the way of a new one at `p`, keeping their velocity.
    void _pushRecentApart(Ostra::Vector2 const& p, float h);

    Ostra::Sprite* mGlow;  // foreground sprite 0, or null
    Ostra::Sprite* mBody;  // foreground sprite 1, or null
};

}  // namespace Kessel
