// Drawing the earlier game's fluids: particles become sprite strips in one of
// two alternating vertex buffers (the frame draws what the previous frame
// wrote); renderOffscreenTargets layers them with a wobbling copy of the
// background (the refraction) into the fluid target, and draw() lays that
// target over the camera view with an alpha threshold on the larger devices.
//
// Nothing here runs at construction: the buffers and targets are made by the
// first draw or render, so a Fluids can exist without a GL context.
#include "earlier_game/world/KesselFluids.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/Textures/TextureSettings.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Platform/GLContext.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Kessel {

using namespace KesselConstants;

// Radians, shared by all Fluids objects. _buildRefractionGrid feeds it to cos and sin, then adds
// 0.1, so one full wobble takes about 63 grids.
float Fluids::sRefractionPhase = 0.0f;

namespace {

constexpr int kSmallestMemoryClass = 64;   // at or below: no targets, straight to the screen
constexpr int kTargetsMemoryClass = 128;   // below: no targets
// Classes 128 to 511 get half size, 512 and up full size. On a 1024 x 768 screen, class 256 gives
// a 512 x 384 fluid target and a 256 x 192 refraction target.
constexpr int kHalfSizeMemoryClass = 511;  // at or below: half-size targets
constexpr unsigned char kRefractionGrey = 150;
// In texture coordinates, not pixels: the largest shift of a grid point's sample in either
// direction.
constexpr float kRefractionWobble = 0.005f;
// Added per grid built, not per second, so the wobble runs faster at a higher frame rate.
constexpr float kRefractionPhaseStep = 0.1f;

GLsizei const kStride = static_cast<GLsizei>(sizeof(Ostra::PositionTextureColorVert));

// writeIntoBuffer reports its output in bytes and the GL pointers step by this struct. If the
// sizes differed, the vertex counts and each vertex after the first would be read wrongly.
static_assert(sizeof(Ostra::PositionTextureColorVert) == Ostra::FluidParticleSet::kBytesPerVertex,
              "position, texture coordinate and colour in 20 bytes");

// While a buffer is bound to GL_ARRAY_BUFFER, GL takes the pointer argument as a byte offset into
// it, not as an address.
void const* bufferOffset(size_t bytes)
{
    return reinterpret_cast<void const*>(bytes);
}

// The vertex buffer must already be bound: each gl*Pointer call captures the buffer bound at that
// moment.
void setBufferPointers()
{
    glVertexPointer(2, GL_FLOAT, kStride, bufferOffset(offsetof(Ostra::PositionTextureColorVert, position)));
    glTexCoordPointer(2, GL_FLOAT, kStride, bufferOffset(offsetof(Ostra::PositionTextureColorVert, texCoord)));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, bufferOffset(offsetof(Ostra::PositionTextureColorVert, color)));
}

// Result = source + destination * (1 - source alpha). The source colour must already be multiplied
// by its alpha: half-transparent red is (128, 0, 0, 128), not (255, 0, 0, 128).
void premultipliedBlending()
{
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::GraphicsGL::setTextureEnabled(true);
}

// A texture with GL storage behind it, or null: a fluid whose textures were
// never loaded is drawn untextured rather than with whatever is bound.
Ostra::Texture* usable(Ostra::SharedPtr<Ostra::Texture> const& texture)
{
    Ostra::Texture* t = texture.get();
    return t && t->isLoaded() ? t : nullptr;
}

}  // namespace

int Fluids::memoryClass()
{
    return Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
}

// ---------------------------------------------------------------------------
// Resources

void Fluids::_createGraphics()
{
    _createRenderTargets();
    _createVertexBuffers();
    // Set even when no targets could be made. The fluids then stay on the direct path instead of
    // retrying the targets each frame, until the graphics are deleted or the context is recreated.
    mGraphicsReady = true;
}

void Fluids::_createRenderTargets()
{
    // Both handles are dropped first, so every early return below leaves them null, which is how
    // draw() and renderOffscreenTargets recognise the direct path.
    mFluidTarget = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    mRefractionTarget = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    mFluidTargetSize[0] = mFluidTargetSize[1] = 0;
    mRefractionTargetSize[0] = mRefractionTargetSize[1] = 0;
    int const memory = memoryClass();
    if (memory < kTargetsMemoryClass) {
        return;
    }
    int width = static_cast<int>(Ostra::ScreenCoord::sScreenSize.X);
    int height = static_cast<int>(Ostra::ScreenCoord::sScreenSize.Y);
    if (memory <= kHalfSizeMemoryClass) {
        width /= 2;
        height /= 2;
    }
    // Without render targets, or a screen too small for the half-size
    // refraction target, the fluids go straight into the bound framebuffer.
    if (!Ostra::GraphicsGL::getExtensions()->framebufferObject || !Platform::oes().hasFramebufferObject() ||
        width / 2 < 1 || height / 2 < 1) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "Fluids: drawing without render targets\n");
        return;
    }
    // RGBA4444 takes 2 bytes per pixel instead of 4, at the price of only 16 alpha steps for the
    // fade and the threshold to work with.
    Ostra::RenderTexture2D::BufferFormat const format =
        GameSettings::TargetFramerate != 0 ? Ostra::RenderTexture2D::BF_RGBA8888 : Ostra::RenderTexture2D::BF_RGBA4444;
    Ostra::SharedPtr<Ostra::RenderTexture2D> fluid =
        Ostra::createRenderTexture2D(static_cast<unsigned>(width), static_cast<unsigned>(height), format);
    // Half the fluid target each way, so a quarter of its pixels. No alpha is needed, because the
    // refraction is drawn with alpha writes masked off.
    Ostra::SharedPtr<Ostra::RenderTexture2D> refraction = Ostra::createRenderTexture2D(
        static_cast<unsigned>(width / 2), static_cast<unsigned>(height / 2), Ostra::RenderTexture2D::BF_RGB565);
    // An incomplete framebuffer is never drawn into: the fluids then take the direct path.
    if (!fluid->isComplete() || !refraction->isComplete()) {
        return;
    }
    Ostra::TextureSettings linear;
    fluid->setSettings(linear);
    Ostra::TextureSettings nearest;
    nearest.minFilter = GL_NEAREST;
    nearest.magFilter = GL_NEAREST;
    refraction->setSettings(nearest);
    // The members are assigned only once both targets are known to be complete, so either both are
    // set or neither is.
    mFluidTarget = fluid;
    mRefractionTarget = refraction;
    mFluidTargetSize[0] = width;
    mFluidTargetSize[1] = height;
    // Kept because draw() samples from zero to this corner instead of assuming that the picture
    // ends at 1.
    mFluidTargetUV = fluid->getMaxUV();
    mRefractionTargetSize[0] = width / 2;
    mRefractionTargetSize[1] = height / 2;
    mRefractionTargetUV = refraction->getMaxUV();
}

void Fluids::_createVertexBuffers()
{
    // Each buffer is cut into equal blocks, one per fluid type. With 1000 vertices per fluid,
    // fluid 2 starts at vertex 2000, byte 40000.
    GLsizeiptr const bytes = static_cast<GLsizeiptr>(NUM_FLUID_TYPES) * mVertsPerFluid * kStride;
    Platform::OESFunctions const& oes = Platform::oes();
    bool const arrays =
        Ostra::GraphicsGL::getExtensions()->vertexArrayObject && oes.genVertexArrays && oes.bindVertexArray;
    glGenBuffers(2, mVertexBuffers);
    for (int b = 0; b < 2; ++b) {
        glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffers[b]);
        // Storage is reserved now without data, since a buffer needs storage before
        // _fillWriteBuffer can map it.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        mVertexArrays[b] = 0;
        if (arrays) {
            // The array object's client switches are its own, not the default
            // state GraphicsGL keeps a record of, so they are set directly.
            oes.genVertexArrays(1, &mVertexArrays[b]);
            oes.bindVertexArray(mVertexArrays[b]);
            // Recorded in the array object together with the buffer bound above, so drawing later
            // needs only the array object to be bound.
            setBufferPointers();
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            oes.bindVertexArray(0);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Stands in for the mapped buffer when mapping is not possible. mClientVertCapacity must cover
    // all the fluid blocks, because the upload reads the full buffer size from it.
    mClientVerts.assign(static_cast<size_t>(mClientVertCapacity), Ostra::PositionTextureColorVert());
    for (int b = 0; b < 2; ++b) {
        for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
            // The first frame draws from a buffer that nothing has filled yet. Zero counts make
            // _drawFluidStrips skip it.
            mBaseVertCounts[b][f] = 0;
            mOverlayVertCounts[b][f] = 0;
        }
    }
}

// Deletes GL names, so the context that made them must still be current; after a lost context,
// recreateGraphicsContext is the one to call. The next draw or render builds everything again.
void Fluids::_deleteGraphics()
{
    if (!mGraphicsReady) {
        return;
    }
    Platform::OESFunctions const& oes = Platform::oes();
    for (int b = 0; b < 2; ++b) {
        if (mVertexArrays[b] != 0 && oes.deleteVertexArrays) {
            oes.deleteVertexArrays(1, &mVertexArrays[b]);
        }
        mVertexArrays[b] = 0;
        if (mVertexBuffers[b] != 0) {
            glDeleteBuffers(1, &mVertexBuffers[b]);
        }
        mVertexBuffers[b] = 0;
    }
    mFluidTarget = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    mRefractionTarget = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    mGraphicsReady = false;
}

void Fluids::recreateGraphicsContext()
{
    // The old names died with the old context: forget them, never delete them.
    if (mFluidTarget.get()) {
        mFluidTarget->invalidate();
    }
    if (mRefractionTarget.get()) {
        mRefractionTarget->invalidate();
    }
    for (int b = 0; b < 2; ++b) {
        mVertexBuffers[b] = 0;
        mVertexArrays[b] = 0;
    }
    // Must come after the invalidation above, because it drops the old target handles. It also
    // zeroes the vertex counts, so no fluid strip is drawn until a buffer has been filled again.
    _createGraphics();
}

// ---------------------------------------------------------------------------
// Filling the write buffer

void Fluids::_fillWriteBuffer()
{
    GLsizeiptr const bytes = static_cast<GLsizeiptr>(NUM_FLUID_TYPES) * mVertsPerFluid * kStride;
    Platform::OESFunctions const& oes = Platform::oes();
    // mWriteBuffer flips here and mDrawBuffer flips in renderOffscreenTargets. They keep their
    // relation only while both functions run equally often.
    GLuint const buffer = mVertexBuffers[mWriteBuffer];
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    void* mapped = nullptr;
    if (Ostra::GraphicsGL::getExtensions()->mapBuffer && oes.mapBuffer && oes.unmapBuffer) {
        mapped = oes.mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    }
    // Both destinations use the same block layout, so the loop below need not know which one it
    // fills.
    unsigned char* out = mapped ? static_cast<unsigned char*>(mapped)
                                : reinterpret_cast<unsigned char*>(mClientVerts.data());
    int const trail = (GameSettings::TargetFramerate != 0 || memoryClass() == kSmallestMemoryClass) ? 3 : 1;

    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        int& base = mBaseVertCounts[mWriteBuffer][f];
        int& overlay = mOverlayVertCounts[mWriteBuffer][f];
        // Reset before the empty check: a fluid that has just lost its last particle would
        // otherwise be drawn with the counts left from this buffer's previous fill.
        base = 0;
        overlay = 0;
        Ostra::FluidParticleSet* set = mFluidList[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        FluidDescription const& d = mFluidList[f].description;
        unsigned char* start = out + static_cast<size_t>(f) * mVertsPerFluid * kStride;
        // Mode 1 writes two strips into one block, the overlay right behind the base, so together
        // they must fit in mVertsPerFluid. A base of 4000 bytes is 200 vertices, and the overlay
        // then starts at vertex 200 of the block.
        if (d.drawMode == 1) {
            int const baseBytes = set->writeIntoBuffer(start, d.lowDensityColor, d.highDensityColor, d.dryColor,
                                                       d.colorDensityLow, d.colorDensityHigh, 4, false, trail);
            int const overlayBytes = set->writeIntoBuffer(
                start + baseBytes, d.overlayLowDensityColor, d.overlayHighDensityColor, d.dryColor, d.colorDensityLow,
                d.colorDensityHigh, d.overlaySizeLow, d.overlaySizeHigh, 4, true, trail);
            base = baseBytes / kStride;
            overlay = overlayBytes / kStride;
        } else {
            int const baseBytes = set->writeIntoBuffer(start, d.lowDensityColor, d.highDensityColor, d.dryColor,
                                                       d.colorDensityLow, d.colorDensityHigh, 1, true, trail);
            base = baseBytes / kStride;
        }
    }

    if (mapped) {
        if (oes.unmapBuffer(GL_ARRAY_BUFFER) == GL_FALSE) {
            // The contents are gone: nothing may be drawn from this buffer.
            glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
            for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
                mBaseVertCounts[mWriteBuffer][f] = 0;
                mOverlayVertCounts[mWriteBuffer][f] = 0;
            }
        }
    } else {
        // Passing null first lets the driver hand out fresh storage instead of waiting for draws
        // that still read the old one. The whole buffer is then uploaded, unused parts included.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, mClientVerts.data());
    }
    // Left bound, it would turn the plain memory addresses that _drawRefraction passes into
    // offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    mWriteBuffer = 1 - mWriteBuffer;
}

// ---------------------------------------------------------------------------
// Rendering

void Fluids::_bindDrawBuffer()
{
    Platform::OESFunctions const& oes = Platform::oes();
    // The array object brings the pointers and client switches with it. Without one, they are set
    // again for each pass, because other drawing in between may have changed them.
    if (mVertexArrays[mDrawBuffer] != 0) {
        oes.bindVertexArray(mVertexArrays[mDrawBuffer]);
        // The GL_ARRAY_BUFFER binding is not part of an array object. Binding it here leaves both
        // paths in the same state for _unbindDrawBuffer.
        glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffers[mDrawBuffer]);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffers[mDrawBuffer]);
    setBufferPointers();
    // These change the default client state, so they go through GraphicsGL to keep its record
    // true.
    Ostra::GraphicsGL::enableVertexClientState();
    Ostra::GraphicsGL::enableTextureClientState();
    Ostra::GraphicsGL::enableColorClientState();
}

// Must run before mDrawBuffer flips, since it looks up the same array object that was bound.
// Without the unbind, later pointer calls would overwrite the fluid pointers stored in that
// object.
void Fluids::_unbindDrawBuffer()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (mVertexArrays[mDrawBuffer] != 0) {
        Platform::oes().bindVertexArray(0);
    }
}

// A negative drawMode takes modes 0 and 1 together. The strip and the texture are chosen
// separately because mode 2 has only a base strip but draws it with the overlay texture.
void Fluids::_drawFluidStrips(int drawMode, bool overlay, bool useOverlayTexture)
{
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        FluidDescription const& d = mFluidList[f].description;
        bool const wanted = drawMode < 0 ? (d.drawMode == 0 || d.drawMode == 1) : d.drawMode == drawMode;
        int const count = overlay ? mOverlayVertCounts[mDrawBuffer][f] : mBaseVertCounts[mDrawBuffer][f];
        if (!wanted || count == 0) {
            continue;
        }
        Ostra::Texture* texture = usable(useOverlayTexture ? d.overlayTexture : d.colorTexture);
        Ostra::GraphicsGL::setTextureEnabled(texture != nullptr);
        if (texture) {
            Ostra::GraphicsGL::bindTexture(texture->getName());
        }
        // With 1000 vertices per fluid and 200 base vertices, the overlay of fluid 2 starts at 2 *
        // 1000 + 200 = 2200.
        int const first = f * mVertsPerFluid + (overlay ? mBaseVertCounts[mDrawBuffer][f] : 0);
        glDrawArrays(GL_TRIANGLE_STRIP, first, count);
    }
}

// The callback must not be null; callers check first. Starting and flushing the batch here puts
// the receiver's sprites under the caller's current target and colour mask, before the caller
// changes either.
void Fluids::_invokeDrawCallback(Ostra::SharedPtr<Ostra::Callback> const& callback, Ostra::SpriteBatch& batch,
                                 Ostra::Vector2 const& centre, Ostra::Vector2 const& size)
{
    // Held for the call: the receiver may replace the world's handle.
    Ostra::SharedPtr<Ostra::Callback> held = callback;
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // Lives on the stack, so the receiver may use it only during the call.
    DrawCallbackParameters parameters{&batch, centre, size};
    held->invoke(&parameters);
    batch.flush();
}

// Builds the picture back to front: refraction colour, base strips of modes 0 and 1, wobbling
// background, mode 2, then the mode 1 overlays. Colour and alpha are often masked apart, because
// draw() uses the stored alpha to decide where fluid shows. Without targets, only the strips are
// drawn, into the framebuffer already bound.
void Fluids::renderOffscreenTargets(Ostra::SpriteBatch& batch, Ostra::Vector2 const& cameraCentre,
                                    Ostra::Vector2 const& cameraSize)
{
    if (!mGraphicsReady) {
        _createGraphics();
    }
    // Completeness is tested again on each call, not just at creation, and draw() makes the same
    // test so that both choose the same path.
    bool const useTargets = mFluidTarget.get() && mRefractionTarget.get() && mFluidTarget->isComplete() &&
                            mRefractionTarget->isComplete();
    Ostra::GraphicsGL::setBlending(true);
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    bool boundFluidTarget = false;
    if (!useTargets) {
        premultipliedBlending();
    } else {
        if (mRefractionTarget->bind()) {
            mRefractionTarget->setViewport();
            glClear(GL_COLOR_BUFFER_BIT);
            if (mBackgroundCallback.get()) {
                _invokeDrawCallback(mBackgroundCallback, batch, cameraCentre, cameraSize);
            }
            mRefractionTarget->unbind();
        }
        boundFluidTarget = mFluidTarget->bind();
        if (boundFluidTarget) {
            mFluidTarget->setViewport();
        }
        if (mFadeFluidAlpha) {
            // Multiplies the stored alpha by 1 - a / 255: last frame's fluid fades as a trail.
            Ostra::GraphicsGL::setAlphaBlending(true, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
            // Only alpha fades. The old colour stays in the target until something is drawn over
            // it.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            // 35 keeps about 86% of the alpha per frame, 100 about 61%. A trail falls to roughly
            // 23% after ten frames with the first and after three with the second.
            int const a = GameSettings::TargetFramerate != 0 ? 35 : 100;
            Ostra::QuadHelper::drawQuadColored(cameraCentre, 0.0f, cameraSize, Ostra::Color(255, 255, 255, a));
        } else {
            // glClear obeys the colour mask, so this empties only the alpha. The clear colour is
            // global state and is put back because other clears, such as the refraction target's
            // above, use it.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            GLfloat saved[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(saved[0], saved[1], saved[2], saved[3]);
        }
        premultipliedBlending();
        if (mRefractionColorCallback.get()) {
            // With alpha masked off, this picture lies under the fluid without counting as fluid:
            // where no strip adds alpha, draw() keeps it hidden.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            _invokeDrawCallback(mRefractionColorCallback, batch, cameraCentre, cameraSize);
        }
    }

    // The base strips write alpha as well as colour. Overlapping particles build up the alpha that
    // draw() later cuts into a surface.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    premultipliedBlending();
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    _bindDrawBuffer();
    _drawFluidStrips(-1, false, false);
    _unbindDrawBuffer();
    premultipliedBlending();

    if (useTargets) {
        // Adds the background to the fluid's colour instead of covering it. Alpha stays masked, or
        // the full-view grid would make the whole screen count as fluid.
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        _drawRefraction(cameraCentre, cameraSize);
    }

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    premultipliedBlending();
    _bindDrawBuffer();
    _drawFluidStrips(2, false, true);
    _unbindDrawBuffer();

    if (useTargets && mRefractionAlphaCallback.get()) {
        // The reverse of the colour callback: what is drawn here changes only how visible the
        // fluid is, not its colour.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        _invokeDrawCallback(mRefractionAlphaCallback, batch, cameraCentre, cameraSize);
    }

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    premultipliedBlending();
    _bindDrawBuffer();
    // Last, so that the mode 1 overlays lie on top of the refraction and the mode 2 strips.
    _drawFluidStrips(1, true, true);
    _unbindDrawBuffer();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Flipped only after the last pass, since every bind, draw and unbind above must use the same
    // buffer.
    mDrawBuffer = 1 - mDrawBuffer;

    if (boundFluidTarget) {
        mFluidTarget->unbind();
    }
}

void Fluids::_buildRefractionGrid(Ostra::Vector2 const& centre, Ostra::Vector2 const& size, unsigned char grey)
{
    mRefractionVerts.clear();
    float const c = std::cos(sRefractionPhase);
    float const s = std::sin(sRefractionPhase);
    // The view is split into 15 by 24 cells. The loops cover it exactly when kRefractionColumns is
    // 16 points and kRefractionRows is 24 strips, so these numbers must change together.
    float const dx = size.X / 15.0f;
    // Negative because rows run downwards from the top edge. dv is negative too, so the top of the
    // view samples the top of the texture.
    float const dy = -size.Y / 24.0f;
    float const du = mRefractionTargetUV.X / 15.0f;
    float const dv = -mRefractionTargetUV.Y / 24.0f;
    float const left = centre.X - size.X / 2.0f;
    float const top = centre.Y + size.Y / 2.0f;
    float const vTop = mRefractionTargetUV.Y;
    Ostra::Color const colour(grey, grey, grey, 0);

    auto point = [&](int r, int k) {
        // The shift depends only on r + k, so a point shared by two rows gets the same coordinates
        // in both and the picture does not tear. For r = 2, k = 3, m is 5: u shifts by 0.005 * sin
        // and v by 0.005 * cos.
        int const m = (r + k) % 9;
        float const ou = kRefractionWobble * (m > 3 ? s : c);
        float const ov = kRefractionWobble * (m > 4 ? c : s);
        Ostra::PositionTextureColorVert v;
        v.position = Ostra::Vector2(left + static_cast<float>(k) * dx, top + static_cast<float>(r) * dy);
        v.texCoord = Ostra::Vector2(static_cast<float>(k) * du + ou, vTop + static_cast<float>(r) * dv + ov);
        v.color = colour;
        mRefractionVerts.push_back(v);
    };
    for (int r = 0; r < kRefractionRows; ++r) {
        for (int k = 0; k < kRefractionColumns; ++k) {
            point(r, k);
            // Doubling the first and last point of each row makes triangles without area, which
            // join the rows into one strip. With 16 columns, a row is 34 vertices, an even number,
            // so every row keeps the same winding.
            if (k == 0) {
                point(r, k);
            }
            point(r + 1, k);
            if (k == kRefractionColumns - 1) {
                point(r + 1, k);
            }
        }
    }
    sRefractionPhase += kRefractionPhaseStep;
}

void Fluids::_drawRefraction(Ostra::Vector2 const& centre, Ostra::Vector2 const& size)
{
    // Grey 150 dims the background to 150 / 255, about 59%, before it is added: a channel of 200
    // adds about 118.
    _buildRefractionGrid(centre, size, kRefractionGrey);
    // Taken after the grid is built, because growing the vector can move its storage. The vertices
    // are read straight from this memory by glDrawArrays, so no vertex buffer or array object may
    // be bound here.
    Ostra::PositionTextureColorVert const* first = mRefractionVerts.data();
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(mRefractionTarget->getName());
    glVertexPointer(2, GL_FLOAT, kStride, &first->position);
    Ostra::GraphicsGL::enableVertexClientState();
    glTexCoordPointer(2, GL_FLOAT, kStride, &first->texCoord);
    Ostra::GraphicsGL::enableTextureClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, &first->color);
    Ostra::GraphicsGL::enableColorClientState();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(mRefractionVerts.size()));
}

void Fluids::draw(Ostra::SpriteBatch& batch, Ostra::Vector2 cameraCentre, Ostra::Vector2 cameraSize)
{
    if (!mGraphicsReady) {
        _createGraphics();
    }
    // Runs before either path. With targets, the picture shown below was made by an earlier
    // renderOffscreenTargets call, and these vertices wait for a later one.
    _fillWriteBuffer();

    bool const useTargets = mFluidTarget.get() && mFluidTarget->isComplete() && mRefractionTarget.get() &&
                            mRefractionTarget->isComplete();
    if (!useTargets) {
        premultipliedBlending();
        // Without targets, the strips are drawn here, straight into the view, and this call also
        // flips mDrawBuffer.
        renderOffscreenTargets(batch, cameraCentre, cameraSize);
        return;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Not premultiplied: the target's colour holds background even where its alpha is zero, and
    // only multiplying by alpha keeps that from showing.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    // The target holds its picture bottom row first: a negative height shows it upright.
    Ostra::Vector2 const quadSize(cameraSize.X, -cameraSize.Y);
    Ostra::Rect const uv(Ostra::Vector2::Zero, mFluidTargetUV);
    // Targets need class 128 or more, so this is class 128 alone: the soft blobs are shown as they
    // are, without the threshold.
    if (memoryClass() <= kTargetsMemoryClass) {
        Ostra::QuadHelper::drawQuad(mFluidTarget->getName(), cameraCentre, 0.0f, quadSize, uv, Ostra::Color::White);
        return;
    }
    // Colour from the texture; alpha = texture alpha - 32/255, times 4: the
    // soft blobs become a surface where they overlap, with a sharp edge.
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(mFluidTarget->getName());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    // The subtraction clamps at zero. A texture alpha of 32 or less vanishes, 64 becomes (64 - 32)
    // * 4 = 128, and 96 or more is fully opaque.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_SUBTRACT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 4.0f);
    // The 32 is the amount subtracted, not an opacity. The white has no effect, because the
    // combiner takes its colour from the texture alone.
    Ostra::QuadHelper::drawQuad(mFluidTarget->getName(), cameraCentre, 0.0f, quadSize, uv,
                                Ostra::Color(255, 255, 255, 32));
    // Put back because the scale stays in the texture environment and would multiply the alpha of
    // the next drawing that uses GL_COMBINE.
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
    // GraphicsGL's record still says modulate, which this restores.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

}  // namespace Kessel
