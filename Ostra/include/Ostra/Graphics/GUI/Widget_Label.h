// Ostra::Widget_Label — text over an optional background that may be tiled and
// scrolled (WT_LABEL).
//
// The text is fitted into the label: its scale starts from the largest text
// scale each time the text is set and shrinks until the text, measured with
// the label's font, fits inside the paddings; it never grows. It is then
// anchored by the vertical and horizontal alignment. Paddings are given as
// fractions of the size and kept in screen units.
//
// Without a font nothing is measured or drawn of the text. The background is
// the texture (its UV rectangle repeated `tile counts` times and scrolled by
// the tile speed each update) or, without a texture, a coloured quad when the
// background colour is not white. A label never takes fingers or reports.
//
// Ownership: the background texture is shared (SharedPtr); the font belongs to
// the font manager. Copies share the texture. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <string>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_Label : public Widget {
public:
    enum VAlign : int32_t { VA_TOP = 0, VA_CENTER = 1, VA_BOTTOM = 2 };
    enum HAlign : int32_t { HA_LEFT = 0, HA_CENTER = 1, HA_RIGHT = 2 };

    // An empty label with the font manager's "normal" font (its font name stays
    // empty, so reloadFont drops the font until setFont names one).
    Widget_Label(int id, Vector2 const& pos, Vector2 const& size);
    // The same over `background` (may be empty), showing its whole picture.
    Widget_Label(int id, Vector2 const& pos, Vector2 const& size, SharedPtr<Texture> background);
    // Text in font `fontName`, paddings of `padding` x width (left, right) and
    // x height (top, bottom), aligned as given.
    Widget_Label(int id, Vector2 const& pos, Vector2 const& size, SharedPtr<Texture> background,
                 std::string const& text, std::string const& fontName, float padding, VAlign valign,
                 HAlign halign);
    // The same with separate paddings, each a fraction: right and left of the
    // width, top and bottom of the height (note the order: right first).
    Widget_Label(int id, Vector2 const& pos, Vector2 const& size, SharedPtr<Texture> background,
                 std::string const& text, std::string const& fontName, float right, float left, float top,
                 float bottom, VAlign valign, HAlign halign);
    ~Widget_Label() override;

    Widget_Label(Widget_Label const& other) = default;
    Widget_Label& operator=(Widget_Label const& other) = default;

    // Colours, scales and tiles back to their initial values.
    void init();

    // Stores the text; with a font and a non-empty text, measures it and fits
    // it again from the largest text scale.
    void setText(std::string const& text);
    // Paddings as fractions of getSize() (left, right of the width; top, bottom
    // of the height); the text is fitted and placed again.
    void setPadding(float left, float right, float top, float bottom);
    // Stores the texture (may be empty); its UV rectangle then covers the
    // picture times the tile counts.
    void setBGTexture(SharedPtr<Texture> texture);
    // How often the background repeats across the label.
    void setTile(Vector2 const& counts);
    // `counts.x` across, and as many rows as keep each tile at width-to-height
    // ratio `aspect`.
    void setTile(Vector2 const& counts, float aspect);
    // The UV rectangle's position becomes `offset` (texture coordinates).
    void setTileOffset(Vector2 const& offset);
    // Added to the UV position at every update.
    void setTileAnimation(Vector2 const& speed) { mTileSpeed = speed; }
    // Debug aid: prints the UV rectangle, tiles and sizes to standard output
    // and returns the UV size. Requires a background texture (asserts).
    Vector2 getTileOffsetBySize();

    void setTextColor(Color const& color) { mTextColor = color; }
    Color const& getTextColor() const { return mTextColor; }
    void setBGColor(Color const& color) { mBGColor = color; }
    Color const& getBGColor() const { return mBGColor; }
    SharedPtr<Texture> const& getBGTexture() const { return mBGTexture; }
    Rect const& getUVRect() const { return mUVRect; }
    Vector2 const& getTile() const { return mTiles; }
    std::string const& getText() const { return mText; }
    // The text's size at scale 1 with the current font.
    Vector2 const& getTextSize() const { return mTextSize; }
    float getTextScale() const { return mTextScale; }
    float getMaxTextScale() const { return mMaxTextScale; }
    // Sets both the text scale and the largest text scale, then places the text.
    void setTextScale(float scale);
    VAlign getVAlign() const { return mVAlign; }
    HAlign getHAlign() const { return mHAlign; }
    // Set the alignment and place the text again.
    void setVAlign(VAlign valign);
    void setHAlign(HAlign halign);
    float getPaddingLeft() const { return mPaddingL; }
    float getPaddingRight() const { return mPaddingR; }
    float getPaddingTop() const { return mPaddingT; }
    float getPaddingBottom() const { return mPaddingB; }
    // The text's anchor (the top left of its first line, or the point its
    // justification refers to) relative to the world position: anchor =
    // world position - this + draw offset.
    Vector2 const& getTextOffset() const { return mTextOffset; }

    // Background (when any) on the label's layer, text above it.
    void draw(SpriteBatch* batch) override;
    // The widget behaviour, then the text is fitted and placed again.
    void setBaseSize(Vector2 size) override;
    // The widget behaviour; with a font found, the text is measured, fitted
    // and placed again.
    void reloadFont() override;
    // Scrolls the background by the tile speed; never reports.
    bool update(float dt, WidgetActionRet& ret) override;

    // Shrinks the text scale until the measured text fits inside the paddings.
    void _setTextScale();
    // Places the text by the alignments (computes the text offset).
    void _setTextTopLeft();
    // UV rectangle = the texture's picture times the tile counts.
    void _applyTile();

    // What the layout loader needs to make and read labels.
    static WidgetLayoutKind layoutKind();

private:
    void _measureText();

    Vector2 mTextOffset;
    Vector2 mTextSize;
    SharedPtr<Texture> mBGTexture;
    Rect mUVRect;
    Vector2 mTiles;
    Vector2 mTileSpeed;
    Color mBGColor;
    Color mTextColor;
    float mPaddingL;
    float mPaddingR;
    float mPaddingT;
    float mPaddingB;
    float mMaxTextScale;
    float mTextScale;
    VAlign mVAlign;
    HAlign mHAlign;
    std::string mText;
};

}  // namespace Ostra
