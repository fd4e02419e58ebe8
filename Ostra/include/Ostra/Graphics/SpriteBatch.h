// Ostra::SpriteBatch — collects what a screen draws in one frame and sends it
// to GL in few calls.
//
// Use: start(), any number of draw operations, flush(); the batch draws only in
// flush(). Draws become interleaved vertices (PositionTextureColorVert) in draw
// records (DrawAction), one triangle strip per record in which separate shapes
// are joined by repeated vertices. Records live on integer layers, flushed in
// ascending order; within a layer, in the order they were made.
//
// Batch modes decide how draws are ordered and merged:
//   BM_IMMEDIATE          one record per draw, all on layer 0 (layer arguments
//                         ignored); neighbouring records of one texture merge at flush
//   BM_LAYERED_IMMEDIATE  one record per draw; a draw without layer gets a new
//                         layer above everything so far
//   BM_LAYERED_OPTIMAL    (start()'s default) one record per (layer, texture); a
//                         draw without layer gets a new layer above everything so far
//   BM_OPTIMAL            one record per (layer, texture), all on layer 0 (layer
//                         arguments ignored): one GL draw per texture
// Text always joins the first record of its layer with its page's texture.
//
// Textures are referenced by GL name only: the SharedPtr arguments are released
// when each draw returns, so the caller keeps the textures alive until flush().
// Angles are radians. GL state changes only through GraphicsGL; blending is on
// after a flush, with the blend factors it found (vertex-colour mode VCBM_ADD
// sections use GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA while they draw).
//
// The batch owns its records and their vertex storage and reuses both from
// frame to frame, so the steady state does not allocate vertex memory.
// Programming errors stop the program with a message: start() twice, flush()
// or a draw while idle, a null texture or font. Main thread (GL thread) only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/StripRuns.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace Ostra {

class BitmapFont;
class Texture;

// The vertex handed to GL: stride 20 bytes, position at 0, texture coordinate
// at 8, colour (R, G, B, A bytes) at 16. The fluid particle set fills it too.
struct PositionTextureColorVert {
    Vector2 position;  // units of the current projection
    Vector2 texCoord;
    Color color;
};

class SpriteBatch {
public:
    // A run of vertices of one record drawn with one texture environment.
    struct BlendSection {
        VertexColorBlendMode mode;
        int count;  // vertices
    };

    // One triangle strip of one texture (name 0: untextured). The section
    // counts add up to verts.size().
    struct DrawAction {
        GLuint textureName = 0;
        std::vector<PositionTextureColorVert> verts;
        std::vector<BlendSection> sections;
    };

    enum BatchMode : int {
        BM_IMMEDIATE = 1,
        BM_LAYERED_IMMEDIATE = 2,
        BM_LAYERED_OPTIMAL = 3,
        BM_OPTIMAL = 4,
    };

    // 2 (left) is what game code passes; values other than 0 and 1 mean left.
    enum Justification : int {
        JUSTIFY_CENTER = 0,
        JUSTIFY_RIGHT = 1,
        JUSTIFY_LEFT = 2,
    };

    typedef std::map<int, std::vector<DrawAction*>> LayerMap;

    // An idle batch.
    SpriteBatch();
    // Deletes every record.
    ~SpriteBatch();

    SpriteBatch(SpriteBatch const&) = delete;
    SpriteBatch& operator=(SpriteBatch const&) = delete;

    // start(BM_LAYERED_OPTIMAL).
    void start();
    // Begins a frame's batch; the batch must be idle (else the program stops).
    void start(BatchMode mode);
    // Draws everything collected, layer by layer, and makes the batch idle with
    // its records back in the pool. The batch must be started.
    void flush();
    // Makes the batch idle with its records back in the pool, drawing nothing.
    // The batch must be started.
    void discard();
    // Appends a byte image of what flush() would send now: the mode and, in
    // flush order, each record's layer, texture name, sections and vertices.
    // Equal images draw the same pixels under the same GL state and texture
    // contents, so a caller can tell a repeat of an earlier batch. With
    // `leaveOutBlank`, records that leave every colour as it is
    // (leavesColorsAsTheyAre) are not in the image; they may still write depth.
    void appendPendingImage(std::vector<unsigned char>& out, bool leaveOutBlank = false) const;
    // Whether flushing `record` now, under the blending GraphicsGL records,
    // keeps every colour and alpha of the target: every section modulated,
    // every vertex colour (0, 0, 0, 0), the second texture unit off, and a
    // destination factor of one for a zero source (GL_ONE,
    // GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR).
    static bool leavesColorsAsTheyAre(DrawAction const& record);

    // Recording. From beginRecording() until playRecording() or
    // dropRecording(), flush() draws nothing: it keeps what it would have
    // drawn, with the blend factors in force then, and leaves the batch idle
    // as usual. Drawing that flushes and starts again part-way (to order its
    // own pieces) is so kept whole and can be told from an earlier frame's
    // before any of it reaches GL. Other GL state is not kept: what the
    // recorded flushes draw depends on it as it is at playRecording(). The
    // batch must be idle and not recording.
    void beginRecording();
    bool isRecording() const { return mRecording; }
    // Appends, for each flush recorded so far in turn, the image
    // appendPendingImage(out, true) gave at that flush, then its blend factors.
    void appendRecordedImage(std::vector<unsigned char>& out) const;
    // Draws the recorded flushes in order, each under its own blend factors,
    // and ends the recording. The batch must be idle and recording.
    void playRecording();
    // Ends the recording, drawing nothing. The batch must be idle and recording.
    void dropRecording();

    // A quad centred on `pos`, turned by `angle`, showing the texture's own
    // picture rectangle, tinted by `color`.
    void drawQuad(SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size, Color const& color,
                  VertexColorBlendMode mode);
    void drawQuad(int layer, SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                  Color const& color, VertexColorBlendMode mode);
    // The same showing `uvRect` (normalised texture coordinates of `tex`).
    void drawQuad(SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size, Rect const& uvRect,
                  Color const& color, VertexColorBlendMode mode);
    void drawQuad(int layer, SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size,
                  Rect const& uvRect, Color const& color, VertexColorBlendMode mode);
    // The same with one colour per corner: colors[0] bottom-left (+y side under
    // the y-down projection), [1] bottom-right, [2] top-left, [3] top-right.
    void drawQuad(SharedPtr<Texture> tex, Vector2 const& pos, float angle, Vector2 const& size, Rect const& uvRect,
                  Color const* colors, VertexColorBlendMode mode);

    // An untextured quad.
    void drawQuadColored(Vector2 const& pos, float angle, Vector2 const& size, Color const& color);
    void drawQuadColored(int layer, Vector2 const& pos, float angle, Vector2 const& size, Color const& color);
    // A line from a to b, `thickness` wide, as an untextured quad.
    void drawLineColored(Vector2 const& a, Vector2 const& b, float thickness, Color const& color);
    // A filled octagon of `radius` around `centre`.
    void drawCircleColored(Vector2 const& centre, float radius, Color const& color);
    // An octagon whose three points facing `tip` are pulled to it (a fluid
    // blob); a tip inside the radius gives a plain octagon. With transparentTip
    // the pulled points have alpha 0.
    void drawTeardropColored(int layer, Vector2 const& centre, Vector2 const& tip, float radius, Color const& color,
                             VertexColorBlendMode mode, bool transparentTip);

    // A caller-made triangle strip of `count` vertices; colours default to white
    // when `colors` is null. With padEnds the first and last vertex are
    // repeated so the strip can share a record (it then needs two vertices or more).
    void drawVerts(SharedPtr<Texture> tex, unsigned count, bool padEnds, Vector2 const* positions,
                   Vector2 const* uvs, Color const* colors, VertexColorBlendMode mode);
    void drawVerts(int layer, SharedPtr<Texture> tex, unsigned count, bool padEnds, Vector2 const* positions,
                   Vector2 const* uvs, Color const* colors, VertexColorBlendMode mode);

    // UTF-8 text with its pen starting at `pos` (the top of the first line),
    // scaled, turned by `angle`, in the font's vertex-colour mode. Lines break
    // at LF, CR and U+2028 by the font's line height. Glyphs are skipped, the
    // pen staying put, while no page of the text so far has had a GL texture.
    void drawString(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle, float scale,
                    Color const& color, Justification justify);
    void drawString(int layer, BitmapFont* font, std::string const& text, Vector2 const& pos, float angle,
                    float scale, Color const& color, Justification justify);
    // The same with every glyph cut to the horizontal range of `clip` (its y
    // range is not used); lines break by the font's base value, unrotated.
    void drawStringClipped(int layer, BitmapFont* font, std::string const& text, Vector2 const& pos,
                           Rect const& clip, float angle, float scale, Color const& color, Justification justify);

    // Screen projection: points of ScreenCoord::sScreenSize, origin top left,
    // y down; z from -1 to 1 so geometry at z = 0 is inside. Resets the modelview.
    static void setDefaultProjectionMatrix();
    // World projection: `size` units around `centre`, y up; z as above.
    static void setCameraProjectionMatrix(Vector2 const& centre, Vector2 const& size);

    // Introspection for tests and tools: the records collected since start().
    LayerMap const& getLayers() const { return mLayers; }
    BatchMode getBatchMode() const { return mBatchMode; }
    int getNextLayer() const { return mNextLayer; }
    size_t getPooledActionCount() const { return mFreeActions.size() + mUsedActions.size(); }

    // The octagon used by circles and teardrops, in strip order.
    static const float mTeardropAngles[8];
    static const Vector2 mTeardropOffsets[8];
    static const Vector2 mTeardropUVs[8];

private:
    void _requireStarted() const;
    // Picks mCurrentLayer for a draw with or without a layer argument.
    void _selectLayer(bool hasLayer, int layer);
    // The record a non-text draw of `textureName` adds to; `cached` for the
    // kinds that use the (layer, texture) cache in the merging modes.
    DrawAction* _recordForDraw(GLuint textureName, bool cached);
    DrawAction* _getDrawAction();
    DrawAction* _getDrawActionForTextureOnLayer(int layer, GLuint textureName);

    static void _addSection(DrawAction* record, VertexColorBlendMode mode, int count);
    static void _addQuadToBatchUVRect(DrawAction* record, Rect const& uvRect, Vector2 const& centre, float c,
                                      float s, Vector2 const& size, Color const* colors, bool fourColors,
                                      VertexColorBlendMode mode);
    static void _addCircleToBatch(DrawAction* record, Vector2 const& centre, float radius, Color const& color);
    static void _addTeardropToBatch(DrawAction* record, Vector2 const& centre, Vector2 const& tip, float radius,
                                    Color const& color, VertexColorBlendMode mode, bool transparentTip);
    static void _addVerts(DrawAction* record, unsigned count, bool padEnds, Vector2 const* positions,
                          Vector2 const* uvs, Color const* colors, VertexColorBlendMode mode);

    void _drawTexturedQuad(SharedPtr<Texture> const& tex, Vector2 const& pos, float angle, Vector2 const& size,
                           Rect const& uvRect, Color const* colors, bool fourColors, VertexColorBlendMode mode);
    void _drawString(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle, float scale,
                     Color const& color, Justification justify);
    void _drawStringLeft(BitmapFont* font, std::string const& text, Vector2 const& origin, float angle, float scale,
                         Color const& color, VertexColorBlendMode mode);
    void _drawStringCenter(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle, float scale,
                           Color const& color, VertexColorBlendMode mode);
    void _drawStringRight(BitmapFont* font, std::string const& text, Vector2 const& pos, float angle, float scale,
                          Color const& color, VertexColorBlendMode mode);
    void _drawStringLeftClip(BitmapFont* font, std::string const& text, Vector2 const& origin, Rect const& clip,
                             float angle, float scale, Color const& color, VertexColorBlendMode mode);
    // The record for the page of `glyph`, fetched again only when the page's GL
    // name changes; null (skip the glyph) when the font lacks the page, or while
    // no page of the text so far has had a GL texture.
    DrawAction* _recordForGlyph(BitmapFont* font, int page, GLuint& currentName, DrawAction* current);
    static Vector2 _drawGlyph(DrawAction* record, Vector2 const& pen, float scale, float c, float s,
                              Color const& color, VertexColorBlendMode mode, Rect const& texRect,
                              Vector2 const& glyphSize, Vector2 const& glyphOffset, float advance);
    static Vector2 _drawGlyphClip(DrawAction* record, Vector2 const& pen, Rect const& clip, float scale, float c,
                                  float s, Color const& color, VertexColorBlendMode mode, Rect const& texRect,
                                  Vector2 const& glyphSize, Vector2 const& glyphOffset, float advance);

    void _flushImmediate();
    void _flushOptimal();
    // Draws mLayers as mBatchMode asks.
    void _flushLayers();
    void _requireRecordingIdle() const;
    void _endRecording();
    void _flushToGL(GLuint textureName, std::vector<PositionTextureColorVert> const& verts,
                           std::vector<BlendSection> const& sections);
    void _reset();

    LayerMap mLayers;
    BatchMode mBatchMode;
    int mNextLayer;
    int mCurrentLayer;
    int mCachedLayer;
    long mCachedTexture;  // a GL name, or -1 for none
    DrawAction* mCachedAction;
    std::list<DrawAction*> mFreeActions;
    std::list<DrawAction*> mUsedActions;
    StripDrawer mStrips;  // draws each section's strip, cut where the view's edge crosses it

    // A flush kept while recording; its records stay in mUsedActions until the recording ends.
    struct RecordedFlush {
        BatchMode mode;
        LayerMap layers;
        GLenum blendSrc;
        GLenum blendDst;
    };
    bool mRecording = false;
    std::vector<RecordedFlush> mRecorded;
    std::vector<unsigned char> mRecordedImage;
};

}  // namespace Ostra
