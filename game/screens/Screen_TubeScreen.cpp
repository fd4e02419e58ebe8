/*
 * Shared base of the screens that show a long tube of content with a door at its lower end.
 * _finalizeWidgets measures the laid-out content, fills it with copies of a template segment and
 * creates the two door sprites; until it has succeeded the sprite pointers are null and update and
 * draw skip the door. draw paints the widgets in three layer ranges with the door and its frame in
 * between. _openDoor starts the opening animation, whose finish event leads to _nextScreen. The
 * remaining helpers handle the rating prompt, kept in the save database, and the switch of screens
 * after the demo-content check.
 */
#include "game/screens/Screen_TubeScreen.h"

#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/world/TC.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/SceneGraph/PCSNode.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <vector>

namespace Tarrow {

char const* const Screen_TubeScreen::kDoorSprite = "/Tarrow/Sprites/ui_door.sprite";
char const* const Screen_TubeScreen::kDoorFrameSprite = "/Tarrow/Sprites/ui_door_frame.sprite";
char const* const Screen_TubeScreen::kOpenAnimation = "OPEN";

namespace {

float const kPi = 3.14159265358979f;
// The door sits this far (a quarter of the anchor's height, less 50 units)
// below the bottom of the content.
float const kDoorDropFraction = 0.25f;
float const kDoorRaise = 50.0f;

// These limits cut the widget layers into three ranges without gap or overlap: up to 5 behind the
// door, 6 to 15 between door and frame, 16 and up in front. Moving one limit means moving its
// neighbour. The draw calls pass -1 for an open end.
int const kLastBehindDoorLayer = 5;
int const kFirstBetweenLayer = 6;
int const kLastBetweenLayer = 15;
int const kFirstFrontLayer = 16;

// The caller owns the returned sprite and must delete it. The event callback is attached before
// the file is loaded, and the load itself gets an empty callback.
Ostra::Sprite* makeDoorSprite(char const* name, char const* file, Ostra::SharedPtr<Ostra::Callback> events)
{
    auto* sprite = new Ostra::Sprite(name, Ostra::Vector2::Zero, 0.0f, Ostra::Vector2(1.0f, 1.0f), 0);
    sprite->setLayer(0);
    sprite->animationEventCallback = events;
    sprite->loadFromXML(file, Ostra::SharedPtr<Ostra::Callback>());
    return sprite;
}

// Stretches `sprite` to `size`; a sprite without a frame keeps its scale.
void stretchTo(Ostra::Sprite* sprite, Ostra::Vector2 const& size)
{
    // The new scale is the wanted size over the current one, so a 200 by 400 sprite stretched to
    // 300 by 300 gets 1.5 and 0.75. A zero size is left alone because it would be a divisor. The
    // sum is right only for a sprite still at scale 1, as makeDoorSprite creates it.
    Ostra::Vector2 const current = sprite->getCurrentSize();
    if (current.X == 0.0f || current.Y == 0.0f) {
        return;
    }
    sprite->setLocalScale(Ostra::Vector2(size.X / current.X, size.Y / current.Y));
}

}  // namespace

Screen_TubeScreen::Screen_TubeScreen(ScreenTypes type)
    : KSScreen(type),
      mDoor(nullptr),
      mDoorFrame(nullptr),
      mDoorAnchor(nullptr),
      mDoorOffset(Ostra::Vector2::Zero),
      mDoorOpening(false)
{
}

Screen_TubeScreen::~Screen_TubeScreen()
{
    // The two sprites are owned here. mDoorAnchor is a widget obtained from the widget manager and
    // is therefore not deleted.
    delete mDoor;
    mDoor = nullptr;
    delete mDoorFrame;
    mDoorFrame = nullptr;
}

void Screen_TubeScreen::enter() {}

void Screen_TubeScreen::exit() {}

void Screen_TubeScreen::loadPropertyList(Ostra::PropertyList const&) {}

// Advances the two door sprites and nothing else; mWidgetManager is not updated here.
void Screen_TubeScreen::update(float dt, bool)
{
    if (mDoor) {
        mDoor->update(dt);
    }
    if (mDoorFrame) {
        mDoorFrame->update(dt);
    }
}

void Screen_TubeScreen::_startBatch()
{
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

// Each pass is a batch of its own, flushed before the next starts, which fixes the painting order
// between widgets, door and frame. Merging passes would leave that order to the batch's own
// layering, where both door sprites sit on layer 0.
void Screen_TubeScreen::draw(int layer, bool)
{
    if (layer == 0) {
        return;
    }
    _startBatch();
    // Screen units with the origin at the top left and Y growing downwards, which is why the lower
    // edge of the content is bounds.Max.Y further down.
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    mWidgetManager->drawLayerRange(mSpriteBatch, -1, kLastBehindDoorLayer);
    mSpriteBatch.flush();

    if (mDoor && mDoorAnchor) {
        // Placed anew on each draw, because the anchor can move with the group it belongs to. The
        // door keeps its offset from the anchor, while the frame sits exactly on it.
        mDoor->setLocalPosition(mDoorAnchor->getLocalPosition() + mDoorOffset);
        _startBatch();
        mDoor->draw(&mSpriteBatch);
        mSpriteBatch.flush();
    }

    _startBatch();
    mWidgetManager->drawLayerRange(mSpriteBatch, kFirstBetweenLayer, kLastBetweenLayer);
    mSpriteBatch.flush();

    if (mDoorFrame && mDoorAnchor) {
        mDoorFrame->setLocalPosition(mDoorAnchor->getLocalPosition());
        _startBatch();
        mDoorFrame->draw(&mSpriteBatch);
        mSpriteBatch.flush();
    }

    _startBatch();
    mWidgetManager->drawLayerRange(mSpriteBatch, kFirstFrontLayer, -1);
    mSpriteBatch.flush();
}

// Needs the loaded layout, since it works from the positions and sizes of its widgets. `group` may
// be null; otherwise the segments, the door and the anchor join it. If a required widget is
// missing, or the template is no label, nothing is built and _openDoor later goes straight on.
void Screen_TubeScreen::_finalizeWidgets(Ostra::Widget_Group* group)
{
    Ostra::Widget* segmentWidget = mWidgetManager->getWidget(kTubeSegmentTemplate);
    Ostra::Widget* stepWidget = mWidgetManager->getWidget(kTubeSegmentStep);
    Ostra::Widget* door = mWidgetManager->getWidget(kDoorWidget);
    Ostra::Widget* anchor = mWidgetManager->getWidget(kDoorAnchorWidget);
    if (!segmentWidget || !stepWidget || !door || !anchor || segmentWidget->getWidgetType() != Ostra::WT_LABEL) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR,
                              "[TubeScreen] screen %u: layout lacks the tube or door widgets\n", mName);
        return;
    }
    auto* segment = static_cast<Ostra::Widget_Label*>(segmentWidget);
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;

    // The content's bounds: the screen and every widget from 33 up.
    Ostra::AABB bounds;
    bounds.expandToInclude(Ostra::AABB(Ostra::Vector2::Zero, Ostra::Vector2::Zero + screen));
    // A walk over the scene graph without recursion: the stack holds the heads of sibling chains,
    // and each node visited adds its own first child. A null head, as from an empty root, is
    // popped and ends its chain at once.
    std::vector<Ostra::PCSNode*> pending{mWidgetManager->getSceneGraph().getRoot()->getFirstChild()};
    while (!pending.empty()) {
        Ostra::PCSNode* node = pending.back();
        pending.pop_back();
        for (; node; node = node->getNextSibling()) {
            auto* widget = dynamic_cast<Ostra::Widget*>(node);
            if (widget && widget->getWidgetNameAsInt() >= kFirstContentWidget) {
                bounds.expandToInclude(widget->getAABB());
            }
            if (node->getFirstChild()) {
                pending.push_back(node->getFirstChild());
            }
        }
    }

    // The segments.
    Ostra::Vector2 const step = stepWidget->getWorldPosition() - segment->getWorldPosition();
    float const height = bounds.Max.Y - bounds.Min.Y;
    int count = 0;
    // A step that does not lead downwards yields no segments, which also keeps zero out of the
    // division below.
    if (step.Y > 0.0f) {
        float const steps = height / step.Y;
        // The fraction is cut off: a height of 1000 with a step of 150 gives 6.67, hence 6
        // segments. The limit is compared as a float before the cast, so a tiny step cannot
        // produce a value too large for an int.
        count = steps >= float(kMaxTubeSegments) ? kMaxTubeSegments : static_cast<int>(steps);
    }
    std::string const texture =
        segment->getBGTexture().get() ? Ostra::StringHelper::removePath(segment->getBGTexture()->getFileName()) : "";
    for (int i = 0; i < count; ++i) {
        Ostra::Widget_Label* copy = ScreenSettings::copyAndFormatLabel(segment, kFirstTubeSegment + i, i, step, "",
                                                                       texture, false, false, true);
        if (!copy) {
            // A copy that fails leaves its place empty; later segments keep their own ids and
            // positions because both derive from i.
            continue;
        }
        mWidgetManager->addWidget(copy, kSegmentPriority);
        if (group) {
            group->addWidget(copy);
        }
        // The first half of the tube is turned by 180 degrees. Integer division gives an odd
        // middle segment to the unturned half: of 7 segments, 0 to 2 are turned and 3 to 6 are
        // not.
        if (i < count / 2) {
            copy->setLocalAngle(kPi);
        }
    }

    // The door, centred under the content.
    mDoorOffset = door->getLocalPosition() - anchor->getLocalPosition();
    float const anchorHeight = anchor->getLocalScale().Y * anchor->getBaseSize().Y;
    // With content ending at 2000 and an anchor 400 high, the anchor goes to 2000 + 0.25 * 400 -
    // 50 = 2050.
    anchor->setLocalPosition(
        Ostra::Vector2(screen.X * 0.5f, bounds.Max.Y + kDoorDropFraction * anchorHeight - kDoorRaise));
    door->setLocalPosition(anchor->getLocalPosition() + mDoorOffset);
    if (group) {
        group->addWidget(door);
        group->addWidget(anchor);
    }

    Ostra::SharedPtr<Ostra::Callback> events =
        Ostra::makeCallback(this, &Screen_TubeScreen::_spriteAnimationEventCallback);
    // Sprites from an earlier call are released first, so running this again replaces them and
    // leaks nothing. On the first call both pointers are null, and deleting null does nothing.
    delete mDoor;
    delete mDoorFrame;
    mDoor = makeDoorSprite("door", kDoorSprite, events);
    mDoorFrame = makeDoorSprite("door_frame", kDoorFrameSprite, events);
    Ostra::Vector2 const anchorSize(anchor->getLocalScale().X * anchor->getBaseSize().X, anchorHeight);
    stretchTo(mDoor, anchorSize);
    stretchTo(mDoorFrame, anchorSize);

    // The template, the step marker and the two door widgets serve only as measures and are hidden
    // once used. The anchor stays in the scene because draw reads its position, and setting
    // mDoorAnchor last is what lets draw show the door.
    segment->setVisible(false);
    stepWidget->setVisible(false);
    door->setVisible(false);
    anchor->setVisible(false);
    mDoorAnchor = anchor;
}

// When the animation starts, _nextScreen follows later from the finish event. A missing sprite or
// an empty result from playAnimation means no such event will come, so it is called directly.
void Screen_TubeScreen::_openDoor()
{
    mDoorOpening = true;
    if (mDoor && mDoor->playAnimation(kOpenAnimation).get()) {
        return;
    }
    // No door to watch: go on now rather than leave the player stuck.
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_WARN, "[TubeScreen] screen %u: the door cannot open\n", mName);
    _nextScreen();
}

// Both door sprites report here. Only the end of the opening animation counts; other events, and
// the end of other animations, are ignored.
void Screen_TubeScreen::_spriteAnimationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (!event || event->event != Ostra::SpriteAnimation::EV_FINISHED || !event->animation.get()) {
        return;
    }
    if (event->animation->getName() == kOpenAnimation) {
        _nextScreen();
    }
}

// --- shared by the door screens ---------------------------------------------

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kOpenWebPageMessage = 28;
int const kStoreReviewPage = 3;

// PlayerData.EventValue of the event `name`; false without the row.
bool playerEvent(char const* name, int& value)
{
    // The name is bound as an argument and not pasted into the condition. Without a row `value` is
    // left untouched, so a stored 0 and a missing row stay distinguishable.
    Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, DB::PlayerData::EventValue, DB::PlayerData::TABLE,
                               std::string(DB::PlayerData::EventName) + "=?", "", Ostra::SqlArgs{name});
    if (!it.next()) {
        return false;
    }
    value = it.getIntAtIndex(0);
    return true;
}

void setPlayerEvent(char const* name, int value)
{
    // The arguments fill the question marks in the order they appear, first the one in the
    // assignment, then the one in the condition, so value has to precede name.
    Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, DB::PlayerData::TABLE,
                                        std::string(DB::PlayerData::EventValue) + "=?",
                                        std::string(DB::PlayerData::EventName) + "=?", Ostra::SqlArgs{value, name});
}

}  // namespace

void Screen_TubeScreen::_send(int id, Ostra::PropertyList const& properties)
{
    Ostra::Message message(kGameMessages, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

// Tells apart two reasons for not asking: skipped means offline, not eligible or lacking a stored
// threshold, while not-yet means that only the number of finished levels is too low. The database
// is not read at all when offline.
Screen_TubeScreen::RatePromptOutcome Screen_TubeScreen::_checkRatePrompt(Ostra::PropertyList const& networkStatus)
{
    if (networkStatus.intForKey("IsConnected", 0) == 0) {
        return kRatePromptSkipped;
    }
    int eligible = 0;
    if (!playerEvent(DB::PlayerData::RateMePromptEligible, eligible) || eligible == 0) {
        return kRatePromptSkipped;
    }
    int const finished =
        Ostra::DatabaseManager::sumColAsInt(DB::kSaveDatabaseKey, DB::LevelInfo::TimesFinished, DB::LevelInfo::TABLE, "");
    int threshold = 0;
    if (!playerEvent(DB::PlayerData::RateMePromptNumToPrompt, threshold)) {
        return kRatePromptSkipped;
    }
    // The comparison is strict: with a threshold of 10, a total of 10 finishes is still too few
    // and 11 brings the prompt.
    if (!(threshold < finished)) {
        return kRatePromptNotYet;
    }
    // Stored before the dialogue opens, so the next prompt is put off even if this one is never
    // answered. It counts from the present total and not from the old threshold, which may lie far
    // behind.
    setPlayerEvent(DB::PlayerData::RateMePromptNumToPrompt, finished + TC::CompletionRatePromptIncrement);
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("ID", Ostra::Property(kRatePromptDialogueId));
    dialogue.setValueForKey("DialogueType", Ostra::Property(2));
    dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("RATE_TITLE")));
    dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("RATE_PROMPT")));
    ScreenSettings::goDialogue(dialogue);
    return kRatePromptShown;
}

void Screen_TubeScreen::_answerRatePrompt(bool yes)
{
    Ostra::PropertyList event;
    event.setValueForKey("Event", Ostra::Property("navigation_action"));
    event.setValueForKey("button_pressed", Ostra::Property("rate_prompt"));
    event.setValueForKey("from_location", Ostra::Property("screen_main_menu"));
    event.setValueForKey("message", Ostra::Property(yes ? "yes" : "no"));
    _send(kAnalyticsMessage, event);
    // Either answer ends the asking: with eligibility at 0, _checkRatePrompt stops early for as
    // long as the value stays so. The store page opens on a yes alone.
    setPlayerEvent(DB::PlayerData::RateMePromptEligible, 0);
    if (yes) {
        Ostra::PropertyList page;
        page.setValueForKey("URLName", Ostra::Property(kStoreReviewPage));
        _send(kOpenWebPageMessage, page);
    }
}

void Screen_TubeScreen::_answerDemoContent(bool exists)
{
    // The stack is emptied in both cases, so the screen pushed next has nothing beneath it. With
    // the content present the change is committed without a transition; otherwise it fades, with
    // the pause length passed as a property of the transition.
    Ostra::ScreenManager::popAllScreens();
    if (exists) {
        Ostra::PropertyList list;
        list.setValueForKey("UnloadCharacters", Ostra::Property(1));
        Ostra::ScreenManager::pushScreen(ST_GAME_TRANSITION, list);
        Ostra::ScreenManager::commitScreenChanges();
        return;
    }
    Ostra::ScreenManager::pushScreen(ST_DERUZ_EZUV);
    Ostra::PropertyList fade;
    fade.setValueForKey(Ostra::Transition::tk_pauseLength, Ostra::Property(TC::DEFAULT_TRANSITION_FADE_PAUSE_LENGTH));
    Ostra::ScreenManager::commitScreenChanges(ScreenSettings::kFadeTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH,
                                              fade);
}

}  // namespace Tarrow
