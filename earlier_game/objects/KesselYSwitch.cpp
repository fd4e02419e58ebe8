// The earlier game's y-switch: routing by position, the flip with its toggle
// turn, the plug wobble and the notices to the world.
#include "earlier_game/objects/KesselYSwitch.h"

#include "earlier_game/objects/KesselAngles.h"
#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>

using Ostra::PropertyList;
using Ostra::Vector2;
using PolygonGeometry::rotate;

namespace Kessel {

namespace {

float const kDegreesToRadians = 0.017453292f;
float const kPi = 3.14159265f;
float const kTwoThirdsPi = 2.0943952f;
// The toggle turns at 300 degrees per second: a flip takes 0.4 s.
float const kToggleSpeed = 300.0f * kDegreesToRadians;
// Seconds between pass notices and between plug pulses.
float const kNotifyPeriod = 0.1f;
float const kPulsePeriod = 0.2f;
// One full wobble per kPlugWobble seconds; 6 degrees and 0.45 units at most.
float const kWobbleRate = 2.0f * kPi / YSwitch::kPlugWobble;
float const kWobbleAngle = 0.10471976f;
float const kWobbleShift = 0.45f;

// Appends connections [from, to) of `all` to `out`, clipped to what exists.
void appendRange(std::vector<Spout::SpoutConnection> const& all, int from, int to,
                 std::vector<Spout::SpoutConnection>& out)
{
    // With three connections and a to of 5 the copy stops at 3, and a negative from starts at 0. A
    // from at or past the end adds nothing, so bad indices from content never read outside the
    // list.
    int const last = std::min(to, int(all.size()));
    for (int i = std::max(0, from); i < last; ++i) {
        out.push_back(all[size_t(i)]);
    }
}

}  // namespace

// Starts in position true, which closes the left inlet. With the first left outlet at 0 and the
// first right at 1, no connection is shared, connection 0 is the left outlet and the rest are
// right ones.
YSwitch::YSwitch(Vector2 position, float angle, Vector2 scale)
    : Spout(position, angle, scale, nullptr, SPOUT_YSWITCH),
      mYSwitchPosition(true),
      mFirstLeftSpout(0),
      mFirstRightSpout(1),
      mToggleTurn(TURN_NONE),
      mToggleSpriteIndex(-1),
      mWindowSpriteIndex(-1),
      mPlugSpriteIndex(-1),
      mToggleRestPosition(0.0f, 0.0f),
      mToggleAngleOffset(0.0f),
      mPlugRestPosition(0.0f, 0.0f),
      mPlugRestAngle(0.0f),
      mPlugShakeTime(0.0f),
      mPlugPulseTime(0.0f),
      mSinceNotify(0.0f),
      mLightDirection(kPi * 0.5f)
{
    mObjectType = OT_Y_SWITCH;
    mInteractive = true;
    mConverter = nullptr;
}

YSwitch::~YSwitch() = default;

// Upper and lower case are alike. Any other text gives PORT_NONE, which addParticles never treats
// as the closed inlet.
YSwitchPort YSwitch::strToYSwitchPort(std::string const& text)
{
    std::string const lower = Ostra::StringHelper::toLower(text);
    return lower == "left" ? PORT_LEFT : (lower == "right" ? PORT_RIGHT : PORT_NONE);
}

void YSwitch::_playSpecificSound(int group, int entry)
{
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundSpecific(group, entry, 1.0f);
    }
}

void YSwitch::setProperties(PropertyList const& list)
{
    // None of the spout's keys apply to a valve.
    InteractiveObject::setProperties(list);
    // Written straight to the member and not through setYSwitchPosition, so loading makes no
    // sound, no turn and no callback. _initFinished then puts the toggle in the matching place.
    if (list.keyExists("YSwitchPosition")) {
        mYSwitchPosition = list["YSwitchPosition"].asInt() != 0;
    }
    readIntProperty(list, "FirstLeftSpout", mFirstLeftSpout);
    readIntProperty(list, "FirstRightSpout", mFirstRightSpout);
    readIntProperty(list, "ToggleSpriteIndex", mToggleSpriteIndex);
    readIntProperty(list, "WindowSpriteIndex", mWindowSpriteIndex);
    readIntProperty(list, "PlugSpriteIndex", mPlugSpriteIndex);
    float degrees = 0.0f;
    // The key is in degrees and the member in radians. When the key is not read, the default of a
    // quarter turn stays.
    if (readFloatProperty(list, "LightDirection", degrees, "YSwitch")) {
        mLightDirection = degrees * kDegreesToRadians;
    }
}

// An index of -1 means that no sprite is wanted and passes silently. Any other index without a
// sprite is logged and set to -1 in the caller's member, which makes the later sprite updates skip
// it.
Ostra::Sprite* YSwitch::_checkedSprite(int& index, char const* use)
{
    if (index == -1) {
        return nullptr;
    }
    // Negative values are caught before the cast, which would turn them into huge indices.
    Ostra::Sprite* sprite = index < 0 ? nullptr : foregroundSprite(*this, size_t(index), use);
    if (sprite == nullptr) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "YSwitch %s: %s sprite index %d skipped\n",
                              mFileName.c_str(), use, index);
        index = -1;
    }
    return sprite;
}

void YSwitch::_initFinished()
{
    Ostra::Sprite* toggle = _checkedSprite(mToggleSpriteIndex, "toggle");
    Ostra::Sprite* window = _checkedSprite(mWindowSpriteIndex, "window");
    Ostra::Sprite* plug = _checkedSprite(mPlugSpriteIndex, "plug");
    // The rest poses are taken before anything moves the sprites, since the toggle and the wobble
    // are placed from them on each update.
    if (toggle != nullptr) {
        mToggleRestPosition = toggle->getLocalPosition();
    }
    if (plug != nullptr) {
        mPlugRestPosition = plug->getLocalPosition();
        mPlugRestAngle = plug->getLocalAngle();
    }
    if (!mYSwitchPosition) {
        mToggleAngleOffset = kTwoThirdsPi;  // starts at 240 degrees without turning
    }
    float const worldAngle = getWorldAngle();
    if (window != nullptr) {
        // The switch's own angle is taken off so that the window's shading stays fixed to the
        // light. With light at 90 degrees and the switch turned by 30, the window gets -30.
        window->setLocalAngle(mLightDirection - kPi * 0.5f - worldAngle);
    }
    if (plug != nullptr) {
        // The plug is mirrored to face the light.
        float const b = wrapAngleToPi(mLightDirection - kPi * 0.5f - mPlugRestAngle - worldAngle);
        // The sign tells which side of the plug the light is on. With light at 90 degrees, a plug
        // resting at 45 and an unturned switch, b is -45 degrees and the plug is flipped in X;
        // resting at 135 degrees also gives -45, while at 45 short of 0 it stays.
        if (b < 0.0f) {
            Vector2 const s = plug->getLocalScale();
            plug->setLocalScale(Vector2(-s.X, s.Y));
        }
    }
    _updateToggleSprite();
}

// Without a converter both values stay as the caller passed them.
void YSwitch::_converterFluid(int& fluid, float& dryness) const
{
    if (mConverter != nullptr) {
        std::pair<int, float> const current = mConverter->currentFluid();
        fluid = current.first;
        dryness = current.second;
    }
}

int YSwitch::addParticles(ParticleDescription const& particle, int, YSwitchPort port, int fluidOverride,
                          float drynessOverride)
{
    // Position true closes the left inlet and false the right one. Particles from no named port
    // pass in either position.
    if ((port == PORT_LEFT && mYSwitchPosition) || (port == PORT_RIGHT && !mYSwitchPosition)) {
        return ARRIVAL_REFUSED;  // the closed inlet
    }
    RouteScope const route;
    if (mRoute == RouteScope::current()) {
        // The particle came back to this y-switch, round a loop while it is
        // still choosing, or by another way after every outlet here refused
        // it: refused, so the sender tries another. Choosing again would try
        // every path through a web of y-switches, about (n - 1)! of them.
        return ARRIVAL_REFUSED;
    }
    // Marked before the particle is handed on, because a loop can bring it back here during that
    // call, where the test above must already recognise it.
    mRoute = RouteScope::current();
    std::vector<SpoutConnection> candidates;
    // Connections before mFirstLeftSpout are open in both positions. With five connections, a
    // first left of 1 and a first right of 3, position true offers 0, 3 and 4, and false offers 0,
    // 1 and 2.
    appendRange(mConnections, 0, mFirstLeftSpout, candidates);
    if (mYSwitchPosition) {
        appendRange(mConnections, mFirstRightSpout, int(mConnections.size()), candidates);
    } else {
        appendRange(mConnections, mFirstLeftSpout, mFirstRightSpout, candidates);
    }
    if (candidates.empty()) {
        // A wobble under way is not prolonged, so a steady stream against the plug gives whole
        // wobbles one after another.
        if (mPlugShakeTime <= 0.0f) {
            mPlugShakeTime += kPlugWobble;
        }
        return ARRIVAL_REFUSED;
    }
    // The converter's fluid and dryness replace the overrides that came with the particle, so they
    // win over those of a sender further up.
    if (mConverter != nullptr) {
        _converterFluid(fluidOverride, drynessOverride);
    }
    int const result = _addParticleToRandomSpout(particle, candidates, fluidOverride, drynessOverride);
    // Only a particle that got through is announced, and at most one per kNotifyPeriod, so a dense
    // stream does not flood the handler.
    if (result != ARRIVAL_REFUSED && mSinceNotify >= kNotifyPeriod) {
        mSinceNotify = 0.0f;
        _notify(NOTICE_PASSED, getWorldPosition());
    }
    return result;
}

void YSwitch::_notify(int state, Vector2 const& position)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    // The notice lives on the stack and is valid during the call only.
    YSwitchNotice notice{this, state, position, mPlugShakeTime, mConverter};
    // This extra reference keeps the callback alive should its handler replace or clear
    // mStateCallback.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
    callback->invoke(&notice);
}

void YSwitch::setYSwitchPosition(bool position)
{
    // Setting the present position again makes no sound and calls nobody.
    if (position == mYSwitchPosition) {
        return;
    }
    // Routing changes at once; the toggle sprite catches up over the following updates.
    mYSwitchPosition = position;
    _playSpecificSound(kFlipSoundGroup, position ? 1 : 0);
    mToggleTurn = position ? TURN_RIGHT : TURN_LEFT;
    if (mSwitchedCallback.get() != nullptr) {
        YSwitch* self = this;
        Ostra::SharedPtr<Ostra::Callback> callback = mSwitchedCallback;
        // The handler receives the address of a local pointer, so it must read a YSwitch** and not
        // keep it.
        callback->invoke(&self);
    }
}

void YSwitch::handleTouchDown(Vector2 const&) { setYSwitchPosition(!mYSwitchPosition); }

void YSwitch::update(float dt)
{
    // The object base's step, not the spout's: a valve never pours.
    InteractiveObject::update(dt);
    // The turn starts from the present offset, so a flip in mid-turn reverses smoothly. The offset
    // is clamped at both ends because a step seldom lands exactly on them.
    if (mToggleTurn == TURN_LEFT) {
        mToggleAngleOffset += dt * kToggleSpeed;
        if (mToggleAngleOffset >= kTwoThirdsPi) {
            mToggleAngleOffset = kTwoThirdsPi;
            mToggleTurn = TURN_NONE;
        }
    } else if (mToggleTurn == TURN_RIGHT) {
        mToggleAngleOffset -= dt * kToggleSpeed;
        if (mToggleAngleOffset <= 0.0f) {
            mToggleAngleOffset = 0.0f;
            mToggleTurn = TURN_NONE;
        }
    }
    // Counts until just past the period and then stops, which is all addParticles needs to know.
    if (mSinceNotify <= kNotifyPeriod) {
        mSinceNotify += dt;
    }
    _updateToggleSprite();
    _updatePlugSprite(dt);
}

void YSwitch::_updateToggleSprite()
{
    if (mToggleSpriteIndex < 0 || size_t(mToggleSpriteIndex) >= mForegroundSprites.size()) {
        return;
    }
    Ostra::Sprite* toggle = mForegroundSprites[size_t(mToggleSpriteIndex)].sprite;
    toggle->setLocalPosition(mToggleRestPosition);
    // An offset of 0 shows the toggle at 120 degrees, position true, and the full offset shows it
    // at 240.
    toggle->setLocalAngle(mToggleAngleOffset + kTwoThirdsPi);
}

void YSwitch::_updatePlugSprite(float dt)
{
    if (mPlugSpriteIndex < 0 || size_t(mPlugSpriteIndex) >= mForegroundSprites.size()) {
        return;
    }
    Ostra::Sprite* plug = mForegroundSprites[size_t(mPlugSpriteIndex)].sprite;
    // Puts the plug exactly at rest once the time has run out, as the last step may have left it
    // slightly off.
    if (mPlugShakeTime <= 0.0f) {
        plug->setLocalPosition(mPlugRestPosition);
        plug->setLocalAngle(mPlugRestAngle);
        return;
    }
    // The time runs down from kPlugWobble to 0, one full turn of the sine, so the plug leaves its
    // rest pose and comes back to it without a jump.
    float const s = std::sin(mPlugShakeTime * kWobbleRate);
    plug->setLocalAngle(mPlugRestAngle - kWobbleAngle * s);
    // The shift runs along the plug's own rest direction, so a turned plug moves in and out along
    // its length.
    plug->setLocalPosition(mPlugRestPosition +
                           Vector2(std::cos(mPlugRestAngle), std::sin(mPlugRestAngle)) * (kWobbleShift * s));
    int state = NOTICE_PLUG_WOBBLE;
    // Each update during a wobble sends a notice, and one of them becomes a pulse whenever the
    // pulse time passes kPulsePeriod. Subtracting the period instead of clearing the time carries
    // the excess over to the next pulse.
    if (mPlugPulseTime > kPulsePeriod) {
        state = NOTICE_PLUG_PULSE;
        mPlugPulseTime -= kPulsePeriod;
    }
    // The place reported is the switch's position plus 80 percent of the plug's rest offset,
    // turned with the switch. It is sent before the time is reduced, so the notice carries the
    // wobble time this pose was drawn with.
    _notify(state, getWorldPosition() + rotate(mPlugRestPosition, getLocalAngle()) * 0.8f);
    mPlugPulseTime += dt;
    mPlugShakeTime -= dt;
}

}  // namespace Kessel
