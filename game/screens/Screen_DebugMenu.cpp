/*
 * Runs the cheat panel: it loads a layout, lines the toggles up with their captions, slides the
 * panel in and out, and turns the ticked toggles into database writes. The property list has to
 * arrive before enter(), because the layout is chosen there. One signed timer, mSlideTimer, drives
 * both slides from update(), and the end of the slide out is what pops the screen. mIsLeaving is
 * shared by apply, next language and close, so the first of them to act shuts out the others.
 * Build information is asked for by message once the widgets exist and comes back through
 * messageRx().
 */
#include "game/screens/Screen_DebugMenu.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarrow {

namespace GameSettings {
// Lives outside the screen object, so a menu opened later can still show the toggle in the state
// last applied.
bool showFingerTexture = false;
}  // namespace GameSettings

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kBuildInfoRequest = 21;
int const kBuildInfoAnswer = 22;
int const kResetDatabase = 27;
int const kLanguageChanged = 69;

// Entry i is the text of caption 440 + i and so names toggle 420 + i. The order must follow the
// toggle ids, and the loop that hands the texts out has the count 7 written into it.
char const* const kCaptions[] = {
    "Reset Database.",          "Unlock all levels.",       "Zaduvuz all levels.", "Unlock all collectibles.",
    "Unlock all achievements.", "Show finger dot.",         "Complete all bonus levels",
};

// Gives null both for an id the layout lacks and for a widget of another type; the type check is
// what makes the static_cast valid. toggleOf() and groupOf() follow the same pattern, so callers
// test one pointer for both cases.
Ostra::Widget_Label* labelOf(Ostra::WidgetManager* manager, int id)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(widget) : nullptr;
}

Ostra::Widget_Toggle* toggleOf(Ostra::WidgetManager* manager, int id)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == Ostra::WT_TOGGLE ? static_cast<Ostra::Widget_Toggle*>(widget)
                                                                   : nullptr;
}

Ostra::Widget_Group* groupOf(Ostra::WidgetManager* manager, int id)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == Ostra::WT_GROUP ? static_cast<Ostra::Widget_Group*>(widget) : nullptr;
}

// Yields -1 when the settings table has no version row, so the label shows "DB Version: -1" in
// that case.
int databaseVersion()
{
    namespace S = DB::Settings;
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, S::Value, S::TABLE, DB::equalsArg(S::Name), "",
                                Ostra::SqlArgs{S::DatabaseVersion});
    return row.next() ? row.getIntAtIndex(0) : -1;
}

}  // namespace

Screen_DebugMenu::Screen_DebugMenu()
    : KSScreen(ST_DEBUG_MENU), Ostra::MessageReceiver(kGameMessages), mSlideTimer(kSlideSeconds), mShowVersion(false)
{
}

Screen_DebugMenu::~Screen_DebugMenu() = default;

void Screen_DebugMenu::enter()
{
    Ostra::Message view(kGameMessages, kAnalyticsMessage);
    view.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    view.mProperties.setValueForKey("location", Ostra::Property("screen_debug_menu"));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(view);
    _buildUI();
}

void Screen_DebugMenu::exit() {}

void Screen_DebugMenu::loadPropertyList(Ostra::PropertyList const& properties)
{
    // The key's presence is enough here, whatever its value, while "ShowVersion" must hold exactly
    // 1. _apply() and _nextLanguage() put this same key in the lists they pass to refreshStack().
    if (properties.keyExists("ReloadFonts")) {
        GameSettings::reloadGameFonts();
    }
    if (properties.keyExists("ShowVersion")) {
        mShowVersion = properties.intForKey("ShowVersion") == 1;
    }
}

void Screen_DebugMenu::_buildUI() { _loadLayout(mShowVersion ? "DebugMenu_Version" : "DebugMenu"); }

void Screen_DebugMenu::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::WidgetManager* manager = mWidgetManager;
    // Members join the group first, so that moving the group in _movePanel() carries them along.
    // Gaps in the id range are skipped.
    if (Ostra::Widget_Group* panel = groupOf(manager, kPanel)) {
        for (int id = kFirstPanelMember; id <= kLastPanelMember; ++id) {
            if (Ostra::Widget* widget = manager->getWidget(id)) {
                panel->addWidget(widget);
            }
        }
    }
    for (int i = 0; i < 7; ++i) {
        if (Ostra::Widget_Label* caption = labelOf(manager, kFirstCaption + i)) {
            caption->setText(kCaptions[i]);
        }
    }
    for (int id : {kFirstCaption + 7, kFirstCaption + 8}) {
        if (Ostra::Widget_Label* caption = labelOf(manager, id)) {
            caption->setText("");
        }
    }
    // Toggle and caption ids lie 20 apart: 420 pairs with 440 and 430 with 450. Each toggle takes
    // its caption's height and keeps its own X, and a row whose caption has no text is hidden as a
    // whole. This has to follow the setting of the captions, whose text decides it.
    for (int id = kResetToggle; id <= kLastToggle; ++id) {
        Ostra::Widget* toggle = manager->getWidget(id);
        Ostra::Widget_Label* caption = labelOf(manager, id + 20);
        if (!toggle || !caption) {
            continue;
        }
        Ostra::Vector2 const at = toggle->getLocalPosition();
        Ostra::Vector2 const captionAt = caption->getLocalPosition();
        // Through the widget slot: a panel member moves alone, its offset in
        // the group follows from where it stands when the panel next moves.
        toggle->applyPositionOffset(Ostra::Vector2(0.0f, captionAt.Y - at.Y));
        if (caption->getText().empty()) {
            toggle->setVisible(false);
            caption->setVisible(false);
        }
    }
    ScreenSettings::setTextToSmallestScale(manager, kFirstCaption, kLastCaption, -1);
    // _apply() writes this flag from the toggle every time, so the toggle must start out showing
    // the current state; otherwise applying some other cheat would switch the dot off.
    if (GameSettings::showFingerTexture) {
        if (Ostra::Widget_Toggle* dot = toggleOf(manager, kFingerDotToggle)) {
            dot->mOn = true;
        }
    }
    if (Ostra::Widget_Label* lines = labelOf(manager, kLinesLabel)) {
        lines->setTileAnimation(TC::LINES_TILE_SPEED);
    }
    // Sent last, when label 500 is already loaded and can take the answer.
    Ostra::Message request(kGameMessages, kBuildInfoRequest);
    request.mProperties.setValueForKey("verbose", Ostra::Property(1));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(request);
}

bool Screen_DebugMenu::messageRx(Ostra::Message const& message)
{
    if (message.mID != kBuildInfoAnswer) {
        return false;
    }
    if (Ostra::Widget_Label* info = labelOf(mWidgetManager, kBuildInfoLabel)) {
        std::string const text = message.mProperties.stringForKey("buildInfo") + "\n" +
                                 message.mProperties.stringForKey("version") + "\nDB Version: " +
                                 std::to_string(databaseVersion());
        info->setText(text);
    }
    return true;
}

void Screen_DebugMenu::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kApplyButton:
        _apply();
        break;
    case kCloseButton:
        backKeyPressed();
        break;
    case kNextLanguageButton:
        _nextLanguage();
        break;
    default:
        break;
    }
}

void Screen_DebugMenu::backKeyPressed()
{
    // Closing must wait for the slide in to end, since one timer serves both directions. The
    // negative value set below is what tells update() to slide out.
    if (mIsLeaving || mSlideTimer > 0.0f) {
        return;
    }
    mIsLeaving = true;
    mSlideTimer = -kSlideSeconds;
}

bool Screen_DebugMenu::_toggleOn(int id)
{
    Ostra::Widget_Toggle* toggle = toggleOf(mWidgetManager, id);
    return toggle && toggle->mOn;
}

void Screen_DebugMenu::_apply()
{
    // One rebuild only: a second press while the first is on its way would
    // queue the stack's screens twice.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    namespace L = DB::LevelInfo;
    namespace LP = DB::LevelPackInfo;
    namespace P = DB::PlayerData;
    int const key = DB::kSaveDatabaseKey;
    std::string const notBonus = std::string(L::PackName) + "<>'LP_BONUS'";
    Ostra::PropertyList refresh;

    // The reset comes before the other cheats, since a reset sent after them would undo what they
    // had written.
    if (_toggleOn(kResetToggle)) {
        Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kResetDatabase));
        Ostra::TextManager::mCurrentLanguage = GameSettings::systemLanguage;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kLanguageChanged));
        Ostra::AchievementManager::getInstancePtr()->resetAchievementProgress();
        refresh.setValueForKey("ReloadFonts", Ostra::Property(1));
    }
    // Bonus levels are left out by the pack-name condition; they have their own toggle further
    // down. Packs with a negative id stay as they are.
    if (_toggleOn(kUnlockToggle)) {
        Ostra::DatabaseManager::updateEntry(key, L::TABLE, std::string(L::Unlocked) + "=1", notBonus);
        Ostra::DatabaseManager::updateEntry(key, L::TABLE, std::string(L::TimesPlayed) + "=1", notBonus);
        Ostra::DatabaseManager::updateEntry(key, LP::TABLE, std::string(LP::Unlocked) + "=1",
                                            std::string(LP::ID) + ">=0");
    }
    if (_toggleOn(kStarsToggle)) {
        Ostra::DatabaseManager::updateEntry(key, L::TABLE, std::string(L::Stars) + "=3", "");
        Ostra::DatabaseManager::updateEntry(key, P::TABLE, std::string(P::EventValue) + "=1",
                                            DB::equalsArg(P::EventName), Ostra::SqlArgs{P::RateMePromptEligible});
        int const finished = Ostra::DatabaseManager::sumColAsInt(key, L::TimesFinished, L::TABLE, "");
        // The arguments are bound in order, first the new value, then the event name. With 12
        // finishes in total the stored value is 11; with none it is -1. The sum is read before the
        // bonus block below changes TimesFinished.
        Ostra::DatabaseManager::updateEntry(key, P::TABLE, DB::equalsArg(P::EventValue), DB::equalsArg(P::EventName),
                                            Ostra::SqlArgs{finished - 1, P::RateMePromptNumToPrompt});
    }
    if (_toggleOn(kCollectiblesToggle)) {
        Ostra::DatabaseManager::updateEntry(key, DB::CollectibleInfo::TABLE,
                                            std::string(DB::CollectibleInfo::Unlocked) + "=1", "");
    }
    if (_toggleOn(kAchievementsToggle)) {
        Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
        // Ids first: a report may not change the store, but the loop must not depend on that.
        std::vector<std::string> ids;
        for (Ostra::Achievement const& achievement : achievements->getAchievements()) {
            ids.push_back(achievement.id);
        }
        for (std::string const& id : ids) {
            achievements->reportAchievement(id, 100.0f, true);
        }
    }
    if (_toggleOn(kBonusToggle)) {
        Ostra::DatabaseManager::updateEntry(key, L::TABLE,
                                            std::string(L::TimesFinished) + "=1, " + L::TimesPlayed + "=1",
                                            std::string(L::PackName) + "='LP_BONUS'");
    }
    // Unlike the cheats above, this one is assigned in both directions: an unticked or missing
    // toggle turns the dot off.
    GameSettings::showFingerTexture = _toggleOn(kFingerDotToggle);
    ScreenSettings::refreshStack(refresh, 1, true);
}

void Screen_DebugMenu::_nextLanguage()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    GameSettings::nextLanguage();
    Ostra::PropertyList refresh;
    refresh.setValueForKey("ReloadFonts", Ostra::Property(1));
    ScreenSettings::refreshStack(refresh, 0, false);
}

float Screen_DebugMenu::slideEase(float timer)
{
    // Works on the size of the timer, so both slides share one curve. The factor 4 is 1 /
    // kSlideSeconds and must change with it: 0.25 s gives 1, 0.125 s gives 0.5, and longer times
    // are capped at 1.
    float const t = std::fabs(timer);
    if (t == 0.0f) {
        return 0.0f;
    }
    return 0.5f - 0.5f * float(std::cos(M_PI * double(std::min(1.0f, 4.0f * t))));
}

Ostra::Vector2 Screen_DebugMenu::slidePosition(float e, Ostra::Vector2 const& panel, Ostra::Vector2 const& screen)
{
    // For a 400 x 300 panel on a 1000 x 800 screen, e = 0 gives (200, 950) and e = 1 gives (800,
    // 650): up by the panel's height, and sideways by the width the panel leaves free.
    return Ostra::Vector2(panel.X * 0.5f + (screen.X - panel.X) * e, screen.Y + panel.Y * 0.5f - panel.Y * e);
}

void Screen_DebugMenu::_movePanel(float fromTimer, float toTimer)
{
    Ostra::Widget_Group* panel = groupOf(mWidgetManager, kPanel);
    if (!panel) {
        return;
    }
    Ostra::Vector2 const size = panel->getSize();
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // Only the difference of two curve points is applied, so the panel starts from where the
    // layout put it and the steps of a slide add up to the full distance however the frames fall.
    // Without a panel nothing moves, but the timer in update() still runs and the menu can still
    // close.
    Ostra::Vector2 const offset =
        slidePosition(slideEase(fromTimer), size, screen) - slidePosition(slideEase(toTimer), size, screen);
    panel->applyPositionOffset(offset);
}

void Screen_DebugMenu::update(float dt, bool)
{
    mWidgetManager->update(dt);
    if (mSlideTimer == 0.0f) {
        return;
    }
    if (mSlideTimer > 0.0f) {
        // Clamped at 0, so a long frame ends the slide exactly at rest. From 0.25 with dt 0.1 the
        // timer goes to 0.15, the eased value from 1 to about 0.65, and the panel rises by about
        // 0.35 of its height.
        float const next = std::max(0.0f, mSlideTimer - dt);
        _movePanel(mSlideTimer, next);
        mSlideTimer = next;
        return;
    }
    float next = mSlideTimer + dt;
    bool done = false;
    if (next >= 0.0f) {
        next = 0.0f;
        done = true;
    }
    // The arguments are swapped compared with the slide in, which turns the offset round: going
    // from -0.25 to -0.15 lowers the panel by the same 0.35 of its height.
    _movePanel(next, mSlideTimer);
    mSlideTimer = next;
    // The timer is already back at 0 here, so a further update() returns early and cannot pop a
    // second screen.
    if (done) {
        Ostra::ScreenManager::popScreen(false);
        Ostra::ScreenManager::commitScreenChanges();
    }
}

void Screen_DebugMenu::draw(int layer) { _drawWidgetPass(layer); }

}  // namespace Tarrow
