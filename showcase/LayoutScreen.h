// A screen of the screen stack whose widgets come from one layout file: the
// common part of the program's menu-like screens. It owns a widget manager
// filled from the layout when the screen enters, updates it, draws every
// widget on draw layer 0 and hands it the touches. Every push button press
// plays the interface click (sound-list group 0); then the derived screen
// hears the widget's report in _widgetEvent.
#pragma once

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/WidgetManagerEventHandler.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Screens/GameScreen.h"

#include <string>

namespace Showcase {

class LayoutScreen : public Ostra::GameScreen, public Ostra::WidgetManagerEventHandler {
public:
    // A screen named `name` that shows the layout at content path `layout`.
    LayoutScreen(unsigned name, std::string layout);
    // Deletes the widget manager and its widgets.
    ~LayoutScreen() override;

    // Makes the widget manager and fills it from the layout; _layoutLoaded
    // follows once it is applied (a layout that did not load is reported on
    // standard error and the screen stays empty).
    void enter() override;
    void exit() override;
    // Forgets the fingers: the screen above takes the input.
    void beingStacked() override;
    void update(float dt, bool isTop) override;
    // Draws every widget on draw layer 0 (and _drawOver after them, in the
    // same batch), under the screen projection.
    void draw(int layer) override;
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;

    // Clicks for push button presses, then _widgetEvent.
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

protected:
    // The layout was applied: look widgets up and finish them here.
    virtual void _layoutLoaded() {}
    // A widget's report (after the click of a press).
    virtual void _widgetEvent(int, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*) {}
    // Draws more into the started batch after the widgets.
    virtual void _drawOver(Ostra::SpriteBatch&) {}

    // The widget `id` of the layout as a T, or null when missing or another kind.
    template <typename T>
    T* _widget(int id)
    {
        return mWidgetManager ? dynamic_cast<T*>(mWidgetManager->getWidget(id)) : nullptr;
    }

    Ostra::SpriteBatch mBatch;

private:
    void _loaded(void* data);

    std::string mLayout;
};

}  // namespace Showcase
