/*
 * Supplies the makers behind the three scene names; each takes the start text and returns null if
 * it cannot use it, so a mistyped stop is refused, not replaced by the menu.
 */
#include "Showcase.h"

#include "DemoScene.h"
#include "ScreenScene.h"
#include "Screens.h"

namespace Showcase {

namespace {

std::unique_ptr<Shell::Scene> makeShowcase(std::string const& start)
{
    Stop stop = Stop::Menu;
    if (!start.empty() && !parseStop(start, stop)) {
        return nullptr;
    }
    return std::unique_ptr<Shell::Scene>(new ScreenScene(stop, true));
}

std::unique_ptr<Shell::Scene> makeWidgets(std::string const& start)
{
    // The stop is fixed here, so any start text is refused.
    return start.empty() ? std::unique_ptr<Shell::Scene>(new ScreenScene(Stop::WidgetTest, false)) : nullptr;
}

std::unique_ptr<Shell::Scene> makeDemo(std::string const& start)
{
    return start.empty() ? Shell::stackScene(std::unique_ptr<Shell::Scene>(new DemoScene())) : nullptr;
}

}  // namespace

void registerScenes()
{
    Shell::registerScene("showcase", &makeShowcase);
    Shell::registerScene("widgets", &makeWidgets);
    Shell::registerScene("demo", &makeDemo);
}

}  // namespace Showcase
