/*
 * Fades the whole screen to black and back with one quad, and fades the optional text along with
 * it. The timeline's _show functions pick the current colours, and draw paints the quad and then
 * the text.
 */
#include "Ostra/Screens/Transition_Fade.h"

#include "Ostra/Math/ScreenCoord.h"

#include <algorithm>

namespace Ostra {

namespace {

// Color::lerp with t at most 1.
Color lerpColor(Color const& from, Color const& to, float t) { return Color::lerp(from, to, std::min(t, 1.0f)); }

}  // namespace

Transition_Fade::Transition_Fade()
    : mCovered(false), mAngle(0.0f), mCurrentColor(0, 0, 0, 0), mClearColor(0, 0, 0, 0), mFullColor(0, 0, 0, 255)
{
    mSize = ScreenCoord::sScreenSize;
    mCentre = ScreenCoord::sScreenSize * 0.5f;
}

void Transition_Fade::setup(float duration)
{
    _restartTimeline(duration, mCovered);
    mAngle = 0.0f;
    // Read again here, so the quad fits the screen size at the time of setup.
    mSize = ScreenCoord::sScreenSize;
    mCentre = ScreenCoord::sScreenSize * 0.5f;
    mClearColor = Color(0, 0, 0, 0);
    mFullColor = Color(0, 0, 0, 255);
    mCurrentColor = Color(0, 0, 0, 0);
    // Cleared before the properties are read, so a reused transition without a font name shows no
    // old text.
    mFont = nullptr;
    mFontDrawColor = Color(0, 0, 0, 0);
}

void Transition_Fade::setup(float duration, PropertyList const& properties)
{
    Transition::setup(duration, properties);
    // Opaque in the current (clear) colour's RGB: the fade always goes to black.
    mFullColor = Color(mCurrentColor.R, mCurrentColor.G, mCurrentColor.B, 255);
    if (Property const* in = properties.getValueForKey(tk_fadeIn)) {
        mTransitionIn = in->asInt() == 1;
    }
    if (Property const* out = properties.getValueForKey(tk_fadeOut)) {
        mTransitionOut = out->asInt() == 1;
    }
}

unsigned Transition_Fade::update(float dt) { return _advanceTimeline(dt, mCovered); }

void Transition_Fade::_showCovering(float t)
{
    mCurrentColor = lerpColor(mClearColor, mFullColor, t);
    // Starting from (0, 0, 0, 0) scales colour and alpha together, which suits the premultiplied
    // blending in draw: white at t = 0.5 is about half in all four channels.
    mFontDrawColor = lerpColor(mClearColor, mFontColor, t);
}

void Transition_Fade::_showCovered()
{
    // Sets the end colours exactly, since the last covering step normally stops just short of
    // them.
    mCurrentColor = mFullColor;
    mFontDrawColor = mFontColor;
}

void Transition_Fade::_showUncovering(float t)
{
    // The same blend with the ends swapped, so t = 0 continues from the covered picture without a
    // jump.
    mCurrentColor = lerpColor(mFullColor, mClearColor, t);
    mFontDrawColor = lerpColor(mFontColor, mClearColor, t);
}

void Transition_Fade::_showUncovered() { mCurrentColor = mClearColor; }

void Transition_Fade::draw()
{
    _beginScreenDraw(true);
    mSpriteBatch.drawQuadColored(mCentre, mAngle, mSize, mCurrentColor);
    _endScreenDraw();
}

}  // namespace Ostra
