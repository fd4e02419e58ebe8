#include "Scene.h"

#include "GameScene.h"
#include "KesselScene.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"

#include <map>

namespace Shell {

namespace {

// The name the screen of a self-drawing scene is pushed under, apart from
// the names of the screens of other scenes.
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
    bool finished() const override { return mScene->finished(); }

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

std::unique_ptr<Scene> makeGame(std::string const& start)
{
    return start.empty() ? std::unique_ptr<Scene>(new GameScene()) : nullptr;
}

std::unique_ptr<Scene> makeKessel(std::string const& start)
{
    return start.empty() ? std::unique_ptr<Scene>(new KesselScene()) : nullptr;
}

std::map<std::string, SceneMaker>& makers()
{
    static std::map<std::string, SceneMaker> all{{"game", &makeGame}, {"kessel", &makeKessel}};
    return all;
}

}  // namespace

void registerScene(std::string const& name, SceneMaker make) { makers()[name] = make; }

std::unique_ptr<Scene> makeScene(std::string const& name, std::string const& start)
{
    auto const found = makers().find(name);
    return found == makers().end() ? nullptr : found->second(start);
}

std::unique_ptr<Scene> stackScene(std::unique_ptr<Scene> scene)
{
    return std::unique_ptr<Scene>(new StackedScene(std::move(scene)));
}

void clearToBackdrop()
{
    glClearColor(0.09f, 0.11f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace Shell
