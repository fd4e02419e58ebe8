// The widget test screen: a screen of the screen stack whose widgets come from
// the layout /Tarrow/Data/SN_Test.xml (over its base layout and prototypes).
// Its buttons answer fingers and its status label says what was pressed; the
// touch pad's label counts the fingers on the pad.
#pragma once

#include "Ostra/Graphics/GUI/WidgetManagerEventHandler.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Screens/GameScreen.h"

#include <map>
#include <string>

namespace Ostra {
class Widget_Label;
}  // namespace Ostra

namespace Shell {

class TestScreen : public Ostra::GameScreen, public Ostra::WidgetManagerEventHandler {
public:
    // The name the screen is pushed under.
    static const unsigned kName = 1;
    // The layout it shows.
    static const char* const kLayout;

    // Registers a screen loader that makes this screen for kName.
    static void registerLoader();

    explicit TestScreen(unsigned name);
    // Deletes the widget manager and its widgets.
    ~TestScreen() override;

    // Makes the widget manager and fills it from the layout.
    void enter() override;
    void exit() override;
    // Forgets the fingers: the screen above takes the input.
    void beingStacked() override;
    void update(float dt, bool isTop) override;
    // Draws every widget on draw layer 0.
    void draw(int layer) override;
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;

    // Button presses go to the status line, the catcher's counts to the pad.
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

private:
    void _layoutLoaded(void* data);

    Ostra::SpriteBatch mBatch;
    Ostra::Widget_Label* mStatus = nullptr;  // owned by the widget manager
    Ostra::Widget_Label* mPad = nullptr;
    int mFingersOnPad = -1;
    std::map<int, int> mPresses;  // button id -> presses so far
};

}  // namespace Shell
