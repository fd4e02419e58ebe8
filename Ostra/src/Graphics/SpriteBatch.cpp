/*
 * Collects quads, circles, teardrops, vertex strips and text between start and flush, then hands
 * them to OpenGL as triangle strips. A draw call first picks a layer with _selectLayer, then gets
 * a DrawAction for its texture, then appends vertices along with blend sections that say how many
 * vertices use which mode. flush walks mLayers and sends each record through _flushToGL, or, while
 * recording, puts the layers aside for playRecording. Records are owned by the free and used
 * lists; the layers and the cache only point to them.
 */
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include "Ostra/Graphics/StripRuns.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace Ostra {

// Two 8-byte vectors and a 4-byte colour fill the 20 bytes without padding. appendPendingImage
// relies on this too, since it copies vertices as raw bytes and padding would bring in undefined
// values.
static_assert(sizeof(PositionTextureColorVert) == 20, "GL reads the vertex with a stride of 20 bytes");
static_assert(offsetof(PositionTextureColorVert, position) == 0, "position at byte 0");
static_assert(offsetof(PositionTextureColorVert, texCoord) == 8, "texture coordinate at byte 8");
static_assert(offsetof(PositionTextureColorVert, color) == 16, "colour at byte 16");

// Directions of the eight corners of an octagon, alternating between left and right from one end
// to the other, so that drawn as a triangle strip they fill the shape. The two tables below keep
// the same order and must change with this one.
const float SpriteBatch::mTeardropAngles[8] = {0.0f,      0.7853982f, -0.7853982f, 1.570796f,
                                               -1.570796f, 2.356194f, -2.356194f,  3.141593f};

// Each entry is (-sin a, cos a) of the angle above: a = 0.785 gives (-0.707, 0.707).
const Vector2 SpriteBatch::mTeardropOffsets[8] = {
    Vector2(0.0f, 1.0f),         Vector2(-0.7071068f, 0.7071068f), Vector2(0.7071068f, 0.7071068f),
    Vector2(-1.0f, 0.0f),        Vector2(1.0f, 0.0f),              Vector2(-0.7071068f, -0.7071068f),
    Vector2(0.7071068f, -0.7071068f), Vector2(0.0f, -1.0f)};

// Each entry is 0.5 plus half the offset above, so -0.707 becomes 0.146 and the octagon fits in
// the unit square.
const Vector2 SpriteBatch::mTeardropUVs[8] = {
    Vector2(0.5f, 1.0f),       Vector2(0.1464466f, 0.8535534f), Vector2(0.8535534f, 0.8535534f),
    Vector2(0.0f, 0.5f),       Vector2(1.0f, 0.5f),             Vector2(0.1464466f, 0.1464466f),
    Vector2(0.8535534f, 0.1464466f), Vector2(0.5f, 0.0f)};

namespace {

const char* const kSourceFile = "Ostra/src/Graphics/SpriteBatch";
const unsigned int kLineSeparator = 0x2028;

bool isLineBreak(unsigned int code) { return code == 10 || code == 13 || code == kLineSeparator; }

PositionTextureColorVert vertex(Vector2 const& position, Vector2 const& texCoord, Color const& color)
{
    PositionTextureColorVert v;
    v.position = position;
    v.texCoord = texCoord;
    v.color = color;
    return v;
}

template <class T>
void appendBytes(std::vector<unsigned char>& out, T const* items, size_t count)
{
    // Copies memory as it stands, so T must be a plain type without pointers or padding if equal
    // items are to give equal bytes.
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(items);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

// Sine and cosine in double precision, kept as floats.
void sinCos(float angle, float& s, float& c)
{
    s = static_cast<float>(std::sin(static_cast<double>(angle)));
    c = static_cast<float>(std::cos(static_cast<double>(angle)));
}

}  // namespace

// Mode 0 stands for idle, between batches, so a mode passed to start has to be nonzero.
SpriteBatch::SpriteBatch()
    : mBatchMode(static_cast<BatchMode>(0)), mNextLayer(0), mCurrentLayer(0), mCachedLayer(-1), mCachedTexture(-1),
      mCachedAction(nullptr)
{
}

// Each record sits in exactly one of the two lists, including those that recorded flushes refer
// to, so deleting both lists frees everything once. The layers hold plain pointers and delete
// nothing.
SpriteBatch::~SpriteBatch()
{
    for (DrawAction* record : mFreeActions) {
        delete record;
    }
    for (DrawAction* record : mUsedActions) {
        delete record;
    }
    mLayers.clear();
}

void SpriteBatch::start() { start(BM_LAYERED_OPTIMAL); }

// Opens a batch. Each start needs its own flush or discard before the next one.
void SpriteBatch::start(BatchMode mode)
{
    if (mBatchMode != 0) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "ERROR: start has been called before calling flush after the last call to start\n");
        // Pushes out buffered output before the assertion, which may stop the program.
        std::fflush(stdout);
    }
    OSTRA_ASSERT_AT(mBatchMode == 0, "mBatchMode == 0", kSourceFile);
    mBatchMode = mode;
    mNextLayer = 0;
}

// Ends the batch, either by drawing it or by adding it to the recording. In both cases the batch
// is idle and empty afterwards.
void SpriteBatch::flush()
{
    if (mBatchMode == 0) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR: flush has been called before a call to start\n");
        std::fflush(stdout);
        OSTRA_ASSERT_AT(false, "mBatchMode != 0", kSourceFile);
    }
    if (mRecording) {
        // Has to come before the layers are moved away below, as it reads them. The blend factors
        // follow because appendPendingImage doesn't cover them, though the same vertices look
        // different under other factors.
        appendPendingImage(mRecordedImage, true);
        GraphicsGL::State const* state = GraphicsGL::getState();
        GLenum const factors[2] = {state->blendSrc, state->blendDst};
        appendBytes(mRecordedImage, factors, 2);
        // The factors are kept with the layers since the GL state may have changed by the time of
        // playback. The moved-from mLayers is made properly empty by _reset.
        mRecorded.push_back(RecordedFlush{mBatchMode, std::move(mLayers), state->blendSrc, state->blendDst});
    } else {
        _flushLayers();
    }
    _reset();
}

// Also used by playRecording, which puts the recorded layers and mode in place first.
void SpriteBatch::_flushLayers()
{
    if (mBatchMode == BM_LAYERED_OPTIMAL || mBatchMode == BM_OPTIMAL) {
        _flushOptimal();
    } else if (mBatchMode == BM_IMMEDIATE || mBatchMode == BM_LAYERED_IMMEDIATE) {
        _flushImmediate();
    } else {
        OSTRA_ASSERT_AT(false, "a known batch mode", kSourceFile);
    }
}

// From here until playRecording or dropRecording, flush draws nothing and the records of flushed
// batches are not reused.
void SpriteBatch::beginRecording()
{
    OSTRA_ASSERT_AT(mBatchMode == 0 && !mRecording, "idle and not recording", kSourceFile);
    mRecording = true;
}

// Must be called before playRecording or dropRecording, as both clear the image.
void SpriteBatch::appendRecordedImage(std::vector<unsigned char>& out) const
{
    out.insert(out.end(), mRecordedImage.begin(), mRecordedImage.end());
}

// Draws the recorded flushes in the order they were made, each with its own blend factors and
// mode. The factors of the last one remain set in GL afterwards.
void SpriteBatch::playRecording()
{
    _requireRecordingIdle();
    for (RecordedFlush& recorded : mRecorded) {
        GraphicsGL::setAlphaBlending(true, recorded.blendSrc, recorded.blendDst);
        // Borrows the recorded layers as the current ones for _flushLayers. They are cleared after
        // drawing, so the next swap again hands over an empty container.
        mLayers.swap(recorded.layers);
        mBatchMode = recorded.mode;
        _flushLayers();
        mLayers.clear();
    }
    // Without this the next start would take the batch for one still open.
    mBatchMode = static_cast<BatchMode>(0);
    _endRecording();
}

void SpriteBatch::dropRecording()
{
    _requireRecordingIdle();
    _endRecording();
}

void SpriteBatch::_requireRecordingIdle() const
{
    OSTRA_ASSERT_AT(mBatchMode == 0 && mRecording, "idle and recording", kSourceFile);
}

// Only now may the records be reused: until here the recorded layers pointed to them. Clearing
// mRecorded first leaves no such pointers behind.
void SpriteBatch::_endRecording()
{
    mRecording = false;
    mRecorded.clear();
    mRecordedImage.clear();
    mFreeActions.splice(mFreeActions.begin(), mUsedActions);
}

// Drops the open batch without drawing it. While recording, earlier flushes are kept and the
// dropped batch's records come back only when the recording ends.
void SpriteBatch::discard()
{
    _requireStarted();
    _reset();
}

// Tells whether drawing the record would change no pixel. Modulating with an all-zero vertex
// colour gives a zero source, and with the three accepted factors the destination is then
// multiplied by one: a value of 200 becomes 0 + 200 * (1 - 0) = 200. A second texture unit could
// bring colour back in, so it rules this out. A record without vertices passes as well.
bool SpriteBatch::leavesColorsAsTheyAre(DrawAction const& record)
{
    GraphicsGL::State const* state = GraphicsGL::getState();
    GLenum const dst = state->blendDst;
    if (state->textures[1].enabled ||
        (dst != GL_ONE && dst != GL_ONE_MINUS_SRC_ALPHA && dst != GL_ONE_MINUS_SRC_COLOR)) {
        return false;
    }
    for (BlendSection const& section : record.sections) {
        if (section.mode != VCBM_MODULATE) {
            return false;
        }
    }
    for (PositionTextureColorVert const& v : record.verts) {
        if (v.color.R != 0 || v.color.G != 0 || v.color.B != 0 || v.color.A != 0) {
            return false;
        }
    }
    return true;
}

// Appends a byte description of the open batch: its mode, then each record's layer, texture name,
// sizes, sections and vertices. Textures are identified by name only, so changed pixels inside a
// texture don't show. With leaveOutBlank, records that would change no pixel are skipped.
void SpriteBatch::appendPendingImage(std::vector<unsigned char>& out, bool leaveOutBlank) const
{
    _requireStarted();
    static_assert(sizeof(BlendSection) == sizeof(VertexColorBlendMode) + sizeof(int),
                  "a section is its mode and count, without padding");
    int const mode = static_cast<int>(mBatchMode);
    appendBytes(out, &mode, 1);
    for (auto const& layer : mLayers) {
        for (DrawAction const* record : layer.second) {
            if (leaveOutBlank && leavesColorsAsTheyAre(*record)) {
                continue;
            }
            // Sizes first, so that no two different batches give the same bytes.
            long const head[4] = {layer.first, static_cast<long>(record->textureName),
                                  static_cast<long>(record->sections.size()), static_cast<long>(record->verts.size())};
            appendBytes(out, head, 4);
            appendBytes(out, record->sections.data(), record->sections.size());
            appendBytes(out, record->verts.data(), record->verts.size());
        }
    }
}

void SpriteBatch::_requireStarted() const
{
    if (mBatchMode == 0) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR: draw has been called before a call to start\n");
        std::fflush(stdout);
    }
    OSTRA_ASSERT_AT(mBatchMode != 0, "mBatchMode != 0", kSourceFile);
}

// Sets mCurrentLayer for the draw that follows, so it has to run before a record is fetched. A
// draw without a layer gets a new one above all used so far: after a draw on layer 5 it goes to 6.
// In the unlayered modes a given number is ignored and mCurrentLayer keeps the 0 from _reset.
void SpriteBatch::_selectLayer(bool hasLayer, int layer)
{
    _requireStarted();
    if (mBatchMode != BM_LAYERED_IMMEDIATE && mBatchMode != BM_LAYERED_OPTIMAL) {
        return;  // one layer: 0
    }
    if (!hasLayer) {
        mCurrentLayer = mNextLayer++;
        return;
    }
    mCurrentLayer = layer;
    if (layer >= mNextLayer) {
        mNextLayer = layer + 1;
    }
}

// Hands out an empty record and files it as used. textureName still has its old value on a
// recycled record, so the caller must set it.
SpriteBatch::DrawAction* SpriteBatch::_getDrawAction()
{
    DrawAction* record;
    if (!mFreeActions.empty()) {
        record = mFreeActions.front();
        mFreeActions.pop_front();
        // Emptied on reuse, not on release; clear keeps the allocated memory, which saves growing
        // the vectors again for each batch.
        record->verts.clear();
        record->sections.clear();
    } else {
        record = new DrawAction();
    }
    mUsedActions.push_back(record);
    return record;
}

// Finds the layer's record for a texture or adds one at the end. The order inside a layer is thus
// that of first use: draws with textures A, B, A give one record with both A draws, followed by B.
SpriteBatch::DrawAction* SpriteBatch::_getDrawActionForTextureOnLayer(int layer, GLuint textureName)
{
    std::vector<DrawAction*>& records = mLayers[layer];
    for (DrawAction* record : records) {
        if (record->textureName == textureName) {
            return record;
        }
    }
    DrawAction* record = _getDrawAction();
    record->textureName = textureName;
    records.push_back(record);
    return record;
}

// In the immediate modes each draw gets a record of its own, which keeps the call order. In the
// others, draws with the same texture on a layer share one. Passing false for cached skips the
// one-entry cache but leads to the same shared record, and leaves the cached entry valid.
SpriteBatch::DrawAction* SpriteBatch::_recordForDraw(GLuint textureName, bool cached)
{
    if (mBatchMode == BM_IMMEDIATE || mBatchMode == BM_LAYERED_IMMEDIATE) {
        DrawAction* record = _getDrawAction();
        record->textureName = textureName;
        mLayers[mCurrentLayer].push_back(record);
        return record;
    }
    if (!cached) {
        return _getDrawActionForTextureOnLayer(mCurrentLayer, textureName);
    }
    // The cache key is wider than a GL name so that no name (NO_TEXTURE
    // included) can be mistaken for the empty cache.
    if (mCachedAction && static_cast<long>(textureName) == mCachedTexture && mCurrentLayer == mCachedLayer) {
        return mCachedAction;
    }
    mCachedTexture = static_cast<long>(textureName);
    mCachedLayer = mCurrentLayer;
    mCachedAction = _getDrawActionForTextureOnLayer(mCurrentLayer, textureName);
    return mCachedAction;
}

// Extends the last section or opens a new one when the mode changes, so two modulated quads make
// one section of 12. _flushToGL finds vertices purely by adding up these counts, so callers must
// push exactly as many vertices as they announce.
void SpriteBatch::_addSection(DrawAction* record, VertexColorBlendMode mode, int count)
{
    if (record->sections.empty() || record->sections.back().mode != mode) {
        record->sections.push_back(BlendSection{mode, 0});
    }
    record->sections.back().count += count;
}

// Appends a quad turned about its centre by the angle whose cosine and sine are given. The colours
// belong to the corners (-x, +y), (+x, +y), (-x, -y) and (+x, -y), in that order; without
// fourColors only the first is read.
void SpriteBatch::_addQuadToBatchUVRect(DrawAction* record, Rect const& uvRect, Vector2 const& centre, float c,
                                        float s, Vector2 const& size, Color const* colors, bool fourColors,
                                        VertexColorBlendMode mode)
{
    _addSection(record, mode, 6);
    float hx = size.X * 0.5f;
    float hy = size.Y * 0.5f;
    auto rotated = [&](float x, float y) { return centre + Vector2(x * c - y * s, x * s + y * c); };
    float u = uvRect.upperLeft.X;
    float v = uvRect.upperLeft.Y;
    float w = uvRect.size.X;
    float t = uvRect.size.Y;
    Color const& ca = colors[0];
    Color const& cb = fourColors ? colors[1] : colors[0];
    Color const& cc = fourColors ? colors[2] : colors[0];
    Color const& cd = fourColors ? colors[3] : colors[0];
    PositionTextureColorVert a = vertex(rotated(-hx, hy), Vector2(u, v + t), ca);
    PositionTextureColorVert d = vertex(rotated(hx, -hy), Vector2(u + w, v), cd);
    std::vector<PositionTextureColorVert>& verts = record->verts;
    verts.push_back(a);
    // The first and last corners are doubled so that separate quads can share one strip. Between
    // two quads the strip runs d, d, a, a, which makes only triangles of zero area. Six vertices,
    // an even number, also keep the winding the same for the next quad.
    verts.push_back(a);
    verts.push_back(vertex(rotated(hx, hy), Vector2(u + w, v + t), cb));
    verts.push_back(vertex(rotated(-hx, -hy), Vector2(u, v), cc));
    verts.push_back(d);
    verts.push_back(d);
}

// Draws the circle as an octagon of 8 points, plus 2 for the doubled ends that join it to its
// neighbours in the strip.
void SpriteBatch::_addCircleToBatch(DrawAction* record, Vector2 const& centre, float radius, Color const& color)
{
    _addSection(record, VCBM_MODULATE, 10);
    for (int i = 0; i < 8; ++i) {
        float a = mTeardropAngles[i];
        Vector2 direction(-std::sin(a), std::cos(a));
        PositionTextureColorVert v =
            vertex(centre + direction * radius, Vector2(0.5f, 0.5f) + direction * 0.5f, color);
        record->verts.push_back(v);
        if (i == 0 || i == 7) {
            record->verts.push_back(v);
        }
    }
}

// Draws an octagon whose three corners nearest the tip are moved out to it. If the tip lies within
// the radius, there is nothing to stretch and a plain octagon is drawn in the full colour, even
// with transparentTip.
void SpriteBatch::_addTeardropToBatch(DrawAction* record, Vector2 const& centre, Vector2 const& tip, float radius,
                                      Color const& color, VertexColorBlendMode mode, bool transparentTip)
{
    _addSection(record, mode, 10);
    Vector2 d = tip - centre;
    bool useTip = d.lengthSquared() > radius * radius;
    float angle = 0.0f;
    if (useTip) {
        // Offset 0 points along +y, hence the quarter turn taken off. For a tip straight to the
        // right, atan2 gives 0 and the angle is -1.57, which turns (0, 1) into (1, 0).
        angle = static_cast<float>(std::atan2(static_cast<double>(d.Y), static_cast<double>(d.X)) - 1.57079633);
    }
    float c = std::cos(angle);
    float s = std::sin(angle);
    Color tipColor = color;
    if (transparentTip) {
        // Only the tip's alpha is zero, so the colour fades out between the body and the tip as GL
        // interpolates it.
        tipColor.A = 0;
    }
    for (int i = 0; i < 8; ++i) {
        Vector2 const& o = mTeardropOffsets[i];
        Vector2 p = Vector2(c * o.X - s * o.Y, s * o.X + c * o.Y) * radius;
        // Offsets 0, 1 and 2 face the tip once rotated.
        PositionTextureColorVert v = (useTip && i < 3) ? vertex(tip + p * 0.3f, mTeardropUVs[i], tipColor)
                                                       : vertex(centre + p, mTeardropUVs[i], color);
        record->verts.push_back(v);
        if (i == 0 || i == 7) {
            record->verts.push_back(v);
        }
    }
}

// Appends the caller's own strip. With padEnds its first and last vertices are doubled, as for
// quads, so 4 vertices take 6 places; without it, the strip connects directly to whatever comes
// before and after in the record. Null colours mean white, which leaves the texture as it is under
// modulation.
void SpriteBatch::_addVerts(DrawAction* record, unsigned count, bool padEnds, Vector2 const* positions,
                            Vector2 const* uvs, Color const* colors, VertexColorBlendMode mode)
{
    _addSection(record, mode, static_cast<int>(count + (padEnds ? 2 : 0)));
    static const Color kWhite(255, 255, 255, 255);
    for (unsigned i = 0; i < count; ++i) {
        PositionTextureColorVert v = vertex(positions[i], uvs[i], colors ? colors[i] : kWhite);
        record->verts.push_back(v);
        if (padEnds && (i == 0 || i == count - 1)) {
            record->verts.push_back(v);
        }
    }
}

// ---------------------------------------------------------------------------
// Quads, shapes and strips

void SpriteBatch::_drawTexturedQuad(SharedPtr<Texture> const& tex, Vector2 const& pos, float angle,
                                    Vector2 const& size, Rect const& uvRect, Color const* colors, bool fourColors,
                                    VertexColorBlendMode mode)
{
    OSTRA_ASSERT_AT(tex.get() != 0, "mResource != 0", "Ostra/include/Containers/SharedPtr");
    // Relies on the caller having chosen the layer already, as the record is filed under
    // mCurrentLayer.
    DrawAction* record = _recordForDraw(tex->getName(), true);
    float s, c;
    sinCos(angle, s, c);
    _addQuadToBatchUVRect(record, uvRect, pos, c, s, size, colors, fourColors, mode);
}

namespace {

// The region the texture itself covers, as corner and extent: from (0.25, 0.5) to (0.5, 1) gives a
// size of (0.25, 0.5). For a subtexture this is its part of the atlas.
Rect ownUVRect(SharedPtr<Texture> const& tex)
{
    Vector2 minUV = tex->getMinUV();
    return Rect(minUV, tex->getMaxUV() - minUV);
}

}  // namespace

void SpriteBatch::drawQuad(SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                           Color const& color, VertexColorBlendMode mode)
{
    _selectLayer(false, 0);
    _drawTexturedQuad(tex, pos, angle, size, ownUVRect(tex), &color, false, mode);
}

void SpriteBatch::drawQuad(int layer, SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                           Color const& color, VertexColorBlendMode mode)
{
    _selectLayer(true, layer);
    _drawTexturedQuad(tex, pos, angle, size, ownUVRect(tex), &color, false, mode);
}

void SpriteBatch::drawQuad(SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                           Rect const& uvRect, Color const& color, VertexColorBlendMode mode)
{
    _selectLayer(false, 0);
    _drawTexturedQuad(tex, pos, angle, size, uvRect, &color, false, mode);
}

void SpriteBatch::drawQuad(int layer, SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                           Rect const& uvRect, Color const& color, VertexColorBlendMode mode)
{
    _selectLayer(true, layer);
    _drawTexturedQuad(tex, pos, angle, size, uvRect, &color, false, mode);
}

void SpriteBatch::drawQuad(SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                           Rect const& uvRect, Color const* colors, VertexColorBlendMode mode)
{
    // Four colours are read, one for each corner, in the order given at _addQuadToBatchUVRect.
    OSTRA_ASSERT(colors != nullptr);
    _selectLayer(false, 0);
    _drawTexturedQuad(tex, pos, angle, size, uvRect, colors, true, mode);
}

// Texture name 0 makes _flushToGL turn texturing off, so the unit rectangle only fills the texture
// coordinates and has no effect on the picture.
void SpriteBatch::drawQuadColored(Vector2 const& pos, float angle, Vector2 const& size, Color const& color)
{
    _selectLayer(false, 0);
    float s, c;
    sinCos(angle, s, c);
    _addQuadToBatchUVRect(_recordForDraw(0, false), Rect::UnitRect, pos, c, s, size, &color, false, VCBM_MODULATE);
}

void SpriteBatch::drawQuadColored(int layer, Vector2 const& pos, float angle, Vector2 const& size,
                                  Color const& color)
{
    _selectLayer(true, layer);
    float s, c;
    sinCos(angle, s, c);
    _addQuadToBatchUVRect(_recordForDraw(0, false), Rect::UnitRect, pos, c, s, size, &color, false, VCBM_MODULATE);
}

// A line is a quad around its midpoint, as long as the distance: from (0, 0) to (3, 4) it is
// centred at (1.5, 2) with length 5. Equal ends give a quad of zero length, which shows nothing.
void SpriteBatch::drawLineColored(Vector2 const& a, Vector2 const& b, float thickness, Color const& color)
{
    Vector2 d = b - a;
    drawQuadColored(a + d * 0.5f, std::atan2(d.Y, d.X), Vector2(d.length(), thickness), color);
}

void SpriteBatch::drawCircleColored(Vector2 const& centre, float radius, Color const& color)
{
    _selectLayer(false, 0);
    _addCircleToBatch(_recordForDraw(0, false), centre, radius, color);
}

void SpriteBatch::drawTeardropColored(int layer, Vector2 const& centre, Vector2 const& tip, float radius,
                                      Color const& color, VertexColorBlendMode mode, bool transparentTip)
{
    _selectLayer(true, layer);
    _addTeardropToBatch(_recordForDraw(0, true), centre, tip, radius, color, mode, transparentTip);
}

void SpriteBatch::drawVerts(SharedPtr<Texture> tex, unsigned count, bool padEnds, Vector2 const* positions,
                            Vector2 const* uvs, Color const* colors, VertexColorBlendMode mode)
{
    _selectLayer(false, 0);
    // Positions and texture coordinates need count entries each; they may be null only for a count
    // of zero.
    OSTRA_ASSERT(count == 0 || (positions != nullptr && uvs != nullptr));
    _addVerts(_recordForDraw(tex->getName(), true), count, padEnds, positions, uvs, colors, mode);
}

void SpriteBatch::drawVerts(int layer, SharedPtr<Texture> tex, unsigned count, bool padEnds,
                            Vector2 const* positions, Vector2 const* uvs, Color const* colors,
                            VertexColorBlendMode mode)
{
    _selectLayer(true, layer);
    OSTRA_ASSERT(count == 0 || (positions != nullptr && uvs != nullptr));
    _addVerts(_recordForDraw(tex->getName(), true), count, padEnds, positions, uvs, colors, mode);
}

// ---------------------------------------------------------------------------
// Text

void SpriteBatch::drawString(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle,
                             float scale, Color const& color, Justification justify)
{
    _selectLayer(false, 0);
    _drawString(font, text, pos, angle, scale, color, justify);
}

void SpriteBatch::drawString(int layer, BitmapFont* font, std::string const& text, Vector2 const& pos, float angle,
                             float scale, Color const& color, Justification justify)
{
    _selectLayer(true, layer);
    _drawString(font, text, pos, angle, scale, color, justify);
}

// Draws on the layer chosen by the caller, with the blend mode the font carries.
void SpriteBatch::_drawString(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle,
                              float scale, Color const& color, Justification justify)
{
    OSTRA_ASSERT(font != nullptr);
    if (justify == JUSTIFY_RIGHT) {
        _drawStringRight(font, text, pos, angle, scale, color, font->mBlendMode);
    } else if (justify == JUSTIFY_CENTER) {
        _drawStringCenter(font, text, pos, angle, scale, color, font->mBlendMode);
    } else {
        _drawStringLeft(font, text, pos, angle, scale, color, font->mBlendMode);
    }
}

void SpriteBatch::drawStringClipped(int layer, BitmapFont* font, std::string const& text, Vector2 const& pos,
                                    Rect const& clip, float angle, float scale, Color const& color,
                                    Justification justify)
{
    // Alignment is settled once here, by shifting the origin by the width of the whole text.
    // Unlike _drawStringCenter, this doesn't centre each line separately.
    _selectLayer(true, layer);
    OSTRA_ASSERT(font != nullptr);
    Vector2 origin = pos;
    if (justify == JUSTIFY_RIGHT) {
        origin.X -= font->measureString(text, scale).X;
    } else if (justify == JUSTIFY_CENTER) {
        origin.X -= font->measureString(text, scale).X / 2.0f;
    }
    _drawStringLeftClip(font, text, origin, clip, angle, scale, color, font->mBlendMode);
}

// Gives the record for a glyph's page, or null if the glyph can't be drawn. The caller passes back
// the name and record from the previous glyph, so the layer is searched only when the page
// changes. Glyphs share a record by texture in the immediate modes too, as this doesn't go through
// _recordForDraw.
SpriteBatch::DrawAction* SpriteBatch::_recordForGlyph(BitmapFont* font, int page, GLuint& currentName,
                                                      DrawAction* current)
{
    // A page the font does not have (a damaged font file) draws nothing, like a
    // page that has no GL texture (the placeholder never loaded either).
    if (page < 0 || static_cast<size_t>(page) >= font->mPageTextures.size() ||
        !font->mPageTextures[page].get()) {
        // Forgets the previous page, as the caller's record becomes null now. Otherwise the next
        // glyph on that page would match the name and get the null record back.
        currentName = NO_TEXTURE;
        return nullptr;
    }
    // Until a page with a GL texture has come, the name stays NO_TEXTURE and no
    // record is fetched; after that every change of page fetches one.
    GLuint const name = font->mPageTextures[page]->getName();
    if (name != currentName) {
        currentName = name;
        return _getDrawActionForTextureOnLayer(mCurrentLayer, name);
    }
    return current;
}

// Appends one glyph and returns the pen for the next. The glyph turns about its own centre, and
// the pen moves along the text direction: an advance of 10 at scale 2 and angle 0 moves it 20 to
// the right.
Vector2 SpriteBatch::_drawGlyph(DrawAction* record, Vector2 const& pen, float scale, float c, float s,
                                Color const& color, VertexColorBlendMode mode, Rect const& texRect,
                                Vector2 const& glyphSize, Vector2 const& glyphOffset, float advance)
{
    Vector2 topLeft = pen + glyphOffset * scale;
    Vector2 size = glyphSize * scale;
    _addQuadToBatchUVRect(record, texRect, topLeft + size * 0.5f, c, s, size, &color, false, mode);
    return pen + Vector2(c, s) * (advance * scale);
}

// Draws from origin onwards until the font returns a glyph with code 0. The other alignments also
// end up here, after moving the origin.
void SpriteBatch::_drawStringLeft(BitmapFont* font, std::string const& text, Vector2 const& origin, float angle,
                                  float scale, Color const& color, VertexColorBlendMode mode)
{
    float s, c;
    sinCos(angle, s, c);
    Vector2 pen = origin;
    int line = 1;
    GLuint currentName = NO_TEXTURE;
    DrawAction* record = nullptr;
    for (unsigned int index = 0;; ++index) {
        BitmapFont::GlyphInfo const& glyph = font->getGlyph(index, text);
        if (glyph.charCode == 0) {
            break;
        }
        if (isLineBreak(glyph.charCode)) {
            // Measured from the origin each time, not from the last pen, so the lines start in one
            // column, at right angles to the text. At angle 0, with line height 20 and scale 0.5,
            // the second line is 10 and the third 20 along +y.
            pen = origin + Vector2(-s, c) * (static_cast<float>(line) * font->mLineHeight * scale);
            ++line;
            continue;
        }
        record = _recordForGlyph(font, glyph.page, currentName, record);
        if (!record) {
            continue;  // the pen stays where it is
        }
        pen = _drawGlyph(record, pen, scale, c, s, color, mode, glyph.texRect, glyph.size, glyph.offset,
                         glyph.xAdvance);
    }
}

void SpriteBatch::_drawStringCenter(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle,
                                    float scale, Color const& color, VertexColorBlendMode mode)
{
    std::vector<std::string> lines = StringHelper::split(text, '\n');
    if (lines.empty()) {
        Vector2 size = font->measureString(text, scale);
        _drawStringLeft(font, text, pos - Vector2(size.X / 2.0f, 0.0f), angle, scale, color, mode);
        return;
    }
    float y = pos.Y;
    for (std::string const& line : lines) {
        Vector2 size = font->measureString(line, scale);
        _drawStringLeft(font, line, Vector2(pos.X - size.X / 2.0f, y), angle, scale, color, mode);
        y += size.Y;
    }
}

void SpriteBatch::_drawStringRight(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle,
                                   float scale, Color const& color, VertexColorBlendMode mode)
{
    // Measured as one block, so in a text of several lines all start at the same x instead of each
    // ending at pos.X.
    Vector2 size = font->measureString(text, scale);
    _drawStringLeft(font, text, Vector2(pos.X - size.X, pos.Y), angle, scale, color, mode);
}

// Like _drawGlyph, but cuts the glyph at the left and right sides of clip; the clip's top and
// height are not used. The pen advances even if nothing is drawn, so hidden glyphs still take up
// their space.
Vector2 SpriteBatch::_drawGlyphClip(DrawAction* record, Vector2 const& pen, Rect const& clip, float scale, float c,
                                    float s, Color const& color, VertexColorBlendMode mode, Rect const& texRect,
                                    Vector2 const& glyphSize, Vector2 const& glyphOffset, float advance)
{
    Vector2 so = glyphOffset * scale;
    Vector2 ss = glyphSize * scale;
    float left = pen.X + so.X;
    float right = left + ss.X;
    float clipLeft = clip.upperLeft.X;
    float clipRight = clip.upperLeft.X + clip.size.X;
    float u = texRect.upperLeft.X;
    float v = texRect.upperLeft.Y;
    float uvWidth = texRect.size.X;
    float uvHeight = texRect.size.Y;

    if (left >= clipLeft && left < clipRight && right >= clipRight - 1.0f) {
        // Cut on the right.
        float width = ss.X + (clipRight - 1.0f - right);
        if (width > 0.0f) {
            Vector2 centre(pen.X + so.X + width / 2.0f, pen.Y + so.Y + ss.Y / 2.0f);
            Rect uv(u, v, uvWidth * width / ss.X, uvHeight);
            _addQuadToBatchUVRect(record, uv, centre, c, s, Vector2(width, ss.Y), &color, false, mode);
        }
    } else if (left >= clipLeft) {
        // Reached by glyphs that end more than one unit before the right side, drawn whole, and by
        // those starting beyond it, which fail this test and are left out.
        if (right <= clipRight) {
            _addQuadToBatchUVRect(record, texRect, pen + so + ss * 0.5f, c, s, ss, &color, false, mode);
        }
    } else if (right > clipLeft) {
        // Cut on the left: show the right part of the glyph.
        float visible = right - clipLeft;
        // A glyph from 95 to 105 with the clip starting at 100 has 5 visible, so the centre moves
        // right by (10 - 5) / 2 to 102.5 and the quad covers 100 to 105. The texture start moves
        // by the same share, which keeps the glyph from being squeezed.
        Vector2 centre = pen + so + ss * 0.5f + Vector2((ss.X - visible) / 2.0f, 0.0f);
        float uStart = u + uvWidth - uvWidth * visible / ss.X;
        Rect uv(uStart, v, (u + uvWidth) - uStart, uvHeight);
        _addQuadToBatchUVRect(record, uv, centre, c, s, Vector2(visible, ss.Y), &color, false, mode);
    }
    return pen + Vector2(c, s) * (advance * scale);
}

void SpriteBatch::_drawStringLeftClip(BitmapFont* font, std::string const& text, Vector2 const& origin,
                                      Rect const& clip, float angle, float scale, Color const& color,
                                      VertexColorBlendMode mode)
{
    float s, c;
    sinCos(angle, s, c);
    Vector2 pen = origin;
    GLuint currentName = NO_TEXTURE;
    DrawAction* record = nullptr;
    for (unsigned int index = 0;; ++index) {
        BitmapFont::GlyphInfo const& glyph = font->getGlyph(index, text);
        if (glyph.charCode == 0) {
            break;
        }
        if (isLineBreak(glyph.charCode)) {
            // Lines step straight along y by mBase, not by the line height _drawStringLeft uses,
            // and the angle plays no part in it.
            pen.X = origin.X;
            pen.Y += font->mBase * scale;
            continue;
        }
        // Guarded like unclipped text: a page without a GL texture is skipped.
        record = _recordForGlyph(font, glyph.page, currentName, record);
        if (!record) {
            continue;
        }
        pen = _drawGlyphClip(record, pen, clip, scale, c, s, color, mode, glyph.texRect, glyph.size, glyph.offset,
                             glyph.xAdvance);
    }
}

// ---------------------------------------------------------------------------
// Flush

void SpriteBatch::_flushOptimal()
{
    for (auto& layer : mLayers) {
        for (DrawAction* record : layer.second) {
            _flushToGL(record->textureName, record->verts, record->sections);
        }
    }
}

// Joins only neighbouring records with the same texture, so the order of drawing is kept: textures
// A, A, B, A take three passes. The first record of a run takes in the vertices of the others, so
// these layers are good for one flush only.
void SpriteBatch::_flushImmediate()
{
    for (auto& layer : mLayers) {
        std::vector<DrawAction*>& records = layer.second;
        DrawAction* run = nullptr;
        for (DrawAction* record : records) {
            if (run && record->textureName == run->textureName) {
                run->verts.insert(run->verts.end(), record->verts.begin(), record->verts.end());
                for (BlendSection const& section : record->sections) {
                    // Sections are joined like in _addSection, so their counts still add up to the
                    // joined vertices.
                    if (!run->sections.empty() && run->sections.back().mode == section.mode) {
                        run->sections.back().count += section.count;
                    } else {
                        run->sections.push_back(section);
                    }
                }
                continue;
            }
            if (run) {
                _flushToGL(run->textureName, run->verts, run->sections);
            }
            run = record;
        }
        // The last run has no different record after it that would send it.
        if (run) {
            _flushToGL(run->textureName, run->verts, run->sections);
        }
    }
}

// Draws one record with client-side arrays. The pointers set here lead into verts, so it must not
// change or grow before the last section is drawn.
void SpriteBatch::_flushToGL(GLuint textureName, std::vector<PositionTextureColorVert> const& verts,
                             std::vector<BlendSection> const& sections)
{
    GraphicsGL::setBlending(true);
    GraphicsGL::State const* state = GraphicsGL::getState();
    // Copied because the section loop changes the blend factors, and the caller's own are needed
    // again for later sections and at the end.
    GLenum src = state->blendSrc;
    GLenum dst = state->blendDst;

    GLsizei const stride = sizeof(PositionTextureColorVert);
    // An empty record (a clipped-away glyph's) still sets the pointers, to nothing.
    PositionTextureColorVert const* first = verts.empty() ? nullptr : verts.data();
    if (textureName != 0) {
        GraphicsGL::setTextureEnabled(true);
        GraphicsGL::bindTexture(textureName);
        glTexCoordPointer(2, GL_FLOAT, stride, first ? &first->texCoord : nullptr);
        GraphicsGL::enableTextureClientState();
    } else {
        // Untextured shapes must not pick up the texture or coordinate array left from the record
        // before.
        GraphicsGL::setTextureEnabled(false);
        GraphicsGL::bindTexture(0);
        GraphicsGL::disableTextureClientState();
    }
    glVertexPointer(2, GL_FLOAT, stride, first ? &first->position : nullptr);
    GraphicsGL::enableVertexClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, first ? &first->color : nullptr);
    GraphicsGL::enableColorClientState();

    mStrips.forgetView();
    GLint start = 0;
    for (BlendSection const& section : sections) {
        GraphicsGL::setTextureEnvironmentMode(section.mode);
        // Sections in add mode always blend by source alpha; the others use the factors the caller
        // had set.
        if (section.mode == VCBM_ADD) {
            GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            GraphicsGL::setAlphaBlending(true, src, dst);
        }
        // start counts vertices, not bytes: sections of 6 and 12 begin at 0 and 6. A record
        // without sections never gets here, so first isn't null when used.
        mStrips.draw(start, section.count, reinterpret_cast<unsigned char const*>(first + start), stride);
        start += section.count;
    }
    // Puts back modulation and the caller's factors, so an add section doesn't affect the next
    // record or later drawing.
    GraphicsGL::setTextureEnvironmentMode(VCBM_MODULATE);
    GraphicsGL::setAlphaBlending(true, src, dst);
}

// Makes the batch idle and empty. The unlayered modes depend on the current layer being 0 here, as
// _selectLayer doesn't set it for them.
void SpriteBatch::_reset()
{
    mBatchMode = static_cast<BatchMode>(0);
    mNextLayer = 0;
    mCurrentLayer = 0;
    // Recorded flushes still hold their records.
    if (!mRecording) {
        mFreeActions.splice(mFreeActions.begin(), mUsedActions);
    }
    mLayers.clear();
    mCachedLayer = -1;
    mCachedTexture = -1;
    // The record may soon be handed out for another texture, so a cache entry that outlived the
    // batch would put vertices in the wrong place.
    mCachedAction = nullptr;
}

// ---------------------------------------------------------------------------
// Projections

void SpriteBatch::setDefaultProjectionMatrix()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Near -1 and far 1: sprites have no z (GL takes 0), which must lie inside.
    glOrthof(0.0f, ScreenCoord::sScreenSize.X, ScreenCoord::sScreenSize.Y, 0.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Shows the area of the given size around centre. Here y grows upwards, opposite to the default
// projection: centre (0, 0) with size (480, 320) spans -240 to 240 across and -160 at the bottom
// to 160 at the top.
void SpriteBatch::setCameraProjectionMatrix(Vector2 const& centre, Vector2 const& size)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(centre.X - size.X / 2.0f, centre.X + size.X / 2.0f, centre.Y - size.Y / 2.0f, centre.Y + size.Y / 2.0f,
             -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace Ostra
