/*
 * Holds what the transitions share: the property keys, the settings read from a property list, the
 * optional text, and a timeline that covers the screen, may rest, and uncovers it again. setup
 * must come before the updates. A derived class can pass its update to _advanceTimeline, which
 * calls the _show hooks to set the picture and returns the phase; its draw then puts its shapes
 * between _beginScreenDraw and _endScreenDraw.
 */
#include "Ostra/Screens/Transition.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

namespace Ostra {

std::string const Transition::tk_color = "color";
std::string const Transition::tk_pauseLength = "pauseLength";
std::string const Transition::tk_fontName = "fontName";
std::string const Transition::tk_fontText = "fontText";
std::string const Transition::tk_fontPos = "fontPosition";
std::string const Transition::tk_fontScale = "fontScale";
std::string const Transition::tk_fontColor = "fontColor";
std::string const Transition::tk_fontJustification = "fontJustification";
std::string const Transition::tk_blockDimensions = "blockDimensions";
std::string const Transition::tk_blockIn = "blockIn";
std::string const Transition::tk_blockOut = "blockOut";
std::string const Transition::tk_fadeIn = "fadeIn";
std::string const Transition::tk_fadeOut = "fadeOut";
std::string const Transition::tk_wipeDirection = "wipeDirection";
std::string const Transition::tk_wipeDirectionIn = "wipeDirectionIn";
std::string const Transition::tk_wipeDirectionOut = "wipeDirectionOut";
std::string const Transition::tk_wipeIn = "wipeIn";
std::string const Transition::tk_wipeOut = "wipeOut";
std::string const Transition::tk_irisBladeCount = "irisBladeCount";
std::string const Transition::tk_irisTextureName = "irisTextureName";
std::string const Transition::tk_irisMaxAngle = "irisMaxAngle";
std::string const Transition::tk_irisIn = "irisIn";
std::string const Transition::tk_irisOut = "irisOut";
std::string const Transition::tk_slideMaskTexture = "slideMaskTexture";
std::string const Transition::tk_slideMaskSize = "slideMaskSize";
std::string const Transition::tk_slideDirection = "slideDirection";
std::string const Transition::tk_slideIn = "slideIn";
std::string const Transition::tk_slideOut = "slideOut";
std::string const Transition::tk_highestWidgetIndex = "highestWidgetIndex";
std::string const Transition::tk_numScreensInStack = "numScreensInStack";
std::string const Transition::tk_slideStagger = "slideStagger";
std::string const Transition::tk_slideDirectionIn = "startPos";
std::string const Transition::tk_slideDirectionOut = "startPos";
std::string const Transition::tk_widgetSlideIn = "widgetSlideIn";
std::string const Transition::tk_widgetSlideOut = "widgetSlideOut";

Transition::Transition()
    : mElapsed(0.0f), mDuration(0.0f), mPauseLength(0.0f), mCoverReached(false), mColor(0, 0, 0, 255),
      mTransitionIn(true), mTransitionOut(true), mColor2(0, 0, 0, 255), mFontColor(0, 0, 0, 255), mFont(nullptr),
      mFontScale(1.0f), mFontJustification(SpriteBatch::JUSTIFY_CENTER), mFontDrawColor(0, 0, 0, 255)
{
}

Transition::~Transition() {}

void Transition::setup(float) {}

void Transition::setup(float duration, PropertyList const& properties)
{
    // Runs first because it resets state: Transition_Block and Transition_Fade restart the
    // timeline here, which zeroes mPauseLength. Properties read before it would be lost.
    setup(duration);

    if (Property const* pause = properties.getValueForKey(tk_pauseLength)) {
        mPauseLength = pause->asFloat();
    }
    if (Property const* color = properties.getValueForKey(tk_color)) {
        mColor = color->asColor();
    }

    Property const* fontName = properties.getValueForKey(tk_fontName);
    // The remaining properties concern the text alone, so without a font name they are ignored.
    // Pause and colour have already been taken.
    if (!fontName) {
        return;
    }
    mFont = FontManager::getInstancePtr()->getFont(fontName->asString());
    mFontText = properties[tk_fontText].asString();

    mFontPosition = ScreenCoord::sScreenSize * 0.5f;
    if (Property const* position = properties.getValueForKey(tk_fontPos)) {
        // Given as a fraction of the screen: (0.5, 0.25) on 480 by 320 becomes (240, 80). Without
        // the key the text sits at the centre.
        mFontPosition = position->asVector2() * ScreenCoord::sScreenSize;
    }
    mFontScale = 1.0f;
    if (Property const* scale = properties.getValueForKey(tk_fontScale)) {
        mFontScale = scale->asFloat();
    }
    mFontJustification = SpriteBatch::JUSTIFY_CENTER;
    if (Property const* justification = properties.getValueForKey(tk_fontJustification)) {
        // Upper and lower case are treated alike; any text other than left or right keeps the
        // centre.
        std::string text = StringHelper::toLower(justification->asString());
        if (text == "left") {
            mFontJustification = SpriteBatch::JUSTIFY_LEFT;
        } else if (text == "right") {
            mFontJustification = SpriteBatch::JUSTIFY_RIGHT;
        }
    }
    mColor2 = Color(0, 0, 0, 0);
    // This is the colour actually drawn. It starts fully clear, and mFontColor holds the colour to
    // reach.
    mFontDrawColor = Color(0, 0, 0, 0);
    mFontColor = Color::White;
    if (Property const* fontColor = properties.getValueForKey(tk_fontColor)) {
        mFontColor = fontColor->asColor();
    }
}

// The base has no timeline and reports the finished phase at once.
unsigned Transition::update(float) { return 4; }

void Transition::draw() {}

void Transition::_drawFont()
{
    if (!mFont) {
        return;
    }
    mSpriteBatch.drawString(mFont, mFontText, mFontPosition, 0.0f, mFontScale, mFontDrawColor,
                            static_cast<SpriteBatch::Justification>(mFontJustification));
}

// Opens the batch and sets the projection; every call needs a matching _endScreenDraw to flush.
// With premultiplied false the blend function is left as it is.
void Transition::_beginScreenDraw(bool premultiplied)
{
    if (premultiplied) {
        GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    mSpriteBatch.start(SpriteBatch::BM_LAYERED_OPTIMAL);
    _setScreenProjection();
}

void Transition::_setScreenProjection()
{
    // Whole points, like the view the screens were laid out in. Near -1 and far 1
    // keep geometry at z = 0 inside the clip volume.
    float width = static_cast<float>(static_cast<int>(ScreenCoord::sScreenSize.X));
    float height = static_cast<float>(static_cast<int>(ScreenCoord::sScreenSize.Y));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top is 0 and bottom is height, so y grows downwards from the upper left corner.
    glOrthof(0.0f, width, height, 0.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Transition::_endScreenDraw()
{
    // The text goes in last, before the flush, so it shares the batch and projection of the
    // shapes.
    _drawFont();
    mSpriteBatch.flush();
}

// The covered flag belongs to the derived class and must be cleared together with mCoverReached,
// or a second run would skip its covered phase.
void Transition::_restartTimeline(float duration, bool& covered)
{
    mElapsed = 0.0f;
    mDuration = duration;
    mPauseLength = 0.0f;
    mCoverReached = false;
    covered = false;
}

// Returns 1 while covering, 2 once when covered, 3 while resting or uncovering, and 4 when done.
// With a duration of 2 and a pause of 1, covering lasts until 1, the rest until 2 and uncovering
// until 3.
unsigned Transition::_advanceTimeline(float dt, bool& covered)
{
    mElapsed += dt;
    float half = mDuration * 0.5f;

    if (mElapsed < half) {
        _showCovering(mElapsed / half);
        return 1;
    }
    // Tested before the end of the timeline, so phase 2 is reported even if one long dt jumps past
    // the end.
    if (!covered) {
        _showCovered();
        // The update that first reaches the half still reports 1, so that the
        // covered picture has been drawn once before the owner is told.
        if (mCoverReached) {
            covered = true;
            return 2;
        }
        mCoverReached = true;
        return 1;
    }
    // With a duration of 0 the half is 0 too; this test and the next then catch every case, so the
    // division below is not reached. Without a pause, the updates return 1, 2 and 4.
    if (mElapsed >= mDuration + mPauseLength) {
        _showUncovered();
        return 4;
    }
    if (mElapsed < half + mPauseLength) {
        _showResting();
        return 3;
    }
    // Runs from 0 towards 1 over the second half: with duration 2, pause 1 and 2.5 elapsed it is
    // (2.5 - 1 - 1) / 1 = 0.5.
    _showUncovering((mElapsed - mPauseLength - half) / half);
    return 3;
}

void Transition::_showCovering(float) {}

void Transition::_showCovered() {}

// Doing nothing keeps the picture set by _showCovered through the pause.
void Transition::_showResting() {}

void Transition::_showUncovering(float) {}

void Transition::_showUncovered() {}

}  // namespace Ostra
