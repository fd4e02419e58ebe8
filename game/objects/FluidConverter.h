// Tarrow::FluidConverter — selects which fluid the spouts linked to it emit
// (the spout reads the converter's current fluid type). It shows one sprite
// per fluid type. A static converter keeps its type; a dynamic one has a
// handle the player pulls: the handle swings back, the current fluid's sprite
// plays "OUT", the next type of the list becomes current and its sprite plays
// "IN", after which the handle can be pulled again.
//
// Handle states: idle (0) -> pulled (1, swings back at 150 degrees per second)
// -> at -75 degrees returning (2, forward at 300 degrees per second; "OUT"
// plays) -> "OUT" finished: next type, "IN" plays (3) -> "IN" finished: idle.
// A fluid sprite that lacks "OUT" or "IN" counts as finished at once, and a
// converter without a sprite for its current type switches at -75 degrees, so
// the handle never stays stuck.
//
// Sprite indices count in the foreground list; indices outside it are skipped.
// Owned by the world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/TC.h"

#include <vector>

namespace Tarrow {

class FluidConverter : public InteractiveObject {
public:
    enum ConverterType : int { CONVERTER_STATIC = 0, CONVERTER_DYNAMIC = 1 };
    enum HandleState : int { HANDLE_IDLE = 0, HANDLE_PULLED = 1, HANDLE_RETURNING = 2, HANDLE_NEW_SPRITE = 3 };

    static constexpr float kPullSpeedDegrees = 150.0f;   // per second; returning is twice as fast
    static constexpr float kPulledAngle = -1.3089969f;   // -75 degrees

    // Kind 7, inactive, not interactive (a dynamic converter becomes interactive).
    FluidConverter(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then "ConverterType", "FluidType", "FluidType0"...,
    // "SpriteIndexWater", "SpriteIndexSteam", "SpriteIndexBlackOoze",
    // "HandleSpriteIndex" and "StartingFluidType". The current index restarts
    // at 0 (or at "StartingFluidType"); an empty list becomes [water].
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step, then the handle's swing.
    void update(float dt) override;
    // A dynamic converter whose handle is idle becomes pulled; nothing else.
    void handleTouchDown(Ostra::Vector2 const& p) override;
    // Listens to the fluid sprites, shows the current one, notes the handle's rest.
    void _initFinished() override;

    // The fluid the linked spouts emit now.
    TC::FluidType getCurrentFluidType() const;

    // Moves the current index by `step` (wrapping), shows the current type's
    // sprite playing "IN" and hides the others.
    void _updateFluidSprite(int step);
    // Places the handle sprite: its rest position turned by mHandleAngle about the origin.
    void _updateHandleSprite();
    // Sprite animation events (SpriteAnimationEventCallbackParameters*).
    void _animationEvent(void* data);

    int mConverterType;
    std::vector<TC::FluidType> mFluidTypes;  // cycled through in order
    int mCurrentIndex;
    int mFluidSprites[TC::NUM_FLUID_TYPES];  // foreground sprite per fluid type; -1 none
    int mHandleState;
    int mHandleSprite;
    Ostra::Vector2 mHandleRest;  // the handle sprite's local position after loading
    float mHandleAngle;          // radians, 0 at rest, negative when pulled

private:
    bool _validSprite(int index) const;
    bool _anyFluidSprite() const;
    // Plays `name` on a fluid sprite; false when the sprite has no such animation.
    bool _play(int index, char const* name);
    void _outFinished();
};

}  // namespace Tarrow
