// Screen_DozevAzed: the last loading stage, once the level and the widgets
// are both in. It presents the level: the title banner, the bobber icons,
// the camera fitted to the level with the intro pan up a tall level, the
// hero's first idle, the music, the collectible slot, the second character
// below the floor and the world's top edge.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/world/KesselCharacter.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>

namespace Kessel {

namespace {

// Turns a loaded level into one that can be seen and played, in a single pass through
// _finalLoadStep. The order matters: the camera fit settles the home position and whether the
// slider shows, and the hero focus, the second character and the cull height all build on that.
// Repeated loads of the same level take shorter ways, without the pan and with the running music
// left alone. The music helpers choose a track from the level index, and a broadcast closes the
// pass once everything is in place.
constexpr int kLevelPresentedMessage = 35;
constexpr unsigned kPerformanceTestScreen = 21;
constexpr int kQuorrelStartSoundGroup = 291;
constexpr int kPlatinumMusicGroup = 7;
constexpr int kBonusMusicGroup = 3;
constexpr int kGrumboMusicGroup = 4;
constexpr int kLevelMusicGroup = 2;

// The track `group` is on, -1 for a group the sound list lacks.
int currentTrackOf(Ostra::SoundManager const* sound, int group)
{
    auto const found = sound->getMusicGroups().find(static_cast<unsigned>(group));
    // No real track has the number -1, so an unknown group cannot match the wanted track by
    // accident.
    return found == sound->getMusicGroups().end() ? -1 : found->second.currentTrack;
}

// Plays level music: `group`'s track for the level. Level music already on
// that track number goes on as it is; music of any other kind gives way to
// the group's next track.
void playLevelMusic(int group, int levelIndex, bool replay)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    int const current = sound->getCurrentMusicGroup();
    bool const playing = sound->isMusicPlaying();
    // A replay leaves whatever is playing alone, even music of another group; it starts the
    // group's current track only out of silence.
    if (replay) {
        if (!playing) {
            sound->playCurrentTrackInGroup(group);
        }
        return;
    }
    int const tracks = sound->getLiveTracksInGroup(group);
    // Also protects the remainder below from a division by zero.
    if (tracks <= 0) {
        return;
    }
    // Levels go round the tracks in turn: with 3 tracks, level 7 gets track 1. A level index of -1
    // counts as 0.
    int const track = std::max(0, levelIndex) % tracks;
    // Bonus music is not among these, so after a bonus level the music changes over to the level's
    // group.
    bool const levelMusic =
        current == kLevelMusicGroup || current == kGrumboMusicGroup || current == kPlatinumMusicGroup;
    // Only the track number is compared, not the group: track 1 of one level group plays on in a
    // level that wants track 1 of another.
    if (playing && levelMusic && currentTrackOf(sound, current) == track) {
        sound->resumeMusic();
    } else if (playing && !levelMusic) {
        sound->playNextTrackInGroup(group);
    } else {
        // Reached from silence, or from level music that is on a different track.
        sound->playSpecificMusicFromGroup(group, track);
    }
}

}  // namespace

void Screen_DozevAzed::_finalLoadStep()
{
    mNotReloading = true;
    // From now on draw shows the level and the hero's button follows the camera. It is set even
    // when there is no world, so the code behind this flag checks for the world itself.
    mFinalStepDone = true;
    mGameSpeed = 1.0f;
    GameSettings::AllowDeviceRotation = true;
    if (!mWorld) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::AABB const& world = mWorld->mBounds;
    Ostra::Vector2 const hero = mWorld->mMarkerPoint;

    // Title banner: its side label on the side away from the hero.
    auto* shorthand = dynamic_cast<Ostra::Widget_Label*>(_widget(W_SHORTHAND));
    mSideLabelId = W_SIDE_LABEL_LEFT;
    if (shorthand) {
        shorthand->setHAlign(Ostra::Widget_Label::HA_LEFT);
    }
    // A hero exactly in the middle counts as standing on the right, which leaves the label on the
    // left.
    if (hero.X < 0.0f) {
        mSideLabelId = W_SIDE_LABEL_RIGHT;
        if (shorthand) {
            shorthand->setHAlign(Ostra::Widget_Label::HA_RIGHT);
        }
    }
    // The very first play of a pack's opening level shows no title; the close-up of the hero
    // further down takes its place.
    bool const firstOfPack =
        GameSettings::currentLevelIndex == 0 && !GameSettings::currentLevelIsBonus && mTimesPlayed == 1;
    auto* title = dynamic_cast<Ostra::Widget_Label*>(_widget(W_TITLE));
    if (title && !firstOfPack) {
        bool const challenge = GameSettings::currentLevelChallengeID >= 0;
        // A promotion level, or a challenge played for the first time, keeps the title for 4; a
        // repeated challenge or an ordinary level for 2. While the timer runs, _heroTapped ignores
        // taps.
        mTitleTimer = mPromoLevel ? 4.0f : (challenge ? (mTimesPlayed == 1 ? 4.0f : 2.0f) : 2.0f);
        for (int id : {W_TITLE, W_CHALLENGE_TEXT}) {
            if (Ostra::Widget* widget = _widget(id)) {
                widget->setLocalPosition(Ostra::Vector2(screen.X * 0.5f, widget->getLocalPosition().Y));
            }
        }
        for (int id : {W_TITLE, W_SHORTHAND, W_SIDE_LABEL_LEFT, W_SIDE_LABEL_RIGHT}) {
            _show(id, false);
        }
        if (mTiltPrompt) {
            for (int id : {W_TILT_TEXT, W_PROMOTION}) {
                if (auto* label = dynamic_cast<Ostra::Widget_Label*>(_widget(id))) {
                    label->setBGColor(Ostra::Color::White);
                    label->setTextColor(Ostra::Color::White);
                    label->setVisible(false);
                }
            }
            mTiltPrompt->visible = false;
            mTiltPrompt->setLocalPosition(Ostra::Vector2(screen.X * 0.5f, mTiltPrompt->getLocalPosition().Y));
            if (Ostra::Widget* tilt = _widget(W_TILT_TEXT)) {
                tilt->setLocalPosition(Ostra::Vector2(screen.X * 0.5f, tilt->getLocalPosition().Y));
            }
        }
        title->setText(_titleText());
        if (shorthand) {
            shorthand->setText(_shorthandText());
        }
    }

    // Bobber icons: each secondary goal takes the next slot, by goal type.
    GameState* state = mWorld->mGameState;
    // Type -1 asks for the goals of all types together.
    int const total = state ? state->getNumSecondaryGoalsOfType(-1) : 0;
    int icon = 0;
    for (int type = 0; type < 8 && state; ++type) {
        int const count = state->getNumSecondaryGoalsOfType(type);
        // The slot number runs on across the types: two goals of type 0 and one of type 3 fill
        // slots 0, 1 and 2, the last with the picture for type 3. Goals beyond the tenth get no
        // icon.
        for (int n = 0; n < count && icon < total && icon < 10; ++n, ++icon) {
            auto* label = dynamic_cast<Ostra::Widget_Label*>(_widget(W_BOBBER_ICON_FIRST + icon));
            if (!label) {
                continue;
            }
            // Starts again from the stored layout, because the Quorrel rows below move and shrink
            // these same widgets; otherwise the changes would add up from load to load.
            if (static_cast<size_t>(icon) < mBobberIconPositions.size()) {
                label->setLocalPosition(mBobberIconPositions[static_cast<size_t>(icon)]);
                label->setLocalScale(mBobberIconScales[static_cast<size_t>(icon)]);
            }
            Ostra::SharedPtr<Ostra::Texture> const& picture = mBobberEmptyTextures[static_cast<size_t>(type)];
            label->setBGTexture(picture);
            float const height = label->getBaseSize().Y;
            if (picture.get() && picture->getHeight() > 0) {
                // The height stays and the width follows the picture: a 64 x 32 picture at height
                // 20 becomes 40 wide.
                label->setBaseSize(Ostra::Vector2(float(picture->getWidth()) * height / float(picture->getHeight()), height));
            }
        }
    }
    // Icons left over from a level with more goals are hidden here.
    for (int id = W_BOBBER_ICON_FIRST; id <= W_BOBBER_ICON_LAST; ++id) {
        _show(id, id - W_BOBBER_ICON_FIRST < std::min(total, 10));
    }

    // The Quorrel storyline's icon rows.
    mStarType = 0;
    // The first star seed speaks for the level; without any seed the type stays 0 and the icons
    // keep the layout from above.
    if (GameSettings::currentStoryline == KesselConstants::ST_QUORREL && !mWorld->mStarSeeds.empty()) {
        mStarType = mWorld->mStarSeeds.front()->mStarType;
        for (int id = W_BOBBER_ICON_FIRST; id <= W_BOBBER_ICON_LAST && mStarType == 1; ++id) {
            if (Ostra::Widget* widget = _widget(id)) {
                widget->setLocalScale(Ostra::Vector2(1.0f, 1.0f));
            }
        }
        if (mStarType == 2) {
            for (int i = 0; i < 10; ++i) {
                Ostra::Widget* widget = _widget(W_BOBBER_ICON_FIRST + i);
                if (!widget) {
                    continue;
                }
                // The scale must be set before the size is read, as the spacing is taken from the
                // shrunken icons.
                widget->setLocalScale(Ostra::Vector2(0.6f, 0.6f));
                Ostra::Vector2 const size = widget->getSize();
                Ostra::Vector2 at = widget->getLocalPosition();
                // Builds two rows of five from icon 0, which moves up and left by half its size.
                // Icons 1 to 4 sit beside their left neighbour and icons 5 to 9 under the one five
                // before, so icon 7 lies below icon 2. The factor 1.1 leaves a gap of a tenth of
                // an icon. The loop must run upward, since each place builds on one already set.
                if (i == 0) {
                    at = at - size * 0.5f;
                } else if (i < 5) {
                    Ostra::Widget* left = _widget(W_BOBBER_ICON_FIRST + i - 1);
                    at = left ? left->getLocalPosition() + Ostra::Vector2(1.1f * left->getSize().X, 0.0f) : at;
                } else {
                    Ostra::Widget* above = _widget(W_BOBBER_ICON_FIRST + i - 5);
                    at = above ? above->getLocalPosition() + Ostra::Vector2(0.0f, 1.1f * above->getSize().Y) : at;
                }
                widget->setLocalPosition(at);
            }
        }
    }

    if (Ostra::Widget* slot = _widget(W_COLLECTIBLE_SLOT)) {
        mCollectibleAlertTo = slot->getLocalPosition();
        mCollectibleAlertToSize = slot->getSize();
    }
    _show(W_COLLECTIBLE_PICTURE, false);

    // Camera fit: a wide level widens the view (keeping its aspect).
    mCameraController->restoreOrig();
    float const worldWidth = world.Max.X - world.Min.X;
    float const worldHeight = world.Max.Y - world.Min.Y;
    if (worldWidth > mHomeCameraSize.X && mHomeCameraSize.X > 0.0f) {
        // One factor for both sides keeps the aspect: a world 48 wide turns a 32 x 48 view into 48
        // x 72.
        mHomeCameraSize = mHomeCameraSize * (worldWidth / mHomeCameraSize.X);
        mCamera->setSize(mHomeCameraSize);
        mCameraController->initCamera(mCamera);
        float const cellHeight = mWorld->mGrid ? mWorld->mGrid->cellHeightAbs : 0.0f;
        // The part of the view higher than 120 cells is allowed above the level: a view 72 high
        // with cells of 0.5 gives 72 - 60 = 12.
        mCameraOverscan = Ostra::Vector2(0.0f, mHomeCameraSize.Y - 120.0f * cellHeight);
    }
    bool const deepDig = GameSettings::currentLevelName == "LN_DEEP_DIG" &&
                         GameSettings::currentStoryline == KesselConstants::ST_MUDLIN;
    // A level less than 5 units taller than the view does not scroll. The view is set into the
    // world's lower left corner, which becomes the home position.
    if (worldHeight - mHomeCameraSize.Y < 5.0f) {
        _show(W_ZOOM_SLIDER, false);
        mHomeCameraPos = Ostra::Vector2(world.Min.X + mHomeCameraSize.X * 0.5f, world.Min.Y + mHomeCameraSize.Y * 0.5f);
        mCamera->setPosition(mHomeCameraPos);
        mCameraController->initCamera(mCamera);
    } else {
        // The slider takes the left of a tall level: the texts above the play field make way.
        for (int id : {W_TITLE, W_CHALLENGE_TEXT, W_TILT_TEXT}) {
            if (Ostra::Widget* widget = _widget(id)) {
                widget->setLocalPosition(Ostra::Vector2(0.55f * screen.X, widget->getLocalPosition().Y));
            }
        }
        if (mTiltPrompt) {
            mTiltPrompt->setLocalPosition(Ostra::Vector2(0.55f * screen.X, mTiltPrompt->getLocalPosition().Y));
        }
        Ostra::PropertyList const& level = mWorld->mLevelProperties;
        auto intValue = [&level](char const* key) {
            Ostra::Property const* value = level.getValueForKey(key);
            return value ? value->asInt() : 0;
        };
        auto floatValue = [&level](char const* key, float fallback) {
            Ostra::Property const* value = level.getValueForKey(key);
            return value ? value->asFloat() : fallback;
        };
        bool const reverse = intValue("ReversePan") == 1;
        // The three values are camera centres, half a view inside the world's edges: in a world
        // from 0 to 100 with a view of 48 and no overscan, bottom is 24 and top is 76.
        float const x = world.Min.X + mHomeCameraSize.X * 0.5f;
        float const bottom = world.Min.Y + mHomeCameraSize.Y * 0.5f;
        float const top = world.Max.Y - mHomeCameraSize.Y * 0.5f + mCameraOverscan.Y;
        // The deep dig level pans on every load, as its hint goes with the pan; elsewhere a second
        // play already skips it.
        bool const skipPan = (intValue("SkipPan") == 1 || mSkipIntro || mTimesPlayed > 1) && !deepDig;
        if (skipPan) {
            mDigHintActive = false;
            _show(W_HINT_HAND, false);
            // Without the pan the camera starts where the pan would have ended.
            mHomeCameraPos = Ostra::Vector2(x, reverse ? bottom : top);
            mCamera->setPosition(mHomeCameraPos);
        } else {
            Ostra::Vector2 const from(x, reverse ? top : bottom);
            Ostra::Vector2 const to(x, reverse ? bottom : top);
            // Only the deep dig level gets here on a repeated play, and it then pans without the
            // wait.
            float const wait = mTimesPlayed > 1 ? 0.0f : floatValue("PanPreWait", 1.0f);
            mCameraController->clearQueue();
            mCamera->setPosition(from);
            mCamera->setSize(mHomeCameraSize);
            mCameraController->queueMovement(to, mHomeCameraSize, floatValue("PanDuration", 5.0f), wait, 0.0f, false);
            // Home is the end of the pan, so later focus moves return there and not to where the
            // pan began.
            mHomeCameraPos = to;
            mIntroPanActive = true;
            mDigHintActive = deepDig;
            mDigHintUsed = false;
            mDigHintStage = 0.0f;
            mDigHintTimer = -0.75f;
            if (deepDig) {
                // A layout without the hand still gets one: the dig hint leans on it.
                if (!_widget(W_HINT_HAND)) {
                    float const side = 0.175f * screen.X;
                    mWidgetManager->addWidget(
                        new Ostra::Widget_Label(W_HINT_HAND, Ostra::Vector2(0.0f, 0.0f), Ostra::Vector2(side, side),
                                                Ostra::TextureManager::getManager()->getTexture(
                                                    "/Textures/mudlin_hand.png", Ostra::SharedPtr<Ostra::Callback>(),
                                                    Ostra::FileManager::PP_USE_TAGS, false)),
                        0);
                }
                if (auto* hand = dynamic_cast<Ostra::Widget_Label*>(_widget(W_HINT_HAND))) {
                    // The hand starts fully transparent.
                    hand->setBGColor(Ostra::Color(0, 0, 0, 0));
                }
            }
            _show(W_HINT_HAND, deepDig);
        }
        mZoomSliderActive = true;
        _show(W_ZOOM_SLIDER, true);
        // Needs the camera position set above. During the pan the slider can be seen but
        // handleEvent does not act on it.
        _setSliderFromCamera();
    }
    if (!mIsPlayable) {
        // Hiding the slider also keeps the second character away, as the test further down looks
        // at its visibility.
        _show(W_ZOOM_SLIDER, false);
    }
    // The dig hint shows its hand itself, once the player has waited long enough.
    mHintVisible = false;
    _show(W_HINT_HAND, false);
    _show(W_HINT_PARTNER, false);

    if (firstOfPack && mMudlin) {
        bool const grumbo = GameSettings::currentStoryline == KesselConstants::ST_GRUMBO;
        mMudlin->playAnimation(grumbo ? "IdleHungry" : "IdleTurnNob", 0.0f, Ostra::APM_ONCE, -1, true);
        mFirstPlayIdleTimer = (grumbo ? 3.25f : 2.5f) * KesselConstants::MUDLIN_FOCUS_ZOOM_DURATION;
        // Has to follow the camera fit, since the move ends at the home position. It clears the
        // queue, so a pan queued above gives way to the close-up, and the camera still arrives at
        // the same place.
        _focusOnMudlin(false);
    }

    _show(W_BONUS_CLOCK, false);
    if (!mIsPaused && !mWorld->mStarSeeds.empty()) {
        // The first seed sets the kind, but a single seed of type 2 anywhere in the list makes it
        // 2.
        mPlatinumKind = mWorld->mStarSeeds.front()->mStarType;
        for (StarSeed* bobber : mWorld->mStarSeeds) {
            if (bobber->mStarType == 2) {
                mPlatinumKind = 2;
            }
        }
    }

    if (mIsPlayable) {
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        bool const quorrel = GameSettings::currentStoryline == KesselConstants::ST_QUORREL;
        if (mIsPlatinumRun || quorrel) {
            // Kind 1 takes track 0, kind 2 track 1 and any other kind track 2.
            int const track = mPlatinumKind == 1 ? 0 : (mPlatinumKind == 2 ? 1 : 2);
            // The same track already playing is not started again, so it runs on through a retry.
            if (!(sound->isMusicPlaying() && sound->getCurrentMusicGroup() == kPlatinumMusicGroup &&
                  currentTrackOf(sound, kPlatinumMusicGroup) == track)) {
                sound->playSpecificMusicFromGroup(kPlatinumMusicGroup, track);
            }
        } else if (mIsBonusLevel && !mIsQuorrelLevel) {
            sound->playSpecificMusicFromGroup(kBonusMusicGroup, 0);
            mHurryMusicPending = true;
            // Tilting steers a bonus level, so the picture must not turn with the device. The
            // start of this method allows rotation again for the next level.
            GameSettings::AllowDeviceRotation = false;
        } else if (mIsQuorrelLevel) {
            sound->playSoundFromGroup(kQuorrelStartSoundGroup, 1.0f, 1.0f);
        } else {
            bool const grumbo = GameSettings::currentStoryline == KesselConstants::ST_GRUMBO ||
                                GameSettings::currentLevelChallengeID >= 0;
            int group = kLevelMusicGroup;
            // If the Grumbo group has no track to play, the ordinary level group steps in instead
            // of silence.
            if (grumbo && sound->getLiveTracksInGroup(kGrumboMusicGroup) > 0) {
                group = kGrumboMusicGroup;
            }
            playLevelMusic(group, GameSettings::currentLevelIndex, mTimesPlayed > 1);
        }
        if (GameSettings::musicOn) {
            sound->setMusicVolume(1.0f);
        }
    }

    bool collectible = false;
    for (InteractiveObject* object : mWorld->mObjects) {
        // A collectible with id -1 does not count, so the slot stays hidden for it.
        if (object && object->mObjectType == World::OK_COLLECTIBLE &&
            static_cast<Collectible*>(object)->mCollectibleID != -1) {
            collectible = true;
            break;
        }
    }
    if (auto* slot = dynamic_cast<Ostra::Widget_Label*>(_widget(W_COLLECTIBLE_SLOT))) {
        slot->setBGColor(Ostra::Color::White);
        slot->setTextColor(Ostra::Color::White);
        slot->setVisible(collectible);
    }

    // The second character waits below the floor of a level tall enough to
    // scroll, and is met when the player looks down there.
    Ostra::Widget* slider = _widget(W_ZOOM_SLIDER);
    // A visible slider stands for a level that scrolls, so this test must come after the camera
    // fit.
    if (slider && slider->isVisible() && !mIsBonusLevel &&
        GameSettings::currentStoryline != KesselConstants::ST_GRUMBO) {
        // An actor from an earlier load is used again and only set up anew.
        if (!mGrumbo && !mCameFromEditor) {
            mGrumbo = roomCharacterActor(kGrumboCharacter);
        }
        if (mCameFromEditor) {
            mGrumbo = nullptr;
        } else {
            // Half a view below the floor: with the floor at 0 and a view of 48 the character
            // waits at -24. Both view flags are cleared so that meeting the character starts
            // afresh.
            mGrumbo->init(Ostra::Vector2(mHomeCameraPos.X, world.Min.Y - mHomeCameraSize.Y * 0.5f), "BelowMudlin",
                          Ostra::Vector2(0.12f, 0.12f), false);
            mGrumboInView = false;
            mGrumboWasInView = false;
        }
    } else {
        mGrumbo = nullptr;
    }

    // With a top edge on show, drawing stops at the world's top to leave room for the cap.
    // Otherwise the limit rises to the view's top, as it does after slider moves.
    if (mShowTopEdge) {
        mWorld->mCullAboveTop = true;
        mWorld->mTopCullHeight = world.Max.Y;
    } else {
        mWorld->mCullAboveTop = false;
        mWorld->mTopCullHeight = std::max(world.Max.Y, mCamera->getPosition().Y + mCamera->getSize().Y * 0.5f);
    }
    if (mIsBonusLevel) {
        if (Ostra::Widget* button = _widget(W_HERO)) {
            // A hundred screen widths away, the button is out of reach of any finger. It stays
            // there because _updateMudlinButtonPlacement leaves bonus levels alone.
            button->setLocalPosition(Ostra::Vector2(100.0f * screen.X, button->getLocalPosition().Y));
        }
    }
    if (mPerformanceTest) {
        Ostra::ScreenManager::pushScreen(kPerformanceTestScreen);
    }
    // Comes last, so that whoever listens finds the camera, widgets and music already set.
    MenuNavigation::broadcast(kLevelPresentedMessage);
}

}  // namespace Kessel
