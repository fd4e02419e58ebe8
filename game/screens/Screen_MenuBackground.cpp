/*
 * Scrolls the tiled layers behind the menus for a limited time and keeps menu music playing. A
 * scroll request gives a direction and a duration; it starts at once when the layers are known,
 * otherwise it is held until the layout has loaded. Each update then counts every layer down and
 * shifts the texture offset of the moving ones along an eased speed curve.
 */
#include "game/screens/Screen_MenuBackground.h"
#include "game/screens/MenuAtlases.h"

#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

using Ostra::Vector2;

namespace {

float const kHalfPi = 1.57079632679f;
int const kMenuMusicGroup = 1;

// pi/2 x min(p, 1), and 0 for p <= 0.
float quarterAngle(float p) { return p > 0.0f ? kHalfPi * std::min(p, 1.0f) : 0.0f; }

}  // namespace

Screen_MenuBackground::Screen_MenuBackground()
    : KSScreen(ST_MENU_BACKGROUND),
      Ostra::MessageReceiver(16),
      mScrollDirection(0.0f, 0.0f),
      mScrollDuration(0.0f),
      mScrollEaseOutOnly(false),
      mScrollPending(false)
{
}

// Restarts the countdown of every layer, so a new request replaces a scroll still running. With no
// layers yet, the request is only marked pending, and the values stored below let
// _finishedLoadingWidgets replay it.
void Screen_MenuBackground::animate(Vector2 const& direction, float duration, bool easeOutOnly)
{
    if (mScrollLayers.empty()) {
        mScrollPending = true;
    } else {
        for (auto& entry : mScrollLayers) {
            entry.second.remaining = duration;
        }
    }
    float const length = direction.length();
    // Only the heading counts, not the length: (3, 4) becomes (0.6, 0.8). A near-zero vector is
    // kept as it is, which avoids dividing by zero.
    mScrollDirection = length > 1e-8f ? direction * (1.0f / length) : direction;
    mScrollDuration = duration;
    mScrollEaseOutOnly = easeOutOnly;
}

void Screen_MenuBackground::loadPropertyList(Ostra::PropertyList const& properties)
{
    Ostra::Property const* direction = properties.getValueForKey("AnimateDirection");
    Ostra::Property const* duration = properties.getValueForKey("AnimateDuration");
    // Both properties are needed, and a request already waiting for the layout wins over them.
    if (direction && duration && !mScrollPending) {
        animate(direction->asVector2(), duration->asFloat(), true);
    }
}

void Screen_MenuBackground::enter()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Music already playing carries on instead of restarting on entry.
    if (!sound->isMusicPlaying()) {
        sound->playMusicFromGroup(kMenuMusicGroup, false);
    }
    _buildUI();
}

void Screen_MenuBackground::_buildUI()
{
    loadMenuAtlases();
    _loadLayout("MenuBackground");
}

void Screen_MenuBackground::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    for (int id = 0; id <= mWidgetManager->mHighestWidgetId; ++id) {
        Ostra::Widget* widget = mWidgetManager->getWidget(id);
        if (!widget) {
            continue;
        }
        ScrollLayer layer{0, 0.0f, 0.0f};
        // The id picks the layer's behaviour: 10 to 19 scroll at factor 2, while 0 to 9 keep
        // factor 0 and stay still.
        if (id >= 20) {
            layer.kind = 1;
            layer.factor = 0.5f;
        } else if (id >= 10) {
            layer.factor = 2.0f;
        }
        mScrollLayers[widget] = layer;
    }
    if (mScrollPending) {
        mScrollPending = false;
        animate(mScrollDirection, mScrollDuration, mScrollEaseOutOnly);
    }
}

// Speed peaks at 1 halfway and falls to 0 at the end. With a duration of 2, remaining 1.5 gives
// cos(pi/4), about 0.71, and remaining 0.5 gives sin(pi/4), the same. Ease-out only starts at full
// speed: remaining 1.5 gives sin(0.75 x pi/2), about 0.92.
Vector2 Screen_MenuBackground::scrollVelocity(float remaining) const
{
    float const whole = mScrollDuration;
    float const half = whole / 2.0f;
    if (remaining <= half || mScrollEaseOutOnly) {
        float const span = mScrollEaseOutOnly ? whole : half;
        float const p = span > 0.0f ? remaining / span : 0.0f;
        return mScrollDirection * std::sin(quarterAngle(p));
    }
    float const span = whole - half;
    float const p = span > 0.0f ? (remaining - half) / span : 0.0f;
    return mScrollDirection * std::cos(quarterAngle(p));
}

void Screen_MenuBackground::update(float dt, bool)
{
    mWidgetManager->update(dt);
    for (auto& entry : mScrollLayers) {
        ScrollLayer& layer = entry.second;
        if (!(layer.remaining > 0.0f)) {
            continue;
        }
        // Clamping at 0 makes the last step's speed 0, so the layer comes to rest.
        layer.remaining = std::max(0.0f, layer.remaining - dt);
        Vector2 const v = scrollVelocity(layer.remaining);
        if (layer.kind != 0 || layer.factor == 0.0f) {
            continue;
        }
        // Only labels have tiles; any other kind at these ids stays as it is.
        if (auto* label = dynamic_cast<Ostra::Widget_Label*>(entry.first)) {
            label->setTileOffset(label->getUVRect().upperLeft + v * (dt * layer.factor));
        }
    }
}

void Screen_MenuBackground::draw(int layer)
{
    if (layer == 1) {
        return;
    }
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    mWidgetManager->drawAll(mSpriteBatch);
    mSpriteBatch.flush();
}

void Screen_MenuBackground::backKeyPressed()
{
    if (!mIsLeaving) {
        mIsLeaving = true;
    }
}

}  // namespace Tarrow
