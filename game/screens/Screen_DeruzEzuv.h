// Tarrow::Screen_DeruzEzuv — the offer of the earlier game (screen 532): shown
// by the hub when that game's content archive is not on the device yet. It
// shows the offer, downloads the archive through the shell on the player's
// word, shows the progress, and once the shell reports the archive ready
// hands over to the transition screen (533) that leads into the demo.
//
// Layout "/Tarrow/Data/SN_DeruzEzuv.xml"; the widgets it addresses: 1 the
// picture (a label; replaced by "<name>-<iso code><ext>" when that file
// exists, except in English and Dutch), 2 the offer text (word-wrapped), 3 the
// download button, 5 the close button, 6 the progress bar, 8 the spinner.
// Widgets 0, 2 and 7 fade in and out (7 also grows and shrinks); every other
// widget slides in from, and out to, the screen edge nearest to it.
//
// Messages (category 16):
//   sends     13 analytics "download_assets" when the download starts
//             29 the connection question, when the download button is pressed
//             48 {"AssetName": "Deruz-Ezuv-Content"} the download request
//             50 stop the demo downloads, when the player closes the screen
//   answers   30 {"IsConnected"}  only after its own 29: 1 starts the download,
//                                 anything else plays the error sound and shows
//                                 the network dialogue (506)
//             49 {"downloadProgress"}  moves the progress bar; display only
//             51  the download failed: back to the offer, the download can be
//                 asked for again
//             52  the archive is complete and in place: on to 533
// A progress of 1 does not move on; only 52 does, since the shell sends it
// after the archive has been checked and renamed into place.
//
// Closing (button 5 or the back key, once): 50, the widgets leave, the
// stack is replaced by the menu backdrop (519) and the world select (531)
// behind a fade. The stack changes replace this screen; it never pops itself.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {
class Widget;
}

namespace Tarrow {

// True from the download request until it fails or the offer screen goes;
// while it is true the spinner turns.
extern bool downloading;

class Screen_DeruzEzuv : public KSScreen, public Ostra::MessageReceiver {
public:
    enum TransitionType : int {
        TT_FADE = 0,   // colours from nothing to the layout's
        TT_SLIDE = 1,  // position from off screen to the layout's
        TT_SCALE = 2,  // size from half to whole
    };

    // One widget's entrance or exit animation.
    struct TransitionInfo {
        float timeLeft = 0.0f;   // seconds of the running animation left; <= 0 idle
        float duration = 0.5f;   // seconds
        bool isEntering = true;  // false: going out
        Ostra::Vector2 homePosition;       // the layout's position
        Ostra::Vector2 offscreenPosition;  // where a sliding widget starts or ends
        Ostra::Color backgroundColor;      // a label's background colour, else opaque black
        Ostra::Color textColor;            // a label's text colour, else opaque black
        std::vector<TransitionType> types;
    };

    enum WidgetId : int {
        kBackdrop = 0,
        kPicture = 1,
        kOfferText = 2,
        kDownloadButton = 3,
        kCloseButton = 5,
        kProgressBar = 6,
        kTitle = 7,
        kSpinner = 8,
    };

    static char const* const kLayoutName;  // "DeruzEzuv"
    static char const* const kAssetName;   // "Deruz-Ezuv-Content"
    static constexpr float kAnimationSeconds = 0.5f;
    static constexpr float kSpinnerStepDegrees = 2.0f;  // per update, whatever dt is

    Screen_DeruzEzuv();
    ~Screen_DeruzEzuv() override;

    // Loads the layout; nothing is drawn before.
    void enter() override;
    void exit() override;
    // Only on top: widgets, spinner, animations.
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // --- pieces with rules of their own, for tests ---

    // Where a widget of drawn size `size` at `home` slides from on a screen
    // of `screen`: off the left edge when left of 0.45 W, off the right edge
    // when right of 0.55 W, otherwise off the top (upper half) or the bottom.
    static Ostra::Vector2 offscreenPosition(Ostra::Vector2 home, Ostra::Vector2 size, Ostra::Vector2 screen);
    // The picture's name in `language`: stem + "-" + ISO code + extension;
    // Castilian Spanish uses Spanish's code; "" for English, Dutch and names
    // without an extension.
    static std::string localizedPictureName(std::string const& name, Ostra::Language language);
    // Animation progress p (1 at the start of an entrance, 0 at its end;
    // reversed when leaving) for `info` after its time was counted down.
    static float animationProgress(TransitionInfo const& info);
    // A colour faded by p: each channel c becomes c - trunc(p x c).
    static Ostra::Color fadedColor(Ostra::Color const& color, float p);
    // The size factor at p: 1 at 0, 0.5 at 1, easing in between.
    static float scaleAt(float p);

    bool isDownloadRequested() const { return mDownloadRequested; }
    bool isEntered() const { return mEntered; }
    std::map<Ostra::Widget*, TransitionInfo> const& transitions() const { return mTransitions; }

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _localizePicture();
    void _pictureExists(void* data);
    void _makeTransitions();
    void _applyTransition(Ostra::Widget* widget, TransitionInfo const& info, float p);
    void _askForConnection();
    void _downloadButtonPressed();
    void _closeButtonPressed();
    void _downloadFailed();
    void _downloadReady();
    void _showDownloading(bool downloading);

    bool mDownloadRequested;
    bool mAwaitingConnection;  // our 29 is unanswered
    std::map<Ostra::Widget*, TransitionInfo> mTransitions;
    bool mEntered;
    float mSpinnerDegrees;
    Ostra::Lifeline<Screen_DeruzEzuv> mLifeline;
};

}  // namespace Tarrow
