// Tarrow::Door — one intake of a goal portal (kind 4, "door").
//
// Generators are linked to the door as inputs; every particle a linked
// generator takes counts towards the door. Progress shows on a panel of 20
// indicator lights (four columns of five) shared equally among the inputs:
// one light comes on every 0.025 s until the lights match the deliveries,
// with rising tones as rows fill. The door is on once its lit count reaches
// every input's share (a door without inputs is on at once); it then runs the
// light show chosen by "DoorAnimation" ("Blink", "BlinkAlt", "Pulse"), opens
// when its portal tells it to and fades its frame when told. Deliveries
// arriving within two seconds of the panel filling count as overflow.
//
// The panel lies between two marker sprites ("LightUpperLeft",
// "LightLowerRight": foreground sprite indices, hidden once loaded); without
// markers no light ever comes on. "DoorSpriteIndex" names the sprite playing
// "CLOSED" and "OPEN", "DoorFrameIndex" the sprite that fades.
//
// Links: addGenerator / removeGenerator keep both sides (Generator::addDoor,
// removeDoor); door and generator unlink each other when either is deleted.
// Sounds: tones of group 20, the opening of group 22, the full-panel loop of
// group 21 (held by the door).
// Ownership: the world owns the door (the portal only points at it); the door
// owns nothing it points at. Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/TC.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Math/Color.h"

#include <set>
#include <vector>

namespace Tarrow {

class Generator;

class Door : public InteractiveObject {
public:
    // One linked generator.
    struct InputData {
        Generator* generator;  // not owned
        int received;          // particles counted
        int share;             // lights reserved for this input: 20 / number of inputs
        float timer;           // 2.0 when added, 0 after each counted delivery
    };

    static const Ostra::Color COLOR_BOTTOM_HEAT;
    static const Ostra::Color COLOR_TOP_HEAT;
    static const Ostra::Color COLOR_BOTTOM_COOL;
    static const Ostra::Color COLOR_TOP_COOL;
    static const Ostra::Color COLOR_OFF;

    static constexpr int kLightCount = 20;
    static constexpr int kLightRows = 5;
    static constexpr int kLightColumns = 4;
    // Deliveries are still counted (as overflow) this long after the panel filled.
    static constexpr float kOverflowWindow = 2.0f;

    enum DoorAnimation : int {
        ANIM_BLINK = 1,
        ANIM_BLINK_ALT = 2,
        ANIM_PULSE = 3,
    };

    // The hum a door loops while its light is on.
    static constexpr int kLoopSoundGroup = 21;

    // Off, not interactive, kind 4; asks for its loop sound (group 21).
    Door(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    // Unlinks itself from every generator still linked.
    ~Door() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Collects deliveries, lights the panel, plays tones, runs the show and the fade.
    void update(float dt) override;
    // The base's drawing only (the lights are drawn by the portal).
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // The door sprite plays "CLOSED"; 20 lights off; the markers are read and hidden.
    void _initFinished() override;

    // Links a generator as a new input (null is ignored; one already linked
    // becomes a second input); every input's share becomes 20 / number of inputs.
    void addGenerator(Generator* generator);
    // Unlinks a generator (all its inputs); true when it was linked.
    bool removeGenerator(Generator* generator);
    bool hasGenerator(Generator* generator) const;
    // The generators in input order.
    std::vector<Generator*> getGenerators() const;
    // The union of the inputs' accepted fluids.
    std::set<TC::FluidType> getAcceptableFluids() const;
    // Particles counted beyond each input's share, summed.
    int getOverflow() const;
    // Plays "OPEN" and sound group 22, once, and only with a door sprite.
    void open();
    // Starts fading the frame in (true) or out (false).
    void fadeDoor(bool in);
    // Blinks every light `count` times between c1 and c2 (silent: no tones).
    void flashAllLights(Ostra::Color const& c1, Ostra::Color const& c2, int count, bool silent);
    // The 20 lights as coloured quads on batch layer 0; front layer only.
    void drawLights(Ostra::SpriteBatch* batch, DrawLayer layer);
    // Heat colours when the last input's largest accepted fluid is steam, cool
    // colours for water or black ooze; unchanged without one.
    void _setLightColors();

    // Whether the door is on (every input's share lit).
    bool isOn() const { return mActive; }
    // Whether deliveries already made are still being counted: lights remain
    // to come on for them (one per 0.025 s), a linked generator holds
    // deliveries the door has not read yet, or the lights have reached every
    // input's share and the on flag follows at the next update.
    bool isCountingDeliveries() const;
    // Light index lit as the u-th (u from 0): 15-19, 10-14, 5-9, 0-4.
    static int lightingOrder(int u);
    // The centre and size of light `index` in world space (door position plus marker offsets).
    void lightGeometry(int index, Ostra::Vector2& centre, Ostra::Vector2& size);
    // The colour light `index` shows now.
    Ostra::Color lightColor(int index) const;

    std::vector<InputData> mInputs;
    int mDoorFrameIndex;     // "DoorFrameIndex"
    int mDoorSpriteIndex;    // "DoorSpriteIndex"
    bool mOpened;
    int mLightUpperLeft;     // "LightUpperLeft"; -1 none
    int mLightLowerRight;    // "LightLowerRight"
    Ostra::Vector2 mUpperLeftPosition;   // local positions of the markers
    Ostra::Vector2 mLowerRightPosition;
    float mBlinkTimer;
    int mShowState;          // 0 idle, 1 starting, 2 running
    Ostra::Color mBottomColor;
    Ostra::Color mTopColor;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mLoopSound;  // group 21
    float mLoopKeepAlive;
    float mRowSoundCooldown;
    int mDoorAnimation;      // DoorAnimation
    float mFullTimer;        // seconds since every light was lit
    float mFadeLevel;        // 0 hidden, 0.5 fully shown
    int mFadeState;          // 0 none, 1 in, 2 out
    int mNumLights;
    int mLitCount;
    int mLightTarget;  // lights the deliveries counted so far call for
    float mLightStepTimer;
    int mFlashCount;
    int mFlashesLeft;
    bool mFlashSilent;
    Ostra::Color mFlashColor1;
    Ostra::Color mFlashColor2;
    std::vector<bool> mLightBits;

    // The sound manager's answer for the loop sound.
    void _gotSE(void* data);

protected:
    // Plays a one-shot of `group` (a seam for tests).
    virtual void _playSound(int group, float volume, float pitch);

private:
    void _tone(bool allLit);
    void _blink();
    void _runShow();
    void _updateFade(float dt);
    bool _validSprite(int index) const;
    Ostra::Lifeline<Door> mDoorLifeline;
};

}  // namespace Tarrow
