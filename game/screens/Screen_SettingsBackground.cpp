/*
 * Keeps a backdrop with scrolling lines behind the settings pages and makes sure that music is
 * playing when it is entered. The layout is requested on entry, and the scrolling is set up once
 * its widgets have arrived; after that, update only advances the widgets.
 */
#include "game/screens/Screen_SettingsBackground.h"

#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Sound/SoundManager.h"

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kMenuMusicGroup = 1;

}  // namespace

Screen_SettingsBackground::Screen_SettingsBackground()
    : KSScreen(ST_SETTINGS_BACKGROUND), Ostra::MessageReceiver(kGameMessages)
{
}

Screen_SettingsBackground::~Screen_SettingsBackground() = default;

void Screen_SettingsBackground::enter()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Music already playing is left alone, so entering the backdrop doesn't restart it.
    if (!sound->isMusicPlaying()) {
        sound->playMusicFromGroup(kMenuMusicGroup, false);
    }
    _buildUI();
}

void Screen_SettingsBackground::exit() {}

void Screen_SettingsBackground::update(float dt, bool) { mWidgetManager->update(dt); }

void Screen_SettingsBackground::draw(int layer)
{
    // Draw layer 0 is skipped; the backdrop passes run for every other layer.
    if (layer == 0) {
        return;
    }
    _drawBackdropPasses();
}

void Screen_SettingsBackground::loadPropertyList(Ostra::PropertyList const&) {}

// Requests no screen change, so the backdrop stays in place.
void Screen_SettingsBackground::backKeyPressed() { mIsLeaving = true; }

void Screen_SettingsBackground::handleEvent(int, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*) {}

void Screen_SettingsBackground::_buildUI() { _loadLayout("SettingsBackground"); }

void Screen_SettingsBackground::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Widget* widget = mWidgetManager->getWidget(kLinesLabel);
    // The type is checked before the cast; a layout without this label simply has no scrolling
    // lines.
    if (widget && widget->getWidgetType() == Ostra::WT_LABEL) {
        static_cast<Ostra::Widget_Label*>(widget)->setTileAnimation(TC::LINES_TILE_SPEED);
    }
}

}  // namespace Tarrow
