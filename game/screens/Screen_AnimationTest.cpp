/*
 * Shows one skeleton character at a time over a layout and plays its animations on request. The
 * character is created before the layout is loaded, because the end of loading starts its first
 * animation. Button presses go through one handler, which plays, pauses or swaps the character;
 * the toggles are read at the moment an animation starts. The screen owns the character and must
 * delete the old one before it makes another. Drawing takes two batches, so the character lies
 * between the lower and the upper widget layers.
 */
#include "game/screens/Screen_AnimationTest.h"

#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Message.h"

#include <string>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kScreenEnteredMessage = 33;
int const kHideBannerMessage = 34;
int const kMusicGroup = 2;
int const kReloadedActorLayer = 9;
// The first batch draws widgets up to this layer, and the second starts one above it together with
// the character.
int const kLastWidgetLayerUnderActor = 9;

}  // namespace

// mActorIndex selects the row and also becomes part of the actor's name, as in "Actor3". The
// number of rows is tied to kActorCount, which the wrapping in handleEvent uses too.
Screen_AnimationTest::ActorFiles const Screen_AnimationTest::SKELETON_ACTORS[kActorCount] = {
    {"/Tarrow/Skeletons/tarrow-skel.skeleton", "/Tarrow/Animations/tarrow-skel.xml"},
    {"/Tarrow/Skeletons/Rolf.skeleton", "/Tarrow/Animations/Rolf.xml"},
    {"/Tarrow/Skeletons/brassard.skeleton", "/Tarrow/Animations/brassard.xml"},
    {"/Tarrow/Skeletons/pip.xml", "/Tarrow/Actors/pip.xml"},
    {"/Tarrow/Skeletons/Vex.skeleton", "/Tarrow/Animations/Vex.xml"},
    {"/Tarrow/Skeletons/vex_puffkin.skeleton", "/Tarrow/Animations/vex_puffkin.xml"},
    {"/Tarrow/Skeletons/puffkin.skeleton", "/Tarrow/Animations/puffkin.xml"},
};

Screen_AnimationTest::Screen_AnimationTest()
    : KSScreen(ST_ANIMATION_TEST),
      mCamera(Ostra::Vector2(32.0f, 48.0f), Ostra::Vector2(16.0f, 24.0f)),
      mActor(nullptr),
      mActorIndex(0),
      mAnimationLabel(nullptr),
      mLoopToggle(nullptr),
      mCrossFadeToggle(nullptr)
{
}

// Covers a screen destroyed without exit(); after exit() the pointer is null and the delete does
// nothing.
Screen_AnimationTest::~Screen_AnimationTest()
{
    delete mActor;
    mActor = nullptr;
}

// Recognises the hero by its skeleton path, not by position, so the table can be reordered. An
// index outside the table gives false, because the range test runs before the array is read.
bool Screen_AnimationTest::isHero(int index)
{
    return index >= 0 && index < kActorCount &&
           std::string(SKELETON_ACTORS[index].skeleton).find("tarrow-skel") != std::string::npos;
}

void Screen_AnimationTest::loadPropertyList(Ostra::PropertyList const& properties)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The height test prevents a division by zero. Only the y of "CameraSize" counts: on a 1024 x
    // 768 screen a y of 48 gives a view of 64 x 48.
    if (properties.keyExists("CameraSize") && screen.Y > 0.0f) {
        float const height = properties["CameraSize"].asVector2().Y;
        mCamera.setSize(Ostra::Vector2(screen.X / screen.Y * height, height));
    }
    if (properties.keyExists("CameraPos")) {
        mCamera.setPosition(properties["CameraPos"].asVector2());
    }
}

void Screen_AnimationTest::enter()
{
    // Must come before _buildUI, since _finishedLoadingWidgets plays an animation and
    // _playAnimation does nothing without a character.
    _createActor(false);
    Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(kMusicGroup, false);
    _buildUI();
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kHideBannerMessage));
}

void Screen_AnimationTest::exit()
{
    delete mActor;
    mActor = nullptr;
    Ostra::Message message(kGameMessages, kScreenEnteredMessage);
    message.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_ANIMATION_TEST)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_AnimationTest::_buildUI() { _loadLayout("AnimationTest"); }

void Screen_AnimationTest::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Widget* label = mWidgetManager->getWidget(kAnimationLabel);
    // A widget of another type counts as missing, which makes the static_cast valid. The toggles
    // below are treated the same way, and their users accept null.
    mAnimationLabel = label && label->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(label)
                                                                         : nullptr;
    Ostra::Widget* loop = mWidgetManager->getWidget(kLoopToggle);
    mLoopToggle = loop && loop->getWidgetType() == Ostra::WT_TOGGLE ? static_cast<Ostra::Widget_Toggle*>(loop) : nullptr;
    Ostra::Widget* fade = mWidgetManager->getWidget(kCrossFadeToggle);
    mCrossFadeToggle =
        fade && fade->getWidgetType() == Ostra::WT_TOGGLE ? static_cast<Ostra::Widget_Toggle*>(fade) : nullptr;
    // Comes after the toggle lookups, so this first animation already follows the layout's loop
    // and cross-fade settings.
    _playAnimation(kNextAnimation);
    Ostra::Widget* lines = mWidgetManager->getWidget(kLinesLabel);
    if (lines && lines->getWidgetType() == Ostra::WT_LABEL) {
        static_cast<Ostra::Widget_Label*>(lines)->setTileAnimation(TC::LINES_TILE_SPEED);
    }
}

// Overwrites mActor without deleting it, so the caller must have released the previous character.
// Besides creating the character, it places it on the screen and resets its browsing position.
void Screen_AnimationTest::_createActor(bool reload)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mActor = new Ostra::SkeletonActor();
    ActorFiles const& files = SKELETON_ACTORS[mActorIndex];
    mActor->loadSkeletonWithAnimationDescriptions("Actor" + std::to_string(mActorIndex), files.skeleton,
                                                  files.description);
    Ostra::Vector2 position;
    if (isHero(mActorIndex)) {
        // The world offset's y is negated because screen y grows downwards in the projection used
        // by draw. The hero then stands at 0.425 of the height plus this offset: on a screen 1000
        // high, 425 plus the offset's y, where other characters stand at 500.
        Ostra::Vector2 const offset =
            mCamera.worldSizeToScreenSize(Ostra::Vector2(TC::MUDLIN_OFFSET.X, -TC::MUDLIN_OFFSET.Y));
        position = offset + Ostra::Vector2(0.5f * screen.X, 0.425f * screen.Y);
    } else {
        position = Ostra::Vector2(0.5f * screen.X, 0.5f * screen.Y);
        for (int id = kFirstHeroControl; id <= kLastHeroControl; ++id) {
            // Ids that the layout does not have are skipped.
            if (Ostra::Widget* control = mWidgetManager->getWidget(id)) {
                control->setVisible(false);
            }
        }
    }
    Ostra::Vector2 const scale =
        reload ? Ostra::Vector2(1.0f, 1.0f) : mCamera.worldSizeToScreenSize(Ostra::Vector2(0.18f, 0.18f));
    mActor->init(position, "", scale, true);
    // A fresh character starts its browsing before its first animation.
    mActor->setBrowseIndex(-1);
    if (reload && mActor->getSkeleton()) {
        mActor->getSkeleton()->setLayer(kReloadedActorLayer);
    }
}

// _playAnimation is not called here, so the name label keeps the previous character's text until
// next or previous is pressed.
void Screen_AnimationTest::_reloadCurrentActor()
{
    delete mActor;
    mActor = nullptr;
    _createActor(true);
}

void Screen_AnimationTest::_playAnimation(int which)
{
    if (!mActor) {
        return;
    }
    // A missing toggle counts as off: the animation plays once, without a cross-fade.
    Ostra::AnimationPlaybackMode const mode = mLoopToggle && mLoopToggle->mOn ? Ostra::APM_LOOP : Ostra::APM_ONCE;
    bool const crossFade = mCrossFadeToggle && mCrossFadeToggle->mOn;
    if (which == kNextAnimation || which == kPreviousAnimation) {
        std::string const name = mActor->playNextAnimation(which == kNextAnimation, mode, crossFade);
        if (mAnimationLabel) {
            mAnimationLabel->setText(name);
        }
    } else if (which == kReplay) {
        // Plays the current index again with the present toggle settings; the label needs no
        // change because the animation is the same.
        mActor->_playAnimation(mActor->getCurrentAnimationIndex(), Ostra::SkeletonActor::SOUND_ALL, 0.0f, mode, -1,
                               crossFade);
    }
}

void Screen_AnimationTest::update(float dt, bool)
{
    if (mActor) {
        mActor->update(dt);
    }
    mWidgetManager->update(dt);
}

void Screen_AnimationTest::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // Flushing between the batches fixes the order: what is in the first batch is on the screen
    // before the character is drawn. In a single batch the character would be sorted among the
    // widgets by layer.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, -1, kLastWidgetLayerUnderActor);
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mActor) {
        mActor->draw(&mSpriteBatch, true);
    }
    mWidgetManager->drawLayerRange(mSpriteBatch, kLastWidgetLayerUnderActor + 1, -1);
    mSpriteBatch.flush();
}

void Screen_AnimationTest::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    // Makes a repeated back press do nothing while the change to the main menu is under way.
    mIsLeaving = true;
    ScreenSettings::goMainMenu(false);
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
    case kPauseResume: {
        // Without a character or a loaded skeleton there is nothing to pause, so the press is
        // ignored.
        Ostra::Skeleton* skeleton = mActor ? mActor->getSkeleton() : nullptr;
        if (!skeleton) {
            break;
        }
        Ostra::AnimationManager& animations = skeleton->getAnimationManager();
        Ostra::Animation* current = animations.getCurrentAnimation();
        // The state is read from the animation itself, not from a flag kept here, so the button
        // stays right after an animation has ended: it then calls play.
        if (current && current->isPlaying()) {
            animations.pauseCurrentAnimation();
        } else {
            animations.playCurrentAnimation();
        }
        break;
    }
    case kPreviousCharacter:
        // Wraps at both ends of the table: from 0 back to 6, and in the next case from 6 on to 0.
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

}  // namespace Tarrow
