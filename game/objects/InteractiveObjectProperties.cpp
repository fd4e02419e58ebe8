// The base's property keys: flags, damping, pin and path, motor settings,
// timers, pumps and touch sprites. Keys are CamelCase; angles arrive in
// degrees and are kept in radians; per-item keys carry a decimal index from 0
// and are read until the first missing index. A value that does not read as a
// finite number is logged and leaves the setting as it was.
#include "game/objects/InteractiveObject.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstdlib>
#include <string>

using Ostra::Logger;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

// Turns a property list into the object's settings. setProperties first merges the list into
// mProperties, then lets small readers write straight into the members, so an absent key leaves
// most settings alone. The order of its steps matters: the path comes before the motor arrays
// sized from it, the turning speed before the switch behaviour that takes its sign, and both
// before MotorOn acts on the motor. Pin and path points are built from the object's current
// placement and scale, so those must be set before the list is read.
char const* const kTag = "Tarrow";
float const kDegreesToRadians = 0.017453292f;

// Returns false both for a missing key and for an unreadable value, and leaves out untouched in
// either case, so callers can preload it with a default.
bool readFloat(PropertyList const& list, std::string const& key, float& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr) {
        return false;
    }
    float const number = value->asFloat();
    if (!std::isfinite(number)) {
        Logger::printf(kTag, Logger::SV_WARN, "InteractiveObject: property %s='%s' is not a number; ignored\n",
                       key.c_str(), value->asString().c_str());
        return false;
    }
    out = number;
    return true;
}

bool readDegrees(PropertyList const& list, std::string const& key, float& radians)
{
    float degrees = 0.0f;
    if (!readFloat(list, key, degrees)) {
        return false;
    }
    radians = degrees * kDegreesToRadians;
    return true;
}

bool readVector(PropertyList const& list, std::string const& key, Vector2& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr) {
        return false;
    }
    Vector2 const v = value->asVector2();
    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
        Logger::printf(kTag, Logger::SV_WARN, "InteractiveObject: property %s='%s' is not two numbers; ignored\n",
                       key.c_str(), value->asString().c_str());
        return false;
    }
    out = v;
    return true;
}

bool readFlag(PropertyList const& list, std::string const& key, bool& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr) {
        return false;
    }
    // Any nonzero integer counts as true, so 2 sets a flag just as 1 does.
    out = value->asInt() != 0;
    return true;
}

std::string indexedKey(std::string const& base, int index) { return base + Ostra::StringHelper::intToStr(index); }

// Blank-separated decimal integers; pieces that are not numbers are skipped.
std::vector<int> readIntList(std::string const& text)
{
    std::vector<int> numbers;
    for (std::string const& piece : Ostra::StringHelper::split(text, ' ')) {
        char* end = nullptr;
        long const value = std::strtol(piece.c_str(), &end, 10);
        // strtol stops at the first character it cannot use: "7x" gives 7, while "x7" or an empty
        // piece moves end nowhere and is dropped. The range is tested before the cast to int.
        if (end != piece.c_str() && value >= -2147483647L && value <= 2147483647L) {
            numbers.push_back(int(value));
        }
    }
    return numbers;
}

// One value for every entry from "Key" and then "Key0", "Key1", ... for the
// first entries, stopping at the first missing index or after the last entry.
void readPerPoint(PropertyList const& list, std::string const& base, float toStored, std::vector<float>& entries)
{
    float all = 0.0f;
    if (readFloat(list, base, all)) {
        for (float& entry : entries) {
            entry = all * toStored;
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string const key = indexedKey(base, int(i));
        // Existence is tested apart from reading, so an unreadable "Key1" keeps its entry's value
        // and "Key2" is still read. With three entries, "Key" = 2 and "Key0" = 5 give 5, 2, 2.
        if (!list.keyExists(key)) {
            break;
        }
        float value = 0.0f;
        if (readFloat(list, key, value)) {
            entries[i] = value * toStored;
        }
    }
}

}  // namespace

void InteractiveObject::setProperties(PropertyList const& list)
{
    // Keys from earlier calls stay in mProperties, but the steps below look at the new list alone,
    // so old keys are not applied again.
    for (auto const& entry : list) {
        mProperties.setValueForKey(entry.first, entry.second);
    }
    if (list.keyExists("Parent")) {
        mParentName = list["Parent"].asString();
    }
    readFlag(list, "Interactive", mInteractive);
    readFloat(list, "VelDamping", mVelDamping);
    readFloat(list, "OmegaDamping", mOmegaDamping);
    readFloat(list, "MaxDragVelocity", mMaxDragVelocity);
    readFlag(list, "Draggable", mDraggable);
    readFlag(list, "Mute", mMute);
    bool noPulse = false;
    if (readFlag(list, "NoPulse", noPulse)) {
        mPulse = !noPulse;
    }
    // Both readers set mConstraintType. With PinOffset and PathPos0 in one list, the path is read
    // last and wins.
    _readPin(list);
    _readPath(list);
    readFlag(list, "PathIsClosed", mPathIsClosed);
    readFloat(list, "GravityScale", mGravityScale);
    readFlag(list, "PopsBalloons", mPopsBalloons);
    readFlag(list, "FluidsCollide", mFluidsCollide);
    _readMotorArrays(list);
    readFlag(list, "MotorPingPong", mMotorPingPong);
    if (list.keyExists("GearIndex")) {
        // The index is stored without a range check; setMotorOn tests it against the foreground
        // sprites before use.
        mGearIndex = list["GearIndex"].asInt();
    }
    readDegrees(list, "DegreesPerSecond", mMotorAngularSpeed);
    _readSwitchBehavior(list);
    readFlag(list, "ClearMaterialGrid", mClearMaterialGrid);
    // For a motor already running, the current segment is chosen again, which also recomputes its
    // rate from the arrays just refilled. PathIsClosed must be read by now, as it decides whether
    // a closing segment exists.
    if (mMotorRunning && !list.keyExists("DegreesPerSecond") && !list.keyExists("SwitchBehavior")) {
        _inferMotorPosition();
    }

    if (list.keyExists("IgnoreVacuum") && list["IgnoreVacuum"].asInt() == 1) {
        _cancelVacuum();
    } else {
        _readVacuumProperties(list);
    }

    for (int i = 0;; ++i) {
        std::string const key = indexedKey("Timer", i);
        if (!list.keyExists(key)) {
            break;
        }
        Vector2 timer;
        if (readVector(list, key, timer)) {
            // Entries are appended, so a second list with timers lengthens the queue instead of
            // replacing it. The first entry of an empty queue also sets mActive.
            addTimeQueueEntry(timer.X > 0.5f, timer.Y);
        }
    }
    // Each call moves the switch count by one. Under SWITCH_PAUSE a true value means a held
    // switch, so it halts the motor that _readSwitchBehavior has just started.
    if (list.keyExists("MotorOn")) {
        setMotorOn(list["MotorOn"].asInt() != 0);
    }
    if (list.keyExists("IgnoreInEditorObjectSelect")) {
        mIgnoreInEditorObjectSelect = list["IgnoreInEditorObjectSelect"].asInt() == 1;
    }
    _readPumps(list);
    if (list.keyExists("TouchSprites")) {
        for (int index : readIntList(list["TouchSprites"].asString())) {
            mTouchSprites.insert(index);
        }
    }
}

void InteractiveObject::_readPin(PropertyList const& list)
{
    Vector2 offset;
    if (!readVector(list, "PinOffset", offset)) {
        return;
    }
    float minAngle = -90.0f * kDegreesToRadians;
    float maxAngle = 90.0f * kDegreesToRadians;
    readDegrees(list, "PinMinAngle", minAngle);
    readDegrees(list, "PinMaxAngle", maxAngle);
    Vector2 const position = getWorldPosition();
    mConstraintType = CONSTRAINT_PIN;
    // The present pose becomes angle 0 of the swing, and the limits are relative to it. At
    // position (100, 50) with scale 1 and offset (0, -20), the pin is at (100, 30) and the stored
    // arm is (0, 20), pointing from pin to object.
    mPinPoint = position + getLocalScale() * offset;
    mPinOffset = position - mPinPoint;
    mPinBaseAngle = getLocalAngle();
    mPinAngle = 0.0f;
    mPinMinAngle = minAngle;
    mPinMaxAngle = maxAngle;
}

void InteractiveObject::_readPath(PropertyList const& list)
{
    if (!list.keyExists("PathPos0")) {
        return;
    }
    bool global = false;
    readFlag(list, "PathIsGlobal", global);
    Vector2 const origin = global ? Vector2(0.0f, 0.0f) : getWorldPosition();
    Vector2 const scale = getWorldScale();
    std::vector<Vector2> path;
    for (int i = 0;; ++i) {
        Vector2 point;
        // A point that is not two numbers ends the path there, so later
        // per-point keys still belong to the points they were written for.
        if (!readVector(list, indexedKey("PathPos", i), point)) {
            break;
        }
        // Scale applies to global points too; only the origin differs. With scale (2, 2) and
        // origin (100, 100), the point (10, 0) is stored as (120, 100). Later moves of the object
        // do not shift the path.
        path.push_back(scale * point + origin);
    }
    mPath = path;
    mConstraintType = CONSTRAINT_PATH;
    // The old command indexed the old path; the place is found again.
    mMotorCommand = -1;
    mMotorWaiting = false;
}

// Resets all four arrays to defaults on every call, even when the list has no motor keys, so
// speeds and waits from an earlier list do not survive. The sizes match the check in
// _applyCommand, which would otherwise grow them.
void InteractiveObject::_readMotorArrays(PropertyList const& list)
{
    size_t const count = mPath.size() + 1;
    mMotorMoveSpeeds.assign(count, 1.0f);
    mMotorWaitTimes.assign(count, 0.0f);
    mMotorTurnSpeeds.assign(count, 0.0f);
    mMotorWaitTurns.assign(count, 0.0f);
    readPerPoint(list, "MotorMoveSpeed", 1.0f, mMotorMoveSpeeds);
    readPerPoint(list, "MotorWaitTime", 1.0f, mMotorWaitTimes);
    readPerPoint(list, "MotorTurnSpeed", kDegreesToRadians, mMotorTurnSpeeds);
    readPerPoint(list, "MotorWaitTurn", kDegreesToRadians, mMotorWaitTurns);
}

void InteractiveObject::_readSwitchBehavior(PropertyList const& list)
{
    if (!list.keyExists("SwitchBehavior")) {
        return;
    }
    std::string const behavior = list["SwitchBehavior"].asString();
    if (behavior == "ReverseDirection") {
        mSwitchBehavior = SWITCH_REVERSE_DIRECTION;
        mMotorRunning = true;
    } else if (behavior == "Pause") {
        mSwitchBehavior = SWITCH_PAUSE;
        mMotorRunning = true;
    } else if (behavior == "Gravity") {
        mSwitchBehavior = SWITCH_GRAVITY;
        // The motor starts out driving back to the base angle, until setMotorOn(true) flips the
        // factor to 1.
        mMotorFactor = -1.0f;
        float maxAngle = 0.0f;
        if (readDegrees(list, "MaxRelativeAngle", maxAngle)) {
            float const sign = float((mMotorAngularSpeed > 0.0f) - (mMotorAngularSpeed < 0.0f));
            // The limit takes the sign of the turning speed, because _updateMotor adds it to the
            // base angle on overshoot. At -30 degrees per second, a MaxRelativeAngle of 45 is
            // stored as about -0.785 radians.
            mMaxRelativeAngle = maxAngle * sign;
        }
        mMotorRunning = true;
    }
}

void InteractiveObject::_cancelVacuum()
{
    if (_hasVacuumShape()) {
        // Local and world shapes run in parallel, so the same index leaves both. Shapes behind it
        // move down by one.
        mLocalShapes.erase(mLocalShapes.begin() + mVacuumShape);
        mWorldShapes.erase(mWorldShapes.begin() + mVacuumShape);
        mWindVerts.clear();
        mWindUVs.clear();
        mWindColors.clear();
        mVacuumRayCount = 0;
        _updateGlobalShape(true);
    }
    // A negative index makes setMotorOn skip its vacuum branch.
    mVacuumShape = -1;
}

void InteractiveObject::_readPumps(PropertyList const& list)
{
    if (!list.keyExists("PumpIndices")) {
        return;
    }
    std::vector<int> const indices = readIntList(list["PumpIndices"].asString());
    for (size_t i = 0; i < indices.size(); ++i) {
        int const k = indices[i];
        if (k < 0) {
            continue;
        }
        // The suffix is the place in the parsed list, not the sprite index: for "3 5", sprite 5
        // reads PumpIsBG1 and PumpOffset1. An entry skipped for a bad index still uses up its
        // number.
        std::string const suffix = Ostra::StringHelper::intToStr(int(i));
        bool const background = list.intForKey("PumpIsBG" + suffix, 0) == 1;
        std::vector<SpriteInfo>& sprites = background ? mBackgroundSprites : mForegroundSprites;
        if (size_t(k) >= sprites.size() || sprites[size_t(k)].sprite == nullptr) {
            continue;
        }
        Vector2 offset(0.0f, 0.0f);
        readVector(list, "PumpOffset" + suffix, offset);

        Ostra::Sprite* sprite = sprites[size_t(k)].sprite;
        // Taken before the sprite is detached, since the world position depends on the parent. It
        // is converted into the new node's space below, so the sprite stays where it was.
        Vector2 const spriteWorld = sprite->getWorldPosition();
        // From wherever it hangs now: a sprite named twice leaves its first
        // pump node empty instead of sitting in two child lists.
        if (sprite->getParent() != nullptr) {
            sprite->getParent()->removeChild(sprite);
        }
        // update() pulses this node's scale, not the sprite's own, so the sprite swells and
        // shrinks around the pump offset. Its place in the pump list sets the phase, a quarter
        // cycle per entry.
        Ostra::Node* node = new Ostra::Node("PumpOffsetNode", -1);
        addChild(node);
        node->setLocalPosition(offset);
        node->setLocalAngle(0.0f);
        node->setLocalScale(Vector2(1.0f, 1.0f));
        node->addChild(sprite);
        sprite->setLocalPosition(node->inverseTransformPoint(spriteWorld));
        sprite->setWorldScaleDirty(true);
        sprite->setWorldAngleDirty(true);
        (background ? mBackgroundPumps : mForegroundPumps).push_back(PumpInfo{node});
    }
}

}  // namespace Tarrow
