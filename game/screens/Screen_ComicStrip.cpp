/*
 * Plays a fixed eight-panel comic through the engine's strip and then moves on to the level
 * select. A constant table describes the panels; the constructor turns each row into a texture and
 * a property list, hands them to the strip and starts it. From then on the frame update advances
 * the strip and finger events push it along. Every way out tests the same two leaving flags before
 * acting, so the first one taken blocks the rest.
 */
#include "game/screens/Screen_ComicStrip.h"

#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/ComicStrip.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

#include <map>

namespace Tarrow {

using Ostra::Property;
using Ostra::Rect;
using Ostra::Vector2;

namespace {

// One panel: rectangles in fractions of the view (x, y, width, height); a
// negative width means "the engine's default". Seconds; transition -1: none.
struct PanelSpec {
    // Number in the texture's file name, not the panel's index: the last three panels all move
    // over picture 5.
    int picture;
    float sizeHeightFactor;  // 0: the view's size
    Rect start;
    Rect end;  // width < 0: the same as start; width 0: the default
    float prePause;
    float duration;
    float postPause;
    int transition;
    float transitionLength;
    int cameraShake;
};

// Only the width of a rectangle is tested, so width 0 means no key is written at all and the
// engine's own framing stands.
Rect const kDefault(0.0f, 0.0f, 0.0f, 0.0f);
Rect const kSame(0.0f, 0.0f, -1.0f, 0.0f);

// On a 480 x 320 view, row 0 gives Size 480 x 640, StartRect (0, 160, 480, 320) and EndRect (0,
// -160, 480, 320). The array bound comes from the header, so an added row needs kPanelCount raised
// too.
PanelSpec const kPanels[Screen_ComicStrip::kPanelCount] = {
    {0, 2.0f, Rect(0.0f, 0.5f, 1.0f, 1.0f), Rect(0.0f, -0.5f, 1.0f, 1.0f), 4.0f, 5.0f, 3.0f, 1, 1.5f, 0},
    {1, 0.0f, Rect(0.0f, 0.1f, 0.7f, 0.7f), Rect(0.0f, 0.0f, 1.0f, 1.0f), 0.0f, 4.0f, 2.0f, 0, 0.5f, 0},
    {2, 0.0f, kDefault, kDefault, 0.0f, 3.0f, 0.0f, -1, 0.0f, 0},
    {3, 0.0f, kDefault, kDefault, 0.0f, 2.0f, 0.0f, -1, 0.0f, 0},
    {4, 0.0f, kDefault, kDefault, 0.0f, 3.0f, 0.0f, 1, 1.5f, 2},
    {5, 0.0f, Rect(-0.3f, -0.1f, 0.3f, 0.3f), kSame, 0.0f, 2.0f, 0.0f, -1, 0.0f, 0},
    {5, 0.0f, Rect(-0.2f, 0.3f, 0.3f, 0.3f), kSame, 0.0f, 2.0f, 0.0f, -1, 0.0f, 0},
    {5, 0.0f, Rect(0.0f, 0.0f, 0.9f, 0.9f), kDefault, 0.0f, 4.0f, 0.0f, -1, 0.0f, 0},
};

Rect scaled(Rect const& r, Vector2 const& view)
{
    return Rect(r.upperLeft.X * view.X, r.upperLeft.Y * view.Y, r.size.X * view.X, r.size.Y * view.Y);
}

}  // namespace

// Writes only the keys a row really sets; an absent key leaves the choice to the strip. An index
// outside the table gives an empty list.
Ostra::PropertyList Screen_ComicStrip::panelProperties(int index, Vector2 const& view)
{
    Ostra::PropertyList keys;
    if (index < 0 || index >= kPanelCount) {
        return keys;
    }
    PanelSpec const& panel = kPanels[index];
    if (panel.sizeHeightFactor > 0.0f) {
        keys.setValueForKey("Size", Property(Vector2(view.X, panel.sizeHeightFactor * view.Y)));
    }
    if (panel.start.size.X > 0.0f) {
        keys.setValueForKey("StartRect", Property(scaled(panel.start, view)));
    }
    if (panel.end.size.X > 0.0f) {
        keys.setValueForKey("EndRect", Property(scaled(panel.end, view)));
    } else if (panel.end.size.X < 0.0f) {
        // The start is repeated as the end, so the frame stands still: on 480 x 320, panel 5 gets
        // (-144, -32, 144, 96) for both. A row using kSame therefore needs a start with a positive
        // width.
        keys.setValueForKey("EndRect", Property(scaled(panel.start, view)));
    }
    if (panel.prePause > 0.0f) {
        keys.setValueForKey("PrePause", Property(panel.prePause));
    }
    keys.setValueForKey("Duration", Property(panel.duration));
    if (panel.postPause > 0.0f) {
        keys.setValueForKey("PostPause", Property(panel.postPause));
    }
    // Zero is a real transition here (panel 1 uses it), so the test is against negative values,
    // unlike the pauses, where zero means no key.
    if (panel.transition >= 0) {
        keys.setValueForKey("Transition", Property(panel.transition));
        keys.setValueForKey("TransitionLength", Property(panel.transitionLength));
    }
    if (panel.cameraShake > 0) {
        keys.setValueForKey("CameraShake", Property(panel.cameraShake));
        keys.setValueForKey("CameraShakeDelay", Property(0.0f));
    }
    return keys;
}

std::string Screen_ComicStrip::panelTexture(int index)
{
    // An index out of range falls back to picture 0, so the table is never read past its ends.
    int const picture = index >= 0 && index < kPanelCount ? kPanels[index].picture : 0;
    return "/Tarrow/Textures/Cutscene-" + Ostra::StringHelper::intToStr(picture) + ".png";
}

Screen_ComicStrip::Screen_ComicStrip() : KSScreen(ST_COMIC_STRIP), mStrip(new Ostra::ComicStrip()), mLeaving(false)
{
    // The view size is read once; the panel rectangles are fixed in its units from here on.
    Vector2 const view = Ostra::ScreenCoord::sScreenSize;
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (int index = 0; index < kPanelCount; ++index) {
        mStrip->addPanel(textures->getTexture(panelTexture(index), Ostra::SharedPtr<Ostra::Callback>(),
                                              Ostra::FileManager::PP_USE_TAGS, false),
                         panelProperties(index, view));
    }
    mStrip->handleTouch();  // starts the first panel
    // Every finger that lands is a tap, also while another is held.
    mWidgetManager->mMultiTouch = true;
}

Screen_ComicStrip::~Screen_ComicStrip() { delete mStrip; }

void Screen_ComicStrip::enter() { _buildUI(); }

void Screen_ComicStrip::_buildUI() { _loadLayout("ComicStrip"); }

void Screen_ComicStrip::update(float dt, bool)
{
    mWidgetManager->update(dt);
    // The strip's update comes first in the condition, so the strip keeps moving while the screen
    // is already leaving; the flags only stop a second departure.
    if (mStrip->update(dt) && !mLeaving && !mIsLeaving) {
        _goLevelSelect();
    }
}

void Screen_ComicStrip::draw(int layer)
{
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (layer == 1) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is the height and top is 0, so y grows downwards. The visible depth runs from
        // -0.1 to -1.0, and the shift by -0.11 below brings widgets drawn at z = 0 just inside it.
        glOrthof(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f, 0.1f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        mWidgetManager->drawAll(mSpriteBatch);
    } else if (layer == 0) {
        mStrip->draw(mSpriteBatch);  // the strip loads its own camera
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    mSpriteBatch.flush();
}

void Screen_ComicStrip::backKeyPressed()
{
    if (mIsLeaving || mLeaving) {
        return;
    }
    // One flag is enough to close the other exits, as each of them tests both.
    mIsLeaving = true;
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_ComicStrip::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (widgetId == kFingerCatcher && ret.intValue1 >= 1) {
        auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(widget);
        if (catcher == nullptr) {
            return;
        }
        // A copy: the strip's answer may change what the catcher holds.
        std::map<int, Ostra::Widget_FingerCatcher::CaughtFingerInfo> const fingers = catcher->mCaughtFingers;
        for (auto const& finger : fingers) {
            if (finger.second.updateCount != 0) {
                continue;  // only fingers that touched down this frame are taps
            }
            // With two taps in one frame, the first refusal sets the flags; the second tap still
            // reaches the strip but cannot leave again.
            if (!mStrip->handleTouch() && !mLeaving && !mIsLeaving) {
                _goLevelSelect();
            }
        }
    } else if (widgetId == kReplayButton && !mIsLeaving && !mLeaving) {
        mIsLeaving = true;
        ScreenSettings::refreshStack(Ostra::PropertyList(), 0, true);
    }
}

// Does not test the flags itself: callers must. They are set before the call so that nothing that
// follows can start another exit.
void Screen_ComicStrip::_goLevelSelect()
{
    mLeaving = true;
    mIsLeaving = true;
    ScreenSettings::goLevelSelect(false);
}

}  // namespace Tarrow
