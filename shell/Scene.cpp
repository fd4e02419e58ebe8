#include "Scene.h"

#include "DemoScene.h"
#include "GameScene.h"
#include "ScreenScene.h"
#include "Screens.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"

namespace Shell {

namespace {

// The name the screen of a self-drawing scene is pushed under, apart from
// the showcase's names.
unsigned const kSceneScreenName = 100;

// A screen that is a whole scene: the only screen on the stack.
class SceneScreen : public Ostra::GameScreen {
public:
    explicit SceneScreen(Scene& scene) : Ostra::GameScreen(kSceneScreenName), mScene(scene) {}

    void enter() override {}
    void exit() override {}
    void update(float dt, bool) override { mScene.update(dt); }
    void draw(int layer) override
    {
        if (layer != 0) {
            return;
        }
        // The frame has just set the viewport to the whole screen.
        Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
        mScene.draw(state->viewportWidth, state->viewportHeight);
    }
    // The manager hands over points; scenes take the view as 0..1.
    void touchDown(int fingerID, Ostra::Vector2 position) override { mScene.touchDown(fingerID, toView(position)); }
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override
    {
        mScene.touchMoved(fingerID, toView(position), toView(previousPosition));
    }
    void touchUp(int fingerID, Ostra::Vector2 position) override { mScene.touchUp(fingerID, toView(position)); }

private:
    static Ostra::Vector2 toView(Ostra::Vector2 points) { return points / Ostra::ScreenCoord::sScreenSize; }

    Scene& mScene;
};

// Puts a self-drawing scene on the screen stack inside a SceneScreen.
class StackedScene : public Scene {
public:
    explicit StackedScene(std::unique_ptr<Scene> scene) : mScene(std::move(scene)) {}
    // The screen refers to the scene: it goes first.
    ~StackedScene() override { Ostra::ScreenManager::resetForTests(); }

    bool load() override { return mScene->load(); }

    void registerScreenLoader() override
    {
        mLoader = Ostra::makeCallback(this, &StackedScene::screenFromName);
        Ostra::ScreenManager::addScreenLoader(mLoader, 0);
    }

    bool openFirstScreen() override
    {
        if (!load()) {
            return false;
        }
        Ostra::ScreenManager::pushScreen(kSceneScreenName);
        return true;
    }

private:
    void screenFromName(void* data)
    {
        auto* parameters = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        parameters->screen = parameters->screenName == kSceneScreenName ? new SceneScreen(*mScene) : nullptr;
    }

    std::unique_ptr<Scene> mScene;
    Ostra::SharedPtr<Ostra::Callback> mLoader;
};

}  // namespace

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
    if (name == "game") {
        return std::unique_ptr<Scene>(new GameScene());
    }
    if (name == "demo") {
        return std::unique_ptr<Scene>(new StackedScene(std::unique_ptr<Scene>(new DemoScene())));
    }
    return nullptr;
}

}  // namespace Shell
