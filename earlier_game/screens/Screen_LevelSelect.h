// Kessel::Screen_LevelSelect — the earlier game's level grid for the current
// pack (screen 2; GameSettings::currentLevelPackName and currentStoryline).
//
// Each storyline has its own layout, character and music: 0 (the hero)
// "/Data/SN_LevelSelect.xml" with "MUDLIN_LS" and a lighting overlay (4000),
// 1 (Grumbo) "_Grumbo" with "GRUMBO_LS", poison bubbles, bobber star icons
// and music group 5, 2 (Lost) "_Lost" with a treasure chest, gift pictures
// and seaweed, 3 (Quorrel) "_Quorrel" with its own 0- and 1-star icons, one
// possible star a level, no bubbles and music group 8.
//
// Up to twenty level buttons (widgets 10 .. 29, list index i is widget i + 10;
// buttons 11 .. 29 take their look from the template button 10) are filled
// from the pack's LevelInfo rows in ID order (a bonus row after the ordinary
// row of the same ID): an unlocked level shows its number on the picture of
// its stars and the collectible found in it (501 + i over a starburst 600 + i,
// placed by widget 500); a locked level keeps the layout's locked look, a
// locked calendar level (Type 2) its calendar picture.
//
// Building the list also opens what has come due, and writes it: the pack's
// bonus level once every ordinary level holds three stars (hidden while
// locked; in the Lost storyline it rises out of the chest, which opens with
// sparkles and sound group 400), and a calendar level whose StartDate has come
// (Tarrow::CalendarLevels decides, with its test clock). An opened calendar
// level unwraps as a gift sprite after the screen has faded in, one after
// another, each with a chime and a burst of falling sparks, and its button
// grows back in. A calendar level past its non-zero EndDate shows locked
// while its row stays unlocked.
//
// A tap on an unlocked level makes it current and plays it through
// GameSettings::goPlayLevel on the next frame (the play screen replaces the
// stack); a tap on a locked one wiggles it, and for a calendar level shows its
// opening date in the full-screen alert ("DO_NOT_OPEN" as a strftime pattern,
// checked first: a translation that is not a safe date pattern gives way to a
// fixed one). Back (widget 1 or the back key) returns to the main menu: the
// world select the earlier game went back to is not part of the demo.
//
// A complete pack (every star) asks the platform whether sharing is possible
// (50, 57); replies 51 and 58 show the share buttons 200 and 201, whose taps
// ask for the connection (27) and share the pack (56 with the buttons faded
// out for the screenshot, or 61 then 63). An empty pack name turns the screen
// into the developers' level browser: it asks for a folder listing (3), lists
// sub-folders and level files (reply 4) in a scrolling group and reopens
// itself inside a folder ("Folder0".., "FolderSize").
//
// Every statement binds the pack and level names. Owned by the screen
// manager; the screen owns its character, sprites, particles and strands.
// Main thread only.
#pragma once

#include "earlier_game/screens/KesselDecorations.h"
#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ostra {
class SkeletonActor;
class Sprite;
class Widget_PushButton;
}  // namespace Ostra

namespace Kessel {

class Screen_LevelSelect : public KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kIconList = 0,
        kBackButton = 1,
        kStarCounter = 2,
        kFirstLevelButton = 10,
        kLastLevelButton = 29,
        kBonusPlace = 30,
        kBackground = 100,
        kSwayBack = 102,
        kSwayFront = 103,
        kTitle = 110,
        kTweetButton = 200,
        kFacebookButton = 201,
        kCollectibleTemplate = 500,
        kFirstCollectible = 501,
        kFirstStarburst = 600,
        kBrowserScroller = 699,
        kBrowserToggle = 700,
        kBrowserGroup = 701,
        kFirstBrowserEntry = 703,
        kLastBrowserEntry = 1703,
        kFirstGiftPicture = 3010,
        kChestFrontPlace = 3021,
        kChestLidPlace = 3022,
        kBonusStart = 3023,
        kBonusEnd = 3024,
        kFirstStrandBack = 3030,
        kFirstStrandFront = 3040,
        kLighting = 4000,
        kOpenCalendarsEarly = 99999,
        kOpenCalendarsEarlyToo = 999999,
    };
    // Messages of category 16 this screen sends or answers.
    enum MessageId : int {
        kAskFolder = 3,
        kFolderListing = 4,
        kAnalytics = 11,
        kAskConnection = 27,
        kConnectionReply = 28,
        kAskTwitter = 50,
        kTwitterReply = 51,
        kTweet = 56,
        kAskFacebook = 57,
        kFacebookReply = 58,
        kFacebookLoginReply = 60,
        kAskFacebookLogin = 61,
        kFacebookPost = 63,
        kRebuild = 76,
    };
    static constexpr int kMaxLevels = kLastLevelButton - kFirstLevelButton + 1;
    static char const* const mCalendarLevelIconTextures[3];
    static char const* const mCalendarLevelIconSprites[3];
    static char const* const mTreasureLidSprite;
    static char const* const mTreasureBodySprite;
    // Used when the translated date pattern is not one strftime may be given.
    static char const* const kFallbackDatePattern;
    // The hero's account at the start of a shared tweet.
    static char const* const kHeroHandle;

    // The layout, character and bubbles of one storyline (0 .. 3).
    struct StorylineLook {
        char const* layout;     // "LevelSelect..." (the part of "/Data/SN_<layout>.xml")
        char const* character;  // actor name, or null
        char const* skeleton;
        char const* animations;
        char const* bubbles[2];  // particle textures 0 and 1
    };
    static StorylineLook const& lookOf(int storyline);
    // The picture of an unlocked level with `stars` in `storyline`; null for
    // a star count without one (the layout's picture stays).
    static char const* starIcon(int storyline, int stars);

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

    // "FolderSize" (n > 0) with "Folder0" .. "Folder<n-1>": the level
    // browser's folder path. "MoveToPack" (int n): the play screen and the
    // results leave a pack's last level for the pack after it; the list opens
    // on pack n of the storyline (GameSettings::moveToPack) when that pack is
    // open, else stays on the pack just played.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override {}
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Widgets first, then the seaweed: half strength behind, full in front.
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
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
    // The share text of the pack titled `title`: the translated
    // "TRI_BOBBER_PACK_SHARE" with the title for %s; a tweet starts with the
    // hero's handle and ends with " #kesselhunt".
    static std::string shareText(std::string const& title, bool tweet);

    // Callbacks given to the engine (sprite animation events).
    void _spriteAnimationEventCallback(void* data);
    void _treasureSpriteAnimationEventCallback(void* data);

    // State the tests read.
    Ostra::SkeletonActor* mCharacter;
    std::vector<std::string> mLevelNames;
    std::vector<std::string> mLevelFiles;
    std::vector<bool> mLevelUnlocked;
    std::vector<int> mStarburstIds;
    Ostra::Vector2 mLevelButtonSize;
    float mLevelTextScale;
    float mWiggleTimer;
    int mWiggleWidgetId;
    bool mFacebookRequested;
    bool mTweetRequested;
    bool mShareActive;
    int mShareState;  // 0 idle, 1 fading out, 3 capture, 2 fading back in
    float mShareTimer;
    Ostra::Color mShareColor;
    std::unique_ptr<Ostra::ParticleSet> mParticles;  // bubbles, sparkles, gift sparks
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mParticleTextures;
    float mMusicFadeTimer;
    float mTotalTime;
    std::vector<Ostra::Sprite*> mGiftSprites;  // owned
    std::vector<float> mGiftTimers;
    std::vector<bool> mGiftDone;
    std::map<Ostra::Sprite*, Ostra::Widget*> mGiftButtons;
    float mUnlockDelay;
    int mCurrentGift;
    Ostra::Vector2 mGiftScaleEnd;
    Ostra::Vector2 mGiftScaleStart;
    Ostra::Sprite* mChestFront;  // owned
    Ostra::Sprite* mChestLid;    // owned
    Ostra::Widget* mRisingBonus;
    Ostra::Vector2 mBonusStartPos;
    Ostra::Vector2 mBonusEndPos;
    float mBonusRiseTime;
    int mBonusWidgetId;
    int mParticleLayer;
    float mBonusFadeTimer;
    int mBonusFadeWidgetId;
    Ostra::Color mLevelTextColor;
    std::vector<SeaweedStrand*> mStrandsBack;   // owned
    std::vector<SeaweedStrand*> mStrandsFront;  // owned
    std::vector<std::string> mFolderPath;
    std::vector<std::string> mSubFolders;

private:
    void _buildUI() override;
    using Tarrow::KSScreen::_finishedLoadingWidgets;
    void _finishedLoadingWidgets(bool loaded);
    void _copyTemplateButton();
    void _makeChest();
    void _loadLevelList();
    void _showLevel(int index, LevelEntry const& level, int collectible);
    void _addCollectible(int index, Ostra::Widget* button, int collectible);
    // A gift sprite over `button`. With `setScales` (the first gift of a load,
    // or of an early opening) it sets the gift scales first: the button's size
    // over the sprite's, the height divided by the calendar picture's aspect
    // unless `early`, and twice that.
    Ostra::Sprite* _makeGift(int index, Ostra::Widget_PushButton* button, bool setScales, bool early);
    // A calendar level opened at this load: its gift, and the button hidden until it has unwrapped.
    void _unwrapAsGift(int index, Ostra::Widget_PushButton* button);
    void _chestSparkles();
    void _fillHeader();
    void _makeStrands();
    void _tapLockedLevel(int widgetId);
    void _openCalendarLevelsEarly();
    void _playUnlockAnimationForSprite(int k);
    void _updateGifts(float dt);
    void _updateShare(float dt);
    void _addBubble();
    void _networkDialogue();
    // Level browser.
    void _askFolderListing();
    void _listFolder(Ostra::Message const& message);
    void _pickBrowserEntry(int widgetId);
    Ostra::Widget_PushButton* _button(int index);

    std::vector<LevelEntry> mLevels;
    Ostra::SharedPtr<Ostra::Curve> mBounceCurve;
    Ostra::SharedPtr<Ostra::Curve> mGrowCurve;
    bool mStartLevel;
    bool mStartUnlockAnimations;
    bool mGiftMadeThisLoad;
};

}  // namespace Kessel
