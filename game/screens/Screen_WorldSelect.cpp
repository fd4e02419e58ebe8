/*
 * Builds one tile per visible pack row of the save database, plays the unlocks that are due and
 * sends the player on through the door. loadPropertyList may name packs to unlock or scroll to;
 * enter loads the layout, and _finishedLoadingWidgets then copies the template widgets per pack
 * and starts the scrolling. From there update drives a chain: scroll delay, lock animations,
 * cross-fade, with mPacksToUnlock as the shared work list and mInputLocked holding back taps until
 * the fade starts. Widget ids are a base plus the pack's ID, which links tiles, lock actors,
 * jiggle timers and mButtonInfos. An advertised pack joins the set only after a message reports an
 * advertisement.
 */
#include "game/screens/Screen_WorldSelect.h"
#include "game/screens/MenuAtlases.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/world/TC.h"
#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace Tarrow {

Ostra::Vector2 const Screen_WorldSelect::LOCKED_TILE_SPEED(0.0f, 0.001f);
char const* const Screen_WorldSelect::kLockSkeleton = "/Tarrow/Skeletons/pack_lock.skeleton";
char const* const Screen_WorldSelect::kLockDescription = "/Tarrow/Actors/pack_lock.xml";
// The row that carries this name and is not a level pack becomes the promo tile. A level pack of
// the same name would be treated as an ordinary pack.
char const* const Screen_WorldSelect::kPromoPackName = "MORE_LUMORA";

namespace {

namespace P = DB::LevelPackInfo;
namespace L = DB::LevelInfo;

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kDialogueYes = 14;
int const kDialogueNo = 15;
int const kDialogueOk = 16;
int const kNetworkStatusRequest = 29;
int const kNetworkStatus = 30;
int const kScreenEntered = 33;
int const kDemoContentStatus = 47;
// Sent on each update on tablets; the reply, 107, is stored in mAdBandHeight by messageRx and
// takes effect in a later layout pass of update.
int const kBannerHeightRequest = 106;
int const kBannerHeight = 107;
int const kShowAdZone = 119;
int const kPlaceAdZone = 120;
int const kHideAdZone = 121;
int const kAskAdZone = 122;
int const kAdZoneHasAd = 123;
int const kPromoZone = 1;

int const kTabletClass = 0x4000;
int const kUnlockSoundGroup = 131;
// Used when the set already stands on the pack in question, so that the move is over practically
// at once.
float const kQuickMove = 0.001f;
float const kSlowMove = 2.0f;
// Longer than kQuickMove, so a single update of the scroll set by this step covers a whole quick
// move and the set does not appear at the wrong place first.
float const kSettleStep = 0.002f;
float const kLockSizeFactor = 0.835f;
char const* const kLockActorPrefix = "PackLock";
char const* const kIdleAnimation = "Idle";
char const* const kUnlockAnimation = "PlainUnlock";
// The name _animationEventCallback waits for. It is the name the skeleton's animation reports,
// spelled differently from the actor animation kUnlockAnimation that starts it, so a change of one
// animation may need both constants changed.
char const* const kUnlockFinishedName = "plainunlock";

int const kTilePriority = 2;
int const kButtonPriority = 3;
int const kFramePriority = 4;
int const kTextPriority = 5;

bool isTablet()
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    // The whole value is compared, not a single bit, so a device type with further bits set does
    // not count as a tablet.
    return platform->mDeviceType == kTabletClass;
}

// Checks the type tag before the cast, so callers get null both for a missing id and for a widget
// of another type and need only one test.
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

Ostra::Widget_Group* groupAt(Ostra::WidgetManager* manager, int id)
{
    return widgetAs<Ostra::Widget_Group>(manager, id, Ostra::WT_GROUP);
}

// Writes the same value to the four colour arguments, so colour and opacity fade together. Callers
// pass 0 to 255. A null group is ignored because a pack in the unlock list need not have an unlock
// layer.
void setGroupShade(Ostra::Widget_Group* group, int value)
{
    if (group) {
        unsigned char const v = static_cast<unsigned char>(value);
        group->setColor(Ostra::Color(v, v, v, v));
    }
}

// A copy of label `tmpl` named `id`, sitting on its template, added to the
// manager and to `group`; null when the copy is not made.
Ostra::Widget_Label* addLabelCopy(Ostra::WidgetManager* manager, Ostra::Widget_Group* group, Ostra::Widget* tmpl,
                                  int id, std::string const& text, std::string const& texture, bool textRequired,
                                  bool localize, int priority)
{
    auto* label = tmpl && tmpl->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(tmpl) : nullptr;
    if (!label) {
        return nullptr;
    }
    Ostra::Widget_Label* copy = ScreenSettings::copyAndFormatLabel(label, id, 0,
                                                                   Ostra::Vector2::Zero, text, texture, textRequired,
                                                                   false, localize);
    if (copy) {
        manager->addWidget(copy, priority);
        if (group) {
            group->addWidget(copy);
        }
    }
    return copy;
}

// The button counterpart of addLabelCopy: the copy sits on its template, has no text and receives
// the same texture for both texture arguments. Null when the template is missing, is not a push
// button or cannot be copied.
Ostra::Widget_PushButton* addButtonCopy(Ostra::WidgetManager* manager, Ostra::Widget_Group* group,
                                        Ostra::Widget* tmpl, int id, std::string const& texture)
{
    auto* button = tmpl && tmpl->getWidgetType() == Ostra::WT_PUSH_BUTTON ? static_cast<Ostra::Widget_PushButton*>(tmpl)
                                                                          : nullptr;
    if (!button) {
        return nullptr;
    }
    Ostra::Widget_PushButton* copy = ScreenSettings::copyAndFormatButton(button, id, 0, Ostra::Vector2::Zero, "",
                                                                         texture, texture, false, true);
    if (copy) {
        manager->addWidget(copy, kButtonPriority);
        if (group) {
            group->addWidget(copy);
        }
    }
    return copy;
}

// Makes an empty group that the manager knows by id; with a parent it also becomes a child, so it
// moves and hides with that parent. This is how the lock and unlock layers hang on a tile.
Ostra::Widget_Group* addGroup(Ostra::WidgetManager* manager, Ostra::Widget_Group* parent, int id,
                              Ostra::Vector2 const& position, Ostra::Vector2 const& size)
{
    auto* group = new Ostra::Widget_Group(id, position, size);
    manager->addWidget(group, kTilePriority);
    if (parent) {
        parent->addWidget(group);
    }
    return group;
}

}  // namespace

// The -1 values mean "no pack to scroll to" and "no promo widget yet"; _startScrolling and
// _buildPack test for exactly that value.
Screen_WorldSelect::Screen_WorldSelect()
    : Screen_TubeScreen(ST_WORLD_SELECT),
      Ostra::MessageReceiver(kGameMessages),
      mScrollSet(nullptr),
      mNetworkStatusAsked(false),
      mUnlockDelay(0.0f),
      mUnlockFade(0.0f),
      mDollyToPackIndex(-1),
      mInputLocked(false),
      mLockScale(1.0f, 1.0f),
      mAdBandHeight(0),
      mPromoGroup(nullptr),
      mPromoButtonId(-1),
      mPromoInSet(false)
{
}

// The screen owns the lock actors. Their skeletons hold a callback into this object, so they must
// not outlive it.
Screen_WorldSelect::~Screen_WorldSelect()
{
    for (auto& entry : mLockActors) {
        delete entry.second;
    }
    mLockActors.clear();
}

// --- life cycle ----------------------------------------------------------------

void Screen_WorldSelect::loadPropertyList(Ostra::PropertyList const& properties)
{
    if (properties.keyExists("ReloadFonts")) {
        GameSettings::reloadGameFonts();
    }
    // When both keys are present the widget ID list wins and the index list is not read.
    if (properties.keyExists("UnlockPacksByWidgetID")) {
        _readPackList(properties.stringForKey("UnlockPacksByWidgetID"), true);
    } else if (properties.keyExists("UnlockPacksByPackIndex")) {
        _readPackList(properties.stringForKey("UnlockPacksByPackIndex"), false);
    }
    if (properties.keyExists("DollyToPackIndex")) {
        mDollyToPackIndex = properties.intForKey("DollyToPackIndex", -1);
    }
}

void Screen_WorldSelect::_readPackList(std::string const& text, bool byWidgetId)
{
    // Clears the whole list, while _finishedLoadingWidgets appends the packs that the star count
    // unlocks. The properties therefore have to be read before the layout is finished, or those
    // entries would be lost.
    mPacksToUnlock.clear();
    std::vector<std::string> tokens;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        tokens.push_back(word);
    }
    // The last token is never read: a list of one number unlocks nothing.
    for (size_t t = 0; t + 1 < tokens.size(); ++t) {
        int number = 0;
        // The %i format also takes hexadecimal and octal, so "010" reads as 8. Text that is no
        // number counts as 0: as an ID that matches no row, because the query asks for ID>0, but
        // as an index it means the first row.
        if (std::sscanf(tokens[t].c_str(), "%i", &number) != 1) {
            number = 0;
        }
        Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, P::ID, P::TABLE,
                                   std::string(P::ID) + ">0 AND " + P::IsLevelPack);
        // Walks the level packs until one matches, to complete the pair of row number and pack ID
        // the unlock list stores. A number that matches no row adds nothing.
        for (int row = 0; it.next(); ++row) {
            int const id = it.getIntAtIndex(0);
            if (byWidgetId && id == number) {
                mPacksToUnlock.emplace_back(row, id);
                break;
            }
            if (!byWidgetId && row == number) {
                if (id != -1) {
                    mPacksToUnlock.emplace_back(number, id);
                }
                break;
            }
        }
    }
}

void Screen_WorldSelect::enter()
{
    requestJiggleCurve();
    _buildUI();
    Ostra::PropertyList entered;
    entered.setValueForKey("ScreenName", Ostra::Property(int(ST_WORLD_SELECT)));
    _send(kScreenEntered, entered);
}

void Screen_WorldSelect::_buildUI()
{
    // The atlases are requested before the layout, whose completion is handled in
    // _finishedLoadingWidgets.
    loadMenuAtlases();
    _loadLayout("WorldSelect");
}

// The advertisement zone is shown and hidden by message, not drawn by this screen, so it would
// stay visible over the next one. Hence exit, beingStacked, backKeyPressed and _nextScreen all
// call this; regainedTop shows the zone again.
void Screen_WorldSelect::_hidePromoZone()
{
    Ostra::PropertyList zone;
    zone.setValueForKey("zone", Ostra::Property(kPromoZone));
    _send(kHideAdZone, zone);
}

void Screen_WorldSelect::exit() { _hidePromoZone(); }

void Screen_WorldSelect::beingStacked() { _hidePromoZone(); }

void Screen_WorldSelect::regainedTop()
{
    Ostra::PropertyList entered;
    entered.setValueForKey("ScreenName", Ostra::Property(int(ST_WORLD_SELECT)));
    _send(kScreenEntered, entered);
    Ostra::PropertyList zone;
    zone.setValueForKey("zone", Ostra::Property(kPromoZone));
    _send(kShowAdZone, zone);
}

// Serves both the back key and the back button. mIsLeaving makes a second press do nothing while
// the change to the main menu is under way.
void Screen_WorldSelect::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    mJiggleTimers.clear();
    _hidePromoZone();
    ScreenSettings::goMainMenu(false);
}

// Called by the base class when the door has opened, or directly from _openDoor when the door
// cannot play its animation. The chosen pack must already be in GameSettings by then.
void Screen_WorldSelect::_nextScreen()
{
    mJiggleTimers.clear();
    _hidePromoZone();
    ScreenSettings::goLevelSelect(true);
}

void Screen_WorldSelect::_playSound(int group)
{
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f);
}

// --- building ----------------------------------------------------------------

void Screen_WorldSelect::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::WidgetManager* manager = mWidgetManager;
    TC::StorylineType const storyline = GameSettings::currentStoryline;

    if (Ostra::Widget_Label* stars = labelAt(manager, kStarLabel)) {
        stars->setText(Ostra::StringHelper::intToStr(GameSettings::getStarCount(storyline)) + "/" +
                       Ostra::StringHelper::intToStr(GameSettings::getTotalStarCount(storyline)));
    }
    for (int id : {kAchievementsButton, kCollectiblesButton}) {
        if (Ostra::Widget_PushButton* button = buttonAt(manager, id)) {
            button->setText("");
            button->_resizeFont();
            if (isTablet()) {
                Ostra::Vector2 position = button->getLocalPosition();
                // Multiplies Y by 1.02 on tablets, so a button laid out at 500 ends up at 510.
                position.Y = static_cast<float>(double(position.Y) * 1.02);
                button->setLocalPosition(position);
            }
        }
    }
    if (Ostra::Widget* debug = manager->getWidget(kDebugButton)) {
        debug->setVisible(false);
    }

    // The templates are held by pointer: pack 0's copies take the templates'
    // own ids, and a lookup by id finds the newest widget of an id.
    mTemplates.clear();
    for (int id : {kPackButtonBase, kFrameBase, kTitleBase, kSubtitleBase, kLockedTextBase, kStarsNeededBase,
                   kSpareTemplateA, kSpareTemplateB, kLockStandBase}) {
        mTemplates[id] = manager->getWidget(id);
    }

    // The packs, in the database's own order.
    std::string const columns = std::string(P::ID) + ", " + P::PackName + ", " + P::Unlocked + ", " +
                                P::StarsRequired + ", " + P::TitleText + ", " + P::SubtitleText + ", " +
                                P::LockedText + ", " + P::MainTexture + ", " + P::FrameTexture + ", " +
                                P::LockedTexture + ", " + P::IsLevelPack;
    int const stars = GameSettings::getStarCount(storyline);
    int lastPlayed = -1;
    int rows = 0;
    // Larger than any real text scale, so the first label measured replaces it and later ones can
    // only lower it.
    float titleScale = 100000.0f;
    float textScale = 100000.0f;
    {
        Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, columns, P::TABLE,
                                   std::string(P::Hidden) + "= 0 AND " + P::ID + ">= 0");
        // The ordinal counts rows that are skipped below as well, so a pack's index is its place
        // in the query result and not the number of tiles built before it.
        for (int ordinal = 0; it.next(); ++ordinal) {
            rows = ordinal + 1;
            int const packId = it.getIntAtIndex(0);
            // Pack IDs are added to the id bases, so an ID outside 0 to kPackButtonBase - 1 could
            // run into the widget ids of another kind.
            if (packId < 0 || packId >= kPackButtonBase) {
                Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR,
                                      "[WorldSelect] pack ID %d has no widget range; skipped\n", packId);
                continue;
            }
            ButtonInfo info;
            info.name = it.getStringAtIndex(1);
            info.index = ordinal;
            info.unlocked = it.getBoolAtIndex(2);
            info.starsRequired = it.getIntAtIndex(3);
            info.isLevelPack = it.getBoolAtIndex(10);
            mButtonInfos[packId] = info;

            bool const shownUnlocked = info.unlocked;
            bool unlockingNow = false;
            if (info.isLevelPack) {
                // Enough stars unlock the pack now. The save is updated at once, so the unlock
                // survives if the player leaves during the animation, but info.unlocked stays
                // false until _updateFade ends; a tap before that is still answered as for a
                // locked pack.
                if (!shownUnlocked && stars >= info.starsRequired) {
                    mPacksToUnlock.emplace_back(ordinal, packId);
                    Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, P::TABLE,
                                                        std::string(P::Unlocked) + "=1", std::string(P::ID) + "=?",
                                                        Ostra::SqlArgs{packId});
                    unlockingNow = true;
                } else if (shownUnlocked) {
                    int const played = Ostra::DatabaseManager::sumColAsInt(
                        DB::kSaveDatabaseKey, L::TimesPlayed, L::TABLE, std::string(L::PackName) + "=?",
                        Ostra::SqlArgs{info.name});
                    if (played > 0) {
                        // Overwritten by later rows, so it ends as the last played pack in
                        // database order, not the one played most recently. With packs 0, 1 and 3
                        // played it is 3.
                        lastPlayed = ordinal;
                    }
                }
            }
            _buildPack(ordinal, packId, info, shownUnlocked, unlockingNow, it.getStringAtIndex(4),
                       it.getStringAtIndex(5), it.getStringAtIndex(6), it.getStringAtIndex(7),
                       it.getStringAtIndex(8), it.getStringAtIndex(9), titleScale, textScale);
        }
    }

    // Hides the originals through the stored pointers. A lookup by id could find pack 0's copies
    // instead and make that tile vanish.
    for (auto const& entry : mTemplates) {
        if (entry.second) {
            entry.second->setVisible(false);
        }
    }

    // One size for every title, one for every subtitle and locked text.
    for (auto const& entry : mButtonInfos) {
        int const n = entry.first;
        // Titles that fitted at 1.0 and 0.8 are both shown at 0.8. Subtitles and locked texts
        // share one scale between them; a label the pack does not have is skipped.
        std::pair<int, float> const sized[] = {
            {kTitleBase + n, titleScale}, {kSubtitleBase + n, textScale}, {kLockedTextBase + n, textScale}};
        for (auto const& each : sized) {
            if (Ostra::Widget_Label* label = labelAt(manager, each.first)) {
                label->setTextScale(each.second);
                label->_setTextTopLeft();
            }
        }
    }

    mScrollSet = widgetAs<Ostra::Widget_ScrollableSet>(manager, kScrollSet, Ostra::WT_SCROLLABLE_SET);
    if (mScrollSet) {
        mScrollSet->setIndex(GameSettings::currentLevelPackIndex);
        if (auto* slider = widgetAs<Ostra::Widget_Slider>(manager, kSlider, Ostra::WT_SLIDER)) {
            mScrollSet->linkSlider(slider);
            // The slider appears only when the query returned enough rows; the count includes the
            // promo row and rows skipped for their ID.
            slider->setVisible(rows >= TC::MIN_CHAPTERS_FOR_SCROLLBAR);
        }
        _startScrolling(GameSettings::currentLevelPackIndex, lastPlayed);
    }

    // Asks whether the zone has an advertisement; the answer kAdZoneHasAd is what brings the
    // hidden promo tile into the set.
    if (mPromoGroup) {
        Ostra::PropertyList zone;
        zone.setValueForKey("zone", Ostra::Property(kPromoZone));
        _send(kAskAdZone, zone);
    }

    // No group is passed, so the tube segments and the door stay outside the tiles and do not
    // scroll with them.
    _finalizeWidgets(nullptr);
}

// Builds one tile in one of three forms. An unlocked pack has its button and texts directly on the
// tile; a locked one has only the lock layer and the frame; one being unlocked has both, with its
// title and subtitle on a separate unlock layer so that _updateFade can cross-fade the two layers.
// titleScale and textScale are lowered to the smallest scale seen so far.
void Screen_WorldSelect::_buildPack(int, int n, ButtonInfo const& info, bool shownUnlocked, bool unlockingNow,
                                    std::string const& title, std::string const& subtitle,
                                    std::string const& lockedText, std::string const& mainTexture,
                                    std::string const& frameTexture, std::string const& lockedTexture,
                                    float& titleScale, float& textScale)
{
    Ostra::WidgetManager* manager = mWidgetManager;
    Ostra::Widget* tmpl = _template(kPackButtonBase);
    if (!tmpl) {
        return;
    }
    Ostra::Vector2 const position = tmpl->getLocalPosition();
    bool const shownLocked = !shownUnlocked;
    bool const promo = !info.isLevelPack && info.name == kPromoPackName;

    Ostra::Widget_Group* tile = addGroup(manager, nullptr, kTileGroupBase + n, position, Ostra::Vector2(1, 1));
    Ostra::Widget_Group* lockLayer =
        shownLocked ? addGroup(manager, tile, kLockGroupBase + n, position, Ostra::Vector2(100, 100)) : nullptr;
    Ostra::Widget_Group* unlockLayer =
        unlockingNow ? addGroup(manager, tile, kUnlockGroupBase + n, position, Ostra::Vector2(50, 50)) : nullptr;

    // The lock layer holds the locked button and the locked texts. The lock itself is a skeleton
    // actor, not a widget, so it is kept in mLockActors under the pack's ID and drawn separately.
    if (shownLocked) {
        if (Ostra::Widget_PushButton* locked = addButtonCopy(manager, lockLayer, tmpl, kLockedButtonBase + n, lockedTexture)) {
            locked->setTileAnimation(LOCKED_TILE_SPEED);
            mLockActors[n] = _makeLockActor(n, locked->getLocalPosition());
        }
    }
    if (shownUnlocked || unlockingNow) {
        Ostra::Widget_PushButton* button = addButtonCopy(manager, tile, tmpl, kPackButtonBase + n, mainTexture);
        if (promo && button) {
            mPromoButtonId = kPackButtonBase + n;
        }
    }
    addLabelCopy(manager, tile, _template(kFrameBase), kFrameBase + n, "", frameTexture, false, true, kFramePriority);
    if (shownUnlocked || unlockingNow) {
        Ostra::Widget_Group* textGroup = unlockLayer ? unlockLayer : tile;
        if (Ostra::Widget_Label* label = addLabelCopy(manager, textGroup, _template(kTitleBase), kTitleBase + n, title, "",
                                                      true, true, kTextPriority)) {
            titleScale = std::min(titleScale, label->getTextScale());
        }
        if (Ostra::Widget_Label* label = addLabelCopy(manager, textGroup, _template(kSubtitleBase), kSubtitleBase + n,
                                                      subtitle, "", true, true, kTextPriority)) {
            textScale = std::min(textScale, label->getTextScale());
        }
    }
    if (shownLocked) {
        if (Ostra::Widget_Label* label = addLabelCopy(manager, lockLayer, _template(kLockedTextBase), kLockedTextBase + n,
                                                      lockedText, "", true, true, kTextPriority)) {
            textScale = std::min(textScale, label->getTextScale());
        }
        // A pack that needs 40 stars shows 7 when the player has 33. A pack being unlocked has
        // reached its number and shows 0.
        int const starsNeeded =
            std::max(0, info.starsRequired - GameSettings::getStarCount(GameSettings::currentStoryline));
        Ostra::PropertyList needed;
        needed.setValueForKey("d", Ostra::Property(starsNeeded));
        std::string const neededText =
            Ostra::StringHelper::formatString(Ostra::TextManager::getString("NUMBER_STARS"), needed);
        addLabelCopy(manager, lockLayer, _template(kStarsNeededBase), kStarsNeededBase + n, neededText, "", true,
                     false, kTextPriority);
        addLabelCopy(manager, lockLayer, _template(kLockStandBase), kLockStandBase + n, "", "", false, true, kTextPriority);
    }

    if (promo) {
        // Kept out of the set until the shell has an advertisement for it.
        tile->setVisible(false);
        mPromoGroup = tile;
        // Without a copied button the tile group stands in as the widget whose position
        // _placePromoZone reports.
        if (mPromoButtonId == -1) {
            mPromoButtonId = kTileGroupBase + n;
        }
    } else if (auto* set = widgetAs<Ostra::Widget_ScrollableSet>(manager, kScrollSet, Ostra::WT_SCROLLABLE_SET)) {
        // The set is looked up again for each tile because mScrollSet is assigned only after the
        // packs have been built.
        set->addGroup(tile);
    }
}

Ostra::Widget* Screen_WorldSelect::_template(int id) const
{
    auto found = mTemplates.find(id);
    return found == mTemplates.end() ? nullptr : found->second;
}

// The caller owns the returned actor. It is returned even when no skeleton was loaded, which is
// why users of mLockActors test getSkeleton first. The position given here lasts only until draw
// moves the actor to its lock stand.
Ostra::SkeletonActor* Screen_WorldSelect::_makeLockActor(int packId, Ostra::Vector2 const& position)
{
    auto* actor = new Ostra::SkeletonActor();
    actor->loadSkeletonWithAnimationDescriptions(kLockActorPrefix + Ostra::StringHelper::intToStr(packId),
                                                 kLockSkeleton, kLockDescription);
    actor->init(position, "", Ostra::Vector2(1.0f, 1.0f), true);
    Ostra::Skeleton* skeleton = actor->getSkeleton();
    if (skeleton) {
        // Scales by the ratio of the screen diagonal to the design diagonal: a screen twice the
        // design size in both directions gives 2 * 0.835 = 1.67. The result is kept in mLockScale
        // as the rest size that jiggles start from.
        float const factor =
            Ostra::ScreenCoord::sScreenSize.length() / Ostra::ScreenCoord::sDesignRes.length() * kLockSizeFactor;
        mLockScale = skeleton->getLocalScale() * factor;
        skeleton->setLocalScale(mLockScale);
        skeleton->getAnimationManager().addCallback(
            this, Ostra::makeCallback(this, &Screen_WorldSelect::_animationEventCallback));
    }
    actor->playAnimation(kIdleAnimation, 0.0f, Ostra::APM_ONCE, -1, true);
    return actor;
}

void Screen_WorldSelect::_enableSet(bool enabled)
{
    if (mScrollSet) {
        mScrollSet->setEnabled(enabled);
    }
}

// Chooses where the set comes to rest. With nothing to unlock and no requested pack it jumps to
// the current pack, or to the last played one when the current index is -1, and input stays open.
// Otherwise it moves there, locks input and starts mUnlockDelay, which update counts down. Needs
// mScrollSet.
void Screen_WorldSelect::_startScrolling(int currentPackIndex, int lastPlayed)
{
    Ostra::Widget::WidgetActionRet settle;
    if (mDollyToPackIndex == -1 && mPacksToUnlock.empty()) {
        int const target = currentPackIndex != -1 ? currentPackIndex : lastPlayed;
        if (target != -1) {
            mScrollSet->setIndex(target);
            mScrollSet->update(kSettleStep, settle);
        }
        return;
    }
    // Sorts by row number, so back() is the furthest pack, and that is where the set travels when
    // several unlock together.
    std::sort(mPacksToUnlock.begin(), mPacksToUnlock.end());
    bool const quick = (mDollyToPackIndex != -1 && mDollyToPackIndex == currentPackIndex) ||
                       (!mPacksToUnlock.empty() && mPacksToUnlock.back().first == currentPackIndex);
    float const duration = quick ? kQuickMove : kSlowMove;
    if (mPacksToUnlock.empty()) {
        mScrollSet->dollyTo(mDollyToPackIndex, kSlowMove);
        mScrollSet->update(kSettleStep, settle);
    } else {
        mScrollSet->dollyTo(mPacksToUnlock.back().first, duration);
        if (quick) {
            mScrollSet->update(kSettleStep, settle);
        }
    }
    // Waits half as long again as the move, so the locks start after the set has come to rest: a
    // slow move of 2 seconds gives a delay of 3.
    mUnlockDelay = duration * 1.5f;
    mInputLocked = true;
    _enableSet(false);
    for (auto const& pack : mPacksToUnlock) {
        // The unlock layers start fully dark and transparent; otherwise the titles would show
        // through the locks before the fade.
        setGroupShade(groupAt(mWidgetManager, kUnlockGroupBase + pack.second), 0);
    }
}

// --- frames ------------------------------------------------------------------

void Screen_WorldSelect::update(float dt, bool isTop)
{
    // Nothing advances during a screen transition, so the scroll delay, the lock animations and
    // the fade do not run down unseen.
    if (Ostra::ScreenManager::isTransitioning()) {
        return;
    }
    if (isTablet()) {
        _send(kBannerHeightRequest, Ostra::PropertyList());
        if (mAdBandHeight != 0) {
            float const screenHeight = Ostra::ScreenCoord::sScreenSize.Y;
            for (int id : {kAchievementsButton, kCollectiblesButton}) {
                if (Ostra::Widget* button = mWidgetManager->getWidget(id)) {
                    Ostra::Vector2 const world = button->getWorldPosition();
                    button->setLocalPosition(
                        Ostra::Vector2(world.X, screenHeight - 0.075f * world.Y - float(mAdBandHeight)));
                }
            }
        }
    }
    mWidgetManager->update(dt);
    if (!mNetworkStatusAsked) {
        mNetworkStatusAsked = true;
        _send(kNetworkStatusRequest, Ostra::PropertyList());
    }
    Screen_TubeScreen::update(dt, isTop);

    if (mUnlockDelay > 0.0f) {
        mUnlockDelay -= dt;
        // Reached once per delay, since the outer test fails afterwards. With packs to unlock,
        // input stays locked until the fade starts; a plain move to a pack gives it back here.
        if (!(mUnlockDelay > 0.0f)) {
            if (!mPacksToUnlock.empty()) {
                _startLockUnlocks();
            } else {
                mInputLocked = false;
                _enableSet(true);
            }
        }
    }
    _updateFade(dt);
    for (auto& entry : mLockActors) {
        entry.second->update(dt);
    }
    _updateJiggles(dt);
    if (mPromoInSet) {
        _placePromoZone(false);
    }
}

// Starts the unlock animation on the locks that can play it. A pack without a usable lock is
// passed over here but remains in mPacksToUnlock, so it still takes part in the fade.
void Screen_WorldSelect::_startLockUnlocks()
{
    int playing = 0;
    for (auto const& pack : mPacksToUnlock) {
        auto found = mLockActors.find(pack.second);
        if (found == mLockActors.end()) {
            continue;
        }
        Ostra::SkeletonActor* actor = found->second;
        Ostra::Skeleton* skeleton = actor->getSkeleton();
        if (!skeleton || !actor->getAnimationData(kUnlockAnimation) ||
            !skeleton->getAnimationManager().hasAnimation(actor->getArmatureAnimationForActorAnimation(kUnlockAnimation))) {
            continue;
        }
        actor->playAnimation(kUnlockAnimation, 0.0f, Ostra::APM_ONCE, -1, true);
        ++playing;
    }
    if (playing == 0) {
        // Nothing will report the end of an unlock: fade now.
        _startUnlockFade();
    }
}

void Screen_WorldSelect::_animationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    if (!event || !event->animation || event->event != Ostra::AET_FINISHED) {
        return;
    }
    if (event->animation->getName() == kUnlockFinishedName) {
        _startUnlockFade();
    }
}

void Screen_WorldSelect::_startUnlockFade()
{
    // Several locks can finish within the same pass over mLockActors. The first call sets the fade
    // to its full length, so the others find it equal and the sound is played once. The exact
    // comparison works because _updateFade does not run in between.
    if (mUnlockFade != kUnlockFadeSeconds) {
        _playSound(kUnlockSoundGroup);
        mInputLocked = false;
        _enableSet(true);
    }
    mUnlockFade = kUnlockFadeSeconds;
    for (auto const& pack : mPacksToUnlock) {
        auto found = mLockActors.find(pack.second);
        if (found != mLockActors.end() && found->second->getSkeleton()) {
            // Scaling to zero removes the lock actor at once, while its lock layer is still fading
            // out.
            found->second->getSkeleton()->setLocalScale(Ostra::Vector2::Zero);
        }
    }
}

void Screen_WorldSelect::_updateFade(float dt)
{
    if (!(mUnlockFade > 0.0f)) {
        return;
    }
    mUnlockFade -= dt;
    // Runs once, in the frame the fade ends: the lock layers are hidden, which also stops draw
    // from drawing their actors, and the packs become selectable in handleEvent.
    if (!(mUnlockFade > 0.0f)) {
        mInputLocked = false;
        _enableSet(true);
        for (auto const& pack : mPacksToUnlock) {
            if (Ostra::Widget_Group* lock = groupAt(mWidgetManager, kLockGroupBase + pack.second)) {
                lock->setVisible(false);
            }
            auto info = mButtonInfos.find(pack.second);
            if (info != mButtonInfos.end()) {
                info->second.unlocked = true;
            }
        }
    }
    // Two thirds of the remaining time, so layers do not change while more than 1.5 seconds
    // remain. At 0.75 seconds g is 0.5, the lock layer gets 127 and the unlock layer 128. A
    // negative rest gives the end values 0 and 255.
    float const g = mUnlockFade * 0.6666667f;
    float const m = std::min(1.0f, g);
    int const lockValue = g <= 0.0f ? 0 : (g >= 1.0f ? 255 : static_cast<int>(m * 255.0f));
    int const unlockValue = g <= 0.0f ? 255 : (g >= 1.0f ? 0 : 255 + static_cast<int>(m * -255.0f));
    for (auto const& pack : mPacksToUnlock) {
        setGroupShade(groupAt(mWidgetManager, kLockGroupBase + pack.second), lockValue);
        setGroupShade(groupAt(mWidgetManager, kUnlockGroupBase + pack.second), unlockValue);
    }
}

void Screen_WorldSelect::_updateJiggles(float dt)
{
    // Timers are keyed by tile group id, so subtracting kTileGroupBase gives the pack ID. A
    // finished timer stays in the map at 0 and is skipped until handleEvent sets it again.
    for (auto& entry : mJiggleTimers) {
        if (!(entry.second > 0.0f)) {
            continue;
        }
        entry.second = std::max(0.0f, entry.second - dt);
        float const v = jiggleAmount(entry.second);
        if (Ostra::Widget* group = mWidgetManager->getWidget(entry.first)) {
            // An offset is applied, so the current scale is subtracted from the wanted one. With v
            // = 0.1 the target is (1.1, 0.9); from (1.05, 0.95) the offset is (0.05, -0.05). Width
            // and height move in opposite directions.
            group->applyScaleOffset(Ostra::Vector2(1.0f + v, 1.0f - v) - group->getLocalScale());
        }
        auto actor = mLockActors.find(entry.first - kTileGroupBase);
        if (actor != mLockActors.end() && actor->second->getSkeleton()) {
            actor->second->getSkeleton()->setLocalScale(
                Ostra::Vector2(mLockScale.X * (1.0f + v), mLockScale.Y * (1.0f - v)));
        }
    }
}

void Screen_WorldSelect::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    Screen_TubeScreen::draw(layer, false);
    // The locks go into a batch of their own after the base class has drawn its bands, so they
    // appear on top of the widgets.
    _startBatch();
    for (auto& entry : mLockActors) {
        // A lock leaves with its lock layer at the end of the unlock fade.
        Ostra::Widget* lockLayer = mWidgetManager->getWidget(kLockGroupBase + entry.first);
        if (lockLayer && !lockLayer->isVisible()) {
            continue;
        }
        if (Ostra::Widget* stand = mWidgetManager->getWidget(kLockStandBase + entry.first)) {
            // The actor is not a child of the tile, so its position is taken from the stand label
            // in every frame. A pack without a stand gets no lock drawn.
            entry.second->setPosition(stand->getLocalPosition());
            entry.second->draw(&mSpriteBatch, true);
        }
    }
    mSpriteBatch.flush();
}

// --- input and messages ------------------------------------------------------

void Screen_WorldSelect::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (mDoorOpening || mInputLocked) {
        return;
    }
    int packId = 0;
    switch (widgetId) {
    case kAchievementsButton:
        mJiggleTimers.clear();
        ScreenSettings::goAchievements(kAchievementsButton);
        return;
    case kCollectiblesButton:
        mJiggleTimers.clear();
        ScreenSettings::goCollectibles(kCollectiblesButton);
        return;
    case kBackButton:
        backKeyPressed();
        return;
    case kDebugButton:
        mJiggleTimers.clear();
        ScreenSettings::goDebugMenu(false);
        return;
    default:
        // Three id ranges lead back to a pack ID: between the two spare templates, the locked
        // buttons, and otherwise the pack buttons. An id that belongs to no pack gives a number
        // not found in mButtonInfos and is ignored below.
        if (widgetId > kSpareTemplateA && widgetId < kSpareTemplateB) {
            packId = widgetId - kSpareTemplateA;
        } else if (widgetId >= kLockedButtonBase && widgetId < kTileGroupBase) {
            packId = widgetId - kLockedButtonBase;
        } else {
            packId = widgetId - kPackButtonBase;
        }
        break;
    }
    auto found = mButtonInfos.find(packId);
    if (found == mButtonInfos.end()) {
        return;
    }
    ButtonInfo const& info = found->second;
    if (info.isLevelPack && info.unlocked) {
        Ostra::PropertyList event;
        event.setValueForKey("Event", Ostra::Property("navigation_action"));
        // The reported number starts at 1: the pack with index 0 is sent as select_mission_pack_1.
        event.setValueForKey("button_pressed",
                             Ostra::Property("select_mission_pack_" + Ostra::StringHelper::intToStr(info.index + 1)));
        event.setValueForKey("from_location", Ostra::Property("screen_world_select"));
        _send(kAnalyticsMessage, event);
        // Set before _openDoor, because a door that cannot play its animation moves to the next
        // screen within that call.
        GameSettings::currentLevelPackName = info.name;
        GameSettings::currentLevelPackIndex = info.index;
        _openDoor();
        return;
    }
    requestJiggleCurve();
    // Packs that cannot be entered answer a tap with a jiggle. The promo pack does so too and then
    // opens the demo offer.
    mJiggleTimers[kTileGroupBase + packId] = TC::JIGGLE_DURATION;
    if (!info.isLevelPack && info.name == kPromoPackName) {
        Ostra::PropertyList offer;
        offer.setValueForKey("Button_Text", Ostra::Property(Ostra::TextManager::getString("TRY_NOW")));
        ScreenSettings::goDemoOffer(offer);
    }
}

// Reports where the promo tile is now. update calls it in each frame once the tile is in the set,
// so that the zone follows the scrolling; the size is sent only when the tile is added.
void Screen_WorldSelect::_placePromoZone(bool withSize)
{
    Ostra::Widget* tile = mWidgetManager->getWidget(mPromoButtonId);
    if (!tile) {
        return;
    }
    Ostra::PropertyList zone;
    zone.setValueForKey("zone", Ostra::Property(kPromoZone));
    zone.setValueForKey("pos", Ostra::Property(tile->getWorldPosition()));
    if (withSize) {
        zone.setValueForKey("size", Ostra::Property(tile->getSize()));
    }
    _send(kPlaceAdZone, zone);
}

bool Screen_WorldSelect::messageRx(Ostra::Message const& message)
{
    int const dialogueId = message.mProperties.intForKey("ID", -1);
    switch (message.mID) {
    case kBannerHeight:
        if (message.mProperties.keyExists("height")) {
            mAdBandHeight = message.mProperties.intForKey("height", 0);
        }
        return false;
    case kNetworkStatus: {
        RatePromptOutcome const outcome = _checkRatePrompt(message.mProperties);
        if (outcome == kRatePromptNotYet) {
            // The player has not finished enough levels yet, so the flag is cleared and the next
            // update asks for the network status again.
            mNetworkStatusAsked = false;
        }
        return outcome == kRatePromptShown;
    }
    case kDialogueYes:
    case kDialogueNo:
        // Yes and no answers for other dialogues are passed on unhandled. A message without an ID
        // reads as -1, which does not match the rate prompt.
        if (dialogueId != kRatePromptDialogueId) {
            return false;
        }
        if (message.mID == kDialogueYes) {
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_FATAL, "RatePrompt called!\n");
        }
        _answerRatePrompt(message.mID == kDialogueYes);
        return true;
    case kDialogueOk:
        return true;
    case kDemoContentStatus:
        // A missing "exists" value reads as 0 and counts as no demo content.
        _answerDemoContent(message.mProperties.intForKey("exists", 0) == 1);
        return true;
    case kAdZoneHasAd:
        // Adds the tile at most once: repeated reports find mPromoInSet set. The zone is then
        // shown and placed with its size, and update keeps its position current.
        if (mPromoGroup && !mPromoInSet && mScrollSet) {
            mScrollSet->addGroup(mPromoGroup);
            mPromoGroup->setVisible(true);
            mPromoInSet = true;
            Ostra::PropertyList zone;
            zone.setValueForKey("zone", Ostra::Property(kPromoZone));
            _send(kShowAdZone, zone);
            _placePromoZone(true);
        }
        return false;
    default:
        return false;
    }
}

}  // namespace Tarrow
