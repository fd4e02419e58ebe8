// Kessel::Screen_LevelSelect — the earlier game's level grid for the current
// pack (screen 2; GameSettings::currentLevelPackName and currentStoryline).
//
// Up to twenty level buttons (widgets 10 .. 29, list index i is widget i + 10)
// are filled from the pack's LevelInfo rows in ID order (a bonus row after the
// ordinary row of the same ID): an unlocked level shows its number on the
// picture of its stars ("/Textures/level_icon_<stars>.png") and the
// collectible found in it; a locked level keeps the layout's locked look.
// Building the list also opens what has come due, and writes it: the pack's
// bonus level once every ordinary level holds three stars, and a calendar
// level (Type 2) whose StartDate has come (Tarrow::CalendarLevels decides,
// with its test clock); an opened calendar level grows back in after the
// screen has faded in, one after another, each with a chime. A calendar
// level past its non-zero EndDate shows locked while its row stays unlocked.
//
// A tap on an unlocked level makes it current and plays it through
// GameSettings::goPlayLevel on the next frame (the play screen replaces the
// stack); a tap on a locked one wiggles it, and for a calendar level shows its
// opening date in the full-screen alert ("DO_NOT_OPEN" as a strftime pattern,
// checked first: a translation that is not a safe date pattern gives way to a
// fixed one). Back (widget 1 or the back key) returns to the main menu: the
// world select the earlier game went back to is not part of the demo.
//
// Other widgets of "/Data/SN_LevelSelect.xml": 2 star counter (collected /
// possible), 100 background tiled with the pack's TileTexture, 110 pack
// title, 500 the place and size of the collectible icons (501 + i, over a
// starburst 600 + i, made here).
//
// Bubbles rise from below the screen now and then (not in the fourth
// storyline). Every statement binds the pack and level names. Owned by the screen
// manager; main thread only.
#pragma once

#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostra {
class Widget_PushButton;
}

namespace Kessel {

class Screen_LevelSelect : public KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kBackButton = 1,
        kStarCounter = 2,
        kFirstLevelButton = 10,
        kLastLevelButton = 29,
        kBackground = 100,
        kTitle = 110,
        kCollectibleTemplate = 500,
        kFirstCollectible = 501,
        kFirstStarburst = 600,
        kOpenCalendarsEarly = 99999,
        kOpenCalendarsEarlyToo = 999999,
    };
    static constexpr int kMaxLevels = kLastLevelButton - kFirstLevelButton + 1;
    static char const* const mCalendarLevelIconTextures[3];
    // Used when the translated date pattern is not one strftime may be given.
    static char const* const kFallbackDatePattern;

    // What the grid shows for one listed level.
    struct LevelEntry {
        std::string name;
        std::string file;
        int stars = 0;
        bool unlocked = false;   // playable now
        bool calendar = false;   // Type 2
        bool opened = false;     // opened by this visit (bonus or calendar)
        bool isBonus = false;
        long long startDate = 0;
    };

    Screen_LevelSelect();
    ~Screen_LevelSelect() override;

    // "MoveToPack" (int n): the play screen and the results leave a pack's
    // last level for the pack after it; the list opens on pack n of the
    // storyline (GameSettings::moveToPack) when that pack is open, else
    // stays on the pack just played.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override {}
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void backKeyPressed() override;
    void notifyTransitionPhaseChange(unsigned phase) override;
    bool messageRx(Ostra::Message const& message) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    std::vector<LevelEntry> const& levels() const { return mLevels; }
    // True from a tap on an unlocked level until the next frame starts it.
    bool levelStartPending() const { return mStartLevel; }

    // `pattern` when every conversion in it is one of the plain date and time
    // fields (%a %A %b %B %d %e %H %I %j %m %M %p %S %y %Y %%), else kFallbackDatePattern.
    static std::string checkedDatePattern(std::string const& pattern);
    // The opening-date text of a calendar level: the checked pattern applied
    // to `startDate` read as UTC.
    static std::string dateAlertText(std::string const& pattern, long long startDate);

private:
    using Tarrow::KSScreen::_finishedLoadingWidgets;
    void _finishedLoadingWidgets();
    void _loadLevelList();
    void _showLevel(int index, LevelEntry const& level, int collectible);
    void _addCollectible(int index, Ostra::Widget* button, int collectible);
    void _fillHeader();
    void _tapLockedLevel(int widgetId);
    // A developer button (99999 or 999999) opens every locked calendar level
    // of the pack now; they grow back in as if their day had come.
    void _openCalendarLevelsEarly();
    void _updateGifts(float dt);
    void _addBubble();
    Ostra::Widget_PushButton* _button(int index);

    std::vector<LevelEntry> mLevels;
    std::vector<int> mStarburstIds;
    std::unique_ptr<Ostra::ParticleSet> mParticles;  // bubbles rising behind the grid
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mParticleTextures;
    Ostra::Vector2 mLevelButtonSize;
    Ostra::SharedPtr<Ostra::Curve> mBounceCurve;
    Ostra::SharedPtr<Ostra::Curve> mGrowCurve;
    float mWiggleTimer;
    int mWiggleWidgetId;
    bool mStartLevel;
    float mMusicFadeTimer;
    float mTotalTime;
    // Opened levels that grow back in, in list order.
    std::vector<int> mGiftIndexes;
    float mUnlockDelay;
    int mCurrentGift;
    float mGiftTime;
};

}  // namespace Kessel
