// Screen_Game: the hero's arrival and departure through tubes, its reactions
// to its own animation events, the talk animations that follow voice lines,
// the voice cues (intro lines, idle barks), and the heads-up display: the
// secondary-goal heads, the title card, the collectible pickup and the hint of
// a pack's first level.
#include "game/screens/Screen_Game.h"

#include "game/objects/InteractiveObject.h"
#include "game/objects/Pipe.h"
#include "game/objects/Portal.h"
#include "game/progress/GameSettings.h"
#include "game/world/World.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

namespace {

float const kPi = 3.14159265f;
// _updateTitleWidgets compares the title timer with this exact value to spot the first frame, so
// whoever starts the title must assign this constant itself.
float const kTitleDuration = 3.0f;
// Seconds in one round of the hint pointer; the thresholds in _updateSpecialAnimations (3.125,
// 0.875, 0.125) are placed within this length and must move with it.
float const kHintCycle = 3.75f;

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// 0 .. 255 from a share 0 .. 1 (255 at or above 1).
uint8_t level255(float share)
{
    if (share <= 0.0f) {
        return 0;
    }
    if (share >= 1.0f) {
        return 255;
    }
    return static_cast<uint8_t>(255.0f * share);
}

// All four channels get the same value, so one number fades the whole widget and 0 clears every
// channel.
Ostra::Color grey(uint8_t c) { return Ostra::Color(c, c, c, c); }

// Widgets that are not labels are left alone. With text set, the background is coloured only if it
// has a texture; without it, the background is always coloured and the text keeps its colour.
void setWidgetColor(Ostra::Widget* widget, Ostra::Color const& color, bool text)
{
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(widget)) {
        if (text) {
            label->setTextColor(color);
        }
        if (!text || label->getBGTexture().get()) {
            label->setBGColor(color);
        }
    }
}

// The hook may be unset, so it is tested before the call; without a hook no voice counts as
// playing.
bool voicePlaying() { return Screen_Game::voice.voiceIsPlaying && Screen_Game::voice.voiceIsPlaying(); }

}  // namespace

// --- tube rides -----------------------------------------------------------------

void Screen_Game::_animateTarrow(bool entering, AnimateTarrowHeadPreference preference)
{
    if (!mHero) {
        // No one to ride: a won level goes straight on to its results.
        if (!entering) {
            _pushLevelResultsScreen();
        }
        return;
    }
    _setHeroDrawPass(0);
    Ostra::Vector2 const hero = _heroWorldPosition();

    Pipe* best = nullptr;
    bool bestIsStart = true;
    float bestDistance = 100000.0f;
    if (mWorld) {
        for (InteractiveObject* object : mWorld->mObjects) {
            auto* pipe = dynamic_cast<Pipe*>(object);
            if (!pipe || object->mType != KIND_PIPE || !Ostra::StringHelper::stringContains(object->getName(), "tube")) {
                continue;
            }
            Ostra::Vector2 const ends[2] = {pipe->transformPoint(pipe->_interpPosition(0.0f)),
                                            pipe->transformPoint(pipe->_interpPosition(1.0f))};
            // Both ends compete, and the nearest one wins across all pipes. An arrival accepts
            // ends with a greater Y than the hero, a departure ends with a smaller Y, so a closer
            // end on the wrong side is passed over.
            for (int end = 0; end < 2; ++end) {
                float const distance = (ends[end] - hero).length();
                bool const side = entering ? ends[end].Y > hero.Y : ends[end].Y < hero.Y;
                if (distance < bestDistance && side) {
                    bestDistance = distance;
                    best = pipe;
                    bestIsStart = end == 0;
                }
            }
        }
    }
    mTubeEntering = entering;

    if (best) {
        mTubeRiding = true;
        mTubePipe = best;
        mTubeForward = bestIsStart;
        // Values 51 to 100 out of 0 to 100 mean head up, close to an even chance; a stated
        // preference then overrides the draw. The result is kept in a field because the landing
        // animation must match the fall.
        mHeadUp = std::rand() % 101 > 50;
        if (preference == kHeadUp) {
            mHeadUp = true;
        } else if (preference == kHeadDown) {
            mHeadUp = false;
        }
        // Taken before the direction is flipped below, so this is the end nearest to the hero for
        // arrivals and departures alike.
        Ostra::Vector2 const standAt = best->transformPoint(best->_interpPosition(mTubeForward ? 0.0f : 1.0f));
        if (entering) {
            // A departure starts at the near end, while an arrival must finish there. If the near
            // end is position 0, an arrival therefore runs from 1 down to 0.
            mTubeForward = !mTubeForward;
        }
        mTubeT = 0.0f;
        // The curve's length is approximated by 500 straight chords between points 0.002 apart,
        // measured after the pipe's transform so that its scale counts.
        float length = 0.0f;
        Ostra::Vector2 previous = best->transformPoint(best->_interpPosition(0.0f));
        for (int i = 1; i <= 500; ++i) {
            Ostra::Vector2 const point = best->transformPoint(best->_interpPosition(i * 0.002f));
            length += (point - previous).length();
            previous = point;
        }
        // A tube of no length has no ride to show: an infinite speed ends it
        // in the next frame.
        mTubeSpeed = (entering ? 50.0f : 65.0f) / length;
        if (mHero) {
            mHero->setPosition(standAt);
            mHero->playAnimation(mHeadUp ? "TubeFallHeadUp" : "TubeFallHeadDown", 0.0f, Ostra::APM_LOOP, -1, false);
            if (Ostra::Skeleton* skeleton = mHero->getSkeleton()) {
                // The hero shrinks to three quarters for the ride. The factor multiplies the
                // current scale, so the landing has to undo it exactly once.
                skeleton->setLocalScale(skeleton->getLocalScale() * 0.75f);
            }
        }
        return;
    }

    bool started = false;
    if (mWorld) {
        Ostra::Vector2 const portal = portalPosition();
        // The loop does not stop at the first match; with several matching objects, the last one
        // decides the hero's place and animation.
        for (InteractiveObject* object : mWorld->mObjects) {
            if (!object || object->mType != KIND_PLAIN) {
                continue;
            }
            std::string const name = object->getName();
            bool const exit = !entering && Ostra::StringHelper::stringContains(name, "tube_bottom");
            bool const enter = entering && Ostra::StringHelper::stringContains(name, "tube_top");
            if (!exit && !enter) {
                continue;
            }
            Ostra::Vector2 const at = object->getWorldPosition();
            Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "found tube object, offset:%f,%f\n",
                                  at.X - portal.X, at.Y - portal.Y);
            if (!mHero) {
                continue;
            }
            started = true;
            if (exit) {
                mHero->setPosition(at + TC::TUBE_EXIT_OFFSET);
                mHero->playAnimation(mHeadUp ? "TubeExitRockHeadUp" : "TubeExitRockHeadDown", 0.0f, Ostra::APM_ONCE,
                                     0, false);
                // Finish events report the armature animation's name, not the actor animation's
                // name used to start it, so the translated name is stored for the comparison in
                // _animationEventCallback. The other stored animation names are translated for the
                // same reason.
                mExitRockAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
            } else {
                mHero->setPosition(at + TC::TUBE_ENTER_OFFSET);
                mHero->playAnimation("TubeEnterRock", 0.0f, Ostra::APM_ONCE, 0, false);
                mEnterRockAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
            }
        }
    }
    // A won level without any exit would wait for ever: show the results now.
    if (!entering && !started) {
        _setHeroDrawPass(1);
        _pushLevelResultsScreen();
    }
}

// Advances a pipe ride by one frame and ends it. Rock animations do not pass through here; their
// end comes from the finish event.
void Screen_Game::_updateAnimatingTarrow(float dt)
{
    if (!mTubeRiding || !mTubePipe) {
        return;
    }
    // A tube of no length rides at an infinite speed: a frame of no time
    // would make its position NaN and the ride would never end.
    if (dt > 0.0f) {
        mTubeT += dt * mTubeSpeed;
    }
    // mTubeT always grows, and the direction is applied only here: at mTubeT 0.25 a forward ride
    // is at 0.25 and a backward one at 0.75.
    float const p = mTubeForward ? mTubeT : 1.0f - mTubeT;
    Ostra::Vector2 const at = mTubePipe->transformPoint(mTubePipe->_interpPosition(p));
    Ostra::Vector2 const ahead = mTubePipe->transformPoint(mTubePipe->_interpPosition(p + 0.01f));
    // The look-ahead point lies towards larger p in both directions, so the tangent points against
    // the travel on a backward ride. The opposite quarter turns make up for that: moving towards
    // +Y gives 180 degrees forward (90 + 90) and -180 backward (-90 - 90), the same facing.
    float const angle = std::atan2(ahead.Y - at.Y, ahead.X - at.X) + (mTubeForward ? kPi * 0.5f : -kPi * 0.5f);
    if (mHero) {
        mHero->setPosition(at);
        mHero->setAngle(angle);
    }
    // An arrival ends exactly at the pipe's end. The hero is then put at its standing place by the
    // portal, upright, and the landing animation takes over.
    if (mTubeEntering && mTubeT >= 1.0f) {
        _setHeroDrawPass(1);
        mTubeRiding = false;
        if (mHero) {
            mHero->setPosition(portalPosition() + TC::MUDLIN_OFFSET);
            mHero->setAngle(0.0f);
            if (Ostra::Skeleton* skeleton = mHero->getSkeleton()) {
                // 4/3 is the inverse of the 0.75 applied when the ride began, which brings back
                // the former scale.
                skeleton->setLocalScale(skeleton->getLocalScale() * 1.3333334f);
            }
            mHero->playAnimationFromGroup(mHeadUp ? "TubeLandHeadUp" : "TubeLandHeadDown", Ostra::APM_ONCE, 0, false);
            mLandingAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
        }
    } else if (!mTubeEntering && mTubeT >= 1.5f) {
        _setHeroDrawPass(1);
        mTubeRiding = false;
        _pushLevelResultsScreen();
    }
}

// --- hero animation events -------------------------------------------------------

void Screen_Game::_animationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    if (!event || !event->animation || !mHero) {
        return;
    }
    std::string const name = event->animation->getName();
    if (event->event == Ostra::AET_MARKER) {
        // The door marker has id 1 in these two win animations and id 0 in the others. Checking it
        // against the current win animation keeps markers of other animations from opening the
        // doors.
        int const door = (name == "win_1_thumbs_up" || name == "win_2_salute") ? 1 : 0;
        if (name == mWinAnim && event->markerId == door && mWorld && !mWorld->mPortals.empty() &&
            mWorld->mPortals.front()) {
            mWorld->mPortals.front()->openAllDoors();
        }
        return;
    }
    if (event->event != Ostra::AET_FINISHED) {
        return;
    }
    mIdleTapPlaying = false;
    if (name == mFailAnim) {
        // A retry is held back until the fail animation has ended, or until _stopTalkAnimation
        // runs after a loss.
        mRetryAllowed = true;
    } else if (name == mWinAnim) {
        // The end of the win animation starts the departure. The pose is always given here, never
        // drawn at random: a dive goes head first, every other win head up.
        _animateTarrow(false, name == "win_4_dive" ? kHeadDown : kHeadUp);
    } else if (name == mLandingAnim) {
        // Only a flag is set; the intro line is not started from inside the animation event.
        mIntroVoicePending = true;
    } else if (name == mTalkInAnim) {
        // Until now mTalkLoopAnim held the actor animation's name, which is needed to start the
        // loop; afterwards it holds the armature name.
        mHero->playAnimation(mTalkLoopAnim, 0.0f, Ostra::APM_LOOP, -1, true);
        mTalkLoopAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
    } else if (name == mExitRockAnim) {
        mTubeRiding = false;
        _pushLevelResultsScreen();
    } else if (name == mEnterRockAnim) {
        mTubeRiding = false;
        mHero->setPosition(portalPosition() + TC::MUDLIN_OFFSET);
        mHero->setAngle(0.0f);
        // From here the rock arrival joins the path of a pipe ride: the same place, the same
        // landing group and the same stored name, so the intro line follows in both cases.
        mHero->playAnimationFromGroup(mHeadUp ? "TubeLandHeadUp" : "TubeLandHeadDown", Ostra::APM_ONCE, 0, false);
        mLandingAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
    }
}

// --- talking and voice cues --------------------------------------------------------

void Screen_Game::_playTalkAnimation(std::string const& character)
{
    if (!mHero || mHasWon || mFrozen || mTubeRiding) {
        return;
    }
    std::string const in = "Talk" + character + "In";
    mHero->playAnimation(in, 0.0f, Ostra::APM_ONCE, -1, true);
    mTalkInAnim = mHero->getArmatureAnimationForActorAnimation(in);
    mTalkLoopAnim = "Talk" + character + "Loop";
    mTalkOutAnim = "Talk" + character + "Out";
    mTalking = true;
}

// Plays the closing talk stage. force overrides only the frozen state, not a tube ride or a win.
void Screen_Game::_stopTalkAnimation(bool force)
{
    if (!mTalking) {
        return;
    }
    // This comes before the refusals below, so that a lost level frees the retry even when no
    // closing animation can be played.
    if (mHasLost) {
        mRetryAllowed = true;
    }
    // mTalking stays set on this return, so a later call can still play the closing stage.
    if (mTubeRiding || mHasWon || (mFrozen && !force) || !mHero) {
        return;
    }
    mHero->playAnimation(mTalkOutAnim, 0.0f, Ostra::APM_ONCE, -1, true);
    mTalkOutAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
    mTalking = false;
}

void Screen_Game::_voiceEventCallback(void* data)
{
    auto* info = static_cast<VoiceCallbackInfo*>(data);
    if (!info) {
        return;
    }
    if (info->state == 0) {
        // _voiceWillPlayCallback may already have started the talking for this line; a second
        // start would restart the opening stage.
        if (!mTalking) {
            _playTalkAnimation(info->character);
        }
    } else if (info->state == 2) {
        _stopTalkAnimation(false);
    }
}

// Runs ahead of the line and starts the talk animation early. The delay is written back into the
// caller's structure; win lines and characters not named here keep the delay they came with.
void Screen_Game::_voiceWillPlayCallback(void* data)
{
    auto* info = static_cast<VoiceCallbackInfo*>(data);
    if (!info || mFrozen) {
        return;
    }
    if (info->type != kVoiceLevelWin && info->type != kVoiceLevelWinBonus) {
        if (info->character == "Brassard" || info->character == "Rolf") {
            info->delay = 0.75f;
        } else if (info->character == "Vex") {
            info->delay = 1.2f;
        }
    }
    if (!mTalking) {
        _playTalkAnimation(info->character);
    }
}

// Builds a key such as "<storyline>-0-4" for pack index 0 and level index 4; both indices count
// from zero.
std::string Screen_Game::_voiceLevelKey() const
{
    return TC::storyLineToStr(GameSettings::currentStoryline) + "-" +
           std::to_string(GameSettings::currentLevelPackIndex) + "-" + std::to_string(GameSettings::currentLevelIndex);
}

void Screen_Game::_goIntroVoice()
{
    std::vector<std::string> locations;
    int const pack = GameSettings::currentLevelPackIndex;
    int const index = GameSettings::currentLevelIndex;
    // The first and the last level of a pack also offer the pack's own lines: in a pack of 20
    // levels, indices 0 and 19.
    if (index == 0 || GameSettings::getLevelCountForChapter(GameSettings::currentLevelPackName) == index + 1) {
        locations.push_back("intro_pack_" + std::to_string(pack));
        locations.push_back("intro_pack");
    }
    if (mFirstEntry) {
        mIntroVoiceCount = 0;
    }
    std::string key = _voiceLevelKey();
    // Repeated intros get their own key: the first uses the plain key, the next adds "-r1", then
    // "-r2". The count rises only when the notification returns true, so a refused line does not
    // use up a number.
    if (mIntroVoiceCount > 0) {
        key += "-r" + std::to_string(mIntroVoiceCount);
    }
    locations.push_back(key);
    locations.push_back(Ostra::StringHelper::toLower(mWorld ? mWorld->getWorldlocationTag() : std::string()));
    bool const bonus = mWorld && mWorld->mBonusLevel;
    if (voice.notifyEvent &&
        voice.notifyEvent(bonus ? kVoiceLevelIntroBonus : kVoiceLevelIntro, locations, true, true, 0.5f)) {
        mIntroVoiceCount += 1;
    }
}

void Screen_Game::_updateIdleTimer(float dt)
{
    mNoInputTimer += dt;
    mIdleTimer += dt;
    // In the opening ten seconds of the very first level the idle limit is 7 seconds, and idle
    // animations do not hold the bark back.
    bool const early =
        GameSettings::currentLevelPackIndex == 0 && GameSettings::currentLevelIndex == 0 && mPlayTime < 10.0f;
    bool bark = false;
    // Both timers keep running while a voice plays, so a bark that fell due in the meantime comes
    // as soon as the voice ends.
    if (!voicePlaying()) {
        if (mNoInputTimer > TC::IDLE_TIMEOUT_NO_INPUT) {
            mNoInputTimer = 0.0f;
            bark = true;
        } else if (mIdleTimer > (early ? 7.0f : TC::IDLE_TIMEOUT)) {
            // This bark restarts both timers, whereas the no-input bark above restarts only its
            // own. The restart stands even if the bark is dropped further down, which delays the
            // next attempt by a full period.
            mNoInputTimer = 0.0f;
            mIdleTimer = 0.0f;
            bark = true;
        }
    }
    if (mHasWon || mHasLost) {
        bark = false;
    }
    if (mHero) {
        // A win animation blocks the bark in every case; the two idle groups block it only outside
        // the early phase.
        if ((mHero->isCurrentAnimationMemberOfGroup("IdleVariation") && !early) ||
            (mHero->isCurrentAnimationMemberOfGroup("IdleTap") && !early) || !bark ||
            mHero->isCurrentAnimationMemberOfGroup("Win")) {
            return;
        }
    } else if (!bark) {
        return;
    }
    std::vector<std::string> locations{_voiceLevelKey()};
    std::string const tag = Ostra::StringHelper::toLower(mWorld ? mWorld->getWorldlocationTag() : std::string());
    if (!tag.empty()) {
        locations.push_back(tag);
    }
    bool const bonus = mWorld && mWorld->mBonusLevel;
    if (voice.notifyEvent) {
        voice.notifyEvent(bonus ? kVoiceIdleBarkBonus : kVoiceIdleBark, locations, early, true, 0.0f);
    }
}

// --- heads-up display ---------------------------------------------------------------

void Screen_Game::_updateStarCounter()
{
    GameState* rules = mWorld ? mWorld->mGameState : nullptr;
    if (!rules) {
        return;
    }
    // Negative counts are treated as zero, and the slot numbers below are capped at three to stay
    // within the head widgets and textures.
    int const successes = std::max(0, rules->getNumSecondaryGoalSuccesses(-1));
    int const failures = std::max(0, rules->getNumSecondaryGoalFailures(-1));
    int const n = std::min(3, std::max(0, rules->getNumSecondaryGoalsOfType(-1)));
    int const s = std::min(3, successes);
    int const f = std::min(3, failures);
    // Textures are set only when the count differs from the one last shown. The uncapped count is
    // remembered, so a fourth success does not cause new work every frame.
    if (mStarsShown != successes) {
        for (int i = 0; i < std::min(n, s); ++i) {
            if (Ostra::Widget_Label* head = _label(kHeadFirst + i)) {
                head->setBGTexture(mHeadTextures[static_cast<size_t>(i)]);
            }
        }
        mStarsShown = successes;
    }
    if (mFailuresShown != failures) {
        for (int i = 0; i < std::min(n, f); ++i) {
            // Skulls fill from the last slot backwards while successes fill from the first: one
            // success and two failures among three goals take slot 0 and slots 2 and 1.
            if (Ostra::Widget_Label* head = _label(kHeadFirst + 2 - i)) {
                head->setBGTexture(mSkullTextures[static_cast<size_t>(i)]);
            }
        }
        mFailuresShown = failures;
    }
}

void Screen_Game::_updateTitleWidgets(float dt)
{
    // The countdown waits for the camera, so the title keeps its full three seconds after the
    // movement ends.
    if (!(mTitleTimer > 0.0f) || mCameraController->isAnimating()) {
        return;
    }
    Ostra::WidgetManager* widgets = mWidgetManager;
    // True only before the first subtraction, so visibility is set up once. Both side widgets are
    // hidden first, then the chosen one is shown.
    if (mTitleTimer == kTitleDuration) {
        for (int id : {kTitleLabel, kShorthandLabel}) {
            if (Ostra::Widget* w = widgets->getWidget(id)) {
                w->setVisible(true);
            }
        }
        for (int id : {kTitleSideRight, kTitleSideLeft}) {
            if (Ostra::Widget* w = widgets->getWidget(id)) {
                w->setVisible(false);
            }
        }
        if (Ostra::Widget* side = widgets->getWidget(mTitleSideWidget)) {
            side->setVisible(true);
        }
    }
    mTitleTimer -= dt;
    // 6.6667 is 1 / 0.15: the title fades in over its first 0.15 seconds and out over its last. At
    // 2.925 seconds left, 0.075 * 6.6667 gives 0.5; in between the value exceeds 1 and level255
    // holds it at 255.
    float const b = (mTitleTimer > 2.85f ? kTitleDuration - mTitleTimer : mTitleTimer) * 6.6666665f;
    Ostra::Color const colour = grey(level255(b));
    // Walks the ids as a range, so the title widgets must keep consecutive ids from kTitleLabel to
    // kTitleSideLeft.
    for (int id = kTitleLabel; id <= kTitleSideLeft; ++id) {
        if (Ostra::Widget* w = widgets->getWidget(id)) {
            setWidgetColor(w, colour, true);
        }
    }
    if (mTitleTimer <= 0.0f) {
        for (int id = kTitleLabel; id <= kTitleSideLeft; ++id) {
            if (Ostra::Widget* w = widgets->getWidget(id)) {
                w->setVisible(false);
            }
        }
        // Hands over to _updateSpecialAnimations, which fades the hint in over this quarter
        // second.
        mHintFadeTimer = 0.25f;
    }
}

// Records the find and stores where and how large it appeared on screen;
// _updateCollectibleAnimation flies the icon from there to its slot during the two seconds set at
// the end.
void Screen_Game::_collectibleCallback(void* data)
{
    auto* found = static_cast<World::CollectibleCollectedParameters*>(data);
    if (!found) {
        return;
    }
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "GOT COLLECTIBLE '%s' !!\n", found->collectibleID.c_str());
    mCollectiblesFound.push_back(found->collectibleID);
    mCollectibleScreenPos = worldToScreen(found->position);
    Ostra::Vector2 const size = mCamera->worldSizeToScreenSize(found->spriteSize);
    mCollectibleScreenSize = Ostra::Vector2(size.X, -size.Y);
    if (Ostra::Widget_Label* icon = _label(kCollectibleIcon)) {
        icon->setVisible(true);
        icon->setBGColor(found->color);
    }
    mCollectibleTimer = 2.0f;
}

void Screen_Game::_updateCollectibleAnimation(float dt)
{
    if (!(mCollectibleTimer > 0.0f)) {
        return;
    }
    Ostra::WidgetManager* widgets = mWidgetManager;
    Ostra::Widget* slot = widgets->getWidget(kCollectibleSlot);
    Ostra::Widget* icon = widgets->getWidget(kCollectibleIcon);
    float t = mCollectibleTimer - dt;
    mCollectibleTimer = t;
    if (t <= 0.0f) {
        // Held at exactly zero so that the last frame puts the icon precisely on the slot with its
        // normal size.
        t = 0.0f;
        mCollectibleTimer = 0.0f;
        if (slot) {
            slot->setVisible(false);
        }
    }
    // Falls from 1 to 0 in the first half second (2.0 to 1.5 left) and stays 0 after that. It dims
    // the slot and times the bounce.
    float const a = clamp01(2.0f * (t - 1.5f));
    if (slot) {
        setWidgetColor(slot, grey(level255(a)), false);
    }
    if (!icon || !slot) {
        return;
    }
    if (mBounceCurveLoaded && mBounceCurve.get()) {
        float const v = mBounceCurve->evaluate(1.0f - a);
        // The icon stretches in one axis by as much as it shrinks in the other; a curve value of 1
        // leaves it undistorted.
        float const k = 2.0f * TC::JIGGLE_CURVE_FACTOR * (v - 1.0f);
        icon->setLocalScale(Ostra::Vector2(1.0f + k, 1.0f - k));
    }
    // f is 1 at the pickup point and 0 at the slot. It stays 1 during the bounce, then the icon
    // slows as it nears the slot: at 0.75 seconds left f is about 0.29, so 71 percent of the way
    // is done.
    float const f = 1.0f - std::cos(kPi * 0.5f * clamp01(t / 1.5f));
    Ostra::Vector2 const home = slot->getLocalPosition();
    icon->setLocalPosition(home + (mCollectibleScreenPos - home) * f);
    icon->setBaseSize(mCollectibleIconSize + (mCollectibleScreenSize - mCollectibleIconSize) * f);
}

// Runs the stages in order, with early returns keeping them apart: the focus hold, which starts
// the title, then the hint's fade, then the pointer's loop.
void Screen_Game::_updateSpecialAnimations(float dt)
{
    if (mFocusHoldTimer > 0.0f) {
        mFocusHoldTimer -= dt;
        if (mFocusHoldTimer <= 0.0f) {
            mFocusHoldTimer = -1.0f;
            if (mWidgetManager->getWidget(kTitleLabel)) {
                mTitleTimer = kTitleDuration;
                _setTitleTexts();
            }
        }
        return;
    }
    // A hint timer that is not positive switches the hint off altogether. The fade below also
    // waits for 15 seconds of play, however early the title ended.
    if (!(mHintTimer > 0.0f) || !(mPlayTime > 15.0f)) {
        return;
    }
    if (mHintFadeTimer > 0.0f) {
        mHintFadeTimer -= dt;
        float a = clamp01(4.0f * mHintFadeTimer);
        // The same timer serves both directions: the hint fades in during play and out after a
        // win. The clamp makes the final step land on exactly 255 or 0.
        if (!mHasWon) {
            a = 1.0f - a;
        }
        Ostra::Color const colour = grey(level255(a));
        if (mHintPointer) {
            setWidgetColor(mHintPointer, colour, false);
        }
        if (mHintLabel) {
            setWidgetColor(mHintLabel, colour, true);
            // setWidgetColor skips the background of a text label without a texture, so it is
            // coloured here directly.
            mHintLabel->setBGColor(colour);
        }
        return;
    }
    if (mTitleTimer > 0.0f || mHasWon) {
        return;
    }
    float T = mHintTimer - dt;
    // Wrapping before the value is stored keeps mHintTimer above zero; at zero the check above
    // would end the hint for good.
    if (T <= 0.0f) {
        T = kHintCycle;
    }
    mHintTimer = T;
    // The pointer is clear until 3.625 seconds are left and fully visible from 3.125.
    float const m = clamp01(2.0f * (T - 3.125f));
    Ostra::Color colour = grey(static_cast<uint8_t>(255 - static_cast<int>(255.0f * m)));
    // The pointer rests at home until 2.875 seconds are left, glides to the target with a soft
    // start and stop, and arrives at 0.875; at 1.875 it is halfway.
    float const f = 0.5f - 0.5f * std::cos(kPi * clamp01((T - 0.875f) / 2.0f));
    // Below 0.625 seconds the fade-out replaces the colour: 0.375 left gives 127, and the last
    // 0.125 is clear, which hides the jump back home when the round restarts.
    if (2.0f * (T - 0.125f) < 1.0f) {
        colour = grey(T <= 0.125f ? 0 : level255(2.0f * (T - 0.125f)));
    }
    if (mHintPointer) {
        mHintPointer->setLocalPosition(mHintPointerTarget + (mHintPointerHome - mHintPointerTarget) * f);
        setWidgetColor(mHintPointer, colour, false);
    }
}

}  // namespace Tarrow
