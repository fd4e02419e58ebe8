// Ostra::Widget_MovingTextBox — a ticker (WT_MOVING_TEXT_BOX).
//
// Lines of text move through a padded window of the box, one at a time, in
// one of four directions at `speed` units per second. Each line starts just
// outside the box on the side opposite its direction; once it has left the
// window the next line (cyclically) starts. The text is cut to the window's
// horizontal range.
//
// The owner fills `lines` (text and its measured size: the font's
// measureString at scale 1 times the text scale) and calls
// advanceToNextString() once to start the first line. With no lines the box
// draws only its background and never moves; with no font it draws no text.
//
// Touch: one finger at a time holds the box (the background darkens while it
// does); lifting it on the box reports a tap once (boolValue true). A finger
// that slides off is released without a tap. Finger decisions are traced on
// standard output.
//
// The window is computed from the world position when the padding or the
// size is set (until then it is empty); it does not follow later moves.
//
// Ownership: the background texture is shared (SharedPtr); the font belongs
// to the font manager. Copies share the texture and copy the lines and the
// current line's place (which belongs to the source's list: a copy is meant
// for a prototype that has no lines). The owner fills the lines, then calls
// advanceToNextString() once; it removes them only with clearLines(). Main
// thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <cstdint>
#include <list>
#include <string>

namespace Ostra {

struct WidgetLayoutKind;

// One line of a moving text box.
struct TextLineInfo {
    std::string text;
    Vector2 size;  // measured size, used to place the line
};

class Widget_MovingTextBox : public Widget {
public:
    enum Direction : int32_t { DIR_LEFT = 0, DIR_RIGHT = 1, DIR_UP = 2, DIR_DOWN = 3 };

    // An empty box moving left at speed 0, without padding or window.
    Widget_MovingTextBox(int id, Vector2 const& position, Vector2 const& size);
    ~Widget_MovingTextBox() override;

    Widget_MovingTextBox(Widget_MovingTextBox const& other) = default;
    Widget_MovingTextBox& operator=(Widget_MovingTextBox const& other) = default;

    // Insets of the window inside the box, in screen units; recomputes the window.
    void setPadding(float left, float right, float top, float bottom);
    // Stores the texture (may be empty).
    void setBGTexture(SharedPtr<Texture> texture);
    // Makes the next line (cyclically; after the end comes the first) the
    // current one and places it at its starting position.
    void advanceToNextString();
    // Empties the lines; nothing is shown until lines are added and
    // advanceToNextString() is called.
    void clearLines();
    // The line being shown; null when there are no lines or none was started.
    TextLineInfo const* getCurrentLine() const;

    Rect const& getWindow() const { return mWindow; }
    Vector2 const& getTextOffset() const { return mTextOffset; }
    SharedPtr<Texture> const& getBGTexture() const { return mBGTexture; }
    Rect const& getBGUVRect() const { return mBGUV; }
    bool isTouched() const { return mTouched; }

    // Background (darkened while held), then the current line clipped to the
    // window one layer up.
    void draw(SpriteBatch* batch) override;
    // The widget behaviour, then the window is recomputed.
    void setBaseSize(Vector2 size) override;
    // Forgets the holding finger.
    void reset() override;
    // Moves the current line, advancing when it has left the window; reports
    // a pending tap (boolValue true).
    bool update(float dt, WidgetActionRet& ret) override;
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // Recomputes the window from the size, the padding and the world position.
    void _updateBorders();
    // Puts the current line just outside the box, opposite its direction.
    void _setTextStartingPos();

    // What the layout loader needs to make and read moving text boxes.
    static WidgetLayoutKind layoutKind();

    std::list<TextLineInfo> lines;  // shown in order, cyclically
    Color textColor;                // while enabled; black at first
    Color bgTint;                   // background tint while no finger holds the box
    float textScale;
    int32_t direction;  // Direction; another value keeps the text still
    float speed;        // units per second
    int32_t mFingerId;  // the finger holding the box, -1 when none

private:
    SharedPtr<Texture> mBGTexture;
    Rect mBGUV;  // kept for the owner; drawing shows the texture's own picture
    Rect mWindow;  // world coordinates, upper left + size
    Vector2 mTextOffset;  // the current line's anchor relative to the world position
    std::list<TextLineInfo>::iterator mCurrentLine;  // lines.end(): none
    float mPaddingLeft;
    float mPaddingRight;
    float mPaddingTop;
    float mPaddingBottom;
    bool mTouched;  // a tap waits to be reported
};

}  // namespace Ostra
