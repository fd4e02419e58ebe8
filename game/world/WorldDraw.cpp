// Painting a frame of the level. The terrain is opaque and drawn first, at the
// back of a depth range the rest of the frame is layered into: backdrop, the
// objects' backgrounds, the fluids, the algae and coal sprites, particles, the
// objects in three layers with the hero, and the glow on top.
//
// The terrain's look rests on the rock silhouette: rock is rendered once, in
// white on black, into mRockRTT, and both dirt and rock sample it through
// texture unit 0, slightly turned and shifted. Dirt shows its texture times
// (vertex colour + 1 - silhouette), darkened where the shifted rock lies (the
// shadow); rock shows its texture times (vertex colour + silhouette), darker
// where its own shifted silhouette is absent (the rim). That painting is
// done into a cache and copied from there most frames (see "Terrain cache").
//
// Texture combiners: the engine's state record knows two texture environments
// (modulate and its "add" combine set-up). The terrain's own combine settings
// are always made on top of the "add" set-up, and every unit is returned to
// modulate afterwards, so the record and GL agree again when drawing leaves
// this file.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureSettings.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Utilities/Logger.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <cstddef>
#include <cstdint>

namespace Tarrow {

namespace {

using Ostra::GraphicsGL;

constexpr int kCoalGlowEffectIndex = 76;
char const* const kCoalGlowTexture = "/Tarrow/Textures/coal_glow.png";
constexpr int kLayerCount = 3;

GLsizei const kStride = static_cast<GLsizei>(sizeof(PositionTwoTextureColorVert));

// The texture when it has a GL texture; null otherwise (nothing to bind).
Ostra::Texture* loaded(Ostra::SharedPtr<Ostra::Texture> const& texture)
{
    return texture.get() && texture->isLoaded() ? texture.get() : nullptr;
}

Ostra::Texture* loaded(Ostra::SharedPtr<Ostra::RenderTexture2D> const& texture)
{
    return texture.get() && texture->isComplete() && texture->isLoaded() ? texture.get() : nullptr;
}

void const* bufferOffset(size_t bytes)
{
    return reinterpret_cast<void const*>(static_cast<uintptr_t>(bytes));
}

// Where the attribute `offset` bytes into a vertex lies in a block's first
// vertex, as the array-pointer calls take it with the block's buffer bound
// (record.vbo: its GL buffer, or 0 for its CPU copy).
void const* terrainAttribute(World::VBOData const& record, size_t offset)
{
    return record.vbo != 0 ? bufferOffset(offset) : reinterpret_cast<char const*>(record.verts.data()) + offset;
}

// Points the vertex, colour and both texture-coordinate arrays at a block
// buffer: its GL buffer when it has one, else its CPU copy. Leaves unit 0 active.
void bindTerrainArrays(World::VBOData const& record)
{
    glBindBuffer(GL_ARRAY_BUFFER, record.vbo);
    void const* position = terrainAttribute(record, offsetof(PositionTwoTextureColorVert, position));
    void const* tex0 = terrainAttribute(record, offsetof(PositionTwoTextureColorVert, texCoord0));
    void const* tex1 = terrainAttribute(record, offsetof(PositionTwoTextureColorVert, texCoord1));
    void const* color = terrainAttribute(record, offsetof(PositionTwoTextureColorVert, color));
    glVertexPointer(2, GL_FLOAT, kStride, position);
    GraphicsGL::enableVertexClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, color);
    GraphicsGL::enableColorClientState();
    GraphicsGL::setActiveTexture(1);
    glTexCoordPointer(2, GL_FLOAT, kStride, tex1);
    GraphicsGL::enableTextureClientState();
    GraphicsGL::setActiveTexture(0);
    glTexCoordPointer(2, GL_FLOAT, kStride, tex0);
    GraphicsGL::enableTextureClientState();
}

// A combine set-up of the active unit: RGB from up to two sources, alpha from one.
void setCombine(GLenum rgbMode, GLenum src0, GLenum op0, GLenum src1, GLenum op1, GLenum alphaSrc)
{
    GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_ADD);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(rgbMode));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, static_cast<GLint>(src0));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, static_cast<GLint>(op0));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, static_cast<GLint>(src1));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, static_cast<GLint>(op1));
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, static_cast<GLint>(alphaSrc));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

void setConstantColor(Ostra::Color const& c)
{
    GLfloat const rgba[4] = {c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba);
}

// The active unit on with `texture` bound, or off when there is none to bind.
bool useTexture(Ostra::Texture* texture)
{
    GraphicsGL::setTextureEnabled(texture != nullptr);
    if (texture) {
        GraphicsGL::bindTexture(texture->getName());
    }
    return texture != nullptr;
}

// Both units back to modulate, unit 1 off without its coordinate array, unit 0 active.
void restoreTextureUnits()
{
    GraphicsGL::setActiveTexture(1);
    GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    GraphicsGL::setTextureEnabled(false);
    GraphicsGL::disableTextureClientState();
    GraphicsGL::setActiveTexture(0);
    GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
}

// The record of `material` in a block's map when it holds something to draw.
World::VBOData const* drawableRecord(std::map<int, World::VBOData> const& map, int material)
{
    auto it = map.find(material);
    if (it == map.end() || it->second.count <= 0 || it->second.verts.empty()) {
        return nullptr;
    }
    return &it->second;
}

// A software rasteriser keeps the set-up of every triangle queued since the
// last flush until it rasterises them, and keeps the memory that took: a
// level of many edges, painted whole, queues tens of MiB of it. Terrain
// vertices queued past this many are flushed first, which bounds that memory
// and leaves the pixels as they are.
constexpr size_t kTerrainVerticesPerFlush = 10000;
size_t sTerrainVerticesQueued = 0;

void queueTerrainVertices(size_t count)
{
    if (sTerrainVerticesQueued + count > kTerrainVerticesPerFlush && sTerrainVerticesQueued > 0) {
        glFlush();
        sTerrainVerticesQueued = 0;
    }
    sTerrainVerticesQueued += count;
}

// The record's strip, or only its runs that can reach `clip` when there is one.
void drawRecord(World::VBOData const& record, int maxVerts, World::ChangedBox const* clip = nullptr)
{
    // The CPU copy holds exactly what the GL buffer received.
    size_t const n = std::min(record.verts.size(), static_cast<size_t>(std::max(maxVerts, 0)));
    if (!clip) {
        queueTerrainVertices(n);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(n));
        return;
    }
    for (std::pair<int, int> const& run : World::stripRunsWithin(record.verts, n, *clip)) {
        queueTerrainVertices(static_cast<size_t>(run.second));
        glDrawArrays(GL_TRIANGLE_STRIP, run.first, run.second);
    }
}

}  // namespace

// ---- The frame ------------------------------------------------------------------------

void World::draw(Ostra::SpriteBatch* batch, Ostra::Vector2 centre, Ostra::Vector2 size, int flags)
{
    if (!batch) {
        return;
    }
    sTerrainVerticesQueued = 0;  // the last frame's present rasterised everything
    _attachFluidCallbacks();

    if (mRockRTTDirty) {
        // The rock target sets both matrices its own way; the caller's
        // model-view comes back too, or this frame's view would differ from
        // the next one's and the terrain caches take it for a move.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        if (!mRockRTT.get() && mMaterialGrid) {
            _setupRenderTextureBuffer();
        }
        _renderRockRTT();
        mRockRTTDirty = false;
        mScreenTerrain.valid = false;  // every shadow may have moved
        mLevelTerrain.valid = false;
        Ostra::SpriteBatch::setCameraProjectionMatrix(centre, size);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

    if (batch->getBatchMode() != 0) {
        batch->flush();
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glTranslatef(0.0f, 0.0f, -0.6f);

    mBackdropWithTerrain = false;
    if (flags & DF_TERRAIN) {
        _drawGrid(batch, centre, size);
    }
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "World::draw()\n");
    GraphicsGL::checkForError();

    glTranslatef(0.0f, 0.0f, -0.2f);
    if (!mBackdropWithTerrain) {
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        _drawBackdrop(batch, mRockBackdrop, centre, size);
        batch->flush();
    }

    glTranslatef(0.0f, 0.0f, 0.05f);
    if (flags & DF_OBJECTS) {
        for (int layer = 0; layer < kLayerCount; ++layer) {
            batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
            for (size_t i = 0; i < mObjects.size(); ++i) {
                if (mObjects[i]) {
                    mObjects[i]->drawBackground(batch, static_cast<InteractiveObject::DrawLayer>(layer), false, 0.2f);
                }
            }
            batch->flush();
            glMatrixMode(GL_MODELVIEW);
        }
    }

    glTranslatef(0.0f, 0.0f, 0.05f);
    if ((flags & DF_FLUIDS) && mFluids) {
        mFluids->draw(*batch, centre, size);
        // Its targets leave the projection matrix selected.
        glMatrixMode(GL_MODELVIEW);
    }

    glTranslatef(0.0f, 0.0f, 0.1f);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    _drawGridSprites(batch);
    batch->flush();

    // Only loaded effect pictures are handed on; particles of the others are skipped.
    mDrawEffectTextures.resize(mEffectTextures.size());
    for (size_t i = 0; i < mEffectTextures.size(); ++i) {
        mDrawEffectTextures[i] =
            loaded(mEffectTextures[i]) ? mEffectTextures[i] : Ostra::SharedPtr<Ostra::Texture>();
    }
    Ostra::SharedPtr<Ostra::Texture> const ribbonTexture =
        loaded(mWindRibbonTexture) ? mWindRibbonTexture : Ostra::SharedPtr<Ostra::Texture>();

    glTranslatef(0.0f, 0.0f, 0.01f);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mEffectParticles) {
        mEffectParticles->drawParticles(*batch, mDrawEffectTextures, Ostra::Color::White, TC::WORLD_LAYER_PARTICLES);
    }
    if (mWindRibbons[1]) {
        mWindRibbons[1]->drawParticles(*batch, ribbonTexture, Ostra::Color::White, TC::WORLD_LAYER_PARTICLES);
    }
    batch->flush();

    glTranslatef(0.0f, 0.0f, 0.05f);
    if (flags & DF_OBJECTS) {
        GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (int layer = 0; layer < kLayerCount; ++layer) {
            glTranslatef(0.0f, 0.0f, 0.1f);
            glPushMatrix();
            batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
            for (size_t i = 0; i < mObjects.size(); ++i) {
                glTranslatef(0.0f, 0.0f, 0.00001f);
                if (mObjects[i]) {
                    mObjects[i]->draw(batch, static_cast<InteractiveObject::DrawLayer>(layer), false, 0.2f);
                    glMatrixMode(GL_MODELVIEW);
                }
            }
            batch->flush();
            if (!mPortals.empty() && mHeroActor && mHeroDrawLayer == layer) {
                batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
                mHeroActor->draw(batch, true);
                batch->flush();
            }
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
    }

    glTranslatef(0.0f, 0.0f, 0.05f);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mGlowParticles) {
        mGlowParticles->drawParticles(*batch, mDrawEffectTextures, Ostra::Color::White,
                                      TC::WORLD_LAYER_TOP_PARTICLES);
    }
    if (mWindRibbons[0]) {
        mWindRibbons[0]->drawParticles(*batch, ribbonTexture, Ostra::Color::White, TC::WORLD_LAYER_TOP_PARTICLES);
    }
    batch->flush();

    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

void World::_drawBackdrop(Ostra::SpriteBatch* batch, Ostra::SharedPtr<Ostra::Texture> const& texture,
                          Ostra::Vector2 const& centre, Ostra::Vector2 const& size)
{
    if (!loaded(texture)) {
        return;
    }
    Ostra::Vector2 const a = texture->getMinUV();
    Ostra::Vector2 const b = texture->getMaxUV();
    float const du = b.X - a.X;
    float const dv = b.Y - a.Y;
    float const f = mBackdropScale;
    // Scrolls at 0.7 of the camera's speed around the texture's middle. Both
    // vertical terms scale by the horizontal span, so the picture keeps its
    // aspect on a texture whose UV rectangle is not square.
    float const hw = du * size.X * 0.5f * f;
    float const hh = du * size.Y * -0.5f * f;
    float const left = du * f * 0.7f * centre.X + a.X + du * 0.5f - hw;
    float const top = du * f * -0.7f * centre.Y + a.Y + dv * 0.5f - hh;
    batch->drawQuad(TC::WORLD_LAYER_BG, texture, centre, 0.0f, size, Ostra::Rect(left, top, 2.0f * hw, 2.0f * hh),
                    Ostra::Color::White, Ostra::VCBM_MODULATE);
}

// ---- Terrain --------------------------------------------------------------------------

bool World::_visibleBlockRange(Ostra::Vector2 const& centre, Ostra::Vector2 const& size, GridCell& from,
                               GridCell& to) const
{
    if (!mVisBlockGrid || !mFillVBOs || !mEdgeVBOs) {
        return false;
    }
    float const hw = std::abs(size.X) * 0.5f;
    float const hh = std::abs(size.Y) * 0.5f;
    from = mVisBlockGrid->getCellForPos(Ostra::Vector2(centre.X - hw, centre.Y + hh));
    to = mVisBlockGrid->getCellForPos(Ostra::Vector2(centre.X + hw, centre.Y - hh));
    // The block maps are the block grid's size; stay inside both.
    to.x = std::min(to.x, std::min(mFillVBOs->getWidth(), mEdgeVBOs->getWidth()) - 1);
    to.y = std::min(to.y, std::min(mFillVBOs->getHeight(), mEdgeVBOs->getHeight()) - 1);
    return from.x <= to.x && from.y <= to.y;
}

void World::_drawGrid(Ostra::SpriteBatch* batch, Ostra::Vector2 const& centre, Ostra::Vector2 const& size)
{
    GridCell from;
    GridCell to;
    if (!_visibleBlockRange(centre, size, from, to)) {
        return;
    }
    GraphicsGL::getState();
    mTerrainBatch = batch;
    mTerrainCentre = centre;
    mTerrainSize = size;
    if (!_drawGridCached(from, to)) {
        _drawGridDirect(from, to);
    }
    mTerrainBatch = nullptr;
    // A cache not in use is painted whole when next used; from here on it
    // only needs to know whether the terrain changed before that frame.
    for (TerrainCache* cache : {&mScreenTerrain, &mLevelTerrain}) {
        if (!cache->valid) {
            cache->stale = ChangedBoxes();
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    restoreTextureUnits();
    GraphicsGL::setTextureEnabled(true);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void World::_drawGridDirect(GridCell& from, GridCell& to)
{
    GraphicsGL::setBlending(false);  // terrain is opaque
    for (int m = TC::MT_DIRT; m <= TC::MT_ICE; ++m) {
        if (static_cast<int>(mMaterialTextures.size()) < m) {
            continue;
        }
        // Later materials cover earlier ones at equal depth: rock over dirt, ice over rock.
        GraphicsGL::setTextureEnabled(true);
        _drawGridMaterialOutline(m, from, to, true);
        GraphicsGL::setTextureEnabled(true);
        _drawGridMaterialFill(m, from, to, true);
    }
}

// ---- Terrain cache ----------------------------------------------------------------------
//
// The terrain is the costliest layer per pixel (up to two textures combined)
// and rarely changes, so it is painted into a target once and copied each
// frame; blocks rebuilt after digging are repainted alone (scissored to their
// box). A target's alpha marks where terrain is, and the copy keeps only
// those pixels (alpha test), so colour and depth are written exactly where
// the terrain itself would write them, at its depth (same matrices).
//
// A view at rest is copied texel for pixel from mScreenTerrain: the very
// pixels direct painting gives. It holds the backdrop too, where no terrain
// is, so one opaque copy stands for the terrain and the full-screen backdrop
// behind it; the terrain's depth then comes from its bare triangles. A
// moving view (the camera's zooms and pans) samples mLevelTerrain, the whole
// level at no fewer texels a unit than the view has pixels, painted a tile
// at a time as the views reach it. A perspective projection or a missing
// target fall back to painting directly.

bool World::TerrainCacheKey::sameView(TerrainCacheKey const& other) const
{
    // A camera at rest may still wobble in the last bit of a float; a view
    // that moved less than a thousandth of a pixel counts as the same.
    auto close = [](GLfloat a, GLfloat b) {
        return std::abs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::abs(a), std::abs(b)));
    };
    return std::equal(std::begin(matrices), std::end(matrices), std::begin(other.matrices), close) &&
           std::equal(std::begin(viewport), std::end(viewport), std::begin(other.viewport));
}

bool World::TerrainCacheKey::operator==(TerrainCacheKey const& other) const
{
    return sameView(other) && std::equal(std::begin(textures), std::end(textures), std::begin(other.textures));
}

namespace {

// Strips and outlines reach this many cells outside their own block.
constexpr float kStaleMarginCells = 6.0f;
// The level target's largest side; a finer view falls back to direct painting.
constexpr int kLevelCacheMaxSide = 2048;
// Above this many terrain vertices in view, a view at rest takes the
// terrain's depth from the screen cache's coverage mark instead of its
// triangles (a full-screen quad costs about as much as this many vertices).
constexpr size_t kCoverageMeshMaxVertices = 8000;
// A level target replaced during a zoom grows by at least this.
constexpr float kLevelCacheGrowth = 1.125f;

// World (x, y) to normalised device coordinates under an orthographic
// projection: ndc.x = a x + b y + c, ndc.y = d x + e y + f.
struct ViewAffine {
    float a, b, c, d, e, f;

    void toDevice(float x, float y, float& nx, float& ny) const
    {
        nx = a * x + b * y + c;
        ny = d * x + e * y + f;
    }
    void toWorld(float nx, float ny, float& x, float& y) const
    {
        float const det = a * e - b * d;
        x = (e * (nx - c) - b * (ny - f)) / det;
        y = (a * (ny - f) - d * (nx - c)) / det;
    }
};

// Projection times model-view (both column-major in `m`) as a 2-D map; false
// when it is not one (perspective, degenerate).
bool viewAffine(GLfloat const m[32], ViewAffine& out)
{
    GLfloat const* p = m;
    GLfloat const* v = m + 16;
    auto combined = [&](int col, int row) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            sum += p[k * 4 + row] * v[col * 4 + k];
        }
        return sum;
    };
    if (combined(0, 3) != 0.0f || combined(1, 3) != 0.0f || std::abs(combined(3, 3) - 1.0f) > 1e-6f) {
        return false;
    }
    out = ViewAffine{combined(0, 0), combined(1, 0), combined(3, 0), combined(0, 1), combined(1, 1), combined(3, 1)};
    return std::abs(out.a * out.e - out.b * out.d) > 1e-12f;
}

// The pixel box (x, y, width, height) of the world box (x0, y0)-(x1, y1) in a
// `width` x `height` target, grown by a pixel and clipped; empty when outside.
void pixelBox(ViewAffine const& view, float x0, float y0, float x1, float y1, int width, int height, int box[4])
{
    float lo[2] = {2.0f, 2.0f};
    float hi[2] = {-2.0f, -2.0f};
    for (int corner = 0; corner < 4; ++corner) {
        float n[2];
        view.toDevice(corner & 1 ? x1 : x0, corner & 2 ? y1 : y0, n[0], n[1]);
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], n[k]);
            hi[k] = std::max(hi[k], n[k]);
        }
    }
    int const size[2] = {width, height};
    for (int k = 0; k < 2; ++k) {
        float const scale = 0.5f * static_cast<float>(size[k]);
        int const first = std::max(0, static_cast<int>(std::floor((lo[k] + 1.0f) * scale)) - 1);
        int const last = std::min(size[k], static_cast<int>(std::ceil((hi[k] + 1.0f) * scale)) + 1);
        box[k] = first;
        box[k + 2] = std::max(0, last - first);
    }
}

// A target of `width` x `height` in RGBA8888, sampled nearest; null when GL
// cannot make one.
Ostra::SharedPtr<Ostra::RenderTexture2D> makeCacheTarget(int width, int height)
{
    Ostra::SharedPtr<Ostra::RenderTexture2D> target = Ostra::createRenderTexture2D(
        static_cast<unsigned>(width), static_cast<unsigned>(height), Ostra::RenderTexture2D::BF_RGBA8888);
    if (!loaded(target) || target->getFormat() != Ostra::RenderTexture2D::BF_RGBA8888) {
        return Ostra::SharedPtr<Ostra::RenderTexture2D>();
    }
    Ostra::TextureSettings settings;
    settings.applyNeeded = true;
    settings.minFilter = GL_NEAREST;
    settings.magFilter = GL_NEAREST;
    target->setSettings(settings);
    return target;
}

// The quad at world corners `positions` (four x, y pairs, strip order) showing
// all of `target`: kept only where its alpha is set, or, `whole`, all of it
// in colour alone (no depth written).
void copyCache(Ostra::RenderTexture2D* target, GLfloat const positions[8], bool whole = false)
{
    GraphicsGL::setBlending(false);
    GraphicsGL::setActiveTexture(1);
    GraphicsGL::setTextureEnabled(false);
    GraphicsGL::disableTextureClientState();
    GraphicsGL::setActiveTexture(0);
    useTexture(target);
    setCombine(GL_REPLACE, GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE);
    Ostra::Vector2 const uv = target->getMaxUV();
    GLfloat const texCoords[8] = {0.0f, 0.0f, uv.X, 0.0f, 0.0f, uv.Y, uv.X, uv.Y};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    GraphicsGL::enableVertexClientState();
    GraphicsGL::disableColorClientState();
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    GraphicsGL::enableTextureClientState();
    if (whole) {
        // Opaque everywhere, as the backdrop under the terrain leaves the screen.
        setCombine(GL_REPLACE, GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_COLOR, GL_CONSTANT);
        setConstantColor(Ostra::Color::White);
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDepthMask(GL_TRUE);
        return;
    }
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_ALPHA_TEST);
}

// One stale part of a cache: its world box and the pixel box (x, y, width,
// height) that covers it in the target.
struct Repaint {
    World::ChangedBox world;
    int box[4];
};

// Takes `cache`'s stale boxes as the pixel boxes they cover under `view` in a
// `width` x `height` target (those off the target dropped); `pixels` is their
// summed area.
std::vector<Repaint> takeStaleBoxes(World::TerrainCache& cache, ViewAffine const& view, int width, int height,
                                    double& pixels)
{
    std::vector<Repaint> repaints;
    pixels = 0.0;
    for (World::ChangedBox const& s : cache.stale.boxes) {
        Repaint r{s, {}};
        pixelBox(view, s.x0, s.y0, s.x1, s.y1, width, height, r.box);
        if (r.box[2] > 0 && r.box[3] > 0) {
            pixels += static_cast<double>(r.box[2]) * r.box[3];
            repaints.push_back(r);
        }
    }
    cache.stale = World::ChangedBoxes();
    return repaints;
}

// A whole cache is painted only in a frame without terrain changes since the
// last: while the terrain keeps changing everywhere, painting directly is
// cheaper than painting the cache over and over. Clears the changes seen.
bool calmBeforeFullPaint(World::TerrainCache& cache)
{
    cache.valid = false;
    bool const calm = cache.stale.empty();
    cache.stale = World::ChangedBoxes();
    return calm;
}

// The blocks `blocks` whose meshes can reach into `box` (they reach `margin`
// outside their own block), within..within1; false when none.
bool blocksReaching(Grid const& blocks, World::ChangedBox const& box, float margin, GridCell const& within0,
                    GridCell const& within1, GridCell& from, GridCell& to)
{
    // Block i spans origin + i * size to origin + (i + 1) * size (a size may
    // be negative); it reaches the box when that span grown by the margin
    // meets the box's, edges included. Every block submitted costs a draw per
    // material and pass whatever it paints, so none beyond those is taken; a
    // hair of slack keeps rounding on the generous side.
    constexpr float kSlack = 1e-4f;
    auto reach = [margin](float lo, float hi, float origin, float size, int& first, int& last) {
        float const a = (lo - origin) / size;
        float const b = (hi - origin) / size;
        float const grow = margin / std::abs(size) + kSlack;
        auto index = [](float t) { return static_cast<int>(std::max(-1e6f, std::min(t, 1e6f))); };
        first = index(std::ceil(std::min(a, b) - grow - 1.0f));
        last = index(std::floor(std::max(a, b) + grow));
    };
    if (blocks.cellWidth == 0.0f || blocks.cellHeight == 0.0f) {
        return false;
    }
    int x0, x1, y0, y1;
    reach(box.x0, box.x1, blocks.origin.X, blocks.cellWidth, x0, x1);
    reach(box.y0, box.y1, blocks.origin.Y, blocks.cellHeight, y0, y1);
    from = GridCell(std::max(x0, within0.x), std::max(y0, within0.y));
    to = GridCell(std::min(x1, within1.x), std::min(y1, within1.y));
    return from.x <= to.x && from.y <= to.y;
}

// The level cache's size for a level of `w` x `h` units seen at `needed`
// texels a unit. `zooming`: a target too coarse for the view is being
// replaced, so the view is zooming in and will likely go on; a new target
// every frame of a zoom (fresh storage, every visible tile repainted) costs
// more than the zoom's frames can afford, so the new one gets room for an
// eighth more at least, and then the rest of its power-of-two storage,
// which it takes up anyway. Never past kLevelCacheMaxSide where `needed` fits.
void levelCacheSize(float w, float h, float needed, bool zooming, int& width, int& height)
{
    width = static_cast<int>(std::ceil(w * needed));
    height = static_cast<int>(std::ceil(h * needed));
    if (!zooming || width <= 0 || height <= 0 || width > kLevelCacheMaxSide || height > kLevelCacheMaxSide) {
        return;
    }
    auto powerOfTwo = [](float texels) {
        int p = 1;
        while (static_cast<float>(p) < texels && p < kLevelCacheMaxSide) {
            p *= 2;
        }
        return p;
    };
    float const roomy = needed * kLevelCacheGrowth;
    int const storageW = powerOfTwo(std::ceil(w * roomy));
    int const storageH = powerOfTwo(std::ceil(h * roomy));
    float const fill = std::min(static_cast<float>(storageW) / w, static_cast<float>(storageH) / h);
    width = std::max(width, std::min(storageW, static_cast<int>(std::floor(w * fill))));
    height = std::max(height, std::min(storageH, static_cast<int>(std::floor(h * fill))));
}

// A repaint of more than `share` of the view's pixels costs more than painting directly.
bool tooMuchToRepaint(double pixels, int viewPixels, float share)
{
    return pixels > static_cast<double>(share) * viewPixels;
}

}  // namespace

bool World::ChangedBox::overlaps(ChangedBox const& box) const
{
    return !empty() && !box.empty() && x0 <= box.x1 && box.x0 <= x1 && y0 <= box.y1 && box.y0 <= y1;
}

void World::ChangedBoxes::add(ChangedBox const& box)
{
    if (box.empty()) {
        return;
    }
    // Whatever the new box touches joins it, and what the grown box then
    // touches joins in turn.
    ChangedBox grown = box;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].overlaps(grown)) {
                grown.add(boxes[i]);
                boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    boxes.push_back(grown);
    if (boxes.size() > kMost) {
        for (size_t i = 1; i < boxes.size(); ++i) {
            boxes.front().add(boxes[i]);
        }
        boxes.resize(1);
    }
}

void World::ChangedBox::add(ChangedBox const& box)
{
    if (box.empty()) {
        return;
    }
    if (empty()) {
        *this = box;
        return;
    }
    x0 = std::min(x0, box.x0);
    y0 = std::min(y0, box.y0);
    x1 = std::max(x1, box.x1);
    y1 = std::max(y1, box.y1);
}

void World::_terrainBlockChanged(GridCell const& block, bool cellsOnly)
{
    if (!mVisBlockGrid || !mGrid) {
        return;
    }
    // Strips and outlines reach outside their own block.
    float const margin = kStaleMarginCells * mGrid->cellWidthAbs;
    Grid const& blocks = *mVisBlockGrid;
    float const xa = blocks.origin.X + static_cast<float>(block.x) * blocks.cellWidth;
    float const xb = xa + blocks.cellWidth;
    float const ya = blocks.origin.Y + static_cast<float>(block.y) * blocks.cellHeight;
    float const yb = ya + blocks.cellHeight;
    ChangedBox box;
    box.x0 = std::min(xa, xb) - margin;
    box.y0 = std::min(ya, yb) - margin;
    box.x1 = std::max(xa, xb) + margin;
    box.y1 = std::max(ya, yb) + margin;
    if (!cellsOnly) {
        mScreenTerrain.stale.add(box);
        mLevelTerrain.stale.add(box);
        return;
    }
    // The block's meshes changed only within reach of the flagged cells:
    // the parts of its box their boxes cover.
    for (ChangedBox const& f : mTerrainFlaggedBoxes.boxes) {
        ChangedBox part;
        part.x0 = std::max(box.x0, f.x0);
        part.y0 = std::max(box.y0, f.y0);
        part.x1 = std::min(box.x1, f.x1);
        part.y1 = std::min(box.y1, f.y1);
        if (part.x0 <= part.x1 && part.y0 <= part.y1) {
            mScreenTerrain.stale.add(part);
            mLevelTerrain.stale.add(part);
        }
    }
}

bool World::_drawGridCached(GridCell const& from, GridCell const& to)
{
    // The rock target exists only where render targets do.
    if (!loaded(mRockRTT) || !mVisBlockGrid || !mGrid) {
        return false;
    }
    TerrainCacheKey key;
    glGetFloatv(GL_PROJECTION_MATRIX, key.matrices);
    glGetFloatv(GL_MODELVIEW_MATRIX, key.matrices + 16);
    glGetIntegerv(GL_VIEWPORT, key.viewport);
    for (size_t t = 0; t < 3 && t < mMaterialTextures.size(); ++t) {
        key.textures[t] = loaded(mMaterialTextures[t]) ? mMaterialTextures[t]->getName() : 0;
    }
    for (int m = TC::MT_DIRT; m <= TC::MT_ICE; ++m) {
        key.textures[3 + m - TC::MT_DIRT] = loaded(mOutlineTextures[m]) ? mOutlineTextures[m]->getName() : 0;
    }
    key.textures[7] = mRockRTT->getName();
    // The screen cache holds the backdrop under the terrain when there is one to draw.
    bool const withBackdrop = mTerrainBatch && loaded(mRockBackdrop);
    key.textures[8] = withBackdrop ? mRockBackdrop->getName() : 0;

    // The first frame of a view is painted directly; the level is painted
    // into its cache only once the view has moved.
    bool const first = mTerrainLastView.viewport[2] == 0;
    bool const steady = key.sameView(mTerrainLastView);
    mTerrainLastView = key;
    ViewAffine view;
    int const width = key.viewport[2];
    int const height = key.viewport[3];
    if (first || width <= 0 || height <= 0 || !viewAffine(key.matrices, view)) {
        mScreenTerrain.valid = false;
        return false;
    }
    if (!steady) {
        mScreenTerrain.valid = false;
        return _drawGridFromLevelCache(key);
    }

    TerrainCache& cache = mScreenTerrain;
    if (!loaded(cache.target) ||
        cache.target->getContentSize() != Ostra::Vector2(static_cast<float>(width), static_cast<float>(height))) {
        cache.valid = false;
        cache.target = makeCacheTarget(width, height);
        if (!cache.target.get()) {
            return false;
        }
    }
    if (!cache.valid || !(key == cache.key)) {
        if (!calmBeforeFullPaint(cache)) {
            return false;
        }
        int const box[4] = {0, 0, width, height};
        _repaintTerrainCache(cache, from, to, box);
    } else if (!cache.stale.empty()) {
        double pixels = 0.0;
        std::vector<Repaint> const repaints = takeStaleBoxes(cache, view, width, height, pixels);
        if (tooMuchToRepaint(pixels, width * height, mTerrainRepaintShare)) {
            cache.valid = false;
            return false;
        }
        // Each box with only the blocks that can paint into it.
        float const margin = kStaleMarginCells * mGrid->cellWidthAbs;
        for (Repaint const& r : repaints) {
            GridCell first;
            GridCell last;
            if (blocksReaching(*mVisBlockGrid, r.world, margin, from, to, first, last)) {
                _repaintTerrainCache(cache, first, last, r.box);
            }
        }
    }
    cache.key = key;
    cache.valid = true;

    // One quad over the viewport: its pixel centres fall on the texel centres.
    GLfloat positions[8];
    for (int corner = 0; corner < 4; ++corner) {
        view.toWorld(corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, positions[corner * 2],
                     positions[corner * 2 + 1]);
    }
    if (!withBackdrop) {
        copyCache(cache.target.get(), positions);
        return true;
    }
    // Terrain and backdrop in one opaque copy instead of the terrain's copy
    // and a full-screen backdrop behind it; the terrain's depth, which hides
    // what lies behind it, comes from its bare triangles. Where those are
    // very many (a level of noise), the cache's coverage mark, alpha-tested,
    // costs less: one quad at the terrain's depth (its triangles are flat),
    // writing exactly where they would.
    copyCache(cache.target.get(), positions, true);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    size_t vertices = 0;
    _forEachTerrainMesh(from, to, [&vertices](VBOData const& record, int) { vertices += record.verts.size(); });
    if (vertices > kCoverageMeshMaxVertices) {
        copyCache(cache.target.get(), positions);
    } else {
        _drawTerrainCoverage(from, to);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mBackdropWithTerrain = true;
    return true;
}

namespace {

// The tiles of a level cache (a `width` x `height` target in `tile`-texel
// tiles) under its pixel box `box` that are not painted yet, marked painted
// and returned as repaints, one for each run of such tiles in a row.
// `level` maps the level onto the target.
std::vector<Repaint> unpaintedTiles(World::TerrainCache& cache, ViewAffine const& level, int tile, int width,
                                    int height, int const box[4])
{
    std::vector<Repaint> repaints;
    int const columns = (width + tile - 1) / tile;
    int const rows = (height + tile - 1) / tile;
    cache.paintedTiles.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
    if (box[2] <= 0 || box[3] <= 0) {
        return repaints;
    }
    int const lastColumn = std::min(columns - 1, (box[0] + box[2] - 1) / tile);
    int const lastRow = std::min(rows - 1, (box[1] + box[3] - 1) / tile);
    for (int ty = box[1] / tile; ty <= lastRow; ++ty) {
        unsigned char* row = cache.paintedTiles.data() + static_cast<size_t>(ty) * static_cast<size_t>(columns);
        for (int tx = box[0] / tile; tx <= lastColumn; ++tx) {
            if (row[tx]) {
                continue;
            }
            int end = tx;
            while (end < lastColumn && !row[end + 1]) {
                ++end;
            }
            std::fill(row + tx, row + end + 1, static_cast<unsigned char>(1));
            Repaint r{World::ChangedBox(), {tx * tile, ty * tile, std::min(width, (end + 1) * tile) - tx * tile,
                                            std::min(height, (ty + 1) * tile) - ty * tile}};
            float ax, ay, bx, by;
            auto ndc = [](int pixel, int size) {
                return 2.0f * static_cast<float>(pixel) / static_cast<float>(size) - 1.0f;
            };
            level.toWorld(ndc(r.box[0], width), ndc(r.box[1], height), ax, ay);
            level.toWorld(ndc(r.box[0] + r.box[2], width), ndc(r.box[1] + r.box[3], height), bx, by);
            r.world.x0 = std::min(ax, bx);
            r.world.y0 = std::min(ay, by);
            r.world.x1 = std::max(ax, bx);
            r.world.y1 = std::max(ay, by);
            repaints.push_back(r);
            tx = end;
        }
    }
    return repaints;
}

}  // namespace

bool World::_drawGridFromLevelCache(TerrainCacheKey const& viewKey)
{
    ViewAffine view;
    viewAffine(viewKey.matrices, view);
    // The level with room for the outlines around it.
    float const margin = kStaleMarginCells * mGrid->cellWidthAbs;
    float const x0 = std::min(mLevelBounds.Min.X, mLevelBounds.Max.X) - margin;
    float const x1 = std::max(mLevelBounds.Min.X, mLevelBounds.Max.X) + margin;
    float const y0 = std::min(mLevelBounds.Min.Y, mLevelBounds.Max.Y) - margin;
    float const y1 = std::max(mLevelBounds.Min.Y, mLevelBounds.Max.Y) + margin;
    // At least as many texels a unit as the view has pixels a unit.
    float const needed = std::max(std::hypot(view.a, view.d) * 0.5f * static_cast<float>(viewKey.viewport[2]),
                                  std::hypot(view.b, view.e) * 0.5f * static_cast<float>(viewKey.viewport[3]));
    TerrainCache& cache = mLevelTerrain;
    if (!loaded(cache.target) || cache.texelsPerUnit < needed * 0.999f) {
        int width = 0;
        int height = 0;
        levelCacheSize(x1 - x0, y1 - y0, needed, loaded(cache.target), width, height);
        if (width <= 0 || height <= 0 || width > kLevelCacheMaxSide || height > kLevelCacheMaxSide) {
            return false;
        }
        cache.valid = false;
        cache.target = makeCacheTarget(width, height);
        if (!cache.target.get()) {
            return false;
        }
        cache.texelsPerUnit = std::min(static_cast<float>(width) / (x1 - x0), static_cast<float>(height) / (y1 - y0));
    }
    Ostra::Vector2 const size = cache.target->getContentSize();
    int const width = static_cast<int>(size.X);
    int const height = static_cast<int>(size.Y);
    TerrainCacheKey key;
    std::copy(std::begin(viewKey.textures), std::end(viewKey.textures), std::begin(key.textures));
    key.viewport[2] = width;
    key.viewport[3] = height;
    // The level's own projection: x0..x1, y0..y1 onto the target, depth as the rock target's.
    ViewAffine const level{2.0f / (x1 - x0), 0.0f, -(x1 + x0) / (x1 - x0),
                           0.0f, 2.0f / (y1 - y0), -(y1 + y0) / (y1 - y0)};
    key.matrices[0] = level.a;
    key.matrices[5] = level.e;
    key.matrices[12] = level.c;
    key.matrices[13] = level.f;

    std::vector<Repaint> repaints;
    if (!cache.valid || !(key == cache.key)) {
        if (!calmBeforeFullPaint(cache)) {
            return false;
        }
        // Nothing is painted yet: the tiles are, as the views reach them.
        cache.paintedTiles.clear();
    } else if (!cache.stale.empty()) {
        double pixels = 0.0;
        repaints = takeStaleBoxes(cache, level, width, height, pixels);
        if (tooMuchToRepaint(pixels, viewKey.viewport[2] * viewKey.viewport[3], mTerrainRepaintShare)) {
            cache.valid = false;
            return false;
        }
    }
    // The tiles this view shows that are not painted yet: the first frame of
    // a move paints about a screenful, not the whole level.
    float lo[2] = {x1, y1};
    float hi[2] = {x0, y0};
    for (int corner = 0; corner < 4; ++corner) {
        float p[2];
        view.toWorld(corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, p[0], p[1]);
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    int shown[4];
    pixelBox(level, lo[0], lo[1], hi[0], hi[1], width, height, shown);
    std::vector<Repaint> const tiles = unpaintedTiles(cache, level, std::max(1, mLevelCacheTile), width, height, shown);
    repaints.insert(repaints.end(), tiles.begin(), tiles.end());
    if (!repaints.empty()) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrthof(x0, x1, y0, y1, 0.1f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        GridCell const lastBlock(mVisBlockGrid->columns - 1, mVisBlockGrid->rows - 1);
        for (Repaint const& r : repaints) {
            GridCell first;
            GridCell last;
            if (blocksReaching(*mVisBlockGrid, r.world, margin, GridCell(0, 0), lastBlock, first, last)) {
        _repaintTerrainCache(cache, first, last, r.box);
            }
        }
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    cache.key = key;
    cache.valid = true;

    GLfloat const positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    copyCache(cache.target.get(), positions);
    return true;
}

namespace {

// The world box the pixel box `box` (x, y, width, height) of a `size` target
// shows under the current matrices, grown by a pixel and a hair for rounding;
// false when the matrices are no 2-D map.
bool scissorWorldBox(int const box[4], Ostra::Vector2 const& size, World::ChangedBox& out)
{
    GLfloat matrices[32];
    glGetFloatv(GL_PROJECTION_MATRIX, matrices);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrices + 16);
    ViewAffine view;
    if (size.X <= 0.0f || size.Y <= 0.0f || !viewAffine(matrices, view)) {
        return false;
    }
    float const px[2] = {static_cast<float>(box[0] - 1), static_cast<float>(box[0] + box[2] + 1)};
    float const py[2] = {static_cast<float>(box[1] - 1), static_cast<float>(box[1] + box[3] + 1)};
    out = World::ChangedBox();
    for (int corner = 0; corner < 4; ++corner) {
        World::ChangedBox point;
        view.toWorld(2.0f * px[corner & 1] / size.X - 1.0f, 2.0f * py[corner >> 1] / size.Y - 1.0f, point.x0,
                     point.y0);
        point.x1 = point.x0;
        point.y1 = point.y0;
        out.add(point);
    }
    float const hair = 1e-4f * std::max(out.x1 - out.x0, out.y1 - out.y0);
    out.x0 -= hair;
    out.y0 -= hair;
    out.x1 += hair;
    out.y1 += hair;
    return std::isfinite(out.x0) && std::isfinite(out.y0) && std::isfinite(out.x1) && std::isfinite(out.y1);
}

}  // namespace

std::vector<std::pair<int, int>> World::stripRunsWithin(std::vector<PositionTwoTextureColorVert> const& verts,
                                                        size_t vertices, ChangedBox const& clip)
{
    std::vector<std::pair<int, int>> runs;
    size_t const n = std::min(vertices, verts.size());
    size_t runStart = n;  // none open
    for (size_t piece = 0; piece + 2 < n; piece += kStripPieceTriangles) {
        // Triangles piece .. piece + kStripPieceTriangles - 1 use these vertices.
        size_t const end = std::min(n, piece + kStripPieceTriangles + 2);
        ChangedBox bounds;
        bounds.x0 = bounds.x1 = verts[piece].position.X;
        bounds.y0 = bounds.y1 = verts[piece].position.Y;
        bool finite = true;
        for (size_t i = piece; i < end; ++i) {
            Ostra::Vector2 const& p = verts[i].position;
            finite = finite && std::isfinite(p.X) && std::isfinite(p.Y);
            bounds.x0 = std::min(bounds.x0, p.X);
            bounds.x1 = std::max(bounds.x1, p.X);
            bounds.y0 = std::min(bounds.y0, p.Y);
            bounds.y1 = std::max(bounds.y1, p.Y);
        }
        // A piece with a vertex beyond the numbers is kept: nothing is known of its pixels.
        bool const meets = !finite || bounds.overlaps(clip);
        if (meets && runStart == n) {
            runStart = piece;
        } else if (!meets && runStart != n) {
            runs.emplace_back(static_cast<int>(runStart), static_cast<int>(piece + 2 - runStart));
            runStart = n;
        }
    }
    if (runStart != n) {
        runs.emplace_back(static_cast<int>(runStart), static_cast<int>(n - runStart));
    }
    return runs;
}

void World::_repaintTerrainCache(TerrainCache& cache, GridCell from, GridCell to, int const box[4])
{
    Ostra::RenderTexture2D* target = cache.target.get();
    if (!target->bind()) {
        return;
    }
    target->setViewport();
    GLboolean const depth = glIsEnabled(GL_DEPTH_TEST);
    GLboolean const scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint savedBox[4];
    glGetIntegerv(GL_SCISSOR_BOX, savedBox);
    GLfloat savedClear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);

    // A triangle paints no pixel outside its bounding box, so one whose box
    // misses the scissored pixels' world box is left out: a small repaint
    // submits the triangles near it, not its blocks' whole meshes.
    ChangedBox clip;
    bool const clipped = scissorWorldBox(box, target->getContentSize(), clip);
    mTerrainClip = clipped ? &clip : nullptr;

    // Painted in order without depth: the same pixels as the depth-tested,
    // equal-depth painting on the screen.
    _drawGridDirect(from, to);

    // Then alpha 1 wherever any terrain triangle lies, whatever its texels' alpha.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    _drawTerrainCoverage(from, to);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    mTerrainClip = nullptr;

    if (&cache == &mScreenTerrain && mTerrainBatch && loaded(mRockBackdrop)) {
        // The backdrop where the alpha says no terrain is, in colour only: the
        // pixels the frame's own backdrop quad would give there (it is opaque,
        // drawn over the cleared screen), and the alpha stays the terrain's mark.
        restoreTextureUnits();
        GraphicsGL::setTextureEnabled(true);
        GraphicsGL::setAlphaBlending(true, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        mTerrainBatch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        _drawBackdrop(mTerrainBatch, mRockBackdrop, mTerrainCentre, mTerrainSize);
        mTerrainBatch->flush();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    if (!scissor) {
        glDisable(GL_SCISSOR_TEST);
    }
    glScissor(savedBox[0], savedBox[1], savedBox[2], savedBox[3]);
    if (depth) {
        glEnable(GL_DEPTH_TEST);
    }
    target->unbind();
    glMatrixMode(GL_MODELVIEW);
}

template <class Visit>
void World::_forEachTerrainMesh(GridCell const& from, GridCell const& to, Visit visit) const
{
    for (int m = TC::MT_DIRT; m <= TC::MT_ICE; ++m) {
        if (static_cast<int>(mMaterialTextures.size()) < m) {
            continue;
        }
        for (int by = std::max(0, from.y); by <= to.y; ++by) {
            for (int bx = std::max(0, from.x); bx <= to.x; ++bx) {
                std::pair<std::map<int, VBOData> const*, int> const meshes[2] = {
                    {&mEdgeVBOs->get(bx, by), TC::MATERIAL_EDGE_MAX_VERTS},
                    {&mFillVBOs->get(bx, by), TC::MATERIAL_FILL_MAX_VERTS}};
                for (auto const& mesh : meshes) {
                    if (VBOData const* record = drawableRecord(*mesh.first, m)) {
                        visit(*record, mesh.second);
                    }
                }
            }
        }
    }
}

void World::_drawTerrainCoverage(GridCell const& from, GridCell const& to)
{
    // Positions alone: no texture or colour array is fetched for a pass
    // whose colour is the current one.
    GraphicsGL::setActiveTexture(1);
    GraphicsGL::setTextureEnabled(false);
    GraphicsGL::disableTextureClientState();
    GraphicsGL::setActiveTexture(0);
    GraphicsGL::setTextureEnabled(false);
    GraphicsGL::disableTextureClientState();
    GraphicsGL::disableColorClientState();
    GraphicsGL::enableVertexClientState();
    ChangedBox const* const clip = mTerrainClip;
    _forEachTerrainMesh(from, to, [clip](VBOData const& record, int mostVertices) {
        glBindBuffer(GL_ARRAY_BUFFER, record.vbo);
        glVertexPointer(2, GL_FLOAT, kStride, terrainAttribute(record, offsetof(PositionTwoTextureColorVert, position)));
        drawRecord(record, mostVertices, clip);
    });
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void World::_drawGridMaterialOutline(int material, GridCell& fromBlock, GridCell& toBlock, bool normalDraw)
{
    if (!mEdgeVBOs || material < TC::MT_DIRT || material > TC::MT_ICE) {
        return;
    }
    Ostra::Texture* outline = loaded(mOutlineTextures[material]);
    Ostra::Texture* rock = loaded(mRockRTT);
    int const x0 = std::max(0, fromBlock.x);
    int const y0 = std::max(0, fromBlock.y);
    int const x1 = std::min(toBlock.x, mEdgeVBOs->getWidth() - 1);
    int const y1 = std::min(toBlock.y, mEdgeVBOs->getHeight() - 1);
    for (int by = y0; by <= y1; ++by) {
        for (int bx = x0; bx <= x1; ++bx) {
            VBOData const* record = drawableRecord(mEdgeVBOs->get(bx, by), material);
            if (!record) {
                continue;
            }
            bindTerrainArrays(*record);
            if (normalDraw) {
                GraphicsGL::setActiveTexture(0);
                if (material == TC::MT_DIRT) {
                    // (1 - silhouette) + dirt colour, then times the outline texel.
                    if (useTexture(rock)) {
                        setCombine(GL_ADD, GL_TEXTURE, GL_ONE_MINUS_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR, GL_PREVIOUS);
                        setConstantColor(mMaterialColor[TC::MT_DIRT]);
                    }
                    GraphicsGL::setActiveTexture(1);
                    if (useTexture(outline)) {
                        setCombine(GL_MODULATE, GL_PREVIOUS, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_COLOR, GL_PREVIOUS);
                    }
                } else {
                    GraphicsGL::setTextureEnabled(false);
                    GraphicsGL::setActiveTexture(1);
                    if (useTexture(outline)) {
                        setCombine(GL_REPLACE, GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE);
                    }
                }
            }
            drawRecord(*record, TC::MATERIAL_EDGE_MAX_VERTS, mTerrainClip);
            GraphicsGL::setActiveTexture(0);
        }
    }
}

void World::_drawGridMaterialFill(int material, GridCell& fromBlock, GridCell& toBlock, bool normalDraw)
{
    if (!mFillVBOs || material < TC::MT_DIRT || material > TC::MT_ICE) {
        return;
    }
    Ostra::Texture* texture = static_cast<int>(mMaterialTextures.size()) >= material
                                  ? loaded(mMaterialTextures[static_cast<size_t>(material - 1)])
                                  : nullptr;
    Ostra::Texture* rock = loaded(mRockRTT);
    int const x0 = std::max(0, fromBlock.x);
    int const y0 = std::max(0, fromBlock.y);
    int const x1 = std::min(toBlock.x, mFillVBOs->getWidth() - 1);
    int const y1 = std::min(toBlock.y, mFillVBOs->getHeight() - 1);
    // The units are set up once for all the blocks: a unit switched off and
    // on again between two draws makes the rasteriser check its whole set-up
    // anew for each block. Called with unit 0 active; leaves it active.
    auto setUpUnits = [&] {
        if (!normalDraw) {
            // The silhouette pass keeps unit 0's set-up; unit 1 only samples.
            GraphicsGL::setActiveTexture(1);
            useTexture(texture);
        } else if (material == TC::MT_DIRT || material == TC::MT_ROCK) {
            // Vertex colour + silhouette (rock) or + its inverse (dirt), times the texture.
            if (useTexture(rock)) {
                setCombine(GL_ADD, GL_PREVIOUS, GL_SRC_COLOR, GL_TEXTURE,
                           material == TC::MT_ROCK ? GL_SRC_COLOR : GL_ONE_MINUS_SRC_COLOR, GL_PREVIOUS);
            }
            GraphicsGL::setActiveTexture(1);
            if (useTexture(texture)) {
                GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
            }
        } else {
            // Ice carries its texture coordinate on unit 0.
            if (useTexture(texture)) {
                GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
            }
            GraphicsGL::setActiveTexture(1);
            GraphicsGL::setTextureEnabled(false);
        }
        GraphicsGL::setActiveTexture(0);
    };
    bool setUp = false;
    for (int by = y0; by <= y1; ++by) {
        for (int bx = x0; bx <= x1; ++bx) {
            VBOData const* record = drawableRecord(mFillVBOs->get(bx, by), material);
            if (!record) {
                continue;
            }
            bindTerrainArrays(*record);
            if (!setUp) {
                setUpUnits();
                setUp = true;
            }
            drawRecord(*record, TC::MATERIAL_FILL_MAX_VERTS, mTerrainClip);
        }
    }
    // Unit 1 goes off whatever was drawn; unit 0 only after ice, the one
    // material whose texture sits there. The silhouette pass thereby keeps
    // its unit 0 as it was. Unit 0 is the active one here.
    if (setUp && normalDraw && material == TC::MT_ICE) {
        GraphicsGL::setTextureEnabled(false);
    }
    GraphicsGL::setActiveTexture(1);
    GraphicsGL::setTextureEnabled(false);
    GraphicsGL::setActiveTexture(0);
    if (normalDraw) {
        GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    }
}

void World::_renderRockRTT()
{
    if (!loaded(mRockRTT) || !mFillVBOs || !mEdgeVBOs) {
        return;
    }
    if (!mRockRTT->bind()) {
        return;
    }
    mRockRTT->setViewport();
    GLfloat savedClear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);
    GLboolean const depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);

    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(mLevelBounds.Min.X, mLevelBounds.Max.X, mLevelBounds.Min.Y, mLevelBounds.Max.Y, 0.1f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -0.11f);

    // Both units give constant white; a unit only combines while it has a
    // complete texture bound, so unit 0 samples rock's own texture (or its outline).
    Ostra::Texture* sampled = nullptr;
    if (mMaterialTextures.size() >= 2) {
        sampled = loaded(mMaterialTextures[1]);
        if (!sampled) {
            sampled = loaded(mOutlineTextures[TC::MT_ROCK]);
        }
    }
    if (sampled) {
        GraphicsGL::setActiveTexture(1);
        setCombine(GL_REPLACE, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT);
        setConstantColor(Ostra::Color::White);
        GraphicsGL::setActiveTexture(0);
        useTexture(sampled);
        setCombine(GL_REPLACE, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT, GL_SRC_COLOR, GL_CONSTANT);
        setConstantColor(Ostra::Color::White);
        GridCell from(0, 0);
        GridCell to(mEdgeVBOs->getWidth() - 1, mEdgeVBOs->getHeight() - 1);
        _drawGridMaterialOutline(TC::MT_ROCK, from, to, false);
        _drawGridMaterialFill(TC::MT_ROCK, from, to, false);
    }

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GraphicsGL::setActiveTexture(0);
    GraphicsGL::setTextureEnabled(true);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    restoreTextureUnits();
    if (depth) {
        glEnable(GL_DEPTH_TEST);
    }
    mRockRTT->unbind();
}

// ---- Sprites and callbacks ----------------------------------------------------------------

Ostra::Color World::coalGlowColor(float g)
{
    // A phase outside its swing (or not a number) still gives an alpha in 0..255.
    float x = (g * 0.039999988f + 0.85f) * 256.0f;
    x = x >= 1.0f ? std::min(x, 256.0f) : 1.0f;
    int const a = 256 - static_cast<int>(x);
    int const c1[4] = {255, 167, 0, a};
    int const c2[4] = {a, a, a, a};
    int out[4];
    for (int i = 0; i < 4; ++i) {
        out[i] = c1[i] + static_cast<int>(static_cast<float>(c2[i] - c1[i]) * 0.9f);
        out[i] = std::max(0, std::min(255, out[i]));
    }
    return Ostra::Color(static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1]), static_cast<uint8_t>(out[2]),
                        static_cast<uint8_t>(out[3]));
}

World::DotTrim World::dotTrimFromPixels(Ostra::Texture const& texture, std::vector<Ostra::Color> const& pixels)
{
    DotTrim trim;
    int const w = texture.getWidth();
    int const h = texture.getHeight();
    Ostra::TextureSettings const& settings = texture.getSettings();
    bool const plainFilters = (settings.minFilter == GL_LINEAR || settings.minFilter == GL_NEAREST) &&
                              (settings.magFilter == GL_LINEAR || settings.magFilter == GL_NEAREST);
    if (w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h) || !plainFilters) {
        return trim;
    }
    // The picture's own texels inside the texture.
    Ostra::Vector2 const minUV = texture.getMinUV();
    Ostra::Vector2 const maxUV = texture.getMaxUV();
    int const px0 = std::max(0, static_cast<int>(std::lround(minUV.X * static_cast<float>(w))));
    int const py0 = std::max(0, static_cast<int>(std::lround(minUV.Y * static_cast<float>(h))));
    int const px1 = std::min(w, static_cast<int>(std::lround(maxUV.X * static_cast<float>(w))));
    int const py1 = std::min(h, static_cast<int>(std::lround(maxUV.Y * static_cast<float>(h))));
    if (px1 <= px0 || py1 <= py0) {
        return trim;
    }
    // Blending is premultiplied: a texel adds nothing only when all four channels are 0.
    int bx0 = px1, by0 = py1, bx1 = px0 - 1, by1 = py0 - 1;
    for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
            Ostra::Color const& c = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            if (c.R | c.G | c.B | c.A) {
                bx0 = std::min(bx0, x);
                bx1 = std::max(bx1, x);
                by0 = std::min(by0, y);
                by1 = std::max(by1, y);
            }
        }
    }
    if (bx1 < bx0) {
        return trim;
    }
    // A sample more than a texel outside the shown texels filters only blank ones.
    int const tx0 = std::max(px0, bx0 - 1);
    int const ty0 = std::max(py0, by0 - 1);
    int const tx1 = std::min(px1, bx1 + 2);
    int const ty1 = std::min(py1, by1 + 2);
    float const fw = static_cast<float>(w);
    float const fh = static_cast<float>(h);
    float const pw = static_cast<float>(px1 - px0);
    float const ph = static_cast<float>(py1 - py0);
    trim.known = true;
    trim.uvLow = Ostra::Vector2(static_cast<float>(tx0) / fw, static_cast<float>(ty0) / fh);
    trim.uvHigh = Ostra::Vector2(static_cast<float>(tx1) / fw, static_cast<float>(ty1) / fh);
    trim.low = Ostra::Vector2(static_cast<float>(tx0 - px0) / pw, static_cast<float>(ty0 - py0) / ph);
    trim.high = Ostra::Vector2(static_cast<float>(tx1 - px0) / pw, static_cast<float>(ty1 - py0) / ph);
    return trim;
}

void World::drawTrimmedQuad(Ostra::SpriteBatch* batch, int layer, Ostra::SharedPtr<Ostra::Texture> const& texture,
                            DotTrim const& trim, Ostra::Vector2 const& pos, float angle, Ostra::Vector2 const& size,
                            Ostra::Color const& color)
{
    if (!trim.known) {
        batch->drawQuad(layer, texture, pos, angle, size, color, Ostra::VCBM_MODULATE);
        return;
    }
    // The quad's texture coordinates grow with its local x and y; the trimmed part is the same
    // affine map cut to [low, high], so its centre moves by the turned offset of that window.
    float const ox = ((trim.low.X + trim.high.X) * 0.5f - 0.5f) * size.X;
    float const oy = ((trim.low.Y + trim.high.Y) * 0.5f - 0.5f) * size.Y;
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    Ostra::Vector2 const centre(pos.X + ox * c - oy * s, pos.Y + ox * s + oy * c);
    Ostra::Vector2 const trimmedSize((trim.high.X - trim.low.X) * size.X, (trim.high.Y - trim.low.Y) * size.Y);
    batch->drawQuad(layer, texture, centre, angle, trimmedSize, Ostra::Rect(trim.uvLow, trim.uvHigh - trim.uvLow),
                    color, Ostra::VCBM_MODULATE);
}

namespace {

// Fills a dot trim when the texture's pixels arrive (at once, or after the file is read again).
class DotTrimFill : public Ostra::Callback {
public:
    explicit DotTrimFill(Ostra::SharedPtr<World::DotTrim> trim) : mTrim(std::move(trim)) {}
    void invoke(void* data) override
    {
        auto const* parameters = static_cast<Ostra::TextureDataCallbackParameters*>(data);
        if (parameters && parameters->texture && parameters->data.get()) {
            *mTrim = World::dotTrimFromPixels(*parameters->texture, *parameters->data);
        }
    }

private:
    Ostra::SharedPtr<World::DotTrim> mTrim;
};

}  // namespace

World::DotTrim const& World::_dotTrim(Ostra::SharedPtr<Ostra::Texture> const& texture)
{
    auto found = mDotTrims.find(texture.get());
    if (found == mDotTrims.end()) {
        Ostra::SharedPtr<DotTrim> trim(new DotTrim());
        found = mDotTrims.emplace(texture.get(), std::make_pair(texture, trim)).first;
        if (texture->getType() == Ostra::TT_TEXTURE_2D) {
            texture->getData(Ostra::SharedPtr<Ostra::Callback>(new DotTrimFill(trim)));
        }
    }
    return *found->second.second;
}

void World::_drawGridSprites(Ostra::SpriteBatch* batch)
{
    int const layer = TC::WORLD_LAYER_TOP_PARTICLES;
    // A dot without a loaded picture is skipped.
    auto dotTexture = [](std::vector<Ostra::SharedPtr<Ostra::Texture>> const& list, int variant) {
        return variant >= 0 && variant < static_cast<int>(list.size()) && loaded(list[static_cast<size_t>(variant)])
                   ? list[static_cast<size_t>(variant)]
                   : Ostra::SharedPtr<Ostra::Texture>();
    };
    for (auto const& entry : mAlgaeCells) {
        AlgaeDot const& dot = entry.second;
        Ostra::SharedPtr<Ostra::Texture> texture = dotTexture(mAlgaeTextures, dot.variant);
        if (texture.get()) {
            drawTrimmedQuad(batch, layer, texture, _dotTrim(texture), dot.position, dot.angle, dot.size,
                            Ostra::Color::White);
        }
    }
    bool anyGlow = false;
    for (auto const& entry : mCoalCells) {
        CoalDot const& dot = entry.second;
        anyGlow = anyGlow || dot.glows;
        Ostra::SharedPtr<Ostra::Texture> texture = dotTexture(mCoalTextures, dot.variant);
        if (texture.get()) {
            drawTrimmedQuad(batch, layer, texture, _dotTrim(texture), dot.position, dot.angle, dot.size, dot.color);
        }
    }
    if (!anyGlow) {
        return;
    }
    // The effect list stops short of the glow's index; the World's own glow picture stands in.
    Ostra::SharedPtr<Ostra::Texture> glow;
    if (static_cast<int>(mEffectTextures.size()) > kCoalGlowEffectIndex) {
        glow = mEffectTextures[kCoalGlowEffectIndex];
    } else {
        if (!mCoalGlowTexture.get()) {
            mCoalGlowTexture = Ostra::TextureManager::getManager()->getTexture(
                kCoalGlowTexture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
        }
        glow = mCoalGlowTexture;
    }
    if (!loaded(glow)) {
        return;
    }
    DotTrim const glowTrim = _dotTrim(glow);
    for (auto const& entry : mCoalCells) {
        CoalDot const& dot = entry.second;
        if (dot.glows) {
            drawTrimmedQuad(batch, layer, glow, glowTrim,
                            Ostra::Vector2(dot.position.X, dot.position.Y - 0.75f * dot.size.Y), dot.angle,
                            dot.size * 3.0f, coalGlowColor(dot.glowPhase));
        }
    }
}

void World::_drawWaterBG(void* data)
{
    auto* p = static_cast<Fluids::BackgroundDrawParameters*>(data);
    if (!p || !p->batch) {
        return;
    }
    _drawBackdrop(p->batch, mRockBackdropBright, p->cameraPosition, p->cameraSize);
    for (int layer = 0; layer < kLayerCount; ++layer) {
        for (size_t i = 0; i < mObjects.size(); ++i) {
            if (mObjects[i]) {
                mObjects[i]->drawBackground(p->batch, static_cast<InteractiveObject::DrawLayer>(layer), false, 0.2f);
            }
        }
    }
}

void World::_drawFluidRefractionColor(void*) {}

void World::_drawFluidRefractionAlpha(void*) {}

void World::_attachFluidCallbacks()
{
    if (!mFluids || mFluids->mBackgroundDrawCallback.get()) {
        return;
    }
    mFluids->mBackgroundDrawCallback = Ostra::makeCallback(this, &World::_drawWaterBG);
    mFluids->mRefractionColorCallback = Ostra::makeCallback(this, &World::_drawFluidRefractionColor);
    mFluids->mRefractionAlphaCallback = Ostra::makeCallback(this, &World::_drawFluidRefractionAlpha);
}

}  // namespace Tarrow
