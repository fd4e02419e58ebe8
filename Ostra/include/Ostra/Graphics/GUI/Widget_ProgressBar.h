// Ostra::Widget_ProgressBar — a background with a fill over it whose width
// follows a value from 0 to 1 (WT_PROGRESS_BAR).
//
// The fill's full size is the bar less its paddings (setPadding, fractions of
// the bar's size), and its width is value x that; it grows from its left end,
// which stands at the padded area's left end when the left and right paddings
// are even (the fill is moved by the paddings' difference times the size). How
// the fill texture meets that width is the fill mode: squeezed (FM_STRETCH),
// narrowed so the part left of the value shows (FM_CUT) or repeated once per
// `repeatStep` of value (FM_REPEAT). Screens set the value with updateValue;
// the bar reports each change once (floatValue1: the value). It takes no
// fingers.
//
// Drawing needs the fill mode and the padding (the layout loader always gives
// both); a texture that is not set is not drawn.
//
// Ownership: textures shared (SharedPtr); copies share them. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <cstdint>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_ProgressBar : public Widget {
public:
    enum FillMode : int32_t {
        FM_STRETCH = 0,  // layout "stretch": the whole texture squeezed into the filled width
        FM_CUT = 1,      // any other layout text: the texture's rectangle narrowed with the value
        FM_REPEAT = 2,   // layout "repeat": the texture repeats once per repeat step of value
    };

    // A bar without textures, value 0, fill scale (0, 0) and fill mode cut;
    // setPadding must follow before the fill shows.
    Widget_ProgressBar(int id, Vector2 position, Vector2 size);
    // The same with both textures (either may be empty) and the fill mode; the
    // fill covers 1 - p of the bar on each axis (p measured against `size`).
    Widget_ProgressBar(int id, Vector2 position, Vector2 size, SharedPtr<Texture> background,
                       SharedPtr<Texture> fill, float p, FillMode mode);
    ~Widget_ProgressBar() override;

    Widget_ProgressBar(Widget_ProgressBar const& other) = default;
    Widget_ProgressBar& operator=(Widget_ProgressBar const& other) = default;

    // Fractions of the bar's size kept free on each side of the fill.
    void setPadding(float left, float right, float top, float bottom);
    // Stores v clamped to 0..1, moves the fill's anchor and marks a change.
    void updateValue(float v);
    // Stores a texture (may be empty) and shows its whole picture.
    void setBGTexture(SharedPtr<Texture> texture);
    void setFillTexture(SharedPtr<Texture> texture);

    float getValue() const { return mValue; }
    Vector2 const& getFillScale() const { return mFillScale; }
    Vector2 const& getPaddingOffset() const { return mPaddingOffset; }
    Vector2 const& getFillAnchor() const { return mFillAnchor; }
    SharedPtr<Texture> const& getBGTexture() const { return mBGTexture; }
    SharedPtr<Texture> const& getFillTexture() const { return mFillTexture; }
    Rect const& getBGUVRect() const { return mBGUV; }
    Rect const& getFillUVRect() const { return mFillUV; }
    // The part of the fill texture drawn at the current value.
    Rect getFillDrawUVRect() const;
    // The filled quad's size at the current value: (value x w x fill scale.x, h x fill scale.y).
    Vector2 getFillDrawSize() const;

    // Background, then the fill one layer up; the draw offset moves only the
    // background.
    void draw(SpriteBatch* batch) override;
    // Reports a pending change once (floatValue1: the value).
    bool update(float dt, WidgetActionRet& ret) override;

    // What the layout loader needs to make and read progress bars.
    static WidgetLayoutKind layoutKind();

    float repeatStep;  // value per repetition in FM_REPEAT; keep it other than 0
    FillMode fillMode;
    Color color;  // tint of background and fill

private:
    SharedPtr<Texture> mBGTexture;
    SharedPtr<Texture> mFillTexture;
    Rect mBGUV;
    Rect mFillUV;
    Vector2 mPaddingOffset;  // ((left - right) x w, (top - bottom) x h)
    Vector2 mFillAnchor;     // keeps the fill's left end in place (only x moves)
    Vector2 mFillScale;      // fraction of the size the full fill covers
    float mValue;
    bool mChanged;
};

}  // namespace Ostra
