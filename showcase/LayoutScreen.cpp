/*
 * Connects a screen to a widget manager filled from a layout file. enter creates the manager, and
 * update, draw, the touch methods and beingStacked use it without a null check, so enter has to
 * run first. Widget reports come back through handleEvent, which adds the click sound and passes
 * them on to the derived class.
 */
#include "LayoutScreen.h"

#include "Screens.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Sound/SoundManager.h"

#include <cstdio>
#include <utility>

namespace Showcase {

namespace {

// The interface click: sound-list group 0, asset 0.
const int kClickGroup = 0;

}  // namespace

LayoutScreen::LayoutScreen(unsigned name, std::string layout) : GameScreen(name), mLayout(std::move(layout)) {}

LayoutScreen::~LayoutScreen() { delete mWidgetManager; }

void LayoutScreen::enter()
{
    mWidgetManager = new Ostra::WidgetManager(this, Ostra::ScreenCoord::sScreenSize);
    mWidgetManager->mMultiTouch = true;
    LayoutScreen* self = this;
    // The manager is complete before the load starts, because the callback leads to _layoutLoaded,
    // where derived screens look up widgets in it.
    Ostra::WidgetHelper::loadWidgetsXML(mLayout, mWidgetManager, Ostra::makeCallback(self, &LayoutScreen::_loaded));
}

void LayoutScreen::_loaded(void* data)
{
    // data points to a bool that says whether the layout loaded; on false, _layoutLoaded is not
    // called.
    if (!*static_cast<bool*>(data)) {
        std::fprintf(stderr, "tarrow: the layout %s did not load\n", mLayout.c_str());
        return;
    }
    _layoutLoaded();
}

void LayoutScreen::exit() {}

void LayoutScreen::beingStacked() { mWidgetManager->_clearFingers(); }

void LayoutScreen::update(float dt, bool) { mWidgetManager->update(dt); }

void LayoutScreen::draw(int layer)
{
    if (layer != 0) {
        return;
    }
    // Set here, not only by the frame: a slide draws the screens into its
    // snapshot, cleared to transparent and with the matrices reset.
    drawBackdrop(this);
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    mBatch.start();
    mWidgetManager->drawAll(mBatch);
    // Runs between start and flush, so an override adds to this batch and must not start or flush
    // it itself.
    _drawOver(mBatch);
    mBatch.flush();
}

void LayoutScreen::touchDown(int fingerID, Ostra::Vector2 position) { mWidgetManager->touchDown(fingerID, position); }

void LayoutScreen::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    mWidgetManager->touchMoved(fingerID, position, previousPosition);
}

void LayoutScreen::touchUp(int fingerID, Ostra::Vector2 position) { mWidgetManager->touchUp(fingerID, position); }

void LayoutScreen::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    // The type test keeps other widgets that report true, such as a ticker, silent.
    if (ret.boolValue && dynamic_cast<Ostra::Widget_PushButton*>(widget) != nullptr) {
        Ostra::SoundManager::getInstancePtr()->playSoundSpecific(kClickGroup, 0, 1.0f);
    }
    _widgetEvent(widgetId, ret, widget);
}

}  // namespace Showcase
