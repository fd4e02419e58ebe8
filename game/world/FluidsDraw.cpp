// Drawing the fluids: every live particle becomes a teardrop along its trail,
// written into one client array shared by the three fluids and uploaded to an
// array buffer for each pass. Steam and water are drawn into an off-screen
// target (when the device has the memory), given a wobbling copy of the scene
// behind them, outlined where their bodies left the target empty, and laid
// over the screen; black ooze joins them in the target.
//
// GL resources are made by the constructor where a context is current; a
// Fluids built without one makes them at its first draw (GL would answer the
// constructor's calls with nothing). recreateGraphicsContext makes them anew.
#include "game/world/Fluids.h"

#include "game/progress/GameSettings.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/Textures/TextureGeneration.h"
#include "Ostra/Graphics/Textures/TextureSettings.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Platform/GLContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Tarrow {

float Fluids::sRefractionPhase = 0.0f;

namespace {

constexpr int kTargetsMemoryClass = 128;    // below: every pass straight to the screen
constexpr int kFullSizeMemoryClass = 512;   // below: targets at half the screen size
constexpr int kSmallestMemoryClass = 64;
constexpr float kOutlineExtraRadius = 0.5f;
constexpr int kLongTrailSample = 7;
constexpr int kShortTrailSample = 3;
constexpr unsigned char kRefractionBrightness = 150;
constexpr float kRefractionWobble = 0.005f;
constexpr float kRefractionPhaseStep = 0.1f;
// Pixels kept around the drops' box: in the fluid target (the drops' own
// edge pixels) and on the screen (rounding; screenMargin adds the overlay's
// filtering). The background target keeps the refraction's wobble
// (backgroundMargin) on top.
constexpr int kFluidMargin = 3;
constexpr int kScreenMargin = 1;

GLsizei const kStride = static_cast<GLsizei>(sizeof(Ostra::PositionTextureColorVert));

static_assert(sizeof(Ostra::PositionTextureColorVert) == Ostra::FluidParticleSet::kBytesPerVertex,
              "the buffer layout is position, texture coordinate, colour in 20 bytes");

int memoryClass()
{
    return Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
}

// Byte offsets inside the buffer object, as the pointer GL wants for them.
void const* bufferOffset(size_t bytes)
{
    return reinterpret_cast<void const*>(bytes);
}

void setBufferPointers()
{
    glVertexPointer(2, GL_FLOAT, kStride, bufferOffset(offsetof(Ostra::PositionTextureColorVert, position)));
    glTexCoordPointer(2, GL_FLOAT, kStride, bufferOffset(offsetof(Ostra::PositionTextureColorVert, texCoord)));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, bufferOffset(offsetof(Ostra::PositionTextureColorVert, color)));
}

// The world box (x0, y0)-(x1, y1) in normalised device coordinates under the
// current projection and model-view matrices (both plain 2-D transforms
// here), clipped to the view. False when it misses the view.
bool deviceBox(float x0, float y0, float x1, float y1, float box[4])
{
    GLfloat projection[16];
    GLfloat modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    float lo[2] = {1.0f, 1.0f};
    float hi[2] = {-1.0f, -1.0f};
    for (int corner = 0; corner < 4; ++corner) {
        float const in[4] = {corner & 1 ? x1 : x0, corner & 2 ? y1 : y0, 0.0f, 1.0f};
        float eye[4];
        float clip[4];
        for (int r = 0; r < 4; ++r) {
            eye[r] = modelView[r] * in[0] + modelView[4 + r] * in[1] + modelView[8 + r] * in[2] + modelView[12 + r];
        }
        for (int r = 0; r < 4; ++r) {
            clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                      projection[12 + r] * eye[3];
        }
        if (!(clip[3] > 0.0f)) {
            // Not an orthographic view after all: keep the whole view.
            box[0] = box[1] = -1.0f;
            box[2] = box[3] = 1.0f;
            return true;
        }
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], clip[a] / clip[3]);
            hi[a] = std::max(hi[a], clip[a] / clip[3]);
        }
    }
    box[0] = std::max(lo[0], -1.0f);
    box[1] = std::max(lo[1], -1.0f);
    box[2] = std::min(hi[0], 1.0f);
    box[3] = std::min(hi[1], 1.0f);
    return box[0] < box[2] && box[1] < box[3];
}

// The pixels (x, y, width, height) of the device box `box` in a `width` x
// `height` viewport, grown by `margin` pixels and kept inside it.
void pixelBox(float const box[4], int width, int height, int margin, int out[4])
{
    auto pixel = [](float ndc, int size) { return (ndc + 1.0f) * 0.5f * static_cast<float>(size); };
    int const left = std::max(0, static_cast<int>(std::floor(pixel(box[0], width))) - margin);
    int const bottom = std::max(0, static_cast<int>(std::floor(pixel(box[1], height))) - margin);
    int const right = std::min(width, static_cast<int>(std::ceil(pixel(box[2], width))) + margin);
    int const top = std::min(height, static_cast<int>(std::ceil(pixel(box[3], height))) + margin);
    out[0] = left;
    out[1] = bottom;
    out[2] = std::max(0, right - left);
    out[3] = std::max(0, top - bottom);
}

// Limits drawing and clearing to the device box `box` in a viewport of
// `width` x `height` pixels at (x, y), grown by `margin` pixels.
void scissorTo(float const box[4], int x, int y, int width, int height, int margin)
{
    int pixels[4];
    pixelBox(box, width, height, margin, pixels);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x + pixels[0], y + pixels[1], pixels[2], pixels[3]);
}

// Whether the pixel box `inner` lies inside the pixel box `outer`.
bool boxInside(int const inner[4], int const outer[4])
{
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[0] + inner[2] <= outer[0] + outer[2] &&
           inner[1] + inner[3] <= outer[1] + outer[3];
}

// Appends the GL state a sprite batch's flush into the background target
// depends on besides its own records: the matrices, the clear colour, the
// colour mask, alpha test, the blending the flush keeps, the second texture
// unit, and what the textures behind the recorded names hold.
void appendBackgroundState(std::vector<unsigned char>& out)
{
    unsigned long const textures = Ostra::textureContentGeneration();
    unsigned char const* t = reinterpret_cast<unsigned char const*>(&textures);
    out.insert(out.end(), t, t + sizeof(textures));
    GLfloat numbers[36];
    glGetFloatv(GL_PROJECTION_MATRIX, numbers);
    glGetFloatv(GL_MODELVIEW_MATRIX, numbers + 16);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, numbers + 32);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
    Ostra::GraphicsGL::State::Texture const& second = state->textures[1];
    unsigned const flags[9] = {mask[0], mask[1], mask[2], mask[3], glIsEnabled(GL_ALPHA_TEST), state->blendSrc,
                               state->blendDst, second.enabled ? second.boundTexture + 1u : 0u,
                               static_cast<unsigned>(second.envMode)};
    unsigned char const* a = reinterpret_cast<unsigned char const*>(numbers);
    out.insert(out.end(), a, a + sizeof(numbers));
    unsigned char const* b = reinterpret_cast<unsigned char const*>(flags);
    out.insert(out.end(), b, b + sizeof(flags));
}

// Screen pixels the overlay may colour beyond the drops' box in a viewport
// `screenWidth` x `screenHeight`: filtering spreads each target texel over the
// screen pixels next to the ones it covers, as many as one texel spans (two on
// a half-size target). The fluid target's own margin keeps that whole band's
// texels cleared.
int screenMargin(Ostra::RenderTexture2D const& target, int screenWidth, int screenHeight)
{
    Ostra::Vector2 const content = target.getContentSize();
    float const span = std::max(static_cast<float>(screenWidth) / std::max(content.X, 1.0f),
                                static_cast<float>(screenHeight) / std::max(content.Y, 1.0f));
    return kScreenMargin + static_cast<int>(std::ceil(span));
}

// Texels of `target` the refraction may read beyond the drops' box: its wobble
// (a fraction of the whole texture) and the filtering's neighbour, plus one.
int backgroundMargin(Ostra::RenderTexture2D const& target)
{
    float const texels = kRefractionWobble * static_cast<float>(std::max(target.getWidth(), target.getHeight()));
    return static_cast<int>(std::ceil(texels)) + 2;
}

// The drop texture of a fluid when it has a GL texture; empty otherwise.
Ostra::Texture* dropTexture(int fluid)
{
    Ostra::Texture* texture = TC::FluidDescriptions[fluid].textures[0].get();
    return texture && texture->isLoaded() ? texture : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

void Fluids::_allocateClientArray()
{
    // Room for every slot of a set: a Fluids built with more particles than
    // the usual count must not write one fluid's drops over the next's.
    int const slots = std::max(mParticlesPerFluid, TC::NUM_PARTICLES);
    mVertsPerFluid = Ostra::FluidParticleSet::kVertsPerParticle * slots;
    mVertCapacity = TC::NUM_FLUID_TYPES * mVertsPerFluid;
    mVerts.assign(static_cast<size_t>(mVertCapacity), Ostra::PositionTextureColorVert());
    for (int& count : mVertCount) {
        count = 0;
    }
    mRefractionVerts.reserve(kRefractionVertexCount);
}

bool Fluids::_glContextIsCurrent()
{
    // Without a current context the GL dispatch answers every call with nothing.
    return glGetString(GL_VERSION) != nullptr;
}

void Fluids::_createGraphics()
{
    _initVertexBuffer();
    _setupRenderTextureBuffer();
    _loadBubbleTextures();
    mGraphicsReady = true;
}

void Fluids::_initVertexBuffer()
{
    Ostra::GraphicsGL::setActiveTexture(0);
    GLsizeiptr const bytes = static_cast<GLsizeiptr>(mVertCapacity) * kStride;
    glGenBuffers(1, &mVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);

    // Where the driver really has vertex array objects, the layout is recorded
    // once. Its client-state switches belong to the array object, not to the
    // default state GraphicsGL keeps a record of, so they are set directly.
    Platform::OESFunctions const& oes = Platform::oes();
    if (Ostra::GraphicsGL::getExtensions()->vertexArrayObject && oes.genVertexArrays && oes.bindVertexArray) {
        oes.genVertexArrays(1, &mVertexArray);
        oes.bindVertexArray(mVertexArray);
        setBufferPointers();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        oes.bindVertexArray(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    Ostra::GraphicsGL::checkForError();
}

void Fluids::_deleteVertexBuffer()
{
    if (mVertexArray != 0 && Platform::oes().deleteVertexArrays) {
        Platform::oes().deleteVertexArrays(1, &mVertexArray);
    }
    mVertexArray = 0;
    if (mVertexBuffer != 0) {
        glDeleteBuffers(1, &mVertexBuffer);
    }
    mVertexBuffer = 0;
}

void Fluids::_setupRenderTextureBuffer()
{
    mFluidTarget = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    mBackgroundTarget = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    _forgetBackground();
    int const memory = memoryClass();
    if (memory < kTargetsMemoryClass) {
        return;
    }
    int width = static_cast<int>(Ostra::ScreenCoord::sScreenSize.X);
    int height = static_cast<int>(Ostra::ScreenCoord::sScreenSize.Y);
    if (memory < kFullSizeMemoryClass) {
        width = static_cast<int>(static_cast<float>(width) * 0.5f);
        height = static_cast<int>(static_cast<float>(height) * 0.5f);
    }
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "Fluids::setupRenderTexture() - pre gl error check\n");
    Ostra::GraphicsGL::checkForError();

    // Without render targets, or with a screen too small for the half-size
    // background target, the fluids are drawn straight to the screen instead.
    if (!Ostra::GraphicsGL::getExtensions()->framebufferObject || !Platform::oes().hasFramebufferObject()) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN, "Fluids: no render targets on this GL\n");
        return;
    }
    if (width / 2 < 1 || height / 2 < 1) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN, "Fluids: screen %d x %d too small for targets\n",
                              width, height);
        return;
    }
    Ostra::SharedPtr<Ostra::RenderTexture2D> fluid =
        Ostra::createRenderTexture2D(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     Ostra::RenderTexture2D::BF_RGBA4444);
    Ostra::SharedPtr<Ostra::RenderTexture2D> background =
        Ostra::createRenderTexture2D(static_cast<unsigned>(width / 2), static_cast<unsigned>(height / 2),
                                     Ostra::RenderTexture2D::BF_RGBA4444);
    if (!fluid->isComplete() || !background->isComplete()) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN,
                              "Fluids: render targets incomplete, drawing without them\n");
        return;
    }
    // Clamped at the edges (the default settings), so neither the overlay nor
    // the wobbling refraction wraps around to the far side.
    fluid->setSettings(Ostra::TextureSettings());
    background->setSettings(Ostra::TextureSettings());
    mFluidTarget = fluid;
    mBackgroundTarget = background;
}

void Fluids::_forgetBackground()
{
    mBackgroundDrawn.clear();
    std::fill(std::begin(mBackgroundHeld), std::end(mBackgroundHeld), 0);
}

void Fluids::recreateGraphicsContext()
{
    if (mFluidTarget.get()) {
        mFluidTarget->invalidate();
    }
    if (mBackgroundTarget.get()) {
        mBackgroundTarget->invalidate();
    }
    _forgetBackground();
    // The old buffer names died with the old context: forget them, do not delete them.
    mVertexArray = 0;
    mVertexBuffer = 0;
    _allocateClientArray();
    _createGraphics();
}

// ---------------------------------------------------------------------------
// Vertex fill

int Fluids::_trailSample(int fluid) const
{
    if (GameSettings::TargetFramerate != 0) {
        return kLongTrailSample;
    }
    // At 30 frames per second a frame covers twice the path: a shorter tail,
    // except on the smallest devices.
    int const memory = memoryClass();
    if (fluid == TC::FT_BLACK_OOZE) {
        return memory > kTargetsMemoryClass ? kShortTrailSample : kLongTrailSample;
    }
    return memory != kSmallestMemoryClass ? kShortTrailSample : kLongTrailSample;
}

int Fluids::_fillVertBuffer(int fluid, Ostra::Color const& color, Ostra::Color const& white, int trailSample,
                            float extraRadius)
{
    TC::FluidDescription const& desc = mFluids[fluid].description;
    unsigned int index = static_cast<unsigned int>(fluid * mVertsPerFluid);
    mFluids[fluid].particles->drawIntoVertBuffer(mVerts.data(), index, color, color, white, desc.colorDensityLow,
                                                 desc.colorDensityHigh, 1, true, trailSample, extraRadius);
    return static_cast<int>(index);
}

int Fluids::_fillVertBuffer(int fluid, Ostra::Color const& cold, Ostra::Color const& neutral,
                            Ostra::Color const& hot, int trailSample, float extraRadius)
{
    unsigned int index = static_cast<unsigned int>(fluid * mVertsPerFluid);
    mFluids[fluid].particles->drawIntoVertBuffer(mVerts.data(), index, cold, neutral, hot, 1, true, trailSample,
                                                 extraRadius);
    return static_cast<int>(index);
}

void Fluids::_updateDrawBufferSubData(int fluid, bool outline)
{
    _fillDrops(fluid, outline);
    if (mVertexBuffer == 0) {
        return;
    }
    if (mVertCount[fluid] == 0) {
        return;
    }
    // Fresh storage holding just this pass's drops, drawn from its start: the
    // driver need not wait for draws still using the old storage, nor clear
    // and copy the whole capacity six times a frame.
    GLsizeiptr const bytes = static_cast<GLsizeiptr>(mVertCount[fluid]) * kStride;
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, &mVerts[static_cast<size_t>(fluid) * mVertsPerFluid], GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Fluids::_fillDrops(int fluid, bool outline)
{
    Ostra::FluidParticleSet* set = mFluids[fluid].particles;
    TC::FluidDescription const& desc = mFluids[fluid].description;
    int const start = fluid * mVertsPerFluid;
    if (set->mLiveCount > 0) {
        // Each fluid owns its stretch of the array; a set never holds more
        // particles than its slots, and the stretch has room for all of them.
        OSTRA_ASSERT(set->mLiveCount * Ostra::FluidParticleSet::kVertsPerParticle <= mVertsPerFluid);
        float const extra = outline ? kOutlineExtraRadius : 0.0f;
        int const k = _trailSample(fluid);
        int end = start;
        if (desc.colorMode == 1) {
            end = outline ? _fillVertBuffer(fluid, desc.coldOutlineColor, desc.outlineColor, desc.hotOutlineColor, k,
                                            extra)
                          : _fillVertBuffer(fluid, desc.coldInnerColor, desc.innerColor, desc.hotInnerColor, k, extra);
        } else {
            end = _fillVertBuffer(fluid, outline ? desc.outlineColor : desc.innerColor, Ostra::Color::White, k, extra);
        }
        mVertCount[fluid] = end - start;
    } else {
        mVertCount[fluid] = 0;
    }
}

bool Fluids::_dropBox(float box[4])
{
    // An outline drop is its body drop grown by kOutlineExtraRadius around the
    // same centres, so the outlines' extent holds every drop of the frame.
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    for (int fluid = 0; fluid < TC::NUM_FLUID_TYPES; ++fluid) {
        _fillDrops(fluid, true);
        Ostra::PositionTextureColorVert const* v = mVerts.data() + fluid * mVertsPerFluid;
        for (int i = 0; i < mVertCount[fluid]; ++i) {
            Ostra::Vector2 const& p = v[i].position;
            if (!any) {
                minX = maxX = p.X;
                minY = maxY = p.Y;
                any = true;
            }
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    if (!any) {
        return false;
    }
    return deviceBox(minX, minY, maxX, maxY, box);
}

// ---------------------------------------------------------------------------
// Drawing

void Fluids::renderOffscreenTargets(int fluid, Ostra::SpriteBatch& /*batch*/,
                                    Ostra::Vector2 const& /*cameraPosition*/, Ostra::Vector2 const& /*cameraSize*/)
{
    if (fluid < 0 || fluid >= TC::NUM_FLUID_TYPES || mVertexBuffer == 0 || mVertCount[fluid] == 0) {
        return;
    }
    Ostra::Texture* texture = dropTexture(fluid);
    Ostra::GraphicsGL::setBlending(true);
    Ostra::GraphicsGL::setActiveTexture(0);
    // Until the drop textures are loaded the drops are plain coloured octagons.
    Ostra::GraphicsGL::setTextureEnabled(texture != nullptr);
    if (texture) {
        Ostra::GraphicsGL::bindTexture(texture->getName());
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    }

    Platform::OESFunctions const& oes = Platform::oes();
    if (mVertexArray != 0) {
        oes.bindVertexArray(mVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
        setBufferPointers();
        Ostra::GraphicsGL::enableVertexClientState();
        if (texture) {
            Ostra::GraphicsGL::enableTextureClientState();
        } else {
            Ostra::GraphicsGL::disableTextureClientState();
        }
        Ostra::GraphicsGL::enableColorClientState();
    }
    // The buffer holds this fluid's stretch alone (_updateDrawBufferSubData).
    glDrawArrays(GL_TRIANGLE_STRIP, 0, mVertCount[fluid]);
    // Unbound again: everyone else draws from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (mVertexArray != 0) {
        oes.bindVertexArray(0);
    }
}

void Fluids::_fillAndRender(int fluid, bool outline, Ostra::SpriteBatch& batch,
                            Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize)
{
    _updateDrawBufferSubData(fluid, outline);
    renderOffscreenTargets(fluid, batch, cameraPosition, cameraSize);
}

void Fluids::draw(Ostra::SpriteBatch& batch, Ostra::Vector2 cameraPosition, Ostra::Vector2 cameraSize)
{
    if (!mGraphicsReady) {
        _createGraphics();
    }

    float dropBox[4];
    // Targets lost with a context (and not yet made again) are incomplete: draw without them.
    bool const useTargets = mFluidTarget.get() && mBackgroundTarget.get() && mFluidTarget->isComplete() &&
                            mBackgroundTarget->isComplete();
    if (!useTargets) {
        // Outlines first, so the bodies cover their inner part.
        Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        _fillAndRender(TC::FT_STEAM, true, batch, cameraPosition, cameraSize);
        _fillAndRender(TC::FT_WATER, true, batch, cameraPosition, cameraSize);
        _fillAndRender(TC::FT_STEAM, false, batch, cameraPosition, cameraSize);
        _fillAndRender(TC::FT_WATER, false, batch, cameraPosition, cameraSize);
        _fillAndRender(TC::FT_BLACK_OOZE, true, batch, cameraPosition, cameraSize);
        _fillAndRender(TC::FT_BLACK_OOZE, false, batch, cameraPosition, cameraSize);
    } else if (_dropBox(dropBox)) {
        _markRefractionCells(cameraPosition, cameraSize);
        // Only the part of the view the drops reach is worked on. Target pixels
        // outside it are never shown: the overlay is cut to the same box, and
        // the refraction samples the background no farther than its wobble
        // (backgroundMargin covers it and the filtering). So they need neither
        // clearing nor drawing, and stale pixels there do no harm.
        GLint screen[4];
        glGetIntegerv(GL_VIEWPORT, screen);
        Ostra::Vector2 const background = mBackgroundTarget->getContentSize();
        int backgroundBox[4];
        pixelBox(dropBox, static_cast<int>(background.X), static_cast<int>(background.Y),
                 backgroundMargin(*mBackgroundTarget), backgroundBox);
        _drawBackground(batch, cameraPosition, cameraSize, backgroundBox);

        Ostra::Vector2 const fluidSize = mFluidTarget->getContentSize();
        scissorTo(dropBox, 0, 0, static_cast<int>(fluidSize.X), static_cast<int>(fluidSize.Y), kFluidMargin);
        if (mFluidTarget->bind()) {
            mFluidTarget->setViewport();
            // The target starts transparent; the caller's clear colour is kept for the caller.
            GLfloat savedClear[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);

            Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            _fillAndRender(TC::FT_STEAM, false, batch, cameraPosition, cameraSize);
            _fillAndRender(TC::FT_WATER, false, batch, cameraPosition, cameraSize);

            _drawRefraction(cameraPosition, cameraSize);

            // Outlines land only where the bodies left the target transparent.
            Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
            _fillAndRender(TC::FT_STEAM, true, batch, cameraPosition, cameraSize);
            _fillAndRender(TC::FT_WATER, true, batch, cameraPosition, cameraSize);

            Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            _fillAndRender(TC::FT_BLACK_OOZE, true, batch, cameraPosition, cameraSize);
            _fillAndRender(TC::FT_BLACK_OOZE, false, batch, cameraPosition, cameraSize);
            mFluidTarget->unbind();
            scissorTo(dropBox, screen[0], screen[1], screen[2], screen[3],
                      screenMargin(*mFluidTarget, screen[2], screen[3]));

            // The target holds the picture bottom row first: a negative height turns it upright.
            Ostra::GraphicsGL::setActiveTexture(0);
            Ostra::GraphicsGL::setTextureEnabled(true);
            Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
            Ostra::Vector2 const minUV = mFluidTarget->getMinUV();
            Ostra::Vector2 const maxUV = mFluidTarget->getMaxUV();
            Ostra::QuadHelper::drawQuad(mFluidTarget->getName(), cameraPosition, 0.0f,
                                        Ostra::Vector2(cameraSize.X, -cameraSize.Y), Ostra::Rect(minUV, maxUV - minUV),
                                        GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, Ostra::Color::White, false);
        }
        glDisable(GL_SCISSOR_TEST);
    } else {
        // No drop this frame: nothing to show, but the wobble keeps its pace.
        sRefractionPhase += kRefractionPhaseStep;
    }

    _drawBubbles(batch);
}

bool Fluids::_drawBackground(Ostra::SpriteBatch& batch, Ostra::Vector2 const& cameraPosition,
                             Ostra::Vector2 const& cameraSize, int const contentBox[4])
{
    if (!mBackgroundTarget->bind()) {
        _forgetBackground();
        return false;
    }
    mBackgroundTarget->setViewport();
    // What the callback draws is recorded, flushes part-way included (a pipe
    // orders its segments so), and reaches the target only after the clear.
    batch.beginRecording();
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mBackgroundDrawCallback.get()) {
        // Held for the call: the receiver may replace the world's callback.
        Ostra::SharedPtr<Ostra::Callback> callback = mBackgroundDrawCallback;
        BackgroundDrawParameters parameters{&batch, cameraPosition, cameraSize};
        callback->invoke(&parameters);
    }
    batch.flush();
    // What the recording would draw, and under which state. The target's
    // pixels are read only by this frame's refraction, inside `box`; where the
    // same drawing already lies there, the clear and the drawing are left out
    // (a target bound and left with nothing drawn costs the rasteriser
    // nothing), and the pixels stay what they would give. Draws that keep
    // every colour (a faded-out picture) do not count: the target has no
    // depth for them.
    mBackgroundDrawing.clear();
    batch.appendRecordedImage(mBackgroundDrawing);
    appendBackgroundState(mBackgroundDrawing);
    // The wobble reads past the content's right and top edges, up to the
    // texture's (its size is a power of two); there a clear of the whole
    // target leaves the clear colour. A box that meets those edges goes on to
    // the texture's, so its clear does the same.
    Ostra::Vector2 const content = mBackgroundTarget->getContentSize();
    int const textureWidth = mBackgroundTarget->getWidth();
    int const textureHeight = mBackgroundTarget->getHeight();
    int box[4];
    std::copy(contentBox, contentBox + 4, box);
    if (box[0] + box[2] >= static_cast<int>(content.X)) {
        box[2] = std::max(box[2], textureWidth - box[0]);
    }
    if (box[1] + box[3] >= static_cast<int>(content.Y)) {
        box[3] = std::max(box[3], textureHeight - box[1]);
    }
    bool const repeat = mBackgroundDrawing == mBackgroundDrawn;
    bool const held = repeat && boxInside(box, mBackgroundHeld);
    if (held) {
        batch.dropRecording();
    } else {
        // A still scene is drawn whole once, so later frames find every box
        // they need; a changing one only where this frame's drops need it.
        int const whole[4] = {0, 0, textureWidth, textureHeight};
        int const* drawn = repeat ? whole : box;
        glEnable(GL_SCISSOR_TEST);
        glScissor(drawn[0], drawn[1], drawn[2], drawn[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        batch.playRecording();
        mBackgroundDrawn.swap(mBackgroundDrawing);
        std::copy(drawn, drawn + 4, mBackgroundHeld);
    }
    mBackgroundTarget->unbind();
    return !held;
}

void Fluids::_markRefractionCells(Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize)
{
    // The refraction adds the scene behind into the target's colour only.
    // That colour shows only where drops land: under the bodies' alpha, under
    // the ooze's blending and, through the overlay's filtering, a texel beside
    // them. A cell no drop comes within kFluidMargin target pixels of shows
    // none of it, so it is left out of the grid.
    size_t const cells = static_cast<size_t>(kRefractionRows * kRefractionColumns);
    Ostra::Vector2 const target = mFluidTarget.get() ? mFluidTarget->getContentSize() : Ostra::Vector2::Zero;
    float const cellWidth = cameraSize.X / kRefractionColumns;
    float const cellHeight = cameraSize.Y / kRefractionRows;
    if (!(cellWidth > 0.0f && cellHeight > 0.0f && target.X > 0.0f && target.Y > 0.0f)) {
        mRefractionCells.clear();  // every cell
        return;
    }
    mRefractionCells.assign(cells, 0);
    float const marginX = static_cast<float>(kFluidMargin) * cameraSize.X / target.X;
    float const marginY = static_cast<float>(kFluidMargin) * cameraSize.Y / target.Y;
    float const left = cameraPosition.X - cameraSize.X / 2.0f;
    float const top = cameraPosition.Y + cameraSize.Y / 2.0f;
    // Cell index of a distance into the grid, kept to [-1, count] before the cast.
    auto cell = [](float offset, float size, int count) {
        return static_cast<int>(std::floor(std::min(std::max(offset / size, -1.0f), static_cast<float>(count))));
    };
    int const perDrop = Ostra::FluidParticleSet::kVertsPerParticle;
    for (int fluid = 0; fluid < TC::NUM_FLUID_TYPES; ++fluid) {
        Ostra::PositionTextureColorVert const* v = mVerts.data() + fluid * mVertsPerFluid;
        for (int first = 0; first < mVertCount[fluid]; first += perDrop) {
            int const last = std::min(mVertCount[fluid], first + perDrop);
            float x0 = v[first].position.X, x1 = x0;
            float y0 = v[first].position.Y, y1 = y0;
            for (int i = first + 1; i < last; ++i) {
                x0 = std::min(x0, v[i].position.X);
                x1 = std::max(x1, v[i].position.X);
                y0 = std::min(y0, v[i].position.Y);
                y1 = std::max(y1, v[i].position.Y);
            }
            if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) {
                mRefractionCells.clear();  // nothing is known of such a drop's pixels
                return;
            }
            int const c0 = std::max(cell(x0 - marginX - left, cellWidth, kRefractionColumns), 0);
            int const c1 = std::min(cell(x1 + marginX - left, cellWidth, kRefractionColumns), kRefractionColumns - 1);
            int const r0 = std::max(cell(top - (y1 + marginY), cellHeight, kRefractionRows), 0);
            int const r1 = std::min(cell(top - (y0 - marginY), cellHeight, kRefractionRows), kRefractionRows - 1);
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    mRefractionCells[static_cast<size_t>(r * kRefractionColumns + c)] = 1;
                }
            }
        }
    }
}

void Fluids::_buildRefractionGrid(Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize,
                                  unsigned char brightness)
{
    mRefractionVerts.clear();
    Ostra::Vector2 const maxUV = mBackgroundTarget.get() ? mBackgroundTarget->getMaxUV() : Ostra::Vector2::One;
    float const uMax = maxUV.X;
    float const vMax = maxUV.Y;
    float const cellWidth = cameraSize.X / kRefractionColumns;
    float const cellHeight = -cameraSize.Y / kRefractionRows;
    float const left = cameraPosition.X - cameraSize.X / 2.0f;
    float const top = cameraPosition.Y + cameraSize.Y / 2.0f;
    float const uStep = uMax / kRefractionColumns;
    float const vStep = -vMax / kRefractionRows;
    float const c = std::cos(sRefractionPhase);
    float const s = std::sin(sRefractionPhase);
    Ostra::Color const color(brightness, brightness, brightness, 0);

    // Neighbouring vertices take different keys, so the picture behind sways
    // a little differently at each grid point.
    auto add = [&](float x, float y, float u, float v, int key) {
        float const du = key <= 3 ? c : s;
        float const dv = key <= 4 ? s : c;
        Ostra::PositionTextureColorVert vertex;
        vertex.position = Ostra::Vector2(x, y);
        vertex.texCoord = Ostra::Vector2(u + kRefractionWobble * du, v + kRefractionWobble * dv);
        vertex.color = color;
        mRefractionVerts.push_back(vertex);
    };

    bool const everyCell = mRefractionCells.size() != static_cast<size_t>(kRefractionRows * kRefractionColumns);
    for (int r = 0; r < kRefractionRows; ++r) {
        // Each run of marked cells is a strip whose doubled ends join it to
        // the next; all runs have an even number of vertices, so every
        // triangle keeps the corner order it has in the whole grid.
        for (int a = 0; a < kRefractionColumns;) {
            if (!everyCell && !mRefractionCells[static_cast<size_t>(r * kRefractionColumns + a)]) {
                ++a;
                continue;
            }
            int b = a + 1;
            while (b < kRefractionColumns &&
                   (everyCell || mRefractionCells[static_cast<size_t>(r * kRefractionColumns + b)])) {
                ++b;
            }
            for (int i = a; i <= b; ++i) {
                float const x = left + static_cast<float>(i) * cellWidth;
                float const u = static_cast<float>(i) * uStep;
                float const upperY = top + static_cast<float>(r) * cellHeight;
                float const upperV = vMax + static_cast<float>(r) * vStep;
                float const lowerY = top + static_cast<float>(r + 1) * cellHeight;
                float const lowerV = vMax + static_cast<float>(r + 1) * vStep;
                add(x, upperY, u, upperV, (r + i) % 9);
                if (i == a) {
                    add(x, upperY, u, upperV, (r + i) % 9);
                }
                add(x, lowerY, u, lowerV, (r + i + 1) % 9);
                if (i == b) {
                    add(x, lowerY, u, lowerV, (r + i + 1) % 9);
                }
            }
            a = b;
        }
    }
    sRefractionPhase += kRefractionPhaseStep;
}

void Fluids::_drawRefraction(Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize)
{
    // Added into the colour of the target only: its alpha still tells where fluid is.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    _buildRefractionGrid(cameraPosition, cameraSize, kRefractionBrightness);
    if (mRefractionVerts.empty()) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }

    Ostra::PositionTextureColorVert const* first = mRefractionVerts.data();
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(mBackgroundTarget->getName());
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    glVertexPointer(2, GL_FLOAT, kStride, &first->position);
    Ostra::GraphicsGL::enableVertexClientState();
    glTexCoordPointer(2, GL_FLOAT, kStride, &first->texCoord);
    Ostra::GraphicsGL::enableTextureClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, &first->color);
    Ostra::GraphicsGL::enableColorClientState();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(mRefractionVerts.size()));
    Ostra::GraphicsGL::disableVertexClientState();
    Ostra::GraphicsGL::disableTextureClientState();
    Ostra::GraphicsGL::disableColorClientState();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace Tarrow
