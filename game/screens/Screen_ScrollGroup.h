// Tarrow::Screen_ScrollGroup — one class with two roles.
//
// Built with screen number 524 it is the transition page: the frame that opens
// out of the button the player pressed on a menu. goAchievements and
// goCollectibles push it with "NextScreen", "BackgroundColor", "WidgetPressed"
// and "CurrentScreen" (and "BonusLevelType"). It copies the pressed button
// onto label 10 of "/Tarrow/Data/SN_ScrollGroup_Transition.xml", slides the
// frame from the button's x to its layout x, splits it into a top group
// (20-28) rising to the top edge and a bottom group (10-18) sinking to the
// bottom edge while the backdrop panel (30) fills the gap, and then pushes
// the real page ("NextScreen") with {"CurrentTabValue"}.
//
// As the base of the achievements (500) and collectibles (503) pages it is a
// content page: tabs of item buttons, each tab a vertically scrolling group
// inside a viewport (200), tiled background bands, pulsing scroll arrows, a
// colour fade of every widget with id 100 or above and a squash-and-stretch
// jiggle of pressed items. A content page draws the frame widgets (0-31 but
// 30) of the transition page below it over its own, so the frame stays in view.
//
// Leaving: the back key starts a 0.5 s fade-out on the content page and on the
// transition page; the content page pops itself once its colours have faded
// (0.125 s), the frame closes back onto the button and the transition page
// pops itself at the end (or goes to the chapter select when it is alone).
//
// Messages (category 16): 106 from enter (the banner band's height; the reply
// 107 arrives during the send and is taken by the transition page only).
//
// Pointers into other screens (the pressed button, the borrowed frame
// widgets) are only used while their screen is still on the stack. While a
// content page shows, the results popup (522) neither draws nor updates and
// the game screen (513) does not draw.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Ostra {
class Widget_Group;
class Widget_Label;
class Widget_PushButton;
}  // namespace Ostra

namespace Tarrow {

class Screen_ScrollGroup : public KSScreen, public Ostra::MessageReceiver {
public:
    // One frame widget of the transition page and how it moves.
    struct TransitionInfo {
        int kind = 0;             // 0 top group, 1 bottom group, 2 the backdrop panel
        Ostra::Vector2 startPos;  // its layout position
        Ostra::Vector2 endPos;    // where the slide starts when entering (x of the pressed button)
    };

    // One item button of a content page.
    struct ButtonInfo {
        ButtonInfo() = default;
        ButtonInfo(int index, bool unlocked, bool isNew, std::string const& header, std::string const& body,
                   std::string const& image, std::string const& levelFile);

        int index = -1;         // achievement ordinal or collectible ID; -1 for a bonus-level button
        bool unlocked = false;  // earned, found, or the bonus row complete
        bool isNew = false;     // a "new" badge was put on the item
        std::string header;     // text key of the dialogue header
        std::string body;       // text key of the dialogue body
        std::string image;      // texture file name under "/Tarrow/Textures/"
        std::string levelFile;  // level the item leads to; empty for none
    };

    enum WidgetId : int {
        // transition layout
        kButtonCopy = 10,
        kBottomGroupLast = 18,
        kPanelBottom = 16,
        kPanelRight = 18,
        kButtonCap = 20,
        kTopGroupLast = 28,
        kPanelLeft = 25,
        kPanelTop = 26,
        kPanel = 30,
        kLastBorrowed = 31,
        // content layout
        kBandTop = 100,
        kBandMiddle = 101,
        kBandBottom = 102,
        kOverlayTop = 105,
        kOverlayBottom = 106,
        kViewport = 200,
        kBarTop = 210,
        kBarLeft = 211,
        kBarBottom = 212,
        kBarRight = 213,
        kShadeTop = 220,
        kShadeBottom = 221,
        kSelectedTabLook = 300,
        kOtherTabLook = 301,
        kTabTemplate = 700,
        kFirstTab = 701,
        kLastTab = 749,
        kTabMarkerTemplate = 750,
        kFirstTabMarker = 751,
        kUpArrowTemplate = 800,
        kFirstUpArrow = 801,
        kDownArrowTemplate = 850,
        kFirstDownArrow = 851,
        kGroupTemplate = 900,
        kFirstGroup = 901,
        kRowTopTemplate = 1500,
        kRowBottomTemplate = 5000,
        kFirstScroller = 7001,
        kArrowColorSource = 7100,
        kOutsideFade = 8300,
    };

    static constexpr float kTransitionFadeSeconds = 0.5f;
    static constexpr float kContentFadeSeconds = 0.125f;

    // The page of `screenType`; 524 makes the transition page.
    explicit Screen_ScrollGroup(int screenType);
    ~Screen_ScrollGroup() override;

    // The jiggle curve, the frame targets, 106, then the transition layout
    // (transition page) or the borrowed frame widgets (content page).
    void enter() override;
    // Shows the pressed button again; the panel's record rests where it is.
    void exit() override;
    // Widgets, jiggles, then the arrows (idle) or one step of the fade.
    void update(float dt, bool isTop) override;
    // The page's widgets, then the borrowed frame widgets; nothing in layer 0.
    void draw(int layer) override;
    // "NextScreen", "BackgroundColor", "CurrentScreen" with "WidgetPressed",
    // "BonusLevelType"; each only when present.
    void loadPropertyList(Ostra::PropertyList const& list) override;
    // Once: starts the fade-out (and, on a content page, the frame's too).
    void backKeyPressed() override;
    // 107 {"height"}: the banner band; consumed. Nothing else is.
    bool messageRx(Ostra::Message const& message) override;

    // Phase values of the fade at position u (each clamped to 0..1).
    static float slidePhase(float u);
    static float splitPhase(float u);
    static float colorPhase(float u);
    // `saved` moved towards `target` by f per channel (truncated).
    static Ostra::Color blendTowards(Ostra::Color const& saved, Ostra::Color const& target, float f);

    // The pressed button of the calling screen, or null when none was given
    // or its screen has left the stack.
    Ostra::Widget* pressedWidget() const;

    std::map<int, ButtonInfo> mButtonInfos;
    int mCurrentTab;
    int mTabCount;
    std::map<Ostra::Widget*, TransitionInfo> mTransitionInfo;
    std::map<Ostra::Widget*, std::pair<Ostra::Color, Ostra::Color>> mFadeColors;
    float mFadeTimer;
    Ostra::Vector2 mBottomOrigin;
    Ostra::Vector2 mTopOrigin;
    Ostra::Vector2 mBottomTarget;
    Ostra::Vector2 mTopTarget;
    Ostra::Vector2 mButtonTarget;
    Ostra::Color mFadeTargetColor;
    bool mFadingOut;
    bool mIsTransitionPage;
    int mNextScreen;
    Ostra::Color mBackgroundColor;
    std::vector<Ostra::Widget*> mBorrowedWidgets;  // not owned; widgets of mBorrowedFrom
    Ostra::Widget* mPressedWidget;                 // not owned; see pressedWidget()
    std::vector<std::string> mTabNames;
    Ostra::Vector2 mTileSpeed;
    Ostra::Color mArrowColor;
    float mTimeOnScreen;
    int mAdBandHeight;

protected:
    // Loads the transition layout.
    void _buildUI() override;
    // Transition page: frame set-up, the fade made ready, the panel coloured.
    void _finishedLoadingWidgets(void* data) override;

    // The transition page's frame set-up, or the content page's viewport,
    // bands and tabs; a content page writes the row spacing.
    void _setupWidgets(int tabCount, Ostra::Vector2& rowSpacing);
    // Puts the items (each with its tab) into per-tab scrolling groups and
    // hands them to the widget manager.
    void _finalizeWidgets(int tabCount, std::map<Ostra::Widget*, int> itemTabs);
    // Starts the fade clock and saves (then clears) the colours of every
    // button and label with id 100 or above.
    void _readyTransition();
    // The current tab's look, group, scroller; arrows hidden.
    void _updateTabs();

    // The widget `id` of this page as a label / push button / group, or null.
    Ostra::Widget_Label* _label(int id) const;
    Ostra::Widget_PushButton* _button(int id) const;
    Ostra::Widget_Group* _group(int id) const;

private:
    void _setupTransitionFrame();
    void _setupContentPage(int tabCount, Ostra::Vector2& rowSpacing);
    void _updateArrows();
    void _stepFade(float dt);
    void _moveFrame(float oldA, float newA, float oldB, float newB);
    void _applyFadeColors(float c);
    void _popSelf();
    // Whether `screen` is on the stack now.
    static bool _onStack(Ostra::GameScreen const* screen);
    static void _setUnderlayRunning(bool running);

    Ostra::GameScreen* mPressedScreen;   // the calling screen; not owned
    int mPressedWidgetId;
    Ostra::GameScreen* mBorrowedFrom;    // the transition page whose widgets are borrowed
    bool mPopQueued;                     // this page has asked to be popped
};

}  // namespace Tarrow
