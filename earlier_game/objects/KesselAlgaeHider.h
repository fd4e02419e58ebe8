// Two level objects that a fluid cleans away.
//
// Kessel::AlgaeHider lies under algae: while the level loads, the world scans
// the free grid cells inside its shapes and hands them to addAlgae until it
// answers false ("AlgaeCount" dots at most). Steam, water and mud pass through
// it untouched. Each contaminated-water particle that reaches it is used up
// and removes the most recently added dot; a lava particle is used up and
// removes every dot (then reports that it burnt the hider clean). Every
// removed dot is reported (code 3, an AlgaeReport*) so that the world clears
// it from the level.
//
// Kessel::DirtyWall is a solid, dirty object that the first touch of water,
// contaminated water or lava washes away: it plays its sound once, throws off
// dirt (one DirtReport per piece, 150 a second at first, none from half way)
// and fades out over two seconds, then marks itself mDead. Every water
// particle that touches it turns to mud at the wall's next update, unless its
// slot has been freed or reused by another particle since (the slot's stamp
// tells; such an entry is dropped).
//
// Neither object owns the fluids. Callbacks must not delete the object.
// Main thread only.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluids.h"

#include <vector>

namespace Kessel {

class AlgaeHider : public InteractiveObject {
public:
    enum AlgaeReportCode : int {
        ALGAE_DOT_REMOVED = 3,
        ALGAE_BURNT = 4,
    };

    // What mStateCallback receives; valid during the call.
    struct AlgaeReport {
        int code;                 // AlgaeReportCode
        AlgaeHider* hider;
        Ostra::Vector2 position;  // the particle that did it; (0, 0) for removeAll and code 4
        GridCell cell;            // the removed dot; (0, 0) for code 4
        bool batch;               // one of several dots removed at once, and always for code 4
    };

    // Type OT_ALGAE_HIDER, off, not interactive, room for no dot until "AlgaeCount".
    AlgaeHider(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys, then "AlgaeCount" (int).
    void setProperties(Ostra::PropertyList const& list) override;
    // The base step only.
    void update(float dt) override;
    // Steam, water, mud: kept and passed through. Contaminated water: used up,
    // newest dot removed. Lava: used up, every dot removed (batch), then code 4
    // when it removed any.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void _initFinished() override;

    // Keeps `cell` while fewer than mAlgaeCount dots are held; whether there is still room afterwards.
    bool addAlgae(GridCell cell);
    // Removes and reports (code 3, not batch) every dot, newest first.
    void removeAll();

    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the world; gets an AlgaeReport*
    int mAlgaeCount;                    // most dots the hider holds
    std::vector<GridCell> mAlgaeCells;  // the dots still on it, in the order added

private:
    void _removeNewest(Ostra::Vector2 const& position, bool batch);
    void _report(int code, Ostra::Vector2 const& position, GridCell cell, bool batch);
};

class DirtyWall : public InteractiveObject {
public:
    static constexpr int kWashSoundGroup = 302;
    static constexpr float kDirtPerSecond = 150.0f;  // at the first touch
    static constexpr float kFadeSeconds = 2.0f;

    // What mStateCallback receives, once per piece of dirt; valid during the call.
    struct DirtReport {
        Ostra::Vector2 position;  // the wall's world position
        float angle;              // its world angle
        Ostra::Vector2 area;      // mParticleArea
    };

    // Base type id (OT_BASE), off, not interactive; converts into `fluids` (not owned, may be null).
    DirtyWall(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, Fluids* fluids);

    // Base keys, then "ParticleArea" (vector).
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step; recorded water becomes mud; then, once touched, dirt and the fade.
    void update(float dt) override;
    // Water, contaminated water, lava: the first touch plays the sound and
    // starts the wash; water is recorded to become mud. Always solid (remove = false).
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void _initFinished() override;

    Fluids* mFluids;  // not owned
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the world; gets a DirtReport*
    bool mTouched;            // a cleaning fluid has reached the wall
    float mLife;              // 1 to 0 over the two seconds after the first touch
    float mDirtAccumulator;   // pieces of dirt owed, fractions carried over
    Ostra::Vector2 mParticleArea;
    std::vector<ParticleDescription> mWaterHits;  // water that touched since the last update, stamped at contact

private:
    Ostra::Sprite* mPicture;  // foreground sprite 0, or null
};

}  // namespace Kessel
