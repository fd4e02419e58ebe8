/*
 * Moves one plain coloured rectangle of screen size over the screen and off again. setup fixes
 * three points, start, centre and end; the _show methods place mCurrent between them, and draw
 * puts the rectangle there. Directions come from kPaths as fractions of the screen and are scaled
 * to its size during setup, so a later change of size needs another setup.
 */
#include "Ostra/Screens/Transition_Wipe.h"

#include "Ostra/Math/ScreenCoord.h"

#include <cmath>

namespace Ostra {

namespace {

// Start and end of each direction, as fractions of the screen.
struct Path {
    Vector2 start;
    Vector2 end;
};

// The points are centres of the rectangle. On a 480 wide screen 1.5 gives x = 720, so the
// rectangle spans 480 to 960 and sits just outside.
const Path kPaths[4] = {
    {Vector2(1.5f, 0.5f), Vector2(-0.5f, 0.5f)},  // 0: in from the right, out to the left
    {Vector2(-0.5f, 0.5f), Vector2(1.5f, 0.5f)},  // 1: in from the left, out to the right
    {Vector2(0.5f, 1.5f), Vector2(0.5f, -0.5f)},  // 2: in from below, out upward
    {Vector2(0.5f, -0.5f), Vector2(0.5f, 1.5f)},  // 3: in from above, out downward
};

// Guards the index into kPaths; with a bad value setup keeps the point it had.
bool validDirection(int direction) { return direction >= 0 && direction < 4; }

// 0 → 0 and 1 → 1 with zero slope at both ends.
float ease(float t) { return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * static_cast<double>(t))); }

}  // namespace

Transition_Wipe::Transition_Wipe() : mCovered(false), mAngle(0.0f), mWipeColor(0, 0, 0, 255) {}

void Transition_Wipe::setup(float duration)
{
    _restartTimeline(duration, mCovered);
    mAngle = 0.0f;
    mSize = ScreenCoord::sScreenSize;
    mWipeColor = Color(0, 0, 0, 255);
    mStart = Vector2(0.5f, 1.5f) * ScreenCoord::sScreenSize;
    mCentre = Vector2(0.5f, 0.5f) * ScreenCoord::sScreenSize;
    mEnd = Vector2(0.5f, -1.5f) * ScreenCoord::sScreenSize;
    mCurrent = mStart;
}

void Transition_Wipe::setup(float duration, PropertyList const& properties)
{
    Transition::setup(duration, properties);
    if (Property const* both = properties.getValueForKey(tk_wipeDirection)) {
        int direction = both->asInt();
        if (validDirection(direction)) {
            mStart = kPaths[direction].start * ScreenCoord::sScreenSize;
            mEnd = kPaths[direction].end * ScreenCoord::sScreenSize;
        }
    }
    // Read after the common direction, so one side can differ from it: common 0 with out 2 enters
    // from the right and leaves upward.
    if (Property const* in = properties.getValueForKey(tk_wipeDirectionIn)) {
        int direction = in->asInt();
        if (validDirection(direction)) {
            mStart = kPaths[direction].start * ScreenCoord::sScreenSize;
        }
    }
    if (Property const* out = properties.getValueForKey(tk_wipeDirectionOut)) {
        int direction = out->asInt();
        if (validDirection(direction)) {
            mEnd = kPaths[direction].end * ScreenCoord::sScreenSize;
        }
    }
    // Set once the start is final, so a draw before the first update shows the rectangle at its
    // starting point.
    mCurrent = mStart;
    if (Property const* in = properties.getValueForKey(tk_wipeIn)) {
        mTransitionIn = in->asInt() == 1;
    }
    if (Property const* out = properties.getValueForKey(tk_wipeOut)) {
        mTransitionOut = out->asInt() == 1;
    }
}

unsigned Transition_Wipe::update(float dt) { return _advanceTimeline(dt, mCovered); }

// ease does not limit its input, so t is expected within 0..1; at 1.5 the cosine would bring the
// rectangle halfway back.
void Transition_Wipe::_showCovering(float t) { mCurrent = mStart + (mCentre - mStart) * ease(t); }

void Transition_Wipe::_showCovered() { mCurrent = mCentre; }

void Transition_Wipe::_showUncovering(float t) { mCurrent = mCentre + (mEnd - mCentre) * ease(t); }

void Transition_Wipe::_showUncovered() { mCurrent = mEnd; }

void Transition_Wipe::draw()
{
    _beginScreenDraw(false);
    mSpriteBatch.drawQuadColored(mCurrent, mAngle, mSize, mWipeColor);
    _endScreenDraw();
}

}  // namespace Ostra
