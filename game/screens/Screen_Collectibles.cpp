/*
 * Builds the collectibles album from the save database and reacts to presses in it. Once the
 * layout has loaded, a single pass over the collectible rows copies template widgets into rows of
 * three per tab, and each full row gets a button for a bonus level. The pass records every
 * button's meaning in mButtonInfos and every copied widget's tab in a map, which is handed to the
 * scroll group at the end. Presses are later resolved through mButtonInfos alone. Building also
 * writes: a newly completed row unlocks its level in the database.
 */
#include "game/screens/Screen_Collectibles.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/LabelTextHelpers.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kBannerForScreen = 33;
float const kExtraLevelRows = 2.6f;

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

// Gives the bare file name, since the texture folder is put in front again where a texture is
// fetched by name. No texture gives an empty name.
std::string fileNameOf(Ostra::SharedPtr<Ostra::Texture> const& texture)
{
    return texture.get() ? Ostra::StringHelper::removePath(texture->getFileName()) : std::string();
}

// dynamic_cast turns null and non-label widgets alike into null, so any lookup result can be
// passed in directly.
std::string backgroundName(Ostra::Widget* widget)
{
    auto* label = dynamic_cast<Ostra::Widget_Label*>(widget);
    return label ? fileNameOf(label->getBGTexture()) : std::string();
}

Ostra::Widget_PushButton* buttonOf(Ostra::Widget* widget) { return dynamic_cast<Ostra::Widget_PushButton*>(widget); }

}  // namespace

char const* const Screen_Collectibles::kExtraLevel = "/Tarrow/Levels/s2_rollercoaster_the_level";

// The index is the collectible's type, so the order must match the Type values in the database.
// The size also limits which types get a tab.
std::vector<std::string> Screen_Collectibles::TAB_NAMES{"COLLECTION", "VEXOTRONS"};

// Registers for the game's message category and hands what arrives to the page. It holds a
// reference, so it must not outlive the page; as a member of the page it does not.
Screen_Collectibles::SecondReceiver::SecondReceiver(Screen_Collectibles& page)
    : Ostra::MessageReceiver(kGameMessages), mPage(page)
{
}

bool Screen_Collectibles::SecondReceiver::messageRx(Ostra::Message const& message) { return mPage.messageRx(message); }

Screen_Collectibles::Screen_Collectibles() : Screen_ScrollGroup(ST_COLLECTIBLES), mSecondReceiver(*this)
{
    mWidgetManager->mMultiTouch = true;
}

Screen_Collectibles::~Screen_Collectibles() = default;

void Screen_Collectibles::loadPropertyList(Ostra::PropertyList const& list)
{
    // Without the key the current tab stays as it was.
    if (list.keyExists("CurrentTabValue")) {
        mCurrentTab = list.intForKey("CurrentTabValue");
    }
}

void Screen_Collectibles::enter()
{
    // The base class goes first, and the tile speed is set before the layout is requested, so both
    // are in place when _finishedLoadingWidgets runs.
    Screen_ScrollGroup::enter();
    Ostra::Message pageView(kGameMessages, kAnalyticsMessage);
    pageView.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    pageView.mProperties.setValueForKey("location", Ostra::Property("screen_collectibles"));
    send(pageView);
    mTileSpeed = TC::LINES_TILE_SPEED;
    _buildUI();
    Ostra::Message banner(kGameMessages, kBannerForScreen);
    banner.mProperties.setValueForKey("ScreenName", Ostra::Property(static_cast<int>(ST_COLLECTIBLES)));
    send(banner);
}

// The base class's exit is not called from here, so closing this page leaves that work undone by
// design of the override.
void Screen_Collectibles::exit() {}

// Returns false for every message, whichever of the two receivers brought it.
bool Screen_Collectibles::messageRx(Ostra::Message const&) { return false; }

// Types 0 and 1 have their own name texts; other types use the base name itself as the key. With
// base name "X", type 1 gives "NAME_X" and type 2 gives "X".
std::string Screen_Collectibles::headerKey(int type, std::string const& baseName)
{
    return type == 0 || type == 1 ? "NAME_" + baseName : baseName;
}

// Follows the same scheme as headerKey, but types 0 and 1 differ: "X" gives "PERSONALITY_X" for
// type 0 and "PURPOSE_X" for type 1.
std::string Screen_Collectibles::bodyKey(int type, std::string const& baseName)
{
    if (type == 0) {
        return "PERSONALITY_" + baseName;
    }
    return type == 1 ? "PURPOSE_" + baseName : baseName;
}

void Screen_Collectibles::_buildUI() { _loadLayout("Collectibles"); }

void Screen_Collectibles::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    namespace C = DB::CollectibleInfo;

    // One tab per type with a title; types outside 0 .. titles - 1 have no
    // tab, counter or placeholders, so they stay out of the album.
    int const titles = static_cast<int>(TAB_NAMES.size());
    // Counts distinct types, so rows of types 0, 1, 1 and 5 give 2 tabs. The count is then used as
    // an upper bound for the type, which requires the types to run from 0 without gaps.
    mTabCount = Ostra::DatabaseManager::sumColAsInt(
        DB::kSaveDatabaseKey, std::string("SELECT COUNT(DISTINCT ") + C::Type + ") FROM " + C::TABLE + " WHERE " +
                                  C::Type + " >= 0 AND " + C::Type + " < ?",
        Ostra::SqlArgs{titles});
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG,
                          "[Screen_Collectibles] _finishedLoadingWidgets:Current Tab:%d\n", mCurrentTab);

    // The minimum keeps the end of the range inside TAB_NAMES.
    mTabNames.assign(TAB_NAMES.begin(), TAB_NAMES.begin() + std::min(mTabCount, titles));
    Ostra::Vector2 spacing(0.0f, 0.0f);
    // The row copies and the extra button's offset below are placed with spacing, so this call
    // must come before them.
    _setupWidgets(mTabCount, spacing);

    // Placeholder pictures, read by 3 x type + column from the labels the
    // layout has: after a missing label the later ones move up a place, and
    // the places past the end have none (the item keeps its template's picture).
    std::vector<std::string> placeholders;
    for (int t = 0; t < mTabCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            if (Ostra::Widget* label = mWidgetManager->getWidget(kFirstPlaceholder + 3 * t + k)) {
                // A widget that is there but is not a label still takes its place, with an empty
                // name.
                placeholders.push_back(backgroundName(label));
            }
        }
    }
    if (Ostra::Widget* bonusLabel = mWidgetManager->getWidget(kBonusLabelTemplate)) {
        bonusLabel->setVisible(false);
    }

    // Column c selects both the template to copy and the id range of the copy, so the two arrays
    // must keep the same order.
    Ostra::Widget_PushButton* columns[3] = {_button(kItemColumn0), _button(kItemColumn1), _button(kItemColumn2)};
    int const columnIds[3] = {kItemColumn0, kItemColumn1, kItemColumn2};
    Ostra::Widget_Label* badgeTemplate = _label(kBadgeTemplate);
    Ostra::Widget_Label* rowTemplate = _label(kRowLabelTemplate);
    Ostra::Widget_Label* separatorTemplate = _label(kSeparatorTemplate);
    std::string const separatorImage = backgroundName(separatorTemplate);

    // One counter per tab gives an item its place in the grid. The maximum matters because a
    // negative count would turn into a huge size_t.
    std::vector<int> counters(static_cast<size_t>(std::max(mTabCount, 0)), 0);
    // rowComplete, lastLevel and position follow the order of the database rows and are not kept
    // per tab, so the three entries of an album row have to arrive one after another.
    bool rowComplete = false;
    std::string lastLevel;
    int position = 0;
    std::map<Ostra::Widget*, int> itemTabs;

    // The index numbers used below follow this column list; inserting a column in the middle means
    // renumbering them.
    Ostra::DatabaseIterator rows(
        DB::kSaveDatabaseKey,
        DB::columnList({C::ID, C::Unlocked, C::HasViewed, C::Type, C::IconTexture, C::FullTexture, C::BaseName,
                        C::LevelFile}),
        C::TABLE, "", "", Ostra::SqlArgs{});
    while (rows.next()) {
        int const id = rows.getIntAtIndex(0);
        bool const found = rows.getBoolAtIndex(1);
        bool const viewed = rows.getBoolAtIndex(2);
        int const t = rows.getIntAtIndex(3);
        std::string const fullTexture = rows.getStringAtIndex(5);
        std::string const baseName = rows.getStringAtIndex(6);
        std::string const levelFile = rows.getStringAtIndex(7);
        // Must come before the counter is read, since t is its index. A skipped entry advances
        // neither the counter nor position, so it leaves no hole in the grid.
        if (t < 0 || t >= mTabCount) {
            Ostra::Logger::printf("ZKT", Ostra::Logger::SV_WARN,
                                  "[Screen_Collectibles] collectible %d has type %d, which has no tab\n", id, t);
            continue;
        }
        // The fifth collectible of type 1 has n = 4, which gives row 1, column 1 and placeholder 3
        // * 1 + 1 = 4.
        int const n = counters[static_cast<size_t>(t)];
        int const r = n / 3;
        int const c = n % 3;
        size_t const placeholder = static_cast<size_t>(3 * t + c);
        std::string const icon = found                               ? rows.getStringAtIndex(4)
                                 : placeholder < placeholders.size() ? placeholders[placeholder]
                                                                     : std::string();
        // Only one entry of a row needs to name the level: the last name seen is the one passed on
        // when the row's third entry is reached.
        if (!levelFile.empty()) {
            lastLevel = levelFile;
        }

        // The added 1 keeps collectible 0 from taking the id of the template itself. Badges, row
        // labels and separators are numbered the same way.
        int const itemId = columnIds[c] + id + 1;
        if (Ostra::Widget_PushButton* item =
                ScreenSettings::copyAndFormatButton(columns[c], itemId, r, spacing, "", icon, "", false, true)) {
            item->setLayer(columns[c]->getLayer());
            // Each copied widget is entered with its tab; _finalizeWidgets receives the complete
            // map after the loop.
            itemTabs[item] = t;
            bool isNew = false;
            if (found && !viewed) {
                if (Ostra::Widget_Label* badge =
                        ScreenSettings::copyAndFormatLabel(badgeTemplate, kBadgeTemplate + id + 1, 0,
                                                           Ostra::Vector2(0.0f, 0.0f), "", "", false, false, true)) {
                    Ostra::Vector2 const at = item->getLocalPosition();
                    Ostra::Vector2 const itemSize = item->getSize();
                    Ostra::Vector2 const badgeSize = badge->getSize();
                    // Lines the badge up with two edges of the item, taking positions as centres.
                    // An item at (100, 200) of size 80 x 80 with a 20 x 20 badge puts the badge at
                    // (70, 230).
                    badge->setLocalPosition(Ostra::Vector2(at.X - itemSize.X / 2.0f + badgeSize.X / 2.0f,
                                                           at.Y + itemSize.Y / 2.0f - badgeSize.Y / 2.0f));
                    badge->_setTextTopLeft();
                    badge->setLayer(badgeTemplate->getLayer());
                    itemTabs[badge] = t;
                    // The open tab needs no marker, since its badges are in view. For another tab
                    // the marker stays until handleEvent opens that tab.
                    if (t != mCurrentTab) {
                        if (Ostra::Widget* marker = mWidgetManager->getWidget(kFirstTabMarker + t)) {
                            marker->setVisible(true);
                        }
                    }
                    // Set only when the badge was really made, so _pressItem stores HasViewed just
                    // for items that carried one.
                    isNew = true;
                }
            }
            // The level file is left empty even when the database row names one. That is how
            // _pressItem tells a collectible, which opens a dialogue, from a bonus button, which
            // starts a level.
            mButtonInfos[itemId] =
                ButtonInfo(id, found, isNew, headerKey(t, baseName), bodyKey(t, baseName), fullTexture, "");
        }

        // The first column starts the value afresh and the others can only lower it: found, found,
        // missing ends as false.
        rowComplete = c == 0 ? found : rowComplete && found;

        if (c == 0) {
            if (Ostra::Widget_Label* label = ScreenSettings::copyAndFormatLabel(
                    rowTemplate, kRowLabelTemplate + id + 1, r, spacing, "", "", false, false, false)) {
                label->setText("");
                label->setLayer(rowTemplate->getLayer());
                itemTabs[label] = t;
            }
            // A separator stands between rows, so the first row of a tab has none.
            if (r >= 1) {
                if (Ostra::Widget_Label* separator =
                        ScreenSettings::copyAndFormatLabel(separatorTemplate, kSeparatorTemplate + id + 1, r, spacing,
                                                           "", separatorImage, false, false, true)) {
                    separator->setLayer(separatorTemplate->getLayer());
                    itemTabs[separator] = t;
                }
            }
        }
        // Only a row with three entries gets a bonus button: with 7 collectibles in a tab, rows 0
        // and 1 have one and the last row has none.
        if (c == 2) {
            _addBonusButton(position, r, id, t, rowComplete, lastLevel, spacing, itemTabs);
        }
        ++counters[static_cast<size_t>(t)];
        ++position;
    }

    if (Ostra::Widget* extra = mWidgetManager->getWidget(kExtraLevelButton)) {
        // The pointer is still used after the removal: the button is moved by 2.6 rows, hidden and
        // entered under tab 0. With a spacing of 100 in y the shift is 260.
        mWidgetManager->removeWidget(extra);
        extra->applyPositionOffset(spacing * kExtraLevelRows);
        extra->setVisible(false);
        itemTabs[extra] = 0;
    }

    // Needs every widget entered in itemTabs, so it follows the loop and the extra button; the
    // tabs are updated after it.
    _finalizeWidgets(mTabCount, itemTabs);
    _updateTabs();
    _readyTransition();
}

// Adds the button and label that close a full row. The button is dressed by copying pictures from
// one of three model buttons in the layout: locked, never finished or finished.
void Screen_Collectibles::_addBonusButton(int position, int row, int collectibleId, int tab, bool rowComplete,
                                          std::string const& level, Ostra::Vector2 const& spacing,
                                          std::map<Ostra::Widget*, int>& itemTabs)
{
    namespace L = DB::LevelInfo;
    // position grows with each accepted collectible over all tabs, so bonus ids do not repeat
    // between tabs. The first full row arrives with position 2 and gets kBonusTemplate + 3.
    int const id = kBonusTemplate + position + 1;
    // There is no collectible behind this button, hence index -1; isNew is false, so the index is
    // not used in a database update. The level file makes _pressItem treat it as a level button.
    mButtonInfos[id] = ButtonInfo(-1, rowComplete, false, "", "", "", level);

    Ostra::Widget_PushButton* locked = buttonOf(mWidgetManager->getWidget(kBonusLookLocked));
    // The locked look is the starting point and stays when the row is incomplete or the level has
    // no database entry.
    std::string normal = locked ? fileNameOf(locked->getNormalTexture()) : std::string();
    std::string highlight = normal;
    std::string text;
    if (rowComplete) {
        // Rows count from 0 inside but from 1 on the button, so row 0 shows "1".
        text = Ostra::StringHelper::intToStr(row + 1);
        Ostra::DatabaseIterator levelRow(DB::kSaveDatabaseKey, DB::columnList({L::TimesFinished, L::Unlocked}),
                                         L::TABLE, DB::equalsArg(L::Filename), "", Ostra::SqlArgs{level});
        if (levelRow.next()) {
            int const look = levelRow.getIntAtIndex(0) >= 1 ? kBonusLookFinished : kBonusLookNeverFinished;
            if (Ostra::Widget_PushButton* dress = buttonOf(mWidgetManager->getWidget(look))) {
                normal = fileNameOf(dress->getNormalTexture());
                highlight = fileNameOf(dress->getHilightTexture());
            }
            // Runs once per level: the update sets Unlocked to 1, so the next time the page is
            // built this branch is skipped and the achievement is not reported again.
            if (levelRow.getIntAtIndex(1) == 0) {
                Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, L::TABLE, std::string(L::Unlocked) + "=1",
                                                    DB::equalsArg(L::Filename), Ostra::SqlArgs{level});
                Ostra::AchievementManager::getInstancePtr()->reportAchievement("ACH_ONE_BONUS", 100.0f, true);
            }
        } else {
            // Without a level entry the button keeps the locked picture and shows no number.
            text.clear();
        }
    }

    Ostra::Widget_PushButton* bonusTemplate = _button(kBonusTemplate);
    if (Ostra::Widget_PushButton* button =
            ScreenSettings::copyAndFormatButton(bonusTemplate, id, row, spacing, text, normal, "", false, false)) {
        // The copy was given only the normal picture, so the highlight is fetched separately; with
        // no name there is nothing to fetch.
        if (!highlight.empty()) {
            button->setHilightTexture(Ostra::TextureManager::getManager()->getTexture(
                LabelText::kTextureFolder + highlight, Ostra::SharedPtr<Ostra::Callback>(),
                Ostra::FileManager::PP_USE_TAGS, false));
            button->_applyTile();
        }
        button->setLayer(bonusTemplate->getLayer());
        itemTabs[button] = tab;
    }

    Ostra::Widget_Label* labelTemplate = _label(kBonusLabelTemplate);
    if (Ostra::Widget_Label* label =
            ScreenSettings::copyAndFormatLabel(labelTemplate, kBonusLabelTemplate + collectibleId + 1, row, spacing, "",
                                               backgroundName(labelTemplate), false, false, true)) {
        label->setLayer(labelTemplate->getLayer());
        itemTabs[label] = tab;
    }
}

void Screen_Collectibles::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    // With a single tab its button has nothing to switch to, so returning here keeps the base
    // class's focus handling away from it. Other widgets still get it.
    if (mTabCount == 1 && widget) {
        int const id = widget->getWidgetNameAsInt();
        if (id >= kFirstTab && id <= kLastTab) {
            return;
        }
    }
    KSScreen::handleFocus(widget, event);
}

void Screen_Collectibles::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kBackButton) {
        if (Ostra::Widget* extra = mWidgetManager->getWidget(kExtraLevelButton)) {
            extra->setVisible(false);
        }
        backKeyPressed();
    } else if (widgetId >= kFirstTab && widgetId <= kLastTab) {
        // The tab must be set before _updateTabs runs, and the marker lookup uses the new value.
        // Opening a tab clears its marker even if its new items have not been pressed.
        mCurrentTab = widgetId - kFirstTab;
        _updateTabs();
        if (Ostra::Widget* marker = mWidgetManager->getWidget(kFirstTabMarker + mCurrentTab)) {
            marker->setVisible(false);
        }
    } else if (widgetId == kExtraLevelButton) {
        Ostra::ScreenManager::popAllScreens();
        GameSettings::goPlayLevel(kExtraLevel, false);
    } else {
        // Every id not handled above ends here, including ones without an entry, which _pressItem
        // ignores.
        _pressItem(widgetId);
    }
}

void Screen_Collectibles::_pressItem(int id)
{
    auto found = mButtonInfos.find(id);
    if (found == mButtonInfos.end()) {
        return;
    }
    ButtonInfo& item = found->second;
    // The order of the tests decides the outcome: an unlocked entry with a level starts it and
    // returns, so what follows handles found collectibles first and locked entries last.
    if (item.unlocked && !item.levelFile.empty()) {
        GameSettings::goPlayLevel(item.levelFile, false);
        return;
    }
    if (item.unlocked) {
        if (item.isNew) {
            namespace C = DB::CollectibleInfo;
            Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, C::TABLE, std::string(C::HasViewed) + "=1",
                                                DB::equalsArg(C::ID), Ostra::SqlArgs{item.index});
            if (Ostra::Widget* badge = mWidgetManager->getWidget(kBadgeTemplate + item.index + 1)) {
                // The badge is moved out of view, not removed: on a 1024 x 768 screen it goes to
                // (-1024, -768).
                badge->setLocalPosition(Ostra::ScreenCoord::sScreenSize * -1.0f);
            }
        }
        mJiggleTimers[id] = TC::JIGGLE_DURATION;
        Ostra::PropertyList dialogue;
        dialogue.setValueForKey("DialogueType", Ostra::Property(0));
        // header and body hold text keys, which are turned into the player's text only when the
        // dialogue is opened.
        dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString(item.header)));
        dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString(item.body)));
        dialogue.setValueForKey("Image", Ostra::Property(LabelText::kTextureFolder + item.image));
        ScreenSettings::goDialogue(dialogue);
        return;
    }
    mJiggleTimers[id] = TC::JIGGLE_DURATION;
    // A collectible not yet found has no level file, so it only jiggles. A locked bonus button
    // goes on to the dialogue that explains what is needed.
    if (item.levelFile.empty()) {
        return;
    }
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("DialogueType", Ostra::Property(0));
    dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("THIS_LEVEL_LOCKED")));
    dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("FIND_MORE_COLLECTIBLES")));
    ScreenSettings::goDialogue(dialogue);
}

}  // namespace Tarrow
