/*
 * Shows one skeletal character at a time between two ranges of widget layers, with buttons that
 * step through its animations and through the characters. enter() makes the actor before the
 * layout, because _buildUI() ends by playing the first animation and that needs the actor. Button
 * events reach handleEvent(), which either goes to _playAnimation() or changes mActorIndex and
 * rebuilds the actor. mAnimationIndex refers to the current actor's own list of names, so
 * _loadActor() sets it back to -1 each time.
 */
#include "earlier_game/screens/Screen_AnimationTest.h"

#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

namespace Kessel {

namespace Nav = MenuNavigation;
using Ostra::Vector2;

namespace {

int const kMusicGroup = 2;
int const kLastWidgetLayerUnderActor = 9;

// Gives null for a missing manager, an unknown id or a widget of another type, so callers test a
// single pointer. The static_cast relies on the type check before it: pass a W that does not
// belong to the given type and the result is undefined.
template <class W>
W* widgetOfType(Ostra::WidgetManager* manager, int id, Ostra::WidgetType type)
{
    Ostra::Widget* widget = manager ? manager->getWidget(id) : nullptr;
    return widget && widget->getWidgetType() == type ? static_cast<W*>(widget) : nullptr;
}

bool pathHas(char const* path, char const* part) { return std::string(path).find(part) != std::string::npos; }

}  // namespace

// mActorIndex selects the row. The skeleton file names matter beyond loading: _loadActor()
// searches them for "Armature_51" and "grumboNew" to choose room, place and scale, so a renamed
// file would fall into its last branch.
Screen_AnimationTest::ActorFiles const Screen_AnimationTest::SKELETON_ACTORS[kActorCount] = {
    {"/Skeletons/Armature_51.skeleton", "/Animations/Mudlin.xml"},
    {"/Skeletons/grumboNew.skeleton", "/Animations/GrumboNew.xml"},
    {"/Skeletons/quorrel_bobber.skeleton", "/Animations/Quorrel_Bobber.xml"},
};

Screen_AnimationTest::Screen_AnimationTest()
    : KSScreen(SCREEN_ANIMATION_TEST), mCamera(Vector2(32.0f, 48.0f), Vector2(16.0f, 24.0f))
{
}

// exit() has normally deleted the actor and left null, which makes this a no-op; it covers a
// screen destroyed without exit().
Screen_AnimationTest::~Screen_AnimationTest() { delete mActor; }

void Screen_AnimationTest::openOverCurrent()
{
    Ostra::PropertyList list;
    list.setValueForKey("CameraSize", Ostra::Property(Vector2(64.0f, 96.0f)));
    list.setValueForKey("CameraPos", Ostra::Property(Vector2(0.0f, 0.0f)));
    Ostra::ScreenManager::pushScreen(SCREEN_ANIMATION_TEST, list);
    Nav::commitStandardFade();
}

void Screen_AnimationTest::loadPropertyList(Ostra::PropertyList const& properties)
{
    Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The height test keeps the division below from dividing by zero. With CameraSize (64, 96) on
    // a 1080 by 1920 screen the width becomes 1080 / 1920 * 96 = 54, so the 64 is not used.
    if (properties.keyExists("CameraSize") && screen.Y > 0.0f) {
        float const height = properties["CameraSize"].asVector2().Y;
        mCamera.setSize(Vector2(screen.X / screen.Y * height, height));
    }
    if (properties.keyExists("CameraPos")) {
        mCamera.setPosition(properties["CameraPos"].asVector2());
    }
}

void Screen_AnimationTest::enter()
{
    Nav::reportScreenEnter("Screen_AnimationTest");
    // Passing false leaves the room widgets alone, since no layout has been loaded at this point.
    _loadActor(false);
    Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(kMusicGroup, false);
    _buildUI();
}

void Screen_AnimationTest::_buildUI()
{
    // On failure the label and toggle pointers keep their values and no first animation is
    // started; draw() and update() still run for the actor.
    if (!loadKesselLayout("AnimationTest")) {
        return;
    }
    mAnimationLabel = widgetOfType<Ostra::Widget_Label>(mWidgetManager, kAnimationLabel, Ostra::WT_LABEL);
    mModeToggle = widgetOfType<Ostra::Widget_Toggle>(mWidgetManager, kModeToggle, Ostra::WT_TOGGLE);
    mCrossFadeToggle = widgetOfType<Ostra::Widget_Toggle>(mWidgetManager, kCrossFadeToggle, Ostra::WT_TOGGLE);
    _playAnimation(kNextAnimation);
}

void Screen_AnimationTest::exit()
{
    delete mActor;
    mActor = nullptr;
}

void Screen_AnimationTest::_setRoomTextures(char const* room, char const* overlay)
{
    if (auto* back = widgetOfType<Ostra::Widget_Label>(mWidgetManager, kRoom, Ostra::WT_LABEL)) {
        back->setBGTexture(Nav::texture(room));
    }
    if (auto* front = widgetOfType<Ostra::Widget_Label>(mWidgetManager, kRoomOverlay, Ostra::WT_LABEL)) {
        front->setBGTexture(Nav::texture(overlay));
    }
}

void Screen_AnimationTest::_loadActor(bool switching)
{
    ActorFiles const& files = SKELETON_ACTORS[mActorIndex];
    mActor = new Ostra::SkeletonActor();
    mActor->loadSkeletonWithAnimationDescriptions("Actor" + std::to_string(mActorIndex), files.skeleton,
                                                  files.animations);
    Vector2 const centre = Ostra::ScreenCoord::sScreenSize * 0.5f;
    auto screenSize = [this](Vector2 world) { return mCamera.worldSizeToScreenSize(world); };
    // The offset's y changes sign on the way from world to screen, and the converted offset is
    // added to the middle of the screen. This place and the 0.09 scale hold for the first
    // character after entry and are replaced below for the other two when switching.
    Vector2 position = centre + screenSize(Vector2(KesselConstants::MUDLIN_OFFSET.X, -KesselConstants::MUDLIN_OFFSET.Y));
    Vector2 scale = screenSize(Vector2(0.09f, 0.09f));
    if (switching) {
        if (pathHas(files.skeleton, "Armature_51")) {
            _setRoomTextures("/Textures/room.png", "/Textures/room_overlay.png");
        } else if (pathHas(files.skeleton, "grumboNew")) {
            _setRoomTextures("/Textures/Grumbo_Room.png", "/Textures/Grumbo_Room_Overlay.png");
            position = centre + screenSize(Vector2(KesselConstants::GRUMBO_OFFSET.X, -KesselConstants::GRUMBO_OFFSET.Y));
            scale = screenSize(Vector2(0.1f, 0.1f));
        } else {
            // Only the first two characters have rooms; the pictures stay hidden
            // for the rest of the visit, whoever comes next.
            for (int id : {int(kRoom), int(kRoomOverlay)}) {
                // Once hidden here, the two pictures are not shown again by _setRoomTextures(),
                // which changes only their textures.
                if (Ostra::Widget* widget = mWidgetManager ? mWidgetManager->getWidget(id) : nullptr) {
                    widget->setVisible(false);
                }
            }
            position = centre;
            scale = screenSize(Vector2(0.25f, 0.25f));
        }
    }
    mActor->init(position, "", scale, true);
    // The new actor has its own list of names, so an index kept from the previous one could point
    // past its end. At -1 the replay button does nothing and a step forwards plays entry 0.
    mAnimationIndex = -1;
    if (Ostra::Skeleton* skeleton = mActor->getSkeleton()) {
        skeleton->setLayer(kActorLayer);
    }
}

void Screen_AnimationTest::_reloadCurrentActor()
{
    // The old actor has to go first, because _loadActor() overwrites mActor without deleting what
    // it held.
    delete mActor;
    mActor = nullptr;
    _loadActor(true);
}

int Screen_AnimationTest::stepIndex(int current, int count, bool forwards)
{
    if (count <= 0) {
        return -1;
    }
    if (current < 0) {
        return forwards ? 0 : count - 1;
    }
    // Adding count before the second remainder is needed because C++ gives -1 % 3 as -1. With
    // three animations, a step back from 0 gives (-1 + 3) % 3 = 2, and a step forwards from 2
    // gives 3 % 3 = 0.
    return ((current + (forwards ? 1 : -1)) % count + count) % count;
}

void Screen_AnimationTest::_playAnimation(int which)
{
    if (!mActor) {
        return;
    }
    // Both toggles are read afresh at each start, so a change takes effect with the next step or
    // replay. A layout without them plays once and without cross-fade.
    auto const mode = mModeToggle && mModeToggle->mOn ? Ostra::APM_LOOP : Ostra::APM_ONCE;
    bool const crossFade = mCrossFadeToggle && mCrossFadeToggle->mOn;
    std::vector<std::string> const& names = mActor->getActorAnimationNames();
    int const count = static_cast<int>(names.size());
    if (which == kReplay) {
        // Replay keeps the index and the label as they are; the range check covers -1 as well as a
        // list shorter than the index.
        if (mAnimationIndex >= 0 && mAnimationIndex < count) {
            mActor->playAnimation(names[mAnimationIndex], Ostra::SkeletonActor::SOUND_ALL, 0.0f, mode, -1,
                                  crossFade);
        }
        return;
    }
    // Replay has returned by now, so whatever is not kNextAnimation counts as a step backwards.
    int const index = stepIndex(mAnimationIndex, count, which == kNextAnimation);
    if (index < 0) {
        return;  // the character has no animations (or they have not arrived)
    }
    mAnimationIndex = index;
    Ostra::Logger::printf("Kessel", Ostra::Logger::SV_DEBUG, "Play Animation %d/%d\n", index, count - 1);
    mActor->playAnimation(names[index], Ostra::SkeletonActor::SOUND_ALL, 0.0f, mode, -1, crossFade);
    if (mAnimationLabel) {
        mAnimationLabel->setText(names[index]);
    }
}

void Screen_AnimationTest::update(float dt, bool)
{
    if (mActor) {
        mActor->update(dt);
    }
    if (mWidgetManager) {
        mWidgetManager->update(dt);
    }
}

void Screen_AnimationTest::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    _setProjection(0.0f, screen.X, screen.Y, 0.0f);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // Three batches are started and flushed in turn, because layers are sorted only within one
    // batch. The first ends at widget layer 9 and the last begins at 10, so each widget layer
    // falls on one side of the character.
    mWidgetManager->drawLayerRange(mSpriteBatch, -1, kLastWidgetLayerUnderActor);
    mSpriteBatch.flush();
    // The character in a pass of its own, so the room's arch (layer 10 and
    // above) covers it whatever layer its skeleton carries.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mActor) {
        mActor->draw(&mSpriteBatch, true);
    }
    mSpriteBatch.flush();
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, kLastWidgetLayerUnderActor + 1, -1);
    if (mActor) {
        // The props share the last batch with the upper widgets, so they are not held beneath the
        // arch by the character's own pass.
        mActor->drawProps(&mSpriteBatch);
    }
    mSpriteBatch.flush();
}

void Screen_AnimationTest::backKeyPressed()
{
    // Both the back key and the kBack button arrive here; the flag keeps a second press from
    // popping the screen underneath too.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_AnimationTest::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kNextAnimation:
    case kPreviousAnimation:
    case kReplay:
        _playAnimation(widgetId);
        break;
    case kBack:
        backKeyPressed();
        break;
    case kPreviousCharacter:
        // Wraps by hand: from character 0 back to 2, and in the case below from 2 on to 0.
        mActorIndex = mActorIndex == 0 ? kActorCount - 1 : mActorIndex - 1;
        _reloadCurrentActor();
        break;
    case kNextCharacter:
        mActorIndex = mActorIndex == kActorCount - 1 ? 0 : mActorIndex + 1;
        _reloadCurrentActor();
        break;
    default:
        break;
    }
}

}  // namespace Kessel
