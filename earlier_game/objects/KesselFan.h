// Kessel::Fan — the machinery that goes with a vacuum zone (object type 12):
// a fan that blows, a vacuum that sucks ("FanType" "vacuum") or the pump of a
// drain. The force on the fluid is the vacuum zone's own (InteractiveObject);
// the fan animates the machine while its driving vacuum is on — gear sprites
// ("Gears", foreground indices) turn faster the stronger the zone, fan blades
// ("Fans", background indices) spin up and run down over two seconds, a
// vacuum-type machine shakes, and linked pumps squash and stretch about their
// pivots — and it reports to the world.
//
// The driving vacuum is that of the linked drain spout (connectDrain) when
// there is one, otherwise the fan's own. The fan follows it one update late:
// at the end of each update a change is reported once to mStateCallback
// (FanReport*), and every update while running to mActivityCallback
// (FanActivityReport*). In both the object is the drain when linked, else the
// fan, and kind is 1 with a drain, 0 without: the world keeps one machine
// sound per kind.
//
// "Gears" and "Fans" come from content: an index naming no sprite of its list
// is logged at the end of the load and dropped. The drain and the pumps are
// not owned; the world deletes them with the fan. Callbacks must not delete the
// fan. Main thread only, inside the world's fixed step.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"

#include <vector>

namespace Kessel {

class Spout;

class Fan : public InteractiveObject {
public:
    // One linked pump: it squashes about its pivot, which stays on the anchor.
    struct PumpInfo {
        InteractiveObject* pump;   // not owned
        Ostra::Vector2 anchor;     // the pump's pivot in the fan's object space
        float angleOffset;         // pump world angle minus the fan's when linked, radians
        Ostra::Vector2 rootPosition;  // the pivot in the pump's object space ("PumpRootPosition")
        Ostra::Vector2 baseScale;     // the pump's local scale when linked
    };

    // Start and stop report; valid during the call.
    struct FanReport {
        InteractiveObject* object;  // the drain when linked, else the fan
        int kind;                   // 1 with a drain, 0 without
        bool on;
    };

    // Running report, every update while running; valid during the call.
    struct FanActivityReport {
        InteractiveObject* object;
        int kind;
    };

    // Type OT_FAN, off, not interactive.
    Fan(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~Fan() override;

    // Base keys (the vacuum among them), then "Gears" and "Fans" (integers
    // separated by spaces, appended) and "FanType".
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step; gears, pumps and shake while running; blades; then follows the drive.
    void update(float dt) override;
    // The base collision response; nothing is swallowed.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Checks the indices, records the rest poses, stills the blades.
    void _initFinished() override;

    // The drain whose vacuum drives the fan (null unlinks).
    void connectDrain(Spout* drain);
    // Links a pump, keeping its pivot where it is now relative to the fan.
    void connectPump(InteractiveObject* pump);
    // Unlinks `object` as drain or pump; the world calls it before deleting an object.
    void forgetObject(InteractiveObject* object);
    // Reports a change of running, then records it.
    void _setState(bool on);
    // The vacuum flag that drives the fan: the drain's when linked, else its own.
    bool drivingVacuumOn() const;

    bool mFanOn;
    bool mIsVacuum;  // "FanType" "vacuum": shakes while running
    std::vector<int> mGears;      // foreground sprite indices
    std::vector<int> mFanBlades;  // background sprite indices
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;     // FanReport*; set by the world
    Ostra::SharedPtr<Ostra::Callback> mActivityCallback;  // FanActivityReport*; set by the world
    Spout* mDrain;  // not owned
    std::vector<PumpInfo> mPumps;
    std::vector<Ostra::Vector2> mSpriteRestPositions;  // every foreground sprite's, at load end
    std::vector<float> mSpriteRestAngles;

private:
    void _turnGears(float dt);
    void _movePumps(float f);
    void _shake(float f);
    void _spinBlades(float f);
    InteractiveObject* _reportedObject();
};

}  // namespace Kessel
