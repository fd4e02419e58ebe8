// Tarrow::Screen_Dialogue — the game's modal message box (screen 506).
//
// Whoever asks pushes screen 506 with a property list:
//   "DialogueType" int   0 one button (OK), 1 yes / no, 2 yes / no / later (default 0)
//   "Header", "Body"     texts shown as given (callers pass localized text)
//   "Image"              a texture path: the picture layout is used and, on
//                        type 0, the picture shows
//   "ID" int             the asker's number for the question (default -1)
//   "YesText", "NoText"  type 1: button texts instead of "YES" / "NO"
// The box eases in over half a second. When the player chooses, it eases out
// over half a second, pops itself and broadcasts the answer (category 16)
// with the one property "ID": 14 yes, 15 no, 16 OK or later. The back key
// answers 15 on a yes / no box and 16 otherwise, once. A second choice while
// the box closes replaces the first and restarts the close. The box itself
// never acts on an answer; every asker reacts only to its own "ID".
//
// Layouts "/Tarrow/Data/SN_Dialogue.xml" and "SN_Dialogue_Image.xml": 10
// backdrop, 20 panel, 100 header, 110 body, 120 picture, 300 yes, 310 no,
// 320 OK / later. Without the curve "/Tarrow/Curves/ease_in_out.xml" the
// layout is never loaded and nothing shows. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "game/screens/ScreenCurveRequest.h"
#include "Ostra/Math/Color.h"

#include <string>
#include <vector>

namespace Tarrow {

class Screen_Dialogue : public KSScreen {
public:
    // Answer message ids.
    static constexpr int kAnswerYes = 14;
    static constexpr int kAnswerNo = 15;
    static constexpr int kAnswerOkOrLater = 16;
    // Widget ids of the layouts.
    enum WidgetIds : int {
        kBackdrop = 10,
        kPanel = 20,
        kHeader = 100,
        kBody = 110,
        kPicture = 120,
        kYesButton = 300,
        kNoButton = 310,
        kOkButton = 320,
    };
    static char const* const kCurvePath;  // "/Tarrow/Curves/ease_in_out.xml"
    static constexpr float kAnimationSeconds = 0.5f;

    Screen_Dialogue();
    ~Screen_Dialogue() override;

    // Reads the keys listed above; absent keys keep their defaults.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Asks for the ease curve; the layout follows once it is there.
    void enter() override;
    void exit() override {}
    // Only while on top: widgets, then the open / close animation; the close
    // ends with the pop and the answer.
    void update(float dt, bool isTop) override;
    // The standard widget pass.
    void draw(int layer) override;
    // Answers 15 (yes / no box) or 16, once.
    void backKeyPressed() override;
    // Buttons 300, 310, 320 choose 14, 15, 16 and start the close.
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The curve answer: builds the interface when it names kCurvePath.
    void _curveLoadCallback(void* data);

    int mDialogueType;
    std::vector<std::string> mTexts;  // [0] header, [1] body
    std::string mImage;
    int mDialogueID;
    std::string mYesText;
    std::string mNoText;
    int mAnswer;      // the message id to send
    float mTimer;     // seconds left of the running animation; -1 before the layout
    bool mClosing;
    Ostra::Color mHeaderColor;
    Ostra::Vector2 mPanelSize;
    Ostra::SharedPtr<Ostra::Curve> mCurve;
    Ostra::Vector2 mHomeYes;
    Ostra::Vector2 mHomeNo;
    Ostra::Vector2 mHomeOk;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _choose(int answer);
    void _showButton(int id, std::string const& text);
    // Colours, button positions and panel size for animation value v (0 away, 1 home).
    void _applyLook(float v);
    float _ease(float x) const;

    ScreenCurveRequest mCurveRequest;
};

}  // namespace Tarrow
