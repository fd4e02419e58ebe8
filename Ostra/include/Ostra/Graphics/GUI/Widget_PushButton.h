// Ostra::Widget_PushButton — a textured button with a caption that reports a
// press (WT_PUSH_BUTTON).
//
// An ordinary button reports once (boolValue true) at the update after a
// finger that pressed it is lifted over it; a finger that slides off first
// reports nothing. A react-on-down button reports true as soon as it is
// touched and false when that press ends (lifted or slid off). A disabled
// button still highlights and holds a finger but its press reports nothing
// (a disabled react-on-down button is still clicked by a finger that enters
// it, or lands while it holds another). While one finger holds an ordinary
// button, a second one highlights it without being taken.
//
// Drawing: the normal texture (or the highlight texture while highlighted,
// when set) tinted by the state's colour, and the caption centred on the
// button plus the text offset, shrunk to fit inside the paddings and never
// above scale 1. Without a normal texture nothing is drawn.
//
// Labels may be attached (addLabel): they are widgets of the manager that
// follow the button's moves (through a group the button makes) and take its
// text offset and text colour when it draws.
//
// Ownership: textures shared (SharedPtr); the font belongs to the font manager;
// attached labels belong to the widget manager; the label group (a free
// group, linked nowhere) is shared with copies and deleted with the last of
// them.
// Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <string>
#include <vector>

namespace Ostra {

class Widget_Label;
struct WidgetLayoutKind;

class Widget_PushButton : public Widget {
public:
    // A button without textures, with the font manager's "normal" font (its font
    // name stays empty, so reloadFont drops the font until setFont names one).
    Widget_PushButton(int id, Vector2 pos, Vector2 size);
    // The same drawn with `normal` (may be empty), reacting on down when asked.
    Widget_PushButton(int id, Vector2 pos, Vector2 size, SharedPtr<Texture> normal, bool reactOnDown);
    ~Widget_PushButton() override;

    // Copies share textures, labels and the label group.
    Widget_PushButton(Widget_PushButton const& other) = default;
    Widget_PushButton& operator=(Widget_PushButton const& other) = default;

    // Touch state, colours, paddings, offsets and tiles back to their initial values.
    void init();

    // Attaches `label`, making the label group on the first call.
    void addLabel(Widget_Label* label);
    // Stores the caption and fits it.
    void setText(std::string const& text);
    // Stores a texture (may be empty) and repeats its picture by the tile counts.
    void setNormalTexture(SharedPtr<Texture> texture);
    void setHilightTexture(SharedPtr<Texture> texture);
    // How often the textures repeat across the button.
    void setTile(Vector2 const& counts);
    // Added to both UV positions at every update.
    void setTileAnimation(Vector2 const& speed) { mTileSpeed = speed; }
    // Horizontal and vertical room kept free around the caption; refits it.
    void setTextPadding(float horizontal, float vertical);

    void setReactOnDown(bool reactOnDown) { mReactOnDown = reactOnDown; }
    bool getReactOnDown() const { return mReactOnDown; }
    void setAcceptEnteringFingers(bool accept) { mAcceptEnteringFingers = accept; }
    bool getAcceptEnteringFingers() const { return mAcceptEnteringFingers; }
    bool isHighlighted() const { return mHighlighted; }
    int getTrackedFinger() const { return mTrackedFinger; }
    void setColor(Color const& color) { mButtonColor = color; }
    Color const& getColor() const { return mButtonColor; }
    void setHilightColor(Color const& color) { mHilightColor = color; }
    Color const& getHilightColor() const { return mHilightColor; }
    void setTextColor(Color const& color) { mTextColor = color; }
    Color const& getTextColor() const { return mTextColor; }
    void setTextHilightColor(Color const& color) { mTextHilightColor = color; }
    Color const& getTextHilightColor() const { return mTextHilightColor; }
    void setDisabledColor(Color const& color) { mDisabledColor = color; }
    Color const& getDisabledColor() const { return mDisabledColor; }
    void setDisabledTextColor(Color const& color) { mDisabledTextColor = color; }
    Color const& getDisabledTextColor() const { return mDisabledTextColor; }
    void setTextOffset(Vector2 const& offset) { mTextOffset = offset; }
    Vector2 const& getTextOffset() const { return mTextOffset; }
    void setTextHilightOffset(Vector2 const& offset) { mTextHilightOffset = offset; }
    Vector2 const& getTextHilightOffset() const { return mTextHilightOffset; }
    std::string const& getText() const { return mText; }
    float getTextScale() const { return mTextScale; }
    // A scale a row of buttons shares; the next re-fit (a new caption, font or
    // widget scale) fits the caption afresh.
    void setTextScale(float scale) { mTextScale = scale; }
    float getTextPaddingH() const { return mTextPaddingH; }
    float getTextPaddingV() const { return mTextPaddingV; }
    SharedPtr<Texture> const& getNormalTexture() const { return mNormalTexture; }
    SharedPtr<Texture> const& getHilightTexture() const { return mHilightTexture; }
    Rect const& getNormalUVRect() const { return mNormalUV; }
    Rect const& getHilightUVRect() const { return mHilightUV; }
    std::vector<Widget_Label*> const& getLabels() const { return mLabels; }
    Widget_Group* getLabelGroup() const { return mLabelGroup.get(); }

    // The label group follows, then the widget behaviour.
    void setLocalPosition(Vector2 const& position) override;
    // The widget behaviour, then the caption is fitted again.
    void setLocalScale(Vector2 const& scale) override;
    // The label group follows, then the widget behaviour.
    void applyPositionOffset(Vector2 const& offset) override;
    void draw(SpriteBatch* batch) override;
    // Forgets the tracked finger, the highlight and pending reports.
    void reset() override;
    // The widget behaviour, then the caption is fitted again.
    void reloadFont() override;
    // Reports a pending click (true) or release (false); otherwise updates the
    // label group and scrolls the tiles.
    bool update(float dt, WidgetActionRet& ret) override;
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // Fits the caption: scale min(1, room / measured size) per axis.
    void _resizeFont();
    // UV rectangles = each texture's picture times the tile counts.
    void _applyTile();

    // What the layout loader needs to make and read push buttons.
    static WidgetLayoutKind layoutKind();

private:
    // A finger offered down or entered: a react-on-down press clicks at once
    // (no finger kept); otherwise a free button tracks it. False when busy.
    bool _takeFinger(int fingerId);

    int mTrackedFinger;  // -1: none
    SharedPtr<Texture> mNormalTexture;
    SharedPtr<Texture> mHilightTexture;
    Rect mNormalUV;
    Rect mHilightUV;
    Vector2 mTiles;
    Vector2 mTileSpeed;
    bool mReactOnDown;
    bool mClicked;   // a press waits to be reported
    bool mReleased;  // the end of a react-on-down press waits to be reported
    bool mHighlighted;
    bool mAcceptEnteringFingers;
    Color mButtonColor;
    Vector2 mTextOffset;
    Vector2 mTextHilightOffset;
    float mTextPaddingH;
    float mTextPaddingV;
    float mTextScale;
    std::string mText;
    Color mTextColor;
    Color mTextHilightColor;
    Color mDisabledColor;
    Color mDisabledTextColor;
    Color mHilightColor;
    std::vector<Widget_Label*> mLabels;  // not owned
    SharedPtr<Widget_Group> mLabelGroup;  // made by the first addLabel
};

}  // namespace Ostra
