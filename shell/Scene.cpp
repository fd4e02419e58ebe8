#include "Scene.h"

#include "DemoScene.h"
#include "ScreenScene.h"

namespace Shell {

std::unique_ptr<Scene> makeScene(std::string const& name)
{
    if (name == "widgets") {
        return std::unique_ptr<Scene>(new ScreenScene());
    }
    if (name == "demo") {
        return std::unique_ptr<Scene>(new DemoScene());
    }
    return nullptr;
}

}  // namespace Shell
