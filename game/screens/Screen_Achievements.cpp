/*
 * Builds a three-column list of achievements, one row per chapter, and lets the player start the
 * level that belongs to one not yet earned. Entering the screen loads a layout, and once that
 * succeeds its template widgets are copied for each achievement and a ButtonInfo is stored under
 * each button's id. A press looks up that entry, marks a new achievement as viewed and opens a
 * dialogue. A yes to that dialogue comes back as a message and starts a short countdown in update,
 * after which the level is started. mSelectedItem carries the choice between these steps and
 * points into mButtonInfos, so the entries must outlive it.
 */
#include "game/screens/Screen_Achievements.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kShowPlatformAchievements = 1;
int const kAnalyticsMessage = 13;
int const kDialogueYes = 14;
int const kBannerForScreen = 33;
// A question and answer pair: the question is sent once the list is built, and messageRx shows the
// platform button only if the answer reports an achievements UI.
int const kPlatformViewQuestion = 110;
int const kPlatformViewAnswer = 111;
// A yes sets the countdown to 3; the next updates make it 2, 1 and 0, and the level starts in the
// third.
int const kCountdownUpdates = 3;

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

// The file name, without folders, of the label's background texture; empty without one.
std::string backgroundName(Ostra::Widget_Label const* label)
{
    if (!label || !label->getBGTexture().get()) {
        return std::string();
    }
    return Ostra::StringHelper::removePath(label->getBGTexture()->getFileName());
}

}  // namespace

std::vector<std::string> Screen_Achievements::TAB_NAMES{"ACHIEVEMEMENTS"};

// Listens on the game message category and forwards to the page it belongs to. It holds a plain
// reference, so it must not outlive that page.
Screen_Achievements::SecondReceiver::SecondReceiver(Screen_Achievements& page)
    : Ostra::MessageReceiver(kGameMessages), mPage(page)
{
}

bool Screen_Achievements::SecondReceiver::messageRx(Ostra::Message const& message) { return mPage.messageRx(message); }

// Passing *this from the initializer list works because SecondReceiver's constructor only stores
// the reference and calls nothing on the unfinished page.
Screen_Achievements::Screen_Achievements()
    : Screen_ScrollGroup(ST_ACHIEVEMENTS), mSelectedItem(nullptr), mCountdown(0), mSecondReceiver(*this)
{
}

Screen_Achievements::~Screen_Achievements() = default;

void Screen_Achievements::enter()
{
    Screen_ScrollGroup::enter();
    Ostra::Message pageView(kGameMessages, kAnalyticsMessage);
    pageView.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    pageView.mProperties.setValueForKey("location", Ostra::Property("screen_achievements"));
    send(pageView);
    mTileSpeed = Ostra::Vector2(0.0f, 3.0f * TC::LINES_TILE_SPEED.Y);
    _buildUI();
    Ostra::Message banner(kGameMessages, kBannerForScreen);
    banner.mProperties.setValueForKey("ScreenName", Ostra::Property(static_cast<int>(ST_ACHIEVEMENTS)));
    send(banner);
}

void Screen_Achievements::exit() {}

void Screen_Achievements::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_Achievements::_buildUI() { _loadLayout("Achievements"); }

void Screen_Achievements::_finishedLoadingWidgets(void* data)
{
    // Without a loaded layout there are no templates to copy, so nothing is built and
    // _readyTransition is not called.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    namespace A = DB::Achievements;
    float const screenHeight = Ostra::ScreenCoord::sScreenSize.Y;

    mTabCount = 1;
    mTabNames = TAB_NAMES;
    Ostra::Vector2 spacing(0.0f, 0.0f);
    _setupWidgets(mTabCount, spacing);

    Ostra::Widget_PushButton* columns[3] = {_button(kItemColumn0), _button(kItemColumn1), _button(kItemColumn2)};
    int const columnIds[3] = {kItemColumn0, kItemColumn1, kItemColumn2};
    Ostra::Widget_Label* badgeTemplate = _label(kBadgeTemplate);
    Ostra::Widget_Label* titleTemplate = _label(kRowTitleTemplate);
    Ostra::Widget_Label* separatorTemplate = _label(kSeparatorTemplate);
    // Unearned achievements all show the picture of this layout label, so their own image is not
    // given away. Only the file name is kept because the copy helpers put "/Tarrow/Textures/" in
    // front.
    std::string const unearnedImage = backgroundName(_label(kUnearnedPicture));
    std::string const separatorImage = backgroundName(separatorTemplate);
    // The badge's place relative to the first column's button, measured once on the templates and
    // reused for each item. It is zero when either template is missing.
    Ostra::Vector2 const badgeShift =
        badgeTemplate && columns[0] ? badgeTemplate->getLocalPosition() - columns[0]->getLocalPosition()
                                    : Ostra::Vector2(0.0f, 0.0f);

    std::map<Ostra::Widget*, int> itemTabs;
    std::vector<Ostra::Achievement> const& achievements = Ostra::AchievementManager::getInstancePtr()->getAchievements();
    for (size_t i = 0; i < achievements.size(); ++i) {
        Ostra::Achievement const& achievement = achievements[i];
        int const n = static_cast<int>(i);
        std::string levelFile;
        // The defaults cover an achievement without a database row: it counts as viewed, so it
        // gets no badge, and it has no level to offer.
        bool viewed = true;
        Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, DB::columnList({A::LevelFile, A::HasViewed}), A::TABLE,
                                    DB::equalsArg(A::ID), "", Ostra::SqlArgs{achievement.id});
        if (row.next()) {
            levelFile = row.getStringAtIndex(0);
            viewed = row.getBoolAtIndex(1);
        }
        // Three achievements make a row, and the row is also the chapter index. Achievement 7
        // falls in row 2, column 1, and its title comes from chapter index 2.
        int const r = n / 3;
        int const c = n % 3;
        bool const earned = achievement.percentComplete >= 100.0f;
        std::string const body = earned ? achievement.earnedDescription : achievement.preEarnedDescription;
        std::string const image = earned ? Ostra::StringHelper::removePath(achievement.image) : unearnedImage;
        Ostra::Vector2 const offset(spacing.X, spacing.Y + 0.01f * screenHeight * static_cast<float>(r));

        // The added 1 keeps the first copy off the template's own id: achievement 7 becomes
        // kItemColumn1 + 8. The badge uses the same n + 1, which lets _pressItem find it again
        // from the stored index.
        int const itemId = columnIds[c] + n + 1;
        Ostra::Widget_PushButton* item =
            ScreenSettings::copyAndFormatButton(columns[c], itemId, r, offset, "", image, "", false, true);
        // A null copy leaves no entry in mButtonInfos and also skips the badge, title and
        // separator. Past this point the column template is known to exist, so its layer can be
        // read.
        if (!item) {
            continue;
        }
        item->setLayer(columns[c]->getLayer());
        itemTabs[item] = 0;

        bool isNew = false;
        if (earned && !viewed) {
            if (Ostra::Widget_Label* badge = ScreenSettings::copyAndFormatLabel(
                    badgeTemplate, kBadgeTemplate + n + 1, 0, Ostra::Vector2(0.0f, 0.0f), "", "", false, false, true)) {
                // Placed from the finished button rather than by the helper's offset and index,
                // which are zero here, so the badge follows the button wherever its row put it.
                badge->setLocalPosition(item->getLocalPosition() + badgeShift);
                badge->_setTextTopLeft();
                badge->setLayer(badgeTemplate->getLayer());
                itemTabs[badge] = 0;
                // Set only when a badge was really made; _pressItem writes HasViewed only for such
                // items.
                isNew = true;
            }
        }
        mButtonInfos[itemId] = ButtonInfo(n, earned, isNew, achievement.id, body, image, levelFile);

        // Runs once per row, at n = 0, 3, 6 and so on, so the title ids are kRowTitleTemplate + 1,
        // + 4, + 7. The chapter title is used as returned, without localization.
        if (c == 0) {
            if (Ostra::Widget_Label* title =
                    ScreenSettings::copyAndFormatLabel(titleTemplate, kRowTitleTemplate + n + 1, r, offset,
                                                       GameSettings::getChapterTitle(r), "", false, false, false)) {
                title->setLayer(titleTemplate->getLayer());
                itemTabs[title] = 0;
            }
            // The first row has nothing above it to be separated from.
            if (r >= 1) {
                if (Ostra::Widget_Label* separator =
                        ScreenSettings::copyAndFormatLabel(separatorTemplate, kSeparatorTemplate + n + 1, r, offset, "",
                                                           separatorImage, false, false, true)) {
                    separator->setLayer(separatorTemplate->getLayer());
                    itemTabs[separator] = 0;
                }
            }
        }
    }

    // Sent once the layout is loaded, so the answer can find the platform button in the widget
    // manager.
    send(Ostra::Message(kGameMessages, kPlatformViewQuestion));
    _finalizeWidgets(mTabCount, itemTabs);
    _updateTabs();
    _readyTransition();
}

void Screen_Achievements::update(float dt, bool isTop)
{
    Screen_ScrollGroup::update(dt, isTop);
    // Counts on each update whether or not this screen is on top. The level starts exactly once,
    // on the step from 1 to 0.
    if (mCountdown > 0) {
        --mCountdown;
        if (mCountdown == 0) {
            _startChosenLevel();
        }
    }
}

void Screen_Achievements::_startChosenLevel()
{
    if (!mSelectedItem) {
        return;
    }
    namespace L = DB::LevelInfo;
    // Stays false when the level file has no row; goPlayLevel is still called and is given that
    // state.
    bool unlocked = false;
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, L::Unlocked, L::TABLE, DB::equalsArg(L::Filename), "",
                                Ostra::SqlArgs{mSelectedItem->levelFile});
    if (row.next()) {
        unlocked = row.getBoolAtIndex(0);
    }
    GameSettings::goPlayLevel(mSelectedItem->levelFile, unlocked);
}

void Screen_Achievements::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    // A single tab cannot be switched, so it takes no focus, in line with handleEvent, which
    // ignores presses on it. Other widgets go on to KSScreen.
    if (mTabCount == 1 && widget) {
        int const id = widget->getWidgetNameAsInt();
        if (id >= kFirstTab && id <= kLastTab) {
            return;
        }
    }
    KSScreen::handleFocus(widget, event);
}

bool Screen_Achievements::messageRx(Ostra::Message const& message)
{
    if (message.mID == kDialogueYes) {
        // Yes messages from other dialogues arrive here too, so the ID must be the one _pressItem
        // put in its dialogue. The default of -1 stands for a message without an ID.
        if (message.mProperties.intForKey("ID", -1) == kDialogueId && mSelectedItem) {
            mCountdown = kCountdownUpdates;
            return true;
        }
        return false;
    }
    if (message.mID == kPlatformViewAnswer) {
        if (message.mProperties.intForKey("hasAchievementsUI") == 1) {
            if (Ostra::Widget* button = mWidgetManager->getWidget(kPlatformViewButton)) {
                button->setVisible(true);
            }
        }
        return true;
    }
    return false;
}

void Screen_Achievements::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    // Once a level start is pending, further presses are dropped, so mSelectedItem cannot change
    // before _startChosenLevel reads it.
    if (mCountdown > 0) {
        return;
    }
    if (widgetId == kPlatformViewButton) {
        send(Ostra::Message(kGameMessages, kShowPlatformAchievements));
    } else if (widgetId == kBackButton) {
        backKeyPressed();
    } else if (widgetId >= kFirstTab && widgetId <= kLastTab) {
        if (mTabCount != 1) {
            mCurrentTab = widgetId - kFirstTab;
            _updateTabs();
        }
    } else {
        _pressItem(widgetId);
    }
}

void Screen_Achievements::_pressItem(int id)
{
    // Ids that belong to no item, such as plain layout widgets, are not in the map and end here.
    auto found = mButtonInfos.find(id);
    if (found == mButtonInfos.end()) {
        return;
    }
    ButtonInfo& item = found->second;
    // Points at the entry inside the map, not at a copy. Set before the dialogue opens, because
    // messageRx accepts a yes only with an item selected.
    mSelectedItem = &item;
    if (item.isNew) {
        namespace A = DB::Achievements;
        Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, A::TABLE, std::string(A::HasViewed) + "=1",
                                            DB::equalsArg(A::ID), Ostra::SqlArgs{item.header});
        if (Ostra::Widget* badge = mWidgetManager->getWidget(kBadgeTemplate + item.index + 1)) {
            badge->setVisible(false);
        }
    }

    Ostra::PropertyList dialogue;
    // Only an unearned achievement with a level offers to try it now. An earned one, or one
    // without a level, gets dialogue type 0 and no button texts.
    if (!item.levelFile.empty() && !item.unlocked) {
        dialogue.setValueForKey("YesText", Ostra::Property(Ostra::TextManager::getString("TRY_NOW")));
        dialogue.setValueForKey("NoText", Ostra::Property(Ostra::TextManager::getString("OK")));
        dialogue.setValueForKey("DialogueType", Ostra::Property(1));
    } else {
        dialogue.setValueForKey("DialogueType", Ostra::Property(0));
    }
    dialogue.setValueForKey("ID", Ostra::Property(kDialogueId));
    // The header is the achievement's id, which serves both as the database key above and as the
    // text key here.
    dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString(item.header)));
    dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString(item.body)));
    if (item.unlocked) {
        // The image was stored without folders, so the path is put back. Unearned items show no
        // image in the dialogue.
        dialogue.setValueForKey("Image", Ostra::Property("/Tarrow/Textures/" + item.image));
    }
    ScreenSettings::goDialogue(dialogue);
    mJiggleTimers[id] = TC::JIGGLE_DURATION;
}

}  // namespace Tarrow
