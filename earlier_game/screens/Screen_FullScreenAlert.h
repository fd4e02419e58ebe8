// Kessel::Screen_FullScreenAlert — the earlier game's modal notice (screen 22).
//
// A panel with a text (optionally a picture; or, in full-screen mode, a title
// and a two-part text over a full-screen picture), a dimming background and a
// close button. It swings in over half a second along "/Curves/ease_in_out.xml",
// waits for the close button (200) or the back key, swings out the same way
// and pops itself. Closing is asked for once; a second request changes nothing.
//
// Properties: "Text", "Text1", "Text2", "Image", "BGImage" (texture names below
// "/Textures/"), "ImageFullScreen" (int, non-zero: full-screen mode),
// "ImageAspectRatio" (float, full-screen mode only; -1 keeps the layout's).
// Layout "/Data/SN_FullScreenAlert.xml": 0 background, 100 panel (a label),
// 200 close button; full-screen mode adds the title label 101. Widgets 0 to 100
// fade; the close button slides in from the right and the title drops in.
// Without the layout the back key still closes it after half a second; until
// the curve has come nothing animates. Main thread only.
#pragma once

#include "earlier_game/screens/KesselScreen.h"
#include "game/screens/ScreenCurveRequest.h"
#include "Ostra/Math/Color.h"

#include <string>

namespace Ostra {
class Widget_Label;
}

namespace Kessel {

class Screen_FullScreenAlert : public KSScreen {
public:
    enum WidgetIds : int { kBackground = 0, kPanel = 100, kTitle = 101, kCloseButton = 200 };
    static char const* const kCurvePath;  // "/Curves/ease_in_out.xml"
    static constexpr float kSwingSeconds = 0.5f;

    Screen_FullScreenAlert();

    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override {}
    void regainedTop() override {}
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The text scale factor for a screen `width` points wide: 1 up to 320,
    // rising to 2 at 768 and above.
    static float screenFactor(float width);

    void _curveLoadCallback(void* data);
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

    Ostra::Widget* mBackground;
    Ostra::Widget_Label* mPanel;
    Ostra::Widget* mCloseButton;
    std::string mText, mText1, mText2;
    std::string mImage, mBGImage;
    bool mImageFullScreen;
    float mImageAspectRatio;
    float mTimer;  // swing time left; -1 before the layout
    bool mClosing;
    Ostra::Color mSavedTextColor;
    float mSavedAngle;
    Ostra::SharedPtr<Ostra::Curve> mCurve;
    Ostra::Vector2 mCloseButtonPos;
    Ostra::Vector2 mTitlePos;
    float mTextScale;
    bool mDismissed;

private:
    float _curveAt(float t) const;
    void _layOutText();

    Tarrow::ScreenCurveRequest mCurveRequest;
};

}  // namespace Kessel
