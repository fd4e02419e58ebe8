#include "Scene.h"

#include "DemoScene.h"
#include "ScreenScene.h"
#include "Screens.h"

namespace Shell {

std::unique_ptr<Scene> makeScene(std::string const& name, std::string const& start)
{
    if (name == "showcase") {
        Stop stop = Stop::Menu;
        if (!start.empty() && !parseStop(start, stop)) {
            return nullptr;
        }
        return std::unique_ptr<Scene>(new ScreenScene(stop, true));
    }
    if (!start.empty()) {
        return nullptr;
    }
    if (name == "widgets") {
        return std::unique_ptr<Scene>(new ScreenScene(Stop::WidgetTest, false));
    }
    if (name == "demo") {
        return std::unique_ptr<Scene>(new DemoScene());
    }
    return nullptr;
}

}  // namespace Shell
