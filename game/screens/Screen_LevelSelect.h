// Tarrow::Screen_LevelSelect — the levels of the current pack (screen 517).
//
// Up to twenty numbered level buttons (300-319, one per LevelInfo row of
// GameSettings::currentLevelPackName by ID), the pack's title (110) and its
// earned / possible stars (100). A level shown unlocked carries its number
// and the icon of its stars; a locked one shows the locked look and jiggles
// when tapped; a found collectible adds a badge (400 + i) from the icon held
// by 390 + its texture index. Tapping an unlocked level opens the door; when
// the door has opened the level starts (GameSettings::goPlayLevel). Back
// (200, or the back key, once) returns to the world select. The newest
// level that can be opened (without a calendar or gift over it) shines.
//
// Entering unlocks the pack's first level by ID, so the first level is always
// playable. When every star of the pack is earned the screen asks the shell
// which share services exist (117, 53, 60) and shows 211 (Twitter) and 210
// (Facebook) as answered. 211 runs the tweet sequence (the buttons fade out,
// the shell captures the screen with message 59, they fade back in; widget
// events and the back button are off meanwhile); 210 asks for the network
// (29), then a login (64), then posts (67); offline it shows the network
// error dialogue (ID 6).
//
// Calendar levels (Type 2) open on a date (CalendarLevels.h): a waiting level
// wears a calendar sprite and shows the date in an alert when tapped; on the
// first visit at or after its StartDate the level is unlocked in the save
// database while the list is built and unwraps as a gift 0.25 s after the
// screen's transition has finished (or after its first update when it came
// without one); after a non-zero EndDate it shows locked again.
//
// Layout "/Tarrow/Data/SN_LevelSelect.xml": the tube ids of Screen_TubeScreen,
// the ids above, 399 the badge template, 390 + k the collectible icons,
// 600 + s the textures of a level with s stars and 604 those of a locked one.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/Screen_TubeScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {
class ParticleSet;
class Sprite;
class Widget;
class Widget_PushButton;
}  // namespace Ostra

namespace Tarrow {

class Screen_LevelSelect : public Screen_TubeScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kStarLabel = 100,
        kTitleLabel = 110,
        kBackButton = 200,
        kFacebookButton = 210,
        kTwitterButton = 211,
        kFirstLevelButton = 300,
        kLastLevelButton = 319,
        kCollectibleIconBase = 390,
        kBadgeTemplate = 399,
        kBadgeBase = 400,
        kStarTexturesBase = 600,
        kLockedTextures = 604,
    };
    static constexpr int kMaxLevels = 20;
    // Seconds from the end of the screen's transition to the first gift.
    static constexpr float kGiftDelay = 0.25f;
    // Seconds between the slow steps of the waiting calendars.
    static constexpr float kCalendarStep = 0.6f;
    static constexpr int kParticleCount = 50;
    // The network error's dialogue id.
    static constexpr int kNetworkErrorDialogueId = 6;

    struct ButtonInfo {
        std::string file;       // the level's Filename
        bool unlocked = false;  // shown unlocked: the level can be opened
    };

    // Calendar sprite files and the textures giving their aspect, by ordinal mod 3.
    static char const* const mCalendarLevelIconSprites[3];
    static char const* const mCalendarLevelIconTextures[3];

    Screen_LevelSelect();
    // Deletes the particles, the gift sprites and the calendar sprites.
    ~Screen_LevelSelect() override;

    // First level unlocked, particles, layout, message 33 {"ScreenName" 517}.
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Once: the world select.
    void backKeyPressed() override;
    // Phase 4 (the transition has finished) arms the gift delay.
    void notifyTransitionPhaseChange(unsigned phase) override;
    // The door has opened: the chosen level.
    void _nextScreen() override;
    bool messageRx(Ostra::Message const& message) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // Builds the level buttons from the save database.
    void _loadLevelList();
    // Gift `index` plays "open" and bursts particles over its button; a gift
    // that cannot play "open" counts as opened at once.
    void _playUnlockAnimationForSprite(int index);
    // Gift sprite events (SpriteAnimationEventCallbackParameters*): the end of
    // the running gift's "open" starts its fade and opens the next gift.
    void _spriteAnimationEventCallback(void* data);

    std::map<int, ButtonInfo> mButtonInfos;  // by ordinal (button 300 + ordinal)
    std::string mChosenLevelFile;
    std::vector<std::string> mLevelNames;    // Name by ordinal
    // Level buttons jiggle through the base's mJiggleTimers (by widget id).
    std::map<Ostra::Sprite*, float> mSpriteJiggles;
    bool mShareConnectPending;
    bool mShareBusy;
    int mShareState;  // 0 idle, 1 hiding, 3 sending, 2 showing again
    float mShareTimer;
    Ostra::Color mShareTextColour;
    std::vector<Ostra::Sprite*> mCalendarSprites;  // owned
    std::map<Ostra::Sprite*, float> mCalendarDelays;
    std::vector<Ostra::Sprite*> mGiftSprites;      // owned
    std::vector<float> mGiftTimes;
    std::vector<bool> mGiftOpened;
    std::map<Ostra::Sprite*, Ostra::Widget*> mGiftButtons;
    std::map<Ostra::Sprite*, Ostra::Widget*> mCalendarButtons;
    std::map<Ostra::Widget*, Ostra::Sprite*> mButtonSprites;
    float mGiftDelay;
    int mGiftIndex;
    Ostra::Vector2 mGiftEndScale;
    Ostra::Vector2 mGiftStartScale;
    Ostra::SharedPtr<Ostra::Curve> mGrowCurve;
    bool mStartGifts;
    Ostra::Vector2 mButtonFullSize;
    float mButtonTextScale;
    Ostra::ParticleSet* mParticles;  // owned
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mParticleTextures;
    int mParticleLayer;
    float mCalendarStepTimer;
    bool mCalendarOpenedThisVisit;
    // The level button that shines: the newest level that can be opened and
    // has no calendar or gift over it; -1 for none.
    int mShineButton;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
    // Plays one sound of `group` (volume 1, pitch 1).
    virtual void _playSound(int group);

private:
    // The date rules of a Type 2 row; returns whether it is shown unlocked.
    bool _applyCalendarRules(int ordinal, Ostra::Widget_PushButton* button, std::string const& name,
                             bool storedUnlocked, long long startDate, long long endDate);
    Ostra::Sprite* _makeCalendarSprite(int ordinal, Ostra::Widget_PushButton* button, bool opening);
    void _applyCalendarLockedLook(Ostra::Widget_PushButton* button);
    void _showCalendarAlert(long long startDate, Ostra::Widget* button);
    void _burstParticles(Ostra::Widget* button);
    // The scale that fits the sprite's longer side to the button.
    Ostra::Vector2 _fittedScale(Ostra::Sprite* sprite, Ostra::Widget* button) const;
    void _updateCalendars(float dt);
    void _updateGifts(float dt);
    void _growButton(Ostra::Widget* button, float c);
    void _updateShare(float dt);
    std::string _shareText(bool tweet) const;
};

}  // namespace Tarrow
