// Kessel::FluidConverter — decides which fluid the spouts and y-switches
// linked to it ("ConnectedConverter" in their level entries) emit: every
// particle they make is of the converter's current entry, with its dryness.
// The converter never touches particles itself; they bounce off its shapes
// as off any object.
//
// A static converter has one fixed fluid. A dynamic one ("ConverterType"
// "dynamic", which makes it interactive) holds a list and a lever: a tap
// pulls the lever down (150 degrees per second, sound 170); at -75 degrees
// (sound 171) the icon window squashes (0.3 s), rolls on to the next fluid
// (0.4 s) and settles (0.15 s), and only then does the next entry of the
// list (wrapping) become current. The lever springs back at 300 degrees per
// second once the pull is over. A tap during a switch does nothing.
//
// Property keys (after the base's): "ConverterType" ("static"/"dynamic", any
// case), "FluidType" (one fluid), "FluidType0", "FluidType1", ... (a list
// up to the first missing number, taking precedence; the stored property
// list is rewritten to hold exactly those keys), "StartingFluidType" (the
// first entry of the same fluid and dryness), "HandleSpriteIndex",
// "MaskSpriteIndex", "OutlineSpriteIndex". An empty list offers water.
//
// Pictures: six icon textures ("/Textures/Convert_Icon_Standalone_*.png"),
// the lever, mask and outline foreground sprites. Sprite indices come from
// content: one naming no foreground sprite is logged once and that picture
// (or the lever's motion) is skipped.
//
// Reports nothing; the world reads currentFluid() through the linked spouts.
// Main thread only.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluidDescription.h"

#include <utility>
#include <vector>

namespace Kessel {

class FluidConverter : public InteractiveObject {
public:
    enum ConverterType : int { CONVERTER_STATIC = 0, CONVERTER_DYNAMIC = 1 };
    enum SwitchState : int {
        CONVERTER_IDLE = 0,
        CONVERTER_PULL = 1,
        CONVERTER_SQUASH = 2,
        CONVERTER_ROLL = 3,
        CONVERTER_SETTLE = 4,
    };

    static constexpr int kPullSoundGroup = 170;
    static constexpr int kSwitchSoundGroup = 171;
    static constexpr float kPullSpeed = -150.0f * 0.017453292f;  // radians per second
    static constexpr float kReturnSpeed = 5.2359877f;              // radians per second
    static constexpr float kPulledAngle = -1.3089969f;             // -75 degrees
    static constexpr float kSquashTime = 0.3f;
    static constexpr float kRollTime = 0.4f;
    static constexpr float kSettleTime = 0.15f;
    static constexpr int kIconCount = 6;

    // Type OT_CONVERTER, off, not interactive; asks for the six icon textures.
    FluidConverter(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~FluidConverter() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Base step, the switch phases, the lever's return, the lever sprite.
    void update(float dt) override;
    using InteractiveObject::draw;
    // Static: the base's sprites. Dynamic: lever, icon through the mask, outline.
    void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // Starts a switch on an idle dynamic converter (sound 170).
    void handleTouchDown(Ostra::Vector2 const& p) override;
    // Notes the lever's rest position.
    void _initFinished() override;

    // The entry the linked spouts emit now: (fluid type, dryness); water with 0 for an empty list.
    std::pair<int, float> currentFluid() const;
    // Sets outputs[t] for every fluid t the converter can put out (its current one and its list's).
    void markOutputFluids(bool (&outputs)[KesselConstants::NUM_FLUID_TYPES]) const;
    // Places the lever sprite: its rest position turned by mHandleAngle, and the same angle.
    void _updateHandleSprite();
    // The icon of a fluid: steam, water, wet mud, dry mud (any dryness but 0), poison, ooze.
    Ostra::SharedPtr<Ostra::Texture> _fluidTypeAndDrynessToTexturePtr(int type, float dryness) const;
    // Index into mIcons of the same choice; -1 for a type outside 0..4.
    static int iconIndexFor(int type, float dryness);

    int mConverterType;
    std::vector<std::pair<int, float>> mFluidTypes;  // (KesselConstants::FluidType, dryness), never empty after setProperties
    int mCurrentFluid;                               // index into mFluidTypes
    Ostra::SharedPtr<Ostra::Texture> mIcons[kIconCount];
    int mMaskSpriteIndex;
    int mOutlineSpriteIndex;
    int mSwitchState;  // SwitchState
    int mHandleSpriteIndex;
    Ostra::Vector2 mHandleRestPosition;
    float mHandleAngle;    // radians, within [-pi/2, 0]
    float mDisplayIndex;   // the fluid the icon window shows; runs past mCurrentFluid during a switch
    Ostra::Vector2 mIconScale;
    float mSwitchTimer;    // seconds in the current phase

protected:
    // Seam for tests.
    virtual void _playSound(int group);

private:
    void _readFluidList(Ostra::PropertyList const& list);
    // Fetches the three sprites the indices name (null, logged, when one names none).
    void _fetchSprites();

    Ostra::Sprite* mHandle;   // not owned (the base's); null until loaded or when missing
    Ostra::Sprite* mMask;
    Ostra::Sprite* mOutline;
};

}  // namespace Kessel
