/*
 * Closes a ring of turning blades over the screen and opens it again. setup places one anchor per
 * blade on a circle round the screen centre; the _show methods turn progress into one angle and
 * one scale that the blades share. draw reads that state and swings each blade round its anchor,
 * with the blade texture if there is one and in shades of grey if not. The anchors are computed
 * from the blade count and the screen size, so a change to either needs _initBladeAnchors again.
 */
#include "Ostra/Screens/Transition_Iris.h"

#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

// NaN fails the comparison inside std::max and comes out as 0.
float unit(float t) { return std::min(1.0f, std::max(0.0f, t)); }

// The longest step one update takes.
const float kMaxStep = 0.033333335f;

}  // namespace

Transition_Iris::Transition_Iris()
    : mCovered(false),
      mBladeCount(8),
      mAngle(0.0f),
      mMaxAngle(90.0f),
      mOpenScale(1.8f),
      mClosedScale(1.0f),
      mScale(1.0f),
      mCornerColors{Color::White, Color::White, Color::White, Color::White},
      mUVRect(0.0f, 0.0f, 1.0f, 1.0f)
{
}

Transition_Iris::~Transition_Iris() {}

void Transition_Iris::setup(float duration)
{
    _restartTimeline(duration, mCovered);
    _initBladeAnchors();
}

void Transition_Iris::setup(float duration, PropertyList const& properties)
{
    Transition::setup(duration, properties);
    if (Property const* pause = properties.getValueForKey(tk_pauseLength)) {
        mPauseLength = pause->asFloat();
    }
    if (Property const* count = properties.getValueForKey(tk_irisBladeCount)) {
        mBladeCount = count->asInt();
        _initBladeAnchors();
    }
    if (Property const* texture = properties.getValueForKey(tk_irisTextureName)) {
        mBladeTexture = TextureManager::getManager()->getTexture(texture->asString(), SharedPtr<Callback>(),
                                                                 FileManager::PP_USE_TAGS, false);
    }
    if (Property const* angle = properties.getValueForKey(tk_irisMaxAngle)) {
        mMaxAngle = angle->asFloat();
    }
    if (Property const* in = properties.getValueForKey(tk_irisIn)) {
        mTransitionIn = in->asInt() == 1;
    }
    if (Property const* out = properties.getValueForKey(tk_irisOut)) {
        mTransitionOut = out->asInt() == 1;
    }
}

void Transition_Iris::_initBladeAnchors()
{
    mBlades.clear();
    Vector2 half = ScreenCoord::sScreenSize * 0.5f;
    // The radius is half the screen diagonal, so the circle runs through the corners: a 480 by 320
    // screen gives 288.4. With 8 blades the anchors stand 45 degrees apart. A count of 0 or less
    // skips the loop and leaves no blades.
    float radius = std::sqrt(half.X * half.X + half.Y * half.Y);
    for (int i = 0; i < mBladeCount; ++i) {
        float theta = static_cast<float>(i) / static_cast<float>(mBladeCount) * 6.2831855f;
        Vector2 offset(radius * std::cos(theta), radius * std::sin(theta));
        mBlades.push_back(Blade{half + offset, std::atan2(offset.Y, offset.X)});
    }
}

unsigned Transition_Iris::update(float dt)
{
    // A frame of 0.1 s advances the timeline by 0.0333 s, so after a stall the iris runs longer
    // instead of jumping ahead. A negative or NaN dt counts as 0.
    float step = dt > 0.0f ? std::min(dt, kMaxStep) : 0.0f;
    return _advanceTimeline(step, mCovered);
}

void Transition_Iris::_showCovering(float t)
{
    t = unit(t);
    mAngle = t * mMaxAngle;
    mScale = mOpenScale + t * (mClosedScale - mOpenScale);
    mFontDrawColor = Color::lerp(mColor2, mFontColor, t);
}

void Transition_Iris::_showCovered()
{
    mAngle = mMaxAngle;
    mScale = mClosedScale;
}

void Transition_Iris::_showResting() { _showUncovering(0.0f); }

void Transition_Iris::_showUncovering(float t)
{
    // Runs _showCovering backwards: with the default angle and scales, t = 0.25 gives 67.5 degrees
    // and scale 1.2.
    t = unit(t);
    mAngle = mMaxAngle - t * mMaxAngle;
    mScale = mClosedScale + t * (mOpenScale - mClosedScale);
    mFontDrawColor = Color::lerp(mFontColor, mColor2, t);
}

void Transition_Iris::draw()
{
    _beginScreenDraw(true);
    Vector2 half = ScreenCoord::sScreenSize * 0.5f;
    float radius = std::sqrt(half.X * half.X + half.Y * half.Y);
    Vector2 bladeSize(radius * mScale, radius * mScale);
    Vector2 h = bladeSize * 0.5f;
    bool textured = mBladeTexture.get() != nullptr;
    uint8_t grey = 128;
    for (Blade const& blade : mBlades) {
        float a = blade.angle + mAngle * 0.017453292f;
        float c = std::cos(a);
        float s = std::sin(a);
        // The blade's near corner stays on the anchor; the blade swings round it.
        Vector2 centre = blade.anchor + Vector2(h.X * c - h.Y * s, h.X * s + h.Y * c);
        // The blade is square, so the extra quarter turn changes how the picture lies on it but
        // not the area it covers.
        if (textured) {
            mSpriteBatch.drawQuad(mBladeTexture, centre, a + 1.5707964f, bladeSize, mUVRect, mCornerColors,
                                  VCBM_MODULATE);
        } else {
            uint8_t level = grey & 0xF0;
            mSpriteBatch.drawQuadColored(centre, a, bladeSize, Color(level, level, level, 255));
        }
        // Eight blades run from 128 to 240 in steps of 16; a ninth wraps round to 0.
        grey = static_cast<uint8_t>(grey + 16);
    }
    _endScreenDraw();
}

}  // namespace Ostra
