/*
 * Runs a touch screen whose widgets are loaded from an XML layout. A registered loader callback
 * creates the screen on request, enter() builds the widget manager, and _layoutLoaded() looks up
 * the labels that later events write to. Updates, drawing and finger input are forwarded to that
 * manager, so enter() has to run before any of them. Widget events arrive in handleEvent(), which
 * turns them into label text.
 */
#include "TestScreen.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"

#include <cstdio>

namespace Shell {

namespace {

const int kStatusLabel = 3;
const int kPadLabel = 8;
const int kPadCatcher = 9;

void loadScreen(void* data)
{
    auto* params = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
    // For another name the parameters stay untouched, so this loader claims no screen but its own.
    if (params->screenName == TestScreen::kName) {
        params->screen = new TestScreen(params->screenName);
    }
}

}  // namespace

const char* const TestScreen::kLayout = "/Tarrow/Data/SN_Test.xml";

void TestScreen::registerLoader() { Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&loadScreen), 0); }

TestScreen::TestScreen(unsigned name) : GameScreen(name) {}

TestScreen::~TestScreen() { delete mWidgetManager; }

void TestScreen::enter()
{
    // The manager has to exist before the load starts, because the loader fills it and
    // _layoutLoaded() reads from it.
    mWidgetManager = new Ostra::WidgetManager(this, Ostra::ScreenCoord::sScreenSize);
    mWidgetManager->mMultiTouch = true;
    TestScreen* self = this;
    Ostra::WidgetHelper::loadWidgetsXML(kLayout, mWidgetManager, Ostra::makeCallback(self, &TestScreen::_layoutLoaded));
}

void TestScreen::_layoutLoaded(void* data)
{
    // The callback's data points to a bool that tells whether the load succeeded. On false both
    // labels stay null, which handleEvent() tolerates.
    if (!*static_cast<bool*>(data)) {
        std::fprintf(stderr, "tarrow: the layout %s did not load\n", kLayout);
        return;
    }
    // The cast gives null when the id belongs to a widget of another type, so later code tests the
    // pointer.
    mStatus = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kStatusLabel));
    mPad = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kPadLabel));
    auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(mWidgetManager->getWidget(kPadCatcher));
    if (catcher != nullptr) {
        catcher->mAcceptEnteringFingers = false;
    }
}

void TestScreen::exit() {}

void TestScreen::beingStacked() { mWidgetManager->_clearFingers(); }

void TestScreen::update(float dt, bool) { mWidgetManager->update(dt); }

void TestScreen::draw(int layer)
{
    if (layer != 0) {
        return;
    }
    mBatch.start();
    mWidgetManager->drawAll(mBatch);
    mBatch.flush();
}

void TestScreen::touchDown(int fingerID, Ostra::Vector2 position) { mWidgetManager->touchDown(fingerID, position); }

void TestScreen::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    mWidgetManager->touchMoved(fingerID, position, previousPosition);
}

void TestScreen::touchUp(int fingerID, Ostra::Vector2 position) { mWidgetManager->touchUp(fingerID, position); }

void TestScreen::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (widgetId == kPadCatcher) {
        // The count starts at -1, so even a first report of 0 fingers writes the label; after that
        // only a changed count does.
        if (mPad != nullptr && ret.intValue1 != mFingersOnPad) {
            mFingersOnPad = ret.intValue1;
            mPad->setText(mFingersOnPad == 0 ? "Touch pad" : "Fingers on pad: " + std::to_string(mFingersOnPad));
        }
        return;
    }
    auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget);
    if (button == nullptr || mStatus == nullptr) {
        return;
    }
    if (!ret.boolValue) {
        mStatus->setText("Let go: " + button->getText());
        return;
    }
    // A missing id starts at 0, so the first press gives 1 and shows no number, while the second
    // appends " (2)". Releases returned above and are not counted.
    int presses = ++mPresses[widgetId];
    std::string text = "Pressed: " + button->getText();
    if (presses > 1) {
        text += " (" + std::to_string(presses) + ")";
    }
    mStatus->setText(text);
}

}  // namespace Shell
