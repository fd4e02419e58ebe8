// Ostra::Widget_Toggle — an on/off switch (WT_TOGGLE). The settings screens use
// it for sound, music, voice and subtitles.
//
// A finger that lands on an enabled toggle flips it at once and is held while
// it stays inside; the next update reports the new state once (boolValue).
// Several flips between two updates give one report with the final state. A
// finger sliding onto the toggle never flips it. Screens write mOn directly
// from their stored settings, which reports nothing.
//
// Drawing: the on or the off texture for the state (nothing when either is
// missing) and, with a font, both captions beside the toggle whatever the
// state: text layout 0 puts the on text 16 units right of the toggle and the
// off text 16 units left of it, 1 puts both right of it (the on text from the
// top edge down, the off text ending on the bottom edge); any other layout
// draws no caption. Captions are placed from the world position only.
//
// Ownership: textures shared (SharedPtr); the font belongs to the font manager.
// Main thread only.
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

class Widget_Toggle : public Widget {
public:
    enum TextLayout : int32_t {
        TEXT_LEFT_RIGHT = 0,  // on text right of the toggle, off text left of it
        TEXT_STACKED = 1,     // both right of the toggle, on at the top, off at the bottom
    };

    // An enabled toggle, off, without textures or captions; stacked captions.
    Widget_Toggle(int id, Vector2 position, Vector2 size);
    ~Widget_Toggle() override;

    Widget_Toggle(Widget_Toggle const& other) = default;
    Widget_Toggle& operator=(Widget_Toggle const& other) = default;

    // Stores the texture; a set texture also gives its picture as the UV
    // rectangle, an empty one leaves the rectangle as it was.
    void setTextureOn(SharedPtr<Texture> texture);
    void setTextureOff(SharedPtr<Texture> texture);

    SharedPtr<Texture> const& getTextureOn() const { return mTextureOn; }
    SharedPtr<Texture> const& getTextureOff() const { return mTextureOff; }
    Rect const& getUVRectOn() const { return mUVOn; }
    Rect const& getUVRectOff() const { return mUVOff; }
    // A finger flipped the toggle and the change waits to be reported.
    bool isChanged() const { return mChanged; }

    // Draws the state's texture and the captions.
    void draw(SpriteBatch* batch) override;
    // Reports a pending flip (boolValue = the state); otherwise nothing.
    bool update(float dt, WidgetActionRet& ret) override;
    // Flips the toggle and holds the finger; refuses while disabled.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    // Refuses: sliding onto the toggle does not flip it.
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    // Keeps the finger while it stays inside; releases it when it leaves.
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make and read toggles.
    static WidgetLayoutKind layoutKind();

    // Written by screens and the layout loader.
    std::string mTextOn;
    std::string mTextOff;
    float mTextScale;       // of both captions
    Color mTextColor;       // of both captions
    int32_t mTextLayout;    // TextLayout; other values draw no caption
    bool mOn;               // the state; writing it reports nothing

private:
    SharedPtr<Texture> mTextureOn;
    SharedPtr<Texture> mTextureOff;
    Rect mUVOn;
    Rect mUVOff;
    bool mChanged;  // a finger flipped the state and it was not reported yet
};

}  // namespace Ostra
