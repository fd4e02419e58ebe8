// Painting one frame of a level: the passes are stacked by depth rather than
// by drawing order, so the opaque terrain can go first and still cover the
// fluids drawn after it. Back to front: backdrop, level tile, room and hero,
// object backgrounds, fluids, terrain, decorations, effect particles, objects,
// top particles, room overlay and props, object foregrounds. Also the three
// callbacks through which the fluid renderer draws what lies behind the water.
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselInteractiveObject.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Rect.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Kessel {

using namespace KesselConstants;
using Ostra::GraphicsGL;

namespace {

// The camera projection keeps eye depths within -1..1, so the passes' depth
// offsets (terrain at -2.8, backdrop at -3.0, ...) are drawn at this scale.
constexpr float kDepthScale = 0.3f;
// An index into mEffectTextures. _drawGridSprites checks the length of the list before using it,
// so a shorter list just leaves the glows out.
constexpr size_t kCoalGlowTexture = 49;
// When the camera moves 10 units the sampled picture shifts by 7 units' worth, so the backdrop
// slides past at 7 while the terrain slides the full 10 and seems nearer.
constexpr float kParallax = 0.7f;
// In texture widths per unit of the level's time: a full width takes 1 / 0.0035, about 286 units.
constexpr float kTileScrollSpeed = -0.0035f;
GLsizei const kStride = static_cast<GLsizei>(sizeof(Ostra::PositionTextureColorVert));

bool usable(Ostra::SharedPtr<Ostra::Texture> const& texture)
{
    return texture.get() != nullptr && texture->isLoaded();
}

// Each call adds to the current matrix, so the steps in World::draw are relative: -2.8 followed by
// -0.2 puts the backdrop at -3.0, drawn at -0.9. Changing one step moves the passes after it as
// well.
void translateDepth(float z)
{
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.0f, 0.0f, z * kDepthScale);
}

// While a GL buffer is bound, the gl*Pointer calls take their pointer argument as a byte offset
// into it, so the offset has to be passed as an address.
void const* bufferOffset(size_t bytes)
{
    return reinterpret_cast<void const*>(static_cast<uintptr_t>(bytes));
}

// Draws one block mesh as a triangle strip from its GL buffer, or from its
// CPU copy when it has no buffer.
void drawMesh(World::VBOData const& mesh, bool textured)
{
    // The CPU copy must stay filled even for a mesh with a GL buffer: with empty verts nothing is
    // drawn, and the count below is capped by their number.
    if (mesh.vertexCount <= 0 || mesh.verts.empty()) {
        return;
    }
    void const* position;
    void const* texCoord;
    void const* colour;
    if (mesh.vertexBuffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
        position = bufferOffset(offsetof(Ostra::PositionTextureColorVert, position));
        texCoord = bufferOffset(offsetof(Ostra::PositionTextureColorVert, texCoord));
        colour = bufferOffset(offsetof(Ostra::PositionTextureColorVert, color));
    } else {
        // Unbinds the buffer an earlier mesh may have left bound; otherwise the addresses below
        // would be read as offsets into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        position = &mesh.verts.front().position;
        texCoord = &mesh.verts.front().texCoord;
        colour = &mesh.verts.front().color;
    }
    // The pointer calls take up the buffer bound at this moment, so the binding has to come first.
    // Positions have two components, which leaves a block's depth entirely to the matrix.
    glVertexPointer(2, GL_FLOAT, kStride, position);
    GraphicsGL::enableVertexClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, colour);
    GraphicsGL::enableColorClientState();
    if (textured) {
        glTexCoordPointer(2, GL_FLOAT, kStride, texCoord);
        GraphicsGL::enableTextureClientState();
    } else {
        // Without this GL would go on fetching texture coordinates through the pointer set for an
        // earlier mesh.
        GraphicsGL::disableTextureClientState();
    }
    // The smaller count wins: a vertexCount of 120 over 100 stored vertices draws 100 and does not
    // read past the end of the CPU copy.
    int const count = std::min(mesh.vertexCount, static_cast<int>(mesh.verts.size()));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(count));
}

// The backdrop: `texture` over the view, its picture moving at kParallax of
// the camera's speed, `scale` texture widths per world unit.
void drawBackdrop(Ostra::SpriteBatch* batch, Ostra::SharedPtr<Ostra::Texture> const& texture, float scale,
                  Ostra::Vector2 const& cameraPos, Ostra::Vector2 const& viewSize)
{
    if (!usable(texture)) {
        return;
    }
    Ostra::Vector2 const a = texture->getMinUV();
    Ostra::Vector2 const b = texture->getMaxUV();
    float const du = b.X - a.X;
    float const dv = b.Y - a.Y;
    // With UVs 0..1, a scale of 0.05 and a view 20 wide, the size is 1. A camera at X = 10 then
    // gives a centre of 0.5 + 0.05 * 0.7 * 10 = 0.85, so the rectangle runs from 0.35 to 1.35. It
    // can pass the edge of the texture, which therefore has to repeat.
    Ostra::Vector2 const size(du * scale * viewSize.X, dv * scale * viewSize.Y);
    Ostra::Vector2 const centre(a.X + du / 2.0f + du * scale * kParallax * cameraPos.X,
                                a.Y + dv / 2.0f + dv * scale * kParallax * cameraPos.Y);
    batch->drawQuad(WORLD_LAYER_BG, texture, cameraPos, 0.0f, viewSize, Ostra::Rect(centre - size * 0.5f, size),
                    Ostra::Color::White, Ostra::VCBM_MODULATE);
}

// The level tile, as wide as the level, hanging from its top and scrolling
// sideways with the level's time (flipped vertically), added to what is there.
void drawLevelTile(Ostra::SpriteBatch* batch, Ostra::SharedPtr<Ostra::Texture> const& texture,
                   Ostra::AABB const& bounds, float time, Ostra::Color const& colour)
{
    if (!usable(texture)) {
        return;
    }
    // The additive mode is still set on return, so both callers put the usual blending back
    // afterwards.
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
    float const width = bounds.Max.X - bounds.Min.X;
    Ostra::Vector2 const content = texture->getContentSize();
    // Keeps the picture's proportions: a level 100 wide with a 512 x 256 picture gets a tile 50
    // high. A content width of zero gives a square instead of a division by zero.
    float const height = content.X > 0.0f ? width * content.Y / content.X : width;
    Ostra::Vector2 const centre((bounds.Min.X + bounds.Max.X) * 0.5f, bounds.Max.Y - height * 0.5f);
    // The negative height samples from v = 1 back to 0, which is the flip. At time 100 the left
    // edge is at u = -0.35, so this texture has to repeat too.
    batch->drawQuad(WORLD_LAYER_BG, texture, centre, 0.0f, Ostra::Vector2(width, height),
                    Ostra::Rect(time * kTileScrollSpeed, 1.0f, 1.0f, -1.0f), colour, Ostra::VCBM_MODULATE);
}

Ostra::SharedPtr<Ostra::Texture> hazeTexture()
{
    return Ostra::TextureManager::getManager()->getTexture(
        "/Textures/coal_haze.png", Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS, false);
}

World::VBOData const* meshOf(std::map<int, World::VBOData> const& meshes, int material)
{
    // Uses find because a lookup with [] would add an empty mesh for each missing material. The
    // pointer returned leads into the map and holds only while that entry stays there.
    auto it = meshes.find(material);
    return it != meshes.end() && it->second.vertexCount > 0 ? &it->second : nullptr;
}

}  // namespace

// ---- The frame --------------------------------------------------------------------------

void World::draw(Ostra::SpriteBatch* batch, Ostra::Vector2 cameraPos, Ostra::Vector2 viewSize, int flags)
{
    if (!batch) {
        return;
    }
    // Sprites the caller has already queued are drawn now, before the matrix and the depth test
    // change under them.
    if (batch->getBatchMode() != 0) {
        batch->flush();
    }
    glMatrixMode(GL_MODELVIEW);
    // The depth steps below pile up on this copy of the matrix; the pop at the end undoes them all
    // at once.
    glPushMatrix();
    glEnable(GL_DEPTH_TEST);
    // Things drawn at equal depth must be able to cover each other in drawing order. With GL_LESS
    // the terrain fill would lose to the outline band already drawn at the same depth.
    glDepthFunc(GL_LEQUAL);
    Ostra::Color const white = Ostra::Color::White;
    // The room is drawn only round a character; a level without a room draws neither.
    bool const room = mCharacter != nullptr && hasRoom();

    translateDepth(-2.8f);
    if (flags & DF_TERRAIN) {
        _drawGrid(batch, cameraPos, viewSize);
    }

    // Steps back to -3.0, behind the terrain already in the depth buffer. Where terrain stands at
    // -0.84, the backdrop at -0.9 fails the depth test.
    translateDepth(-0.2f);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    drawBackdrop(batch, mBGTileTexture, mBackdropTexScale, cameraPos, viewSize);
    batch->flush();

    translateDepth(0.01f);
    if (usable(mLevelTileTexture)) {
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        // The grey tint weakens the added light to 96 / 255, about 38 percent; behind the water
        // the same tile is drawn in full white.
        drawLevelTile(batch, mLevelTileTexture, mBounds, mElapsedTime, Ostra::Color(96, 96, 96, 255));
        batch->flush();
    }

    translateDepth(0.05f);
    // Ends the additive blending of the level tile. It is set whether or not the tile was drawn,
    // so the passes below start from the same state.
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (room) {
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        batch->drawQuad(WORLD_LAYER_PARTICLES, mRoomTexture, mMarkerPoint, 0.0f, mRoomSize, white,
                        Ostra::VCBM_MODULATE);
        batch->flush();
    }
    translateDepth(0.01f);
    if (room) {
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mCharacter->draw(batch, false);
        batch->flush();
    }

    translateDepth(0.04f);
    if (flags & DF_OBJECTS) {
        _drawObjects(batch, 0);
    }

    // The fluids land at -2.84, just behind the terrain at -2.8, so terrain drawn earlier hides
    // fluid that overlaps it.
    translateDepth(0.05f);
    if ((flags & DF_FLUIDS) && mFluids) {
        mFluids->draw(*batch, cameraPos, viewSize);
        // Selects the modelview stack again, whichever one the fluid renderer left current.
        glMatrixMode(GL_MODELVIEW);
    }

    // From here on the passes lie in front of the terrain: decorations at -2.74 against -2.8.
    // Blending is set again because the fluid pass may have changed it.
    translateDepth(0.1f);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    _drawGridSprites(batch);
    batch->flush();

    translateDepth(0.01f);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mEffectParticles) {
        std::vector<Ostra::SharedPtr<Ostra::Texture>> const textures = mEffectTextures;
        mEffectParticles->drawParticles(*batch, textures, white, WORLD_LAYER_PARTICLES);
    }
    if (mFanRibbons) {
        mFanRibbons->drawParticles(*batch, mFanRibbonTexture, white, WORLD_LAYER_PARTICLES);
    }
    batch->flush();

    if (flags & DF_OBJECTS) {
        translateDepth(0.01f);
        _drawObjects(batch, 1);
    }

    translateDepth(0.25f);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mTopParticles) {
        mTopParticles->drawParticles(*batch, mEffectTextures, white, WORLD_LAYER_TOP_PARTICLES);
    }
    if (mRibbons) {
        mRibbons->drawParticles(*batch, mFanRibbonTexture, white, WORLD_LAYER_TOP_PARTICLES);
    }
    batch->flush();

    translateDepth(0.01f);
    if (room) {
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        batch->drawQuad(WORLD_LAYER_PARTICLES, mRoomOverlayTexture, mMarkerPoint, 0.0f, mRoomSize, white,
                        Ostra::VCBM_MODULATE);
        batch->flush();
    }
    translateDepth(0.01f);
    if (room) {
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mCharacter->drawProps(batch);
        batch->flush();
    }

    translateDepth(0.05f);
    if (flags & DF_OBJECTS) {
        _drawObjects(batch, 2);
    }

    // The depth test is switched off, not put back to its state on entry, so a caller that wants
    // it must enable it again.
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The batch is handed back started, even if it was idle on entry. Starting it after the pop
    // lets the caller's next sprites use the caller's own matrix.
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

// ---- Terrain ----------------------------------------------------------------------------

void World::_drawGrid(Ostra::SpriteBatch*, Ostra::Vector2 const& cameraPos, Ostra::Vector2 const& viewSize)
{
    if (!mBlockGrid || !mFillVBOs || !mEdgeVBOs) {
        return;
    }
    // Opposite corners of the view are turned into block cells, then sorted with min and max, so
    // it does not matter which way the rows are numbered. A view wholly left of the grid, say
    // cells -9..-3, gives x0 = 0 and x1 = -3, and the loops do not run.
    GridCell const from = mBlockGrid->getCellForPos(
        Ostra::Vector2(cameraPos.X - viewSize.X / 2.0f, cameraPos.Y + viewSize.Y / 2.0f));
    GridCell const to = mBlockGrid->getCellForPos(
        Ostra::Vector2(cameraPos.X + viewSize.X / 2.0f, cameraPos.Y - viewSize.Y / 2.0f));
    int const x0 = std::max(0, std::min(from.x, to.x));
    int const x1 = std::min(mFillVBOs->getWidth() - 1, std::max(from.x, to.x));
    // The limits come from mFillVBOs, but they also index mEdgeVBOs, so the two grids must have
    // the same size.
    int const y0 = std::max(0, std::min(from.y, to.y));
    int const y1 = std::min(mFillVBOs->getHeight() - 1, std::max(from.y, to.y));

    GraphicsGL::getState();
    GraphicsGL::setBlending(false);
    // Material m uses texture m - 1, so the last material drawn is capped by the number of
    // textures: with 3 of them the loop ends at m = 3 and reads entry 2.
    int const materials = std::min(static_cast<int>(mTerrainTextures.size()), static_cast<int>(MT_ROCK_SHADOW));
    for (int m = MT_DIRT; m <= materials; ++m) {
        // The outline band lies under the fill; later materials cover earlier ones at equal depth.
        GraphicsGL::setTextureEnabled(false);
        for (int by = y0; by <= y1; ++by) {
            for (int bx = x0; bx <= x1; ++bx) {
                if (VBOData const* mesh = meshOf(mEdgeVBOs->get(bx, by), m)) {
                    drawMesh(*mesh, false);
                }
            }
        }
        Ostra::SharedPtr<Ostra::Texture> const& texture = mTerrainTextures[static_cast<size_t>(m - 1)];
        GraphicsGL::setTextureEnabled(true);
        if (texture.get()) {
            GraphicsGL::bindTexture(texture->getName());
        }
        for (int by = y0; by <= y1; ++by) {
            for (int bx = x0; bx <= x1; ++bx) {
                if (VBOData const* mesh = meshOf(mFillVBOs->get(bx, by), m)) {
                    drawMesh(*mesh, true);
                }
            }
        }
    }
    // Leaves GL as the sprite passes need it: no buffer bound, so that client addresses are not
    // read as offsets, textures on, and blending back after the opaque terrain.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GraphicsGL::enableTextureClientState();
    GraphicsGL::setTextureEnabled(true);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void World::_drawGridSprites(Ostra::SpriteBatch* batch)
{
    Ostra::Color const white = Ostra::Color::White;
    for (auto const& entry : mAlgaeDots) {
        AlgaeDot const& dot = entry.second;
        // The sign is tested before the cast, and the range before the list is read, so a dot with
        // no valid sprite is simply not drawn.
        if (dot.sprite >= 0 && static_cast<size_t>(dot.sprite) < mAlgaeTextures.size() &&
            usable(mAlgaeTextures[static_cast<size_t>(dot.sprite)])) {
            batch->drawQuad(WORLD_LAYER_TOP_PARTICLES, mAlgaeTextures[static_cast<size_t>(dot.sprite)], dot.position,
                            dot.angle, dot.size, white, Ostra::VCBM_MODULATE);
        }
    }
    for (auto const& entry : mCoalDots) {
        CoalDot const& dot = entry.second;
        if (dot.sprite >= 0 && static_cast<size_t>(dot.sprite) < mCoalTextures.size() &&
            usable(mCoalTextures[static_cast<size_t>(dot.sprite)])) {
            batch->drawQuad(WORLD_LAYER_TOP_PARTICLES, mCoalTextures[static_cast<size_t>(dot.sprite)], dot.position,
                            dot.angle, dot.size, dot.color, Ostra::VCBM_MODULATE);
        }
    }
    // Decorations whose picture is missing (already reported when it was asked for) are skipped.
    if (mEffectTextures.size() <= kCoalGlowTexture || !usable(mEffectTextures[kCoalGlowTexture])) {
        return;
    }
    // A second loop queues the glows after all the coal pictures, not in between them.
    for (auto const& entry : mCoalDots) {
        CoalDot const& dot = entry.second;
        if (!dot.hasGlow) {
            continue;
        }
        // The glow fades from amber towards grey as the dot's glow value rises.
        int const k = 256 - static_cast<int>(256.0f * (0.85f + 0.04f * dot.glowTimer));
        // A glowTimer of 0 gives k = 256 - 217 = 39. Each channel then goes nine tenths of the way
        // to k: red 255 - 194 = 61, green 167 - 115 = 52, blue 0 + 35 = 35, and alpha stays 39. At
        // 3.75, k and with it the alpha reach 0.
        int const a[4] = {255, 167, 0, k};
        int channel[4];
        for (int i = 0; i < 4; ++i) {
            channel[i] = a[i] + static_cast<int>(0.9f * static_cast<float>(k - a[i]));
        }
        // The glow is three times the dot's size and sits lower: for a dot 2 high it is 6 high,
        // with its centre 1.5 below the dot's.
        batch->drawQuad(WORLD_LAYER_TOP_PARTICLES, mEffectTextures[kCoalGlowTexture],
                        Ostra::Vector2(dot.position.X, dot.position.Y - 0.75f * dot.size.Y), dot.angle, dot.size * 3.0f,
                        Ostra::Color(channel[0], channel[1], channel[2], channel[3]), Ostra::VCBM_MODULATE);
    }
}

// ---- Fluid renderer callbacks --------------------------------------------------------------

void World::_attachFluidDrawCallbacks()
{
    if (!mFluids) {
        return;
    }
    // The callbacks are bound to this world, so the renderer must not call them once the world is
    // gone.
    mFluids->mBackgroundCallback = Ostra::makeCallback(this, &World::_drawWaterBG);
    mFluids->mRefractionColorCallback = Ostra::makeCallback(this, &World::_drawFluidRefractionColor);
    mFluids->mRefractionAlphaCallback = Ostra::makeCallback(this, &World::_drawFluidRefractionAlpha);
}

void World::_drawWaterBG(void* data)
{
    auto* p = static_cast<Fluids::DrawCallbackParameters*>(data);
    if (!p || !p->batch) {
        return;
    }
    Ostra::SpriteBatch* batch = p->batch;
    // The camera comes from the renderer's record, not from the arguments of World::draw. This
    // handler neither starts nor flushes the batch; that is left to the renderer.
    drawBackdrop(batch, mBGTileBrightTexture, mBackdropTexScale, p->cameraCentre, p->cameraSize);
    drawLevelTile(batch, mLevelTileTexture, mBounds, mElapsedTime, Ostra::Color::White);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // What the objects show behind themselves lies behind the water too; an
    // object still loading (or gone) has nothing sound to show, as in draw.
    for (InteractiveObject* object : mObjects) {
        if (object->isLoaded() && !object->mDead) {
            object->drawBackground(batch, false, 0.2f);
        }
    }
    // The room behind the water, darkened, with its character.
    if (mCharacter != nullptr && hasRoom()) {
        // 65 / 255 leaves about a quarter of the room's brightness.
        batch->drawQuad(WORLD_LAYER_BG, mRoomTexture, mMarkerPoint, 0.0f, mRoomSize, Ostra::Color(65, 65, 65, 255),
                        Ostra::VCBM_MODULATE);
        mCharacter->draw(batch, true);
    }
}

void World::_drawFluidRefractionColor(void* data)
{
    auto* p = static_cast<Fluids::DrawCallbackParameters*>(data);
    if (!p || !p->batch || !mRefractionParticles) {
        return;
    }
    mRefractionParticles->drawParticles(*p->batch, hazeTexture(), Ostra::Color::White, WORLD_LAYER_TOP_PARTICLES, 2.0f,
                                        true);
}

void World::_drawFluidRefractionAlpha(void* data)
{
    auto* p = static_cast<Fluids::DrawCallbackParameters*>(data);
    if (!p || !p->batch || !mRefractionParticles) {
        return;
    }
    // The same particles and texture as in the colour callback, but scaled to 10 / 255, about 4
    // percent, in all four channels.
    mRefractionParticles->drawParticles(*p->batch, hazeTexture(), Ostra::Color(10, 10, 10, 10),
                                        WORLD_LAYER_TOP_PARTICLES, 1.0f, true);
}

}  // namespace Kessel
