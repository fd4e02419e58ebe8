/*
 * Builds a scrolling menu out of the hub table's rows and turns taps on it into a storyline, a
 * news dialogue or a demo request. When the layout has loaded, _finishedLoadingWidgets() reads the
 * rows, _buildRow() copies the layout's template widgets for each one, and _placeContent() gathers
 * the copies into a scroller. A copy's widget ID is its template's ID plus the row's ID, and
 * handleEvent() undoes that sum to find the row in mButtonInfos, which _buildRow() fills. Answers
 * from the rest of the game arrive through messageRx().
 */
#include "game/screens/Screen_Hub.h"
#include "game/screens/MenuAtlases.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/world/TC.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>

namespace Tarrow {

// The value is the base widget ID of each kind of button. handleEvent() subtracts it from the
// tapped ID to get the row's ID, so a new tappable template needs an entry here.
std::map<Screen_Hub::HubAction, Screen_Hub::WidgetNameHub> const Screen_Hub::HUB_ACTION_TO_WIDGET_REF_MAP = {
    {HA_MAIN, WNH_MAIN},
    {HA_TEXT, WNH_TEXT},
    {HA_ALERT, WNH_ALERT},
};

namespace {

namespace H = DB::HubInfo;

// The category this screen listens on. kDialogueOk has the same number but is a message ID inside
// the category.
Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kDialogueYes = 14;
int const kDialogueNo = 15;
int const kDialogueOk = 16;
int const kNetworkStatusRequest = 29;
int const kNetworkStatus = 30;
int const kDemoContentRequest = 46;
int const kDemoContentStatus = 47;

int const kRowPriority = 5;
int const kButtonPriority = 1;
int const kScrollerPriority = 0;
// Rows are set apart by their own height plus 5 percent.
float const kRowSpacingFactor = 1.05f;
float const kBottomMargin = 50.0f;
// Stands in for a missing label in smallerScale(), large enough that the label that does exist
// wins the minimum.
float const kNoScale = 100000.0f;

// A checked cast: null when the ID is unknown or the widget is of another type. The caller must
// pass the type tag that belongs to T, since static_cast trusts it.
template <typename T>
T* widgetAs(Ostra::WidgetManager* manager, int id, Ostra::WidgetType type)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == type ? static_cast<T*>(widget) : nullptr;
}

Ostra::Widget_Label* labelAt(Ostra::WidgetManager* manager, int id)
{
    return widgetAs<Ostra::Widget_Label>(manager, id, Ostra::WT_LABEL);
}

Ostra::Widget_PushButton* buttonAt(Ostra::WidgetManager* manager, int id)
{
    return widgetAs<Ostra::Widget_PushButton>(manager, id, Ostra::WT_PUSH_BUTTON);
}

// Uses the widget's own scale and base size; the scale of a parent is not included.
float scaledHeight(Ostra::Widget* widget) { return widget->getLocalScale().Y * widget->getBaseSize().Y; }

// The first column of the first row of a content statement; false without a row.
bool firstValue(std::string const& sql, std::string& value)
{
    // On every false return `value` is left as the caller set it.
    if (sql.empty()) {
        return false;
    }
    Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, sql);
    if (!it.next()) {
        return false;
    }
    value = it.getStringAtIndex(0);
    return true;
}

// Gives -1 both for an empty statement and for one without a row, which _buildRow() treats like a
// count below 1.
int firstInt(std::string const& sql)
{
    if (sql.empty()) {
        return -1;
    }
    Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, sql);
    return it.next() ? it.getIntAtIndex(0) : -1;
}

// Gives two labels that belong together the same text scale: 0.8 and 0.6 both become 0.6. Either
// may be null; the other then keeps its own scale, and with both null nothing is set.
void smallerScale(Ostra::Widget_Label* a, Ostra::Widget_Label* b)
{
    float const scale = std::min(a ? a->getTextScale() : kNoScale, b ? b->getTextScale() : kNoScale);
    for (Ostra::Widget_Label* label : {a, b}) {
        if (label) {
            label->setTextScale(scale);
        }
    }
}

}  // namespace

// One hub table row held in memory, so that no query on the table is open while widgets are built.
// A storyline of -1 marks a row that opens no storyline.
struct Screen_Hub::Row {
    int id = 0;
    int storyline = -1;
    std::string titleTexture, mainTexture, frameTexture;
    Ostra::Color textColor;
    std::string textLine1, textLine2, starCharacter, itemCharacter;
    std::string starSQL1, starSQL2, itemSQL1, itemSQL2, textButton, alertText;
};

Screen_Hub::Screen_Hub()
    : Screen_TubeScreen(ST_HUB), Ostra::MessageReceiver(kGameMessages), mNetworkStatusAsked(false)
{
}

Screen_Hub::~Screen_Hub() = default;

void Screen_Hub::loadPropertyList(Ostra::PropertyList const& properties)
{
    // The key's presence is enough; its value is not read.
    if (properties.keyExists("ReloadFonts")) {
        GameSettings::reloadGameFonts();
    }
}

void Screen_Hub::enter()
{
    _buildUI();
    // No level pack is chosen while the hub is up, so a choice left from an earlier visit is
    // dropped.
    GameSettings::currentLevelPackIndex = -1;
    GameSettings::currentLevelPackName.clear();
}

void Screen_Hub::_buildUI()
{
    loadMenuAtlases();
    _loadLayout("Hub");
}

void Screen_Hub::exit() {}

void Screen_Hub::update(float dt, bool isTop)
{
    Screen_TubeScreen::update(dt, isTop);
    mWidgetManager->update(dt);
    // Asked from the first update and once per screen object, since enter() does not lower the
    // flag. The answer, kNetworkStatus, leads to _checkRatePrompt().
    if (!mNetworkStatusAsked) {
        mNetworkStatusAsked = true;
        _send(kNetworkStatusRequest);
    }
}

void Screen_Hub::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    Screen_TubeScreen::draw(layer, false);
}

void Screen_Hub::backKeyPressed()
{
    // A second press while the screen is already leaving would call goMainMenu() again.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    ScreenSettings::goMainMenu(false);
}

void Screen_Hub::_nextScreen()
{
    // The chapter select is skipped only in the main storyline with no star earned there; the
    // first pack is then played from index 0. What goPlayPack() reports in openedLevelSelect is
    // not used here.
    if (GameSettings::currentStoryline != kMainStoryline || GameSettings::getStarCount(TC::ST_MAIN) > 0) {
        ScreenSettings::goChapterSelect(true, Ostra::PropertyList());
        return;
    }
    bool openedLevelSelect = false;
    GameSettings::goPlayPack(GameSettings::kFirstPackName, 0, openedLevelSelect);
}

// --- building ----------------------------------------------------------------

void Screen_Hub::_finishedLoadingWidgets(void* data)
{
    // Nothing below can run before the layout is in, because the rows are copied from its widgets.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    int const stars = GameSettings::getStarCount(TC::ST_MAIN);
    Ostra::Widget* textButton = mWidgetManager->getWidget(kTextButton);
    Ostra::Widget* title = mWidgetManager->getWidget(kTitle);
    // The step from row to row, measured from the title's upper edge to the text button's lower
    // edge. With edges at 80 and 530 the step is 1.05 * 450 = 472.5. If either template is missing
    // it stays zero and the rows get no vertical step.
    Ostra::Vector2 spacing = Ostra::Vector2::Zero;
    if (textButton && title) {
        float const bottom = textButton->getWorldPosition().Y + scaledHeight(textButton) * 0.5f;
        float const top = title->getWorldPosition().Y - scaledHeight(title) * 0.5f;
        spacing = Ostra::Vector2(0.0f, kRowSpacingFactor * (bottom - top));
    }

    // The order of this list is the contract with the indices 0 to 15 read below; a column added
    // in the middle shifts all that follow it.
    std::string const columns = std::string(H::ID) + ", " + H::Storyline + ", " + H::TitleTexture + ", " +
                                H::MainTexture + ", " + H::FrameTexture + ", " + H::TextColor + ", " + H::TextLine1 +
                                ", " + H::TextLine2 + ", " + H::StarCharacter + ", " + H::ItemCharacter + ", " +
                                H::StarSQL1 + ", " + H::StarSQL2 + ", " + H::ItemSQL1 + ", " + H::ItemSQL2 + ", " +
                                H::TextButton + ", " + H::AlertText;
    // All rows are read before any is built. The inner block ends the iterator first, because
    // _buildRow() runs further statements on the same database.
    std::vector<Row> rows;
    {
        Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, "SELECT " + columns + " FROM " + H::TABLE);
        while (it.next()) {
            Row row;
            row.id = it.getIntAtIndex(0);
            row.storyline = it.getIntAtIndex(1);
            row.titleTexture = it.getStringAtIndex(2);
            row.mainTexture = it.getStringAtIndex(3);
            row.frameTexture = it.getStringAtIndex(4);
            row.textColor = it.getColorAtIndex(5);
            row.textLine1 = it.getStringAtIndex(6);
            row.textLine2 = it.getStringAtIndex(7);
            row.starCharacter = it.getStringAtIndex(8);
            row.itemCharacter = it.getStringAtIndex(9);
            row.starSQL1 = it.getStringAtIndex(10);
            row.starSQL2 = it.getStringAtIndex(11);
            row.itemSQL1 = it.getStringAtIndex(12);
            row.itemSQL2 = it.getStringAtIndex(13);
            row.textButton = it.getStringAtIndex(14);
            row.alertText = it.getStringAtIndex(15);
            rows.push_back(row);
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].id < 0 || rows[r].id >= 100) {
            // Row widgets are 1000 + ID ... 2300 + ID: larger IDs would collide.
            Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR, "[Hub] row ID %d has no widget range; skipped\n",
                                  rows[r].id);
            continue;
        }
        // r is the position in the result and sets the place, while the row's ID sets the widget
        // IDs. A skipped row still uses up its position: if the second of three is skipped, the
        // third is built with r = 2.
        _buildRow(int(r), rows[r], spacing, stars);
    }
    // The templates are hidden rather than removed, since _placeContent() still reads the main
    // button's position.
    for (int id : {kTitle, kMainButton, kFrame, kPlainLabel, kTextLine1, kTextLine2, kStarNumbers, kStarCharacter,
                   kItemNumbers, kItemCharacter, kTextButton, kAlertButton}) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setVisible(false);
        }
    }
    _placeContent();
}

void Screen_Hub::_buildRow(int r, Row const& row, Ostra::Vector2 const& d, int stars)
{
    Ostra::WidgetManager* manager = mWidgetManager;
    int const n = row.id;
    // Registered under the row's ID, which is what handleEvent() looks up. Two rows with the same
    // ID would share one entry, the later one's.
    mButtonInfos[n] = ButtonInfo{row.storyline, row.alertText};

    // Copies a template under the ID tmpl + n and hands it to the manager. A null result means
    // this row does without that label, and the layout steps below branch on which labels are
    // null.
    auto addLabel = [&](int tmpl, std::string const& text, std::string const& texture, bool textRequired,
                        bool textureRequired, bool localize) -> Ostra::Widget_Label* {
        Ostra::Widget_Label* copy = ScreenSettings::copyAndFormatLabel(labelAt(manager, tmpl), tmpl + n, r, d, text,
                                                                       texture, textRequired, textureRequired,
                                                                       localize);
        if (copy) {
            manager->addWidget(copy, kRowPriority);
        }
        return copy;
    };

    Ostra::Widget_Label* title = addLabel(kTitle, "", row.titleTexture, false, true, true);
    if (Ostra::Widget_PushButton* main = ScreenSettings::copyAndFormatButton(
            buttonAt(manager, kMainButton), kMainButton + n, r, d, "", row.mainTexture, "", false, true)) {
        manager->addWidget(main, kRowPriority);
    }
    addLabel(kFrame, "", row.frameTexture, false, false, true);
    addLabel(kPlainLabel, "", "", false, false, true);

    // Stretches the title's width to the picture's proportions and leaves its height alone. A 200
    // by 100 label with a 512 by 128 picture gets its X scale multiplied by 4 * 100 / 200 = 2,
    // which makes it 400 by 100. The checks on the picture's height and the label's width keep
    // both divisions off zero.
    if (title && title->getBGTexture().get() && title->getBGTexture()->getHeight() > 0) {
        Ostra::SharedPtr<Ostra::Texture> const& picture = title->getBGTexture();
        Ostra::Vector2 const size = title->getSize();
        if (size.X > 0.0f) {
            Ostra::Vector2 scale = title->getLocalScale();
            scale.X = scale.X * (float(picture->getWidth()) / float(picture->getHeight())) * size.Y / size.X;
            title->setLocalScale(scale);
        }
    }

    Ostra::Widget_Label* line1 = addLabel(kTextLine1, row.textLine1, "", true, false, true);
    Ostra::Widget_Label* line2 = addLabel(kTextLine2, row.textLine2, "", true, false, true);
    for (Ostra::Widget_Label* line : {line1, line2}) {
        if (line) {
            line->setTextColor(row.textColor);
        }
    }

    std::string itemCharacter = row.itemCharacter;
    int found = -1;
    int total = -1;
    // The item counter appears from the first find on. With 0 of 12 found, or a statement that
    // gave no row, the character is cleared and both item labels are asked for with empty text;
    // with 3 of 12 the counter reads "3/12".
    if (!itemCharacter.empty()) {
        found = firstInt(row.itemSQL1);
        total = firstInt(row.itemSQL2);
        if (found < 1) {
            itemCharacter.clear();
        }
    }
    if (itemCharacter.empty()) {
        found = -1;
        total = -1;
    }

    // The star character is only a first text for the numbers label, so that the label exists
    // exactly when the row names a character. The real figures replace it below.
    Ostra::Widget_Label* starNumbers = addLabel(kStarNumbers, row.starCharacter, "", true, false, true);
    Ostra::Widget_Label* starCharacter = addLabel(kStarCharacter, row.starCharacter, "", true, false, false);
    Ostra::Widget_Label* itemNumbers = addLabel(kItemNumbers, itemCharacter, "", true, false, true);
    Ostra::Widget_Label* itemLabel = addLabel(kItemCharacter, itemCharacter, "", true, false, false);
    for (Ostra::Widget_Label* numbers : {starNumbers, itemNumbers}) {
        if (numbers) {
            numbers->setTextColor(row.textColor);
        }
    }

    // Positions come from the templates, not the copies, so the differences worked out from them
    // hold for a row at any height.
    auto templatePos = [&](int id) {
        Ostra::Widget* widget = manager->getWidget(id);
        return widget ? widget->getLocalPosition() : Ostra::Vector2::Zero;
    };
    bool const hasCounter = starNumbers || itemNumbers;
    // The second line takes over room that the first line or the counters leave free; with both
    // present it stays where it is. Without a first line it moves halfway up: templates at 100 and
    // 140 give an offset of 100 - 120 = -20, so it lands on 120. Without counters it moves down: a
    // line at 140 and both counters at 180 give 180 - 160 = 20, so it lands on 160.
    if (line2) {
        if (!line1 && !hasCounter) {
            line2->applyScaleOffset(Ostra::Vector2(0.0f, 1.5f));
        } else if (!line1) {
            Ostra::Vector2 const middle = (templatePos(kTextLine1) + templatePos(kTextLine2)) * 0.5f;
            line2->applyPositionOffset(templatePos(kTextLine1) - middle);
            line2->applyScaleOffset(Ostra::Vector2(0.0f, 0.675f));
        } else if (!hasCounter) {
            float const down =
                templatePos(kItemNumbers).Y - (templatePos(kTextLine2).Y + templatePos(kStarNumbers).Y) * 0.5f;
            line2->applyPositionOffset(Ostra::Vector2(0.0f, down));
            line2->applyScaleOffset(Ostra::Vector2(0.0f, 0.675f));
        }
    }

    // The storyline's level count is offered to the two text lines under the key "d". It has to be
    // filled in before wrapping, which must work on the final text, and the scales are matched
    // last so that they compare what wrapping left.
    Ostra::PropertyList levels;
    levels.setValueForKey("d", Ostra::Property(GameSettings::getTotalLevelCount(
                                   static_cast<TC::StorylineType>(row.storyline), false)));
    for (Ostra::Widget_Label* line : {line1, line2}) {
        if (line) {
            line->setText(Ostra::StringHelper::formatString(line->getText(), levels));
            ScreenSettings::wrapTextInLabel(line, 1.0f);
        }
    }
    smallerScale(line1, line2);

    // A counter that stands alone is centred between the two counter places. With templates at X
    // 100 and 300 the star counter moves by 200 - 100 = 100 and the item counter by 100 - 200 =
    // -100, so either ends at 200. The character label gets the same move to stay beside its
    // numbers.
    if ((starNumbers != nullptr) != (itemNumbers != nullptr)) {
        Ostra::Vector2 const middle = (templatePos(kStarNumbers) + templatePos(kItemNumbers)) * 0.5f;
        if (starNumbers) {
            Ostra::Vector2 const move = middle - templatePos(kStarNumbers);
            starNumbers->applyPositionOffset(move);
            if (starCharacter) {
                starCharacter->applyPositionOffset(move);
            }
        } else {
            Ostra::Vector2 const move = templatePos(kStarNumbers) - middle;
            itemNumbers->applyPositionOffset(move);
            if (itemLabel) {
                itemLabel->applyPositionOffset(move);
            }
        }
    }

    if (starNumbers) {
        TC::StorylineType const storyline = static_cast<TC::StorylineType>(row.storyline);
        std::string earned;
        std::string possible;
        // A row may bring its own statement for either figure; an empty one falls back to the
        // storyline's own count. The two are chosen independently, so a row can override just the
        // total.
        if (row.starSQL1.empty()) {
            earned = Ostra::StringHelper::intToStr(GameSettings::getStarCount(storyline));
        } else {
            firstValue(row.starSQL1, earned);
        }
        if (row.starSQL2.empty()) {
            possible = Ostra::StringHelper::intToStr(GameSettings::getTotalStarCount(storyline));
        } else {
            firstValue(row.starSQL2, possible);
        }
        starNumbers->setText(earned + "/" + possible);
    }
    if (itemNumbers) {
        itemNumbers->setText(Ostra::StringHelper::intToStr(found) + "/" + Ostra::StringHelper::intToStr(total));
    }
    smallerScale(starNumbers, itemNumbers);

    if (Ostra::Widget_PushButton* button = ScreenSettings::copyAndFormatButton(
            buttonAt(manager, kTextButton), kTextButton + n, r, d, row.textButton, "", "", false, true)) {
        manager->addWidget(button, kButtonPriority);
        // The text button of a side storyline stays disabled until the main storyline has a star.
        // Rows with storyline -1 are exempt, as they open no storyline.
        if (stars == 0 && row.storyline >= 0 && row.storyline != kMainStoryline) {
            button->setEnabled(false);
        }
    }
    // handleEvent() empties this column when the row's storyline is opened, so the next build of
    // the hub leaves the alert button out.
    if (!row.alertText.empty()) {
        if (Ostra::Widget_PushButton* alert = ScreenSettings::copyAndFormatButton(
                buttonAt(manager, kAlertButton), kAlertButton + n, r, d, "", "", "", false, true)) {
            manager->addWidget(alert, kButtonPriority);
        }
    }
}

void Screen_Hub::_placeContent()
{
    auto* group = widgetAs<Ostra::Widget_Group>(mWidgetManager, kContentGroup, Ostra::WT_GROUP);
    Ostra::Widget* top = mWidgetManager->getWidget(kContentTop);
    // Without the group or the top marker no scroller is made, and the rows stay directly in the
    // manager.
    if (!group || !top) {
        return;
    }
    float bottom = 0.0f;
    bool any = false;
    // Walks the ID range of the row widgets, moves each one found into the group and keeps the
    // lowest edge. Y grows downwards, so lowest means largest: edges of 400, 870 and 860 give 870.
    // `any` lets the first edge replace the starting 0, which would otherwise win over negative
    // edges.
    for (int id = kMainButton - 1; id <= 2400; ++id) {
        Ostra::Widget* widget = mWidgetManager->getWidget(id);
        if (!widget) {
            continue;
        }
        group->addWidget(widget);
        float const edge = widget->getWorldPosition().Y + scaledHeight(widget) * 0.5f;
        bottom = any ? std::max(bottom, edge) : edge;
        any = true;
    }
    Ostra::Widget* mainTemplate = mWidgetManager->getWidget(kMainButton);
    float const topY = top->getWorldPosition().Y;
    if (mainTemplate) {
        // Below the last row comes half the distance from the top marker to the main button, and
        // then the fixed margin.
        bottom += (mainTemplate->getLocalPosition().Y - top->getLocalPosition().Y) * 0.5f;
    }
    bottom += kBottomMargin;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // Only the group's own node moves: the rows stay where they were laid out.
    static_cast<Ostra::Widget*>(group)->setLocalPosition(Ostra::Vector2(screen.X * 0.5f, (topY + bottom) * 0.5f));
    // Height and centre come from the same two edges and must change together: a top of 100 and a
    // bottom of 900 give a centre of 500 and a height of 800.
    group->setBaseSize(Ostra::Vector2(group->getBaseSize().X, bottom - topY));
    group->addWidget(top);

    // The scroller covers the whole screen and moves vertically only. It needs its group before it
    // can snap to one of the group's widgets, and it is handed to the manager and not deleted
    // here.
    auto* scroller = new Ostra::Widget_ScrollableGroup(kScroller, screen * 0.5f, screen);
    scroller->setGroup(group);
    scroller->setDirectionMask(Ostra::Vector2(0.0f, 1.0f));
    scroller->snapTo(Ostra::Vector2(0.5f, -1.0f));
    mWidgetManager->addWidget(scroller, kScrollerPriority);
    // Coming back from a side storyline, the list opens at that storyline's row instead of the
    // top. The first row that matches is taken.
    if (GameSettings::currentStoryline != kMainStoryline) {
        for (auto const& entry : mButtonInfos) {
            if (entry.second.storyline == GameSettings::currentStoryline) {
                scroller->snapTo(kMainButton + entry.first);
                break;
            }
        }
    }
    // Scrolling is switched off for one or two rows, counted by the registered row IDs.
    if (mButtonInfos.size() <= 2) {
        scroller->setEnabled(false);
    }
    _finalizeWidgets(group);
}

// --- input and messages ------------------------------------------------------

void Screen_Hub::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    // Once the door is opening the storyline is settled; another tap could change it or open the
    // door twice.
    if (mDoorOpening) {
        return;
    }
    if (widgetId == kBackButton) {
        backKeyPressed();
        return;
    }
    for (auto const& action : HUB_ACTION_TO_WIDGET_REF_MAP) {
        // A tap on kMainButton + 3 gives 3 with the main button's base, which is a row. The other
        // bases give a number outside the row IDs, so the loop goes on until the right action is
        // found.
        int const n = widgetId - action.second;
        auto found = mButtonInfos.find(n);
        if (found == mButtonInfos.end()) {
            continue;
        }
        ButtonInfo const& info = found->second;
        if (action.first == HA_ALERT) {
            Ostra::PropertyList event;
            event.setValueForKey("Event", Ostra::Property("navigation_action"));
            event.setValueForKey("button_pressed", Ostra::Property("whats_new_alert_id"));
            event.setValueForKey("from_location", Ostra::Property("screen_hub"));
            _send(kAnalyticsMessage, event);
            // Reading the news is not tied to a row's storyline, so the choice goes back to the
            // main one.
            GameSettings::currentStoryline = TC::ST_MAIN;
            Ostra::PropertyList dialogue;
            dialogue.setValueForKey("ID", Ostra::Property(kNewsDialogueId));
            dialogue.setValueForKey("DialogueType", Ostra::Property(0));
            dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHATS_NEW")));
            // The column holds a text key, not the text that is shown.
            dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString(info.alertText)));
            ScreenSettings::goDialogue(dialogue);
            return;
        }
        if (info.storyline != -1) {
            // Opening a storyline marks its news as seen in the save. The entry in mButtonInfos
            // keeps its text, so the change shows when the hub is next built.
            Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, H::TABLE, std::string(H::AlertText) + "=''",
                                                std::string(H::ID) + "=?", Ostra::SqlArgs{n});
            GameSettings::currentStoryline = static_cast<TC::StorylineType>(info.storyline);
            _openDoor();
        } else if (n == kDemoRowId) {
            // The demo's row only asks whether its content is there; _answerDemoContent() carries
            // on when kDemoContentStatus arrives. Other rows with storyline -1 do nothing.
            _send(kDemoContentRequest);
        }
        return;
    }
}

bool Screen_Hub::messageRx(Ostra::Message const& message)
{
    Ostra::PropertyList const& properties = message.mProperties;
    int const dialogueId = properties.intForKey("ID", -1);
    switch (message.mID) {
    case kDialogueYes:
    case kDialogueNo:
        // A yes or no from another dialogue is left to other receivers; the rate prompt's is
        // consumed.
        if (dialogueId != kRatePromptDialogueId) {
            return false;
        }
        _answerRatePrompt(message.mID == kDialogueYes);
        return true;
    case kDialogueOk:
        // An OK is consumed only when it names its dialogue.
        return properties.keyExists("ID");
    case kNetworkStatus:
        _checkRatePrompt(properties);
        return true;
    case kDemoContentStatus:
        _answerDemoContent(properties.intForKey("exists", 0) == 1);
        return true;
    default:
        // Every message not listed above also puts the current storyline back to the main one. A
        // new message ID that should leave the choice alone needs its own case.
        GameSettings::currentStoryline = TC::ST_MAIN;
        return false;
    }
}

}  // namespace Tarrow
