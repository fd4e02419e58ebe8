// Tarrow::KSScreen — the base of every screen of the game.
//
// It joins the engine's screen (Ostra::GameScreen) with the widget event
// interface: each screen gets its own widget manager covering the whole screen
// (ScreenCoord::sScreenSize at construction), with the screen as its handler,
// and its own sprite batch. Touches go to the widget manager; lost touches do
// not. Every enabled push button that does not react on finger-down clicks:
// sound group 140 when a finger lands on it, 141 when the finger leaves it or
// lifts on it.
//
// Layouts: a screen's _buildUI() calls _loadLayout(name), which fills the
// widget manager from "/Tarrow/Data/SN_" + name + ".xml" and then calls
// _finishedLoadingWidgets with a bool* (the loaded flag, also kept in
// mLayoutLoaded). A screen whose layout failed does nothing more with it.
//
// Also offered: the standard widget draw pass (_drawWidgetPass), the button
// jiggle (startJiggle / updateJiggles over the curve
// "/Tarrow/Curves/one_to_one_bounce_fade.xml") and the "shine" that makes one
// button glint and throb at intervals (startShine over the button once the
// layout is in, then updateShine / drawShine every frame).
//
// Ownership: the screen owns its widget manager (and through it the widgets),
// the shine sprite and the batch. The screen manager owns the screen. A screen
// deleted while its layout or jiggle curve is still being read is safe: the
// late answer finds no screen, and the widget manager the layout is being
// applied to lives on until that answer and is deleted then.
//
// Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/WidgetManagerEventHandler.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/GameScreen.h"

#include <map>
#include <string>

namespace Ostra {
class Sprite;
}

namespace Tarrow {

class KSScreen : public Ostra::GameScreen, public Ostra::WidgetManagerEventHandler {
public:
    // Click sound groups of the sound list.
    static constexpr int kPressSoundGroup = 140;
    static constexpr int kReleaseSoundGroup = 141;
    // Where the button jiggle's curve lives.
    static char const* const kJiggleCurvePath;

    // A screen named `screenType` (a Tarrow::ScreenTypes number) with the
    // engine's default flags, an empty widget manager, an idle batch and an
    // idle shine.
    explicit KSScreen(unsigned screenType);
    // Destroys the widgets and the manager (or leaves the manager to a layout
    // load still on its way), the shine sprite, then the batch.
    ~KSScreen() override;

    // A screen pushed over this one: the manager forgets its fingers, so no
    // button stays pressed underneath.
    void beingStacked() override;
    // Touches in screen units, passed to the widget manager.
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;
    // Click sounds of push buttons (see the header comment).
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;

    // --- shine ---

    // Advances the shine cycle over widget `widgetId` (nothing when dt <= 0 or
    // a transition runs), then with followWidget puts the sprite on the widget.
    void updateShine(float dt, int widgetId, bool followWidget);
    // Puts the shine sprite's upper-left corner on the widget's.
    void updateShinePos(int widgetId);
    // Draws the shine sprite in its own batch pass unless a transition runs.
    void drawShine();
    // Starts the shine over widget `widgetId` (nothing when it is missing):
    // the widget rests at `restingScale` (kept in mShineBaseScale); a sprite
    // named kShineName is read from kShineSprite, stretched over the widget
    // one draw layer above it, and plays "shine" (state 1) once it is in.
    // Its end hides the sprite and starts the pause (state 2).
    void startShine(int widgetId, Ostra::Vector2 const& restingScale);
    // The shine sprite's events (SpriteAnimationEventCallbackParameters*).
    void _shineAnimationEvent(void* data);
    static char const* const kShineSprite;  // "/Tarrow/Sprites/shineanimation.sprite"
    static char const* const kShineName;    // "ButtonShine"
    // An orthographic projection over the given box (near 0.1, far 1.0), the
    // model-view moved to z = -0.11 so quads at z = 0 lie inside it.
    static void _setProjection(float left, float right, float bottom, float top);

    // --- jiggle ---

    // Starts (or restarts) the jiggle of widget `widgetId`: JIGGLE_DURATION seconds.
    void startJiggle(int widgetId);
    // Advances every running jiggle by dt and sets its widget's local scale to
    // (1 + v, 1 - v); a jiggle ends on the curve's value at 1 (scale (1, 1)
    // with the game's curve) and leaves the map.
    void updateJiggles(float dt);
    // v for a jiggle with `remaining` seconds left: JIGGLE_CURVE_FACTOR x
    // (curve at 1 - remaining / JIGGLE_DURATION - 1). 0 while the curve is
    // not loaded (a missing curve file leaves buttons still, not squashed).
    float jiggleAmount(float remaining) const;
    // Asks the curve manager for the jiggle curve once; screens that jiggle
    // call it from enter() (the first startJiggle does it as well).
    void requestJiggleCurve();

    // "/Tarrow/Data/SN_" + name + ".xml".
    static std::string layoutPath(std::string const& name);
    // The loaded flag of a layout completion record (the first byte); false for null.
    static bool layoutLoadedFlag(void* data);

    // The leaving flag: set when the screen starts to leave; handlers test it
    // first so that a second press while leaving does nothing. It is the
    // engine's first screen flag (mExitRequested), which the stack never reads.
    bool& mIsLeaving;
    // The widget manager is the engine slot mWidgetManager (read by the widget
    // slide transition); this screen makes and owns it.

    Ostra::SpriteBatch mSpriteBatch;
    Ostra::Sprite* mShine;           // owned; none until a screen makes it
    float mShineTimer;               // seconds in the current shine state
    int mShineState;                 // 0 idle, 1 shining, 2 pause, 3 pulse, 4 pause
    Ostra::Vector2 mShineBaseScale;  // resting scale of the widget under the shine
    Ostra::SharedPtr<Ostra::Curve> mJiggleCurve;  // empty until loaded
    std::map<int, float> mJiggleTimers;           // widget id -> seconds left
    bool mLayoutLoaded;              // the last layout load succeeded

protected:
    // Builds the interface; the usual body is _loadLayout("<name>"). Default: nothing.
    virtual void _buildUI();
    // Starts filling the widget manager from layoutPath(name). Refused (logged)
    // while a load of this screen is still on its way.
    void _loadLayout(std::string const& name);
    // The layout load ended; `data` is a bool* (true when it loaded). Default: nothing.
    virtual void _finishedLoadingWidgets(void* data);
    // The standard widget draw pass: nothing in layer 0; in other layers the
    // batch (layered mode) gets every widget under an orthographic projection
    // over the screen (y down, near 0.1, far 1.0) moved to z = -0.11, and is flushed.
    void _drawWidgetPass(int layer);
    // The backdrop passes: layer 0 as it is, layer 1 multiplied onto what lies
    // below, layers 2 and up premultiplied; the caller's blending is put back.
    void _drawBackdropPasses();
    // Plays one click from `group` at volume 1 and pitch 1.
    virtual void _playClickSound(int group);

private:
    struct LoadState;
    class LayoutDone;
    class CurveLoaded;
    class ShineLoaded;

    void _layoutAnswered(void* data);
    // The shine sprite is in: size, place and play it over widget `widgetId`.
    void _shineLoaded(int widgetId);

    Ostra::SharedPtr<LoadState> mLoads;
};

}  // namespace Tarrow
