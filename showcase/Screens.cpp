/*
 * Turns screen names into screen objects, and tour stops into changes of the screen stack. goTo
 * empties the stack, pushes the names a stop needs and commits them together; the screen manager
 * gets the screens themselves from loadScreen, which finds the name in kScreenTypes and calls its
 * maker. registerScreens therefore has to run before a pushed name can become a screen.
 */
#include "Screens.h"

#include "CharacterScreen.h"
#include "ComicScreen.h"
#include "MenuScreen.h"
#include "StageScreen.h"
#include "TestScreen.h"

#include "Scene.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/PropertyList.h"

namespace Showcase {

namespace {

// Gives the screen classes one plain function signature, so a single table can hold them all. T
// must derive from GameScreen and take the name in its constructor; the caller receives a raw
// pointer to a new object.
template <typename T>
Ostra::GameScreen* make(unsigned name)
{
    return new T(name);
}

// Every screen of the program: the one list to extend with a new screen.
struct ScreenType {
    unsigned name;
    Ostra::GameScreen* (*make)(unsigned name);
};

const ScreenType kScreenTypes[] = {
    {SCREEN_WIDGET_TEST, &make<TestScreen>},
    {SCREEN_CHARACTER, &make<CharacterScreen>},
    {SCREEN_MENU, &make<MenuScreen>},
    {SCREEN_STAGE, &make<StageScreen>},
    {SCREEN_COMIC, &make<ComicScreen>},
};

void loadScreen(void* data)
{
    auto* params = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
    // Cleared first, so a name missing from the table yields null rather than whatever the caller
    // had there.
    params->screen = nullptr;
    for (ScreenType const& type : kScreenTypes) {
        if (type.name == params->screenName) {
            params->screen = type.make(type.name);
            return;
        }
    }
}

// Where Pip stands on the stage, and how large.
const Ostra::Vector2 kStageStandAt(160.0f, 392.0f);
const float kStageScale = 2.0f;

// A caption for the iris, from the text tables.
Ostra::PropertyList irisCaption(char const* textId)
{
    Ostra::PropertyList properties;
    properties.setValueForKey(Ostra::Transition::tk_fontName, Ostra::Property("normal"));
    properties.setValueForKey(Ostra::Transition::tk_fontText, Ostra::Property(Ostra::TextManager::getString(textId)));
    return properties;
}

}  // namespace

void drawBackdrop(Ostra::GameScreen const* screen)
{
    // At the Pip stop the stage is at index 0 and clears; the character above it must not, or it
    // would wipe out the stage already drawn.
    if (Ostra::ScreenManager::getScreenAt(0) == screen) {
        Shell::clearToBackdrop();
    }
}

void registerScreens()
{
    // Static, so a later call passes the same pointer and the removal can find the earlier
    // registration; the add then leaves one entry, not two.
    static Ostra::SharedPtr<Ostra::Callback> const loader = Ostra::makeCallback(&loadScreen);
    Ostra::ScreenManager::removeScreenLoader(loader);
    Ostra::ScreenManager::addScreenLoader(loader, 0);
}

bool parseStop(std::string const& text, Stop& stop)
{
    static const struct {
        char const* text;
        Stop stop;
    } kStops[] = {{"menu", Stop::Menu}, {"pip", Stop::Pip}, {"comic", Stop::Comic}, {"widgets", Stop::WidgetTest}};
    for (auto const& entry : kStops) {
        if (text == entry.text) {
            stop = entry.stop;
            return true;
        }
    }
    return false;
}

bool goTo(Stop stop, TransitionKind transition)
{
    typedef Ostra::ScreenManager M;
    if (M::isTransitioning() || !M::mPrepList.empty()) {
        return false;
    }
    M::popAllScreens();
    // Stays null for the widget test, so an iris to that stop gets an empty property list.
    char const* caption = nullptr;
    switch (stop) {
        case Stop::Menu:
            M::pushScreen(SCREEN_MENU);
            caption = "SHOWCASE_MENU";
            break;
        case Stop::Pip: {
            // Push order is stack order: the stage goes first, to lie beneath Pip.
            M::pushScreen(SCREEN_STAGE);
            Ostra::PropertyList pip;
            pip.setValueForKey(CharacterScreen::kStandAtKey, Ostra::Property(kStageStandAt));
            pip.setValueForKey(CharacterScreen::kScaleKey, Ostra::Property(kStageScale));
            M::pushScreen(SCREEN_CHARACTER, pip);
            caption = "SHOWCASE_MEET_PIP";
            break;
        }
        case Stop::Comic:
            M::pushScreen(SCREEN_COMIC);
            caption = "SHOWCASE_COMIC";
            break;
        case Stop::WidgetTest:
            M::pushScreen(SCREEN_WIDGET_TEST);
            // Pip stands on the touch pad and lets every touch through to it.
            M::pushScreen(SCREEN_CHARACTER);
            break;
    }

    switch (transition) {
        case TRANSITION_NONE:
            M::commitScreenChanges();
            break;
        case TRANSITION_IRIS:
            M::commitScreenChanges(TRANSITION_IRIS, 1.2f,
                                   caption ? irisCaption(caption) : Ostra::PropertyList());
            break;
        case TRANSITION_SLIDE: {
            // Everything moves to the left, as a page turns.
            Ostra::PropertyList properties;
            properties.setValueForKey(Ostra::Transition::tk_slideDirection, Ostra::Property(0));
            M::commitScreenChanges(TRANSITION_SLIDE, 1.0f, properties);
            break;
        }
        default:
            // TRANSITION_FADE is handled here. TRANSITION_NONE needs its own case above, as its -1
            // would become the id 4294967295 when cast.
            M::commitScreenChanges(unsigned(transition), 1.0f, Ostra::PropertyList());
            break;
    }
    return true;
}

}  // namespace Showcase
