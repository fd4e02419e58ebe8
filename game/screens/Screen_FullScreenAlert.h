// Tarrow::Screen_FullScreenAlert — one text over the whole screen (screen 512).
//
// Pushed with "Text" (a localized string; absent or empty keeps the layout's
// own text). The text swings and grows in along the ease curve over half a
// second, waits until the close button (200) or the back key, then swings out
// over half a second and pops itself. It reports nothing. The back key and the
// close button act once. While another screen lies above it nothing moves.
//
// Layout "/Tarrow/Data/SN_FullScreenAlert.xml": 100 the text label, 200 the
// close button; every label of the layout fades. Without the curve
// "/Tarrow/Curves/ease_in_out.xml", or without label 100, nothing shows (the
// back key still closes it). Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "game/screens/ScreenCurveRequest.h"
#include "Ostra/Math/Color.h"

#include <string>

namespace Ostra {
class Widget_Label;
}

namespace Tarrow {

class Screen_FullScreenAlert : public KSScreen {
public:
    enum WidgetIds : int {
        kTextLabel = 100,
        kCloseButton = 200,
    };
    static char const* const kCurvePath;  // "/Tarrow/Curves/ease_in_out.xml"
    static constexpr float kAnimationSeconds = 0.5f;
    static constexpr float kSwingRadians = 0.3f;

    Screen_FullScreenAlert();
    ~Screen_FullScreenAlert() override;

    // "Text": what to show.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Asks for the ease curve; the layout follows once it is there.
    void enter() override;
    void exit() override {}
    void regainedTop() override {}
    // Only while on top: widgets, then the swing in or out; the end of the
    // swing out pops the alert.
    void update(float dt, bool isTop) override;
    // The standard widget pass.
    void draw(int layer) override;
    // Starts the close, once.
    void backKeyPressed() override;
    // The close button acts as the back key.
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The curve answer: builds the interface when it names kCurvePath.
    void _curveLoadCallback(void* data);

    Ostra::Widget_Label* mLabel;  // widget 100, or null
    std::string mText;
    float mTimer;  // seconds left of the running animation; -1 before the layout
    bool mClosing;
    Ostra::Color mTextColor;
    float mBaseAngle;  // label 100's laid-out angle, radians
    Ostra::SharedPtr<Ostra::Curve> mCurve;
    float mTextScale;  // label 100's text scale after wrapping
    bool mBackPressed;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    float _ease(float x) const;

    ScreenCurveRequest mCurveRequest;
};

}  // namespace Tarrow
