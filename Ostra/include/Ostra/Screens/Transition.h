// Ostra::Transition — a full-screen effect that hides one picture and reveals
// the next while the screens behind it change.
//
// Life: made by TransitionLoader::createTransition, set up once with
// setup(duration, properties), then update(dt) and draw() every frame (draw
// after the screens) until update reports phase 4; the owner (the screen
// manager, or a comic strip) then deletes it. Never reused or set up twice.
//
// Phases returned by update: 1 covering, 2 covered (reported exactly once; the
// owner changes what lies behind now), 3 uncovering (also while resting
// covered during the pause), 4 done. The base's update reports 4 at once.
//
// Timing: `mDuration` is the covering and the uncovering together (half each);
// `mPauseLength` seconds of rest lie between them. Kinds that follow the common
// timeline call _advanceTimeline() from update() and implement the _show*
// hooks; kinds with a timeline of their own use the fields directly.
//
// The optional caption ("fontName" and "fontText") is drawn by _drawFont() in
// `mFontDrawColor`, which each kind moves between transparent and
// `mFontColor` as it sees fit (kinds that do not move it keep it transparent).
//
// Drawing is in screen points (origin top left, y down) into the transition's
// own sprite batch. Main thread (GL thread) only.
#pragma once

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>

namespace Ostra {

class BitmapFont;

class Transition {
public:
    Transition();
    virtual ~Transition();

    Transition(Transition const&) = delete;
    Transition& operator=(Transition const&) = delete;

    // Resets the kind for a run of `duration` seconds (the base does nothing).
    virtual void setup(float duration);
    // setup(duration), then the common keys: "pauseLength", "color" and the
    // caption keys. A caption ("fontName") without "fontText" is a programming
    // error (asserted).
    virtual void setup(float duration, PropertyList const& properties);
    // Advances by dt seconds and returns the phase (the base: 4).
    virtual unsigned update(float dt);
    // Draws the current picture (the base: nothing).
    virtual void draw();

    // ---- property keys ----
    static std::string const tk_color, tk_pauseLength;
    static std::string const tk_fontName, tk_fontText, tk_fontPos, tk_fontScale, tk_fontColor,
        tk_fontJustification;
    static std::string const tk_blockDimensions, tk_blockIn, tk_blockOut;
    static std::string const tk_fadeIn, tk_fadeOut;
    static std::string const tk_wipeDirection, tk_wipeDirectionIn, tk_wipeDirectionOut, tk_wipeIn, tk_wipeOut;
    static std::string const tk_irisBladeCount, tk_irisTextureName, tk_irisMaxAngle, tk_irisIn, tk_irisOut;
    static std::string const tk_slideMaskTexture, tk_slideMaskSize, tk_slideDirection, tk_slideIn, tk_slideOut;
    static std::string const tk_highestWidgetIndex, tk_numScreensInStack, tk_slideStagger;
    static std::string const tk_slideDirectionIn, tk_slideDirectionOut;  // both "startPos"
    static std::string const tk_widgetSlideIn, tk_widgetSlideOut;

    // ---- state shared by the kinds ----
    SpriteBatch mSpriteBatch;
    float mElapsed;      // seconds since setup
    float mDuration;     // covering + uncovering
    float mPauseLength;  // rest while covered
    bool mCoverReached;  // set by the first update at or after the half
    Color mColor;        // cover colour ("color"); used by the block and the richer kinds
    bool mTransitionIn;   // keys ending "In": whether a kind plays its covering animation
    bool mTransitionOut;  // keys ending "Out": whether a kind plays its uncovering animation
    Color mColor2;        // second colour; transparent once a caption is set up
    Color mFontColor;     // caption colour when fully shown ("fontColor", default white)
    BitmapFont* mFont;    // caption font, not owned; null: no caption
    std::string mFontText;
    Vector2 mFontPosition;  // points
    float mFontScale;
    int mFontJustification;  // SpriteBatch::Justification
    Color mFontDrawColor;    // the caption's colour this frame

protected:
    // Draws the caption (when a font is set) into the started sprite batch.
    void _drawFont();

    // Starts the batch for a screen-space draw: the orthographic screen
    // projection (whole points, y down) and, with premultiplied, blending
    // (GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
    void _beginScreenDraw(bool premultiplied);
    // Draws the caption and flushes the batch.
    void _endScreenDraw();
    // The orthographic screen projection: whole points, y down.
    static void _setScreenProjection();

    // Back to the start of a timeline of `duration` seconds: nothing elapsed,
    // no pause, the cover not reached, and `covered` (the kind's own flag) cleared.
    void _restartTimeline(float duration, bool& covered);

    // The common timeline. Adds dt to mElapsed, calls the hook for what the
    // kind should show now and returns the phase; `covered` is the kind's own
    // covered flag (set once phase 2 is reported).
    unsigned _advanceTimeline(float dt, bool& covered);
    // Covering at progress t (0 at setup, 1 at the half; not limited here).
    virtual void _showCovering(float t);
    // Fully covered (every update from the half until phase 2 is reported).
    virtual void _showCovered();
    // Resting covered during the pause, after phase 2 (nothing by default).
    virtual void _showResting();
    // Uncovering at progress t (0 after the pause, towards 1 at the end).
    virtual void _showUncovering(float t);
    // Fully uncovered (the update that reports 4).
    virtual void _showUncovered();
};

}  // namespace Ostra
