#include "FrameLoop.h"

#include "DeviceHelpers.h"
#include "FrameStats.h"
#include "GameAppDelegate.h"
#include "GameScene.h"
#include "PlayerNotice.h"
#include "Scene.h"
#include "SoundOutput.h"
#include "StartHeap.h"

#include "game/progress/GameSettings.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AdBanner.h"
#include "Platform/GLContext.h"
#include "Platform/LinkOpener.h"
#include "Platform/WindowFit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Shell {

namespace {

// The scripted taps' finger and the first id of the script's fingers: ids far
// from what SDL hands out, and apart from each other.
const int kScriptedFinger = 1000;
const int kScriptFingerBase = 1100;

// The screen of a GL context as the controller's view. A screenshot asked
// for is taken from the finished frame, just before it is shown.
class ContextView : public GameView {
public:
    explicit ContextView(Platform::GLContext& context) : mContext(context) {}

    void setFramebuffer() override
    {
        Ostra::GraphicsGL::bindFramebuffer(int(mContext.screenFramebuffer()));
        Ostra::GraphicsGL::setViewport(0, 0, mContext.width(), mContext.height());
    }

    bool presentFramebuffer() override
    {
        if (!mCapturePath.empty()) {
            mCaptured = save(mCapturePath);
            mCapturePath.clear();
        }
        mContext.present();
        return true;
    }

    // The next presented frame is written to `path`.
    void captureNextFrame(std::string const& path) { mCapturePath = path; }
    bool captured() const { return mCaptured; }

private:
    // GL blending writes destination alpha too; a screenshot is what the
    // screen shows, so it is saved opaque.
    bool save(std::string const& path)
    {
        std::vector<unsigned char> pixels = mContext.readPixels();
        if (pixels.empty()) {
            std::fprintf(stderr, "tarrow: could not read the screen\n");
            return false;
        }
        for (size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 255;
        }
        std::string error;
        if (!Platform::writePNG(path, mContext.width(), mContext.height(), pixels.data(), &error)) {
            Ostra::Logger::printf("tarrow", Ostra::Logger::SV_ERROR, "could not write the screenshot %s\n",
                                  error.c_str());
            return false;
        }
        std::printf("wrote %s (%d x %d)\n", path.c_str(), mContext.width(), mContext.height());
        return true;
    }

    Platform::GLContext& mContext;
    std::string mCapturePath;
    bool mCaptured = false;
};

// Hands the scene's two start-up steps to the controller's hook points and
// remembers whether the first screen could be opened.
class SceneHooks {
public:
    explicit SceneHooks(Scene& scene) : mScene(scene) {}

    void install(TarrowGameViewController& controller)
    {
        controller.setHook(StartupHook::ScreenLoader, Ostra::makeCallback(this, &SceneHooks::screenLoader));
        controller.setHook(StartupHook::FirstScreen, Ostra::makeCallback(this, &SceneHooks::firstScreen));
    }
    bool opened() const { return mOpened; }

private:
    void screenLoader(void*) { mScene.registerScreenLoader(); }
    void firstScreen(void*) { mOpened = mScene.openFirstScreen(); }

    Scene& mScene;
    bool mOpened = false;
};

// Headless runs advance sound with their frames (see FramePacedSound).
bool sSoundPacedByFrames = false;

// The view size in pixels: points times the device's screen scale.
int pixels(float points)
{
    return std::max(1, int(std::lround(double(int(points)) * double(DeviceHelpers::screenScale()))));
}

// Runs start-up with `scene` as what it shows. False (reported) when the
// scene could not open its first screen.
bool startUp(TarrowGameViewController& controller, Scene& scene)
{
    // Before any scene can start the audio kit.
    chooseSoundOutput(sSoundPacedByFrames);
    // No ad network is wired to the banner stand-in: it never fills, so no
    // screen keeps an empty band for it.
    Platform::AdBanner::setDefaultFills(false);
    // Links go to the desktop's browser, and the player hears that they did.
    TarrowGameViewController* const shown = &controller;
    Platform::LinkOpener::setLauncher([shown](std::string const& url) {
        bool const opened = Platform::LinkOpener::openWithDesktop(url);
        if (!shown->deruzEzuvActive) {
            showPlayerNotice("LINK_HEADER", opened ? "LINK_OPENED" : "LINK_NOT_OPENED");
        }
        return opened;
    });
    SceneHooks hooks(scene);
    hooks.install(controller);
    controller.viewWillAppear();
    // The hooks are not called again; drop them with the object they point at.
    controller.setHook(StartupHook::ScreenLoader, Ostra::SharedPtr<Ostra::Callback>());
    controller.setHook(StartupHook::FirstScreen, Ostra::SharedPtr<Ostra::Callback>());
    if (!hooks.opened()) {
        return false;
    }
    if (Ostra::ScreenManager::peekTop() == nullptr) {
        std::fprintf(stderr, "tarrow: the first screen did not open\n");
        return false;
    }
    controller.viewDidAppear();
    return true;
}

// What start-up and the frames leave behind, undone while the context is current.
void shutDown()
{
    Platform::LinkOpener::setLauncher(Platform::LinkOpener::Launcher());
    Ostra::ScreenManager::resetForTests();
    Ostra::SoundManager::teardown();
    Ostra::DatabaseManager::closeAllDatabases();
}

// Whether the run opens a level at once (`--level`) rather than the menu.
bool startsInLevel(FrameOptions const& options)
{
    return options.scene == "game" && !GameScene::sStartLevel.empty();
}

// A level opened at start-up wants its pictures the moment it loads. Making
// the GL context takes a good while with a core idle, and comes before the
// file sources exist: the bundle's pictures and loops start decoding, and the
// hero's curves parsing, before it.
void decodeStartLevelAhead(FrameOptions const& options, StartHeap& heap)
{
    if (startsInLevel(options)) {
        Tarrow::GameSettings::decodeLevelTexturesFromBundle(options.startup.bundleContentDir);
        // The loops decode into the audio kit the sound manager then takes
        // over, so the kit's output is chosen first.
        chooseSoundOutput(sSoundPacedByFrames);
        Tarrow::GameSettings::decodeLevelSoundsFromBundle(options.startup.bundleContentDir);
        Tarrow::GameSettings::parseHeroCurvesFromBundle(options.startup.bundleContentDir);
        // The level's load writes many MiB of fresh memory (the objects'
        // atlas, render targets, the fluids' arrays): mapped now, beside the
        // context's creation, its page faults leave the load.
        heap.reserve(StartHeap::largestBlock());
    }
}

}  // namespace

void settleAfterStartLevel(FrameOptions const& options, StartHeap& heap)
{
    Ostra::ImageDecodeAhead& pictures = Ostra::ImageDecodeAhead::instance();
    if (startsInLevel(options)) {
        // The pictures were decoded for this level's load, and what it did
        // not take by its first frame it does not draw (a level without
        // objects has no use for their atlas): a texture that asks later
        // decodes its file.
        pictures.clear();
    }
    // The worker's heap gives back what those pictures left freed at its top.
    heap.settle([&pictures] { pictures.runWhileIdle(&StartHeap::giveBackThreadTop); });
}

namespace {

std::unique_ptr<Scene> makeNamedScene(FrameOptions const& options)
{
    std::unique_ptr<Scene> scene = makeScene(options.scene, options.start);
    if (!scene) {
        std::fprintf(stderr, "tarrow: unknown scene '%s'\n", options.scene.c_str());
    }
    return scene;
}

// Keeps the frames' times for `--stats` and prints them when the run ends.
class StatsPrinter {
public:
    StatsPrinter(FrameOptions const& options, TarrowGameViewController& controller)
        : mController(controller), mOn(options.stats)
    {
        if (mOn) {
            controller.setFrameStats(&mStats);
        }
    }
    ~StatsPrinter()
    {
        if (mOn) {
            mController.setFrameStats(nullptr);
            std::fputs(mStats.report().c_str(), stdout);
            std::fflush(stdout);
        }
    }

private:
    TarrowGameViewController& mController;
    FrameStats mStats;
    bool mOn;
};

void playTaps(FrameOptions const& options, TarrowGameViewController& controller, int frame)
{
    size_t tap = size_t(frame / 2);
    if (tap >= options.taps.size()) {
        return;
    }
    TouchPoint const finger{kScriptedFinger, options.taps[tap], options.taps[tap]};
    controller.handleTouches(frame % 2 == 0 ? TouchPhase::Began : TouchPhase::Ended, {finger});
}

// Delivers the script's events frame by frame.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptedTouch> const& events) : mEvents(events) {}

    void play(TarrowGameViewController& controller, int frame)
    {
        for (; mNext < mEvents.size() && mEvents[mNext].frame <= frame; ++mNext) {
            ScriptedTouch const& event = mEvents[mNext];
            if (event.verb == ScriptedTouch::Back) {
                pressBackKey();
                continue;
            }
            TouchPoint const finger{kScriptFingerBase + event.finger, event.position, event.previous};
            TouchPhase const phase = event.verb == ScriptedTouch::Down   ? TouchPhase::Began
                                     : event.verb == ScriptedTouch::Move ? TouchPhase::Moved
                                                                         : TouchPhase::Ended;
            controller.handleTouches(phase, {finger});
        }
    }

private:
    std::vector<ScriptedTouch> const& mEvents;
    size_t mNext = 0;
};

// SDL finger events (the mouse's among them) come normalised to the window;
// the controller takes points of the view, which the window shows in its
// letterbox. A finger that goes down in a bar beside the view is ignored; one
// dragged out of the view stays on its edge.
class WindowFingers {
public:
    WindowFingers(Platform::GLContext const& context, Ostra::Vector2 viewSize)
        : mWindow(static_cast<SDL_Window*>(context.nativeWindow())), mView{int(viewSize.X), int(viewSize.Y)}
    {
    }

    void forward(SDL_Event const& event, TarrowGameViewController& controller)
    {
        Platform::WindowTouches::Phase phase;
        TouchPhase touchPhase;
        if (event.type == SDL_FINGERDOWN) {
            phase = Platform::WindowTouches::DOWN;
            touchPhase = TouchPhase::Began;
        } else if (event.type == SDL_FINGERMOTION) {
            phase = Platform::WindowTouches::MOVE;
            touchPhase = TouchPhase::Moved;
        } else if (event.type == SDL_FINGERUP) {
            phase = Platform::WindowTouches::UP;
            touchPhase = TouchPhase::Ended;
        } else {
            return;
        }
        // The letterbox is measured in the drawable's pixels, as the present
        // draws it, so a touch lands where the player sees the view.
        Platform::WindowSize drawable;
        SDL_GL_GetDrawableSize(mWindow, &drawable.width, &drawable.height);
        float const x = event.tfinger.x * float(drawable.width);
        float const y = event.tfinger.y * float(drawable.height);
        Platform::ViewPoint point;
        if (!mTouches.take(int64_t(event.tfinger.fingerId), phase, mView, drawable, x, y, point)) {
            return;
        }
        Platform::ViewPoint const previous =
            Platform::windowToView(mView, drawable, x - event.tfinger.dx * float(drawable.width),
                                   y - event.tfinger.dy * float(drawable.height));
        TouchPoint const finger{int(event.tfinger.fingerId), Ostra::Vector2(point.x, point.y),
                                Ostra::Vector2(previous.x, previous.y)};
        controller.handleTouches(touchPhase, {finger});
    }

private:
    SDL_Window* mWindow;
    Platform::WindowSize mView;
    Platform::WindowTouches mTouches;
};

// The arrow keys held down, as a tilt; readings go out when the keys change.
class KeyTilt {
public:
    void handle(SDL_Event const& event, TarrowGameViewController& controller)
    {
        if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || event.key.repeat) {
            return;
        }
        bool const down = event.type == SDL_KEYDOWN;
        switch (event.key.keysym.sym) {
            case SDLK_LEFT: mLeft = down; break;
            case SDLK_RIGHT: mRight = down; break;
            case SDLK_UP: mUp = down; break;
            case SDLK_DOWN: mDown = down; break;
            default: return;
        }
        Tilt const tilt = tiltFromKeys(mLeft, mRight, mUp, mDown);
        controller.accelerometerDidAccelerate(tilt.x, tilt.y, tilt.z);
    }

private:
    bool mLeft = false, mRight = false, mUp = false, mDown = false;
};

// The window's focus and minimising are the program's life cycle.
void forwardWindowEvent(Uint8 event, TarrowGameAppDelegate& application)
{
    switch (event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: application.windowFocusLost(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: application.windowFocusGained(); break;
        case SDL_WINDOWEVENT_MINIMIZED: application.windowMinimized(); break;
        case SDL_WINDOWEVENT_RESTORED: application.windowRestored(); break;
        default: break;
    }
}

}  // namespace

Tilt tiltFromKeys(bool left, bool right, bool up, bool down)
{
    float const x = (right ? 0.5f : 0.0f) - (left ? 0.5f : 0.0f);
    float const y = (up ? 0.5f : 0.0f) - (down ? 0.5f : 0.0f);
    return Tilt{x, y, -std::sqrt(1.0f - x * x - y * y)};
}

KeyRoute routeKey(int key, bool sceneTakesBack)
{
    if (key == SDLK_BACKSPACE || key == SDLK_AC_BACK) {
        return KeyRoute::Back;
    }
    if (key == SDLK_ESCAPE) {
        return sceneTakesBack ? KeyRoute::Back : KeyRoute::Quit;
    }
    return KeyRoute::None;
}

KeyRoute routeMouseButton(int button) { return button == SDL_BUTTON_X1 ? KeyRoute::Back : KeyRoute::None; }

void pressBackKey() { Ostra::ScreenManager::mBackKeyPressed = true; }

int runHeadless(FrameOptions const& options)
{
    if (!prepareLibraryFolder(options.startup.libraryDir)) {
        return 1;
    }
    keepDriverShaders(options.startup.libraryDir);
    sSoundPacedByFrames = true;
    FramePacedSound sound;
    StartHeap heap;
    decodeStartLevelAhead(options, heap);
    std::unique_ptr<Platform::GLContext> context =
        Platform::createOffscreenContext(pixels(options.startup.viewSize.X), pixels(options.startup.viewSize.Y));
    heap.release();
    if (!context) {
        Ostra::Logger::printf("tarrow", Ostra::Logger::SV_ERROR, "Failed to create ES context\n");
        return 1;
    }
    Ostra::GraphicsGL::resetState();
    int status = 1;
    {
        ContextView view(*context);
        uint64_t now = kOffscreenClockStart;
        TarrowGameViewController controller(options.startup, &view);
        controller.setClock([&now]() { return now; });
        std::unique_ptr<Scene> scene = makeNamedScene(options);
        if (scene && startUp(controller, *scene)) {
            TarrowGameAppDelegate application(controller);
            openLaunchURL(application, options.openURL);
            ScriptPlayer script(options.script);
            StatsPrinter stats(options, controller);
            int const frames = options.frames > 0 ? options.frames : 1;
            for (int i = 0; i < frames; ++i) {
                playTaps(options, controller, i);
                script.play(controller, i);
                uint64_t const tick = uint64_t(controller.animationFrameInterval) * kDisplayTickNanoseconds;
                now += tick;
                if (i + 1 == frames && !options.screenshot.empty()) {
                    view.captureNextFrame(options.screenshot);
                }
                controller.drawFrame();
                sound.advance(double(tick) * 1e-9);
                if (i == 0) {
                    settleAfterStartLevel(options, heap);
                }
                if (scene->finished()) {
                    break;
                }
            }
            status = !scene->finished() && (options.screenshot.empty() || view.captured()) ? 0 : 1;
            application.applicationWillTerminate();
        }
        scene.reset();
        shutDown();
    }
    return status;
}

std::string windowProblem(DisplayEnvironment const& environment, char const* startedDriver)
{
    auto set = [](char const* value) { return value != nullptr && *value != '\0'; };
    bool const asked = set(environment.videoDriver);
    if (!asked && !set(environment.display) && !set(environment.waylandDisplay)) {
        return "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    // SDL's display-less drivers would run the window unseen: only on request.
    if (startedDriver != nullptr && !asked &&
        (std::strcmp(startedDriver, "offscreen") == 0 || std::strcmp(startedDriver, "dummy") == 0)) {
        return std::string("no display to open a window on (SDL chose its '") + startedDriver + "' video driver)";
    }
    return std::string();
}

DisplayEnvironment displayEnvironment()
{
    DisplayEnvironment environment;
    environment.display = std::getenv("DISPLAY");
    environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    environment.videoDriver = std::getenv("SDL_VIDEODRIVER");
    return environment;
}

int runWindow(FrameOptions const& options)
{
    auto noWindow = [](std::string const& why) {
        std::fprintf(stderr, "tarrow: %s; use --headless to draw offscreen\n", why.c_str());
        return 1;
    };
    DisplayEnvironment const environment = displayEnvironment();
    std::string problem = windowProblem(environment, nullptr);
    if (!problem.empty()) {
        return noWindow(problem);
    }
    if (!prepareLibraryFolder(options.startup.libraryDir)) {
        return 1;
    }
    keepDriverShaders(options.startup.libraryDir);
    // The mouse is a finger: its button and drags arrive as SDL finger events.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return noWindow(std::string("the display could not be opened (") + SDL_GetError() + ")");
    }
    problem = windowProblem(environment, SDL_GetCurrentVideoDriver());
    if (!problem.empty()) {
        SDL_Quit();
        return noWindow(problem);
    }
    int status = 1;
    StartHeap heap;
    decodeStartLevelAhead(options, heap);
    {
        Ostra::Vector2 const viewSize = options.startup.viewSize;
        std::unique_ptr<Platform::GLContext> context = Platform::createWindowContext(
            "Tarrow", Platform::WindowSize{int(viewSize.X), int(viewSize.Y)},
            Platform::WindowSize{pixels(viewSize.X), pixels(viewSize.Y)});
        heap.release();
        if (!context) {
            Ostra::Logger::printf("tarrow", Ostra::Logger::SV_ERROR, "Failed to create ES context\n");
        } else {
            Ostra::GraphicsGL::resetState();
            ContextView view(*context);
            TarrowGameViewController controller(options.startup, &view);
            std::unique_ptr<Scene> scene = makeNamedScene(options);
            if (scene && startUp(controller, *scene)) {
                status = 0;
                TarrowGameAppDelegate application(controller);
                openLaunchURL(application, options.openURL);
                StatsPrinter stats(options, controller);
                KeyTilt tilt;
                WindowFingers fingers(*context, controller.options().viewSize);
                ScriptPlayer script(options.script);
                bool running = true;
                int frame = 0;
                while (running && (options.frames == 0 || frame < options.frames)) {
                    Uint32 started = SDL_GetTicks();
                    SDL_Event event;
                    while (SDL_PollEvent(&event)) {
                        KeyRoute route = KeyRoute::None;
                        if (event.type == SDL_KEYDOWN && !event.key.repeat) {
                            route = routeKey(event.key.keysym.sym, scene->takesBackKey());
                        } else if (event.type == SDL_MOUSEBUTTONDOWN) {
                            route = routeMouseButton(event.button.button);
                        }
                        if (route == KeyRoute::Back) {
                            pressBackKey();
                        }
                        if (event.type == SDL_QUIT || route == KeyRoute::Quit) {
                            running = false;
                        } else if (event.type == SDL_WINDOWEVENT) {
                            forwardWindowEvent(event.window.event, application);
                            // Frames stop while the program is in the
                            // background: show the last one again in a
                            // window uncovered or resized meanwhile.
                            Uint8 const change = event.window.event;
                            if (!controller.animating &&
                                (change == SDL_WINDOWEVENT_EXPOSED || change == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                                context->present();
                            }
                        }
                        fingers.forward(event, controller);
                        tilt.handle(event, controller);
                    }
                    if (controller.animating) {
                        playTaps(options, controller, frame);
                        script.play(controller, frame);
                        bool const last = !running || (options.frames != 0 && frame + 1 == options.frames);
                        if (last && !options.screenshot.empty()) {
                            view.captureNextFrame(options.screenshot);
                        }
                        controller.drawFrame();
                        if (frame == 0) {
                            settleAfterStartLevel(options, heap);
                        }
                        if (last && !options.screenshot.empty() && !view.captured()) {
                            status = 1;
                        }
                        ++frame;
                        if (scene->finished()) {
                            status = 1;
                            running = false;
                        }
                    }
                    // Without a display vsync is not enforced: pace the loop,
                    // one frame every animationFrameInterval ticks.
                    Uint32 const budget = Uint32(16 * controller.animationFrameInterval);
                    Uint32 const spent = SDL_GetTicks() - started;
                    if (spent < budget) {
                        SDL_Delay(budget - spent);
                    }
                }
                application.quitRequested();
            }
            scene.reset();
            shutDown();
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace Shell
