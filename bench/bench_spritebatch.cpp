// Filling and flushing 10,000 sprite quads from one atlas: the sprite batch's
// CPU cost per quad, and a whole frame drawn offscreen (Mesa llvmpipe). The
// argument is the batch mode: 4 optimal (one layer, one GL draw for the atlas),
// 3 layered optimal without layer arguments (a layer and a GL draw per quad).
//
// Run from a release build:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/rel
//   build/rel/bench/bench_spritebatch
// The quads come from the committed sample atlas (Content/Tarrow/Textures/).
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kQuads = 10000;
const int kWidth = 480;
const int kHeight = 320;

struct Scene {
    std::unique_ptr<Platform::GLContext> context;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> sprites;
    std::vector<Ostra::Vector2> positions;
    std::vector<float> angles;
    bool ok = false;
};

std::string contentDir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/bench/")) + "/Content";
}

Scene& scene()
{
    static Scene s;
    static bool made = false;
    if (made) {
        return s;
    }
    made = true;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    s.context = Platform::createOffscreenContext(kWidth, kHeight);
    if (!s.context) {
        return s;
    }
    Ostra::GraphicsGL::resetState();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(contentDir(), 1);
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    textures->loadTextureAtlas("/Tarrow/Textures/sample_atlas.xml", Ostra::SharedPtr<Ostra::Callback>());
    for (const char* name : {"ball.png", "crate.png", "star.png", "gem.png", "ring.png"}) {
        Ostra::SharedPtr<Ostra::Texture> t = textures->getTexture(std::string("/Tarrow/Textures/sample/") + name,
                                                                  Ostra::SharedPtr<Ostra::Callback>(),
                                                                  Ostra::FileManager::PP_USE_TAGS, false);
        if (!t->isLoaded()) {
            return s;
        }
        s.sprites.push_back(t);
    }
    // A fixed scatter over the screen.
    for (int i = 0; i < kQuads; ++i) {
        float f = static_cast<float>(i);
        s.positions.push_back(Ostra::Vector2(std::fmod(f * 37.7f, float(kWidth)), std::fmod(f * 23.3f, float(kHeight))));
        s.angles.push_back(std::fmod(f * 0.37f, 6.2831853f));
    }
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(kWidth, kHeight);
    Ostra::GraphicsGL::setViewport(0, 0, kWidth, kHeight);
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    s.ok = true;
    return s;
}

void fill(Ostra::SpriteBatch& batch, Scene& s)
{
    Ostra::Color white(255, 255, 255, 255);
    Ostra::Vector2 size(32, 32);
    for (int i = 0; i < kQuads; ++i) {
        batch.drawQuad(s.sprites[i % s.sprites.size()], s.positions[i], s.angles[i], size, white,
                       Ostra::VCBM_MODULATE);
    }
}

// Quads per second of measured time (divide by 1000 for quads per millisecond).
void setCounters(benchmark::State& state)
{
    state.counters["quads"] = benchmark::Counter(kQuads, benchmark::Counter::kIsIterationInvariantRate);
}

// CPU side only: filling the batch (the flush happens outside the timing).
void BM_Fill(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no offscreen GL context or sample atlas");
        return;
    }
    Ostra::SpriteBatch batch;
    auto mode = static_cast<Ostra::SpriteBatch::BatchMode>(state.range(0));
    for (auto _ : state) {
        batch.start(mode);
        fill(batch, s);
        state.PauseTiming();
        batch.flush();
        glFinish();
        state.ResumeTiming();
    }
    setCounters(state);
}
BENCHMARK(BM_Fill)->Arg(Ostra::SpriteBatch::BM_OPTIMAL)->Arg(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL)
    ->Unit(benchmark::kMillisecond);

// CPU side of a frame: filling and flushing (GL commands issued, not waited for).
void BM_FillAndFlush(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no offscreen GL context or sample atlas");
        return;
    }
    Ostra::SpriteBatch batch;
    auto mode = static_cast<Ostra::SpriteBatch::BatchMode>(state.range(0));
    for (auto _ : state) {
        batch.start(mode);
        fill(batch, s);
        batch.flush();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    setCounters(state);
}
BENCHMARK(BM_FillAndFlush)->Arg(Ostra::SpriteBatch::BM_OPTIMAL)->Arg(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL)
    ->Unit(benchmark::kMillisecond);

// The whole frame offscreen: clear, fill, flush and wait for the pixels.
void BM_FrameOffscreen(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no offscreen GL context or sample atlas");
        return;
    }
    Ostra::SpriteBatch batch;
    auto mode = static_cast<Ostra::SpriteBatch::BatchMode>(state.range(0));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        batch.start(mode);
        fill(batch, s);
        batch.flush();
        s.context->present();
    }
    setCounters(state);
}
BENCHMARK(BM_FrameOffscreen)->Arg(Ostra::SpriteBatch::BM_OPTIMAL)->Arg(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
