#include "FrameLoop.h"

#include "Scene.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Platform/GLContext.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace Shell {

namespace {

const float kFrameSeconds = 1.0f / 60.0f;

void setScreen(FrameOptions const& options)
{
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(float(options.width), float(options.height));
    Ostra::ScreenCoord::sDesignRes = Ostra::Vector2(320, 480);
    Ostra::ScreenCoord::sResConvert = Ostra::ScreenCoord::sScreenSize / Ostra::ScreenCoord::sDesignRes;
}

// GL blending writes destination alpha too; a screenshot is what the screen
// shows, so it is saved opaque.
bool saveScreenshot(Platform::GLContext& context, std::string const& path)
{
    std::vector<unsigned char> pixels = context.readPixels();
    if (pixels.empty()) {
        std::fprintf(stderr, "tarrow: could not read the screen\n");
        return false;
    }
    for (size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
    }
    if (!Platform::writePNG(path, context.width(), context.height(), pixels.data())) {
        std::fprintf(stderr, "tarrow: could not write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), context.width(), context.height());
    return true;
}

// Makes and loads the scene of the options; null (reported) when it cannot.
std::unique_ptr<Scene> loadScene(FrameOptions const& options)
{
    std::unique_ptr<Scene> scene = makeScene(options.scene, options.start);
    if (!scene) {
        std::fprintf(stderr, "tarrow: unknown scene '%s'\n", options.scene.c_str());
        return nullptr;
    }
    if (!scene->load()) {
        return nullptr;
    }
    return scene;
}

// The scripted taps' finger: ids far from what SDL hands out.
const int kScriptedFinger = 1000;

void playTaps(FrameOptions const& options, Scene& scene, int frame)
{
    size_t tap = size_t(frame / 2);
    if (tap >= options.taps.size()) {
        return;
    }
    Ostra::Vector2 at = options.taps[tap] / Ostra::ScreenCoord::sScreenSize;
    if (frame % 2 == 0) {
        scene.touchDown(kScriptedFinger, at);
    } else {
        scene.touchUp(kScriptedFinger, at);
    }
}

// SDL finger events, normalised to the window as the scene wants them.
void forwardFinger(SDL_Event const& event, Scene& scene)
{
    int finger = int(event.tfinger.fingerId);
    Ostra::Vector2 at(event.tfinger.x, event.tfinger.y);
    if (event.type == SDL_FINGERDOWN) {
        scene.touchDown(finger, at);
    } else if (event.type == SDL_FINGERMOTION) {
        scene.touchMoved(finger, at, at - Ostra::Vector2(event.tfinger.dx, event.tfinger.dy));
    } else if (event.type == SDL_FINGERUP) {
        scene.touchUp(finger, at);
    }
}

}  // namespace

int runHeadless(FrameOptions const& options)
{
    setScreen(options);
    std::unique_ptr<Platform::GLContext> context = Platform::createOffscreenContext(options.width, options.height);
    if (!context) {
        return 1;
    }
    Ostra::GraphicsGL::resetState();
    std::unique_ptr<Scene> scene = loadScene(options);
    if (!scene) {
        return 1;
    }
    int frames = options.frames > 0 ? options.frames : 1;
    for (int i = 0; i < frames; ++i) {
        playTaps(options, *scene, i);
        scene->update(kFrameSeconds);
        scene->draw(context->width(), context->height());
        context->present();
    }
    if (!options.screenshot.empty() && !saveScreenshot(*context, options.screenshot)) {
        return 1;
    }
    return 0;
}

int runWindow(FrameOptions const& options)
{
    setScreen(options);
    // The mouse is a finger: its button and drags arrive as SDL finger events.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "tarrow: SDL could not start: %s\n", SDL_GetError());
        return 1;
    }
    int status = 1;
    {
        std::unique_ptr<Platform::GLContext> context =
            Platform::createWindowContext("Tarrow", options.width, options.height);
        if (context) {
            Ostra::GraphicsGL::resetState();
            std::unique_ptr<Scene> scene = loadScene(options);
            if (scene) {
                status = 0;
                bool running = true;
                for (int frame = 0; running && (options.frames == 0 || frame < options.frames); ++frame) {
                    Uint32 started = SDL_GetTicks();
                    SDL_Event event;
                    while (SDL_PollEvent(&event)) {
                        if (event.type == SDL_QUIT ||
                            (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                            running = false;
                        }
                        forwardFinger(event, *scene);
                    }
                    playTaps(options, *scene, frame);
                    scene->update(kFrameSeconds);
                    scene->draw(context->width(), context->height());
                    bool last = !running || (options.frames != 0 && frame + 1 == options.frames);
                    if (last && !options.screenshot.empty() && !saveScreenshot(*context, options.screenshot)) {
                        status = 1;
                    }
                    context->present();
                    // Without a display vsync is not enforced: pace the loop.
                    Uint32 spent = SDL_GetTicks() - started;
                    if (spent < 16) {
                        SDL_Delay(16 - spent);
                    }
                }
            }
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace Shell
