// Tarrow::Screen_WorldSelect — the level-pack ("world") select (screen 531):
// every pack row of the save database as a tile of a horizontally swiped set.
//
// A tile shows the pack's artwork, frame, title and subtitle; a locked pack
// shows the locked artwork (scrolling slowly), a lock character, the locked
// text and how many more stars it needs. When the storyline's stars have
// reached a locked level pack's requirement the pack is unlocked in the save
// database at once, while the screen is built, and the unlock sequence plays:
// the set dollies to the pack, the lock characters play "PlainUnlock", the
// lock layer fades out over 1.5 s and the unlocked layer in. Widget events
// are ignored while the sequence waits and plays. Tapping an unlocked pack
// makes it the current pack and opens the door to the level select; a locked
// one (or a tile that is no level pack) jiggles. Also: the star total (300),
// achievements (211), collectibles (210), back (200), a hidden debug button
// (220), the rate prompt (dialogue ID 4) after the shell's network answer,
// and the promotional tile of a pack named "MORE_LUMORA".
//
// Layout "/Tarrow/Data/SN_WorldSelect.xml": the tube ids of Screen_TubeScreen,
// 100 the set, 110 its slider (hidden below 7 packs), the buttons above, the
// templates 1000 (pack button), 2000 title, 3000 subtitle, 4000 locked text,
// 5000 stars needed, 8000 lock stand, 9000 frame (6000, 7000 only hidden).
// A pack with ID n gets 11000 + n (its group), 12000 + n (lock layer),
// 13000 + n (unlocking layer), 10000 + n (locked button), 1000 + n, 2000 + n,
// 3000 + n, 4000 + n, 5000 + n, 8000 + n and 9000 + n. Pack IDs must be below
// 1000.
//
// Property list: "ReloadFonts", "UnlockPacksByWidgetID" or
// "UnlockPacksByPackIndex" (space-separated numbers, every one read),
// "DollyToPackIndex".
//
// A lock character that cannot play its unlock (no skeleton, no such
// animation) would leave the screen locked; when none of the listed packs can
// play it, the fade starts at once instead.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/Screen_TubeScreen.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Ostra {
class SkeletonActor;
class Widget_Group;
class Widget_ScrollableSet;
}  // namespace Ostra

namespace Tarrow {

class Screen_WorldSelect : public Screen_TubeScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kScrollSet = 100,
        kSlider = 110,
        kBackButton = 200,
        kCollectiblesButton = 210,
        kAchievementsButton = 211,
        kDebugButton = 220,
        kStarLabel = 300,
        kPackButtonBase = 1000,
        kTitleBase = 2000,
        kSubtitleBase = 3000,
        kLockedTextBase = 4000,
        kStarsNeededBase = 5000,
        kSpareTemplateA = 6000,
        kSpareTemplateB = 7000,
        kLockStandBase = 8000,
        kFrameBase = 9000,
        kLockedButtonBase = 10000,
        kTileGroupBase = 11000,
        kLockGroupBase = 12000,
        kUnlockGroupBase = 13000,
    };
    struct ButtonInfo {
        std::string name;          // PackName
        int index = -1;            // ordinal among the rows of the pack query
        bool unlocked = true;
        int starsRequired = 0;
        bool isLevelPack = true;
    };
    // The locked tile's texture scroll per update.
    static Ostra::Vector2 const LOCKED_TILE_SPEED;
    // Seconds of the lock/unlock cross-fade.
    static constexpr float kUnlockFadeSeconds = 1.5f;
    static char const* const kLockSkeleton;     // the lock character's skeleton file
    static char const* const kLockDescription;  // its actor description
    static char const* const kPromoPackName;    // "MORE_LUMORA"

    Screen_WorldSelect();
    // Deletes the lock characters.
    ~Screen_WorldSelect() override;

    // Jiggle curve, layout, message 33 {"ScreenName" 531}.
    void enter() override;
    // Hides the promotional zone (121).
    void exit() override;
    // Hides the promotional zone; held fingers stay.
    void beingStacked() override;
    // Message 33 again, and the promotional zone shown (119).
    void regainedTop() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Once: the main menu.
    void backKeyPressed() override;
    // The door has opened: the level select.
    void _nextScreen() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // Lock character events (AnimationEventCallbackParameters*): the end of
    // "plainunlock" starts the fade (see the header comment).
    void _animationEventCallback(void* data);
    // Starts the cross-fade once: one unlock sound, input free, lock
    // characters shrunk to nothing.
    void _startUnlockFade();

    Ostra::Widget_ScrollableSet* mScrollSet;  // widget 100; not owned
    std::map<int, ButtonInfo> mButtonInfos;    // by pack ID
    std::map<int, Ostra::SkeletonActor*> mLockActors;  // by pack ID; owned
    bool mNetworkStatusAsked;
    std::vector<std::pair<int, int>> mPacksToUnlock;  // (ordinal, pack ID)
    float mUnlockDelay;
    float mUnlockFade;
    int mDollyToPackIndex;
    // The jiggling tiles live in the base's mJiggleTimers under their group
    // id (11000 + n); finished entries stay there at 0.
    bool mInputLocked;
    Ostra::Vector2 mLockScale;
    int mAdBandHeight;
    // The promotional tile: its group (hidden and out of the set until the
    // shell has an advertisement for it) and its pack button id; -1 for none.
    Ostra::Widget_Group* mPromoGroup;
    int mPromoButtonId;
    bool mPromoInSet;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
    // Plays one sound of `group` (volume 1, pitch 1).
    virtual void _playSound(int group);

private:
    void _readPackList(std::string const& text, bool byWidgetId);
    void _buildPack(int ordinal, int packId, ButtonInfo const& info, bool shownUnlocked, bool unlockingNow,
                    std::string const& title, std::string const& subtitle, std::string const& lockedText,
                    std::string const& mainTexture, std::string const& frameTexture,
                    std::string const& lockedTexture, float& titleScale, float& textScale);
    Ostra::SkeletonActor* _makeLockActor(int packId, Ostra::Vector2 const& position);
    // The layout's template `id` as it was before any copy was made; null
    // when the layout has none.
    Ostra::Widget* _template(int id) const;
    void _startScrolling(int currentPackIndex, int lastPlayed);
    void _startLockUnlocks();
    void _updateFade(float dt);
    void _updateJiggles(float dt);
    void _placePromoZone(bool withSize);
    void _hidePromoZone();
    void _enableSet(bool enabled);

    // The tile templates by id, taken before the packs are copied from them.
    std::map<int, Ostra::Widget*> mTemplates;
};

}  // namespace Tarrow
