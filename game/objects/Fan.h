// Tarrow::Fan — the machine around a vacuum zone: a fan whose blades spin up
// and down, or a vacuum cleaner that rattles while it runs, with gear sprites
// that turn faster the stronger the zone.
//
// It runs while its source's vacuum is on: its own vacuum, or that of the
// drain spout connected to it. Each change of running is reported once to
// mFanCallback (an InteractiveObject::VacuumSwitchedParameters*: source, sound
// kind 1 with a drain else 0, on), and every update of a running source to
// mFanParticleCallback (an InteractiveObject::VacuumRunningParameters*:
// source, sound kind) so the world emits wind particles. The source in both
// is the drain when one is connected, else the fan.
//
// "Gears" name foreground sprites and "Fans" background sprites; indices that
// name no sprite are ignored. The drain is not owned; the world tells the fan
// through notifyObjectDestroyed before deleting it. Callbacks must not delete
// the fan. Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include <vector>

namespace Tarrow {

class Spout;

class Fan : public InteractiveObject {
public:
    enum FanType : int {
        FAN_TYPE_FAN = 0,
        FAN_TYPE_VACUUM = 1,
    };

    // Kind 5, not active, not interactive.
    Fan(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys, then "Gears", "FanType" and "Fans".
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step; gears, rattle and blades; follows the source's vacuum.
    void update(float dt) override;
    // Keeps the particle and pushes it out of the solid polygons.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Forgets the drain when it is about to be deleted.
    void notifyObjectDestroyed(InteractiveObject* object) override;
    void _initFinished() override;

    // The drain spout whose vacuum the fan follows from now on (null: its own).
    void connectDrain(Spout* drain);
    // Reports a change of running to mFanCallback, then takes it.
    void _setState(bool on);

    bool mOn;      // running
    int mFanType;  // FanType
    std::vector<int> mGears;      // foreground sprite indices
    std::vector<int> mFanBlades;  // background sprite indices
    Ostra::SharedPtr<Ostra::Callback> mFanCallback;          // set by the level loader
    Ostra::SharedPtr<Ostra::Callback> mFanParticleCallback;  // set by the level loader
    Spout* mDrain;  // not owned; null without a drain
    std::vector<Ostra::Vector2> mRestPositions;  // per foreground sprite, when loading finished
    std::vector<float> mRestAngles;

private:
    // The object whose vacuum the fan follows: the drain, or the fan.
    InteractiveObject* _source();
    int _soundKind() const { return mDrain != nullptr ? 1 : 0; }
    Ostra::Sprite* _foreground(int index) const;
    Ostra::Sprite* _background(int index) const;
    bool _isGear(int index) const;
};

}  // namespace Tarrow
