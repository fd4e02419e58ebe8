/*
 * Plays a comic as a row of panels that a camera glides over, with sounds, shakes and transitions.
 * addPanel stores a panel's settings in parallel lists, and advancePanel places the camera and
 * queues that panel's glide. update then drives camera, controller, transition, sounds and shake,
 * and moves on when the glide and its hold are over. mCurrent counts the panels started, so the
 * one on show is mCurrent - 1, and advancePanel has to succeed once before the first update.
 */
#include "Ostra/Graphics/ComicStrip.h"

#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <numeric>
#include <string>

namespace Ostra {

namespace {

// Transition phases (Transition::update).
unsigned const kPhaseCovered = 2;
unsigned const kPhaseDone = 4;

// The half-shake every shaking panel gets: amplitude in world units, whole
// oscillations, seconds.
float const kShakeAmplitude = 1.5f;
float const kShakeOscillations = 4.0f;
// halfShake doubles this to 1.0 and starts its clock at 0.5, which leaves 0.5 seconds of shaking.
float const kShakeDuration = 0.5f;

// A missing key gives the fallback, so a panel may leave out any of the properties read this way.
Vector2 vectorOr(PropertyList const& properties, char const* key, Vector2 fallback)
{
    Property const* p = properties.getValueForKey(key);
    return p ? p->asVector2() : fallback;
}

Rect rectOr(PropertyList const& properties, char const* key, Rect const& fallback)
{
    Property const* p = properties.getValueForKey(key);
    return p ? p->asRect() : fallback;
}

float floatOr(PropertyList const& properties, std::string const& key, float fallback)
{
    Property const* p = properties.getValueForKey(key);
    return p ? p->asFloat() : fallback;
}

int intOr(PropertyList const& properties, char const* key, int fallback)
{
    Property const* p = properties.getValueForKey(key);
    return p ? p->asInt() : fallback;
}

}  // namespace

ComicStrip::ComicStrip()
    : mCurrent(0),
      mCount(0),
      mTimer(0.0f),
      mSoundsPlayed(0),
      mFirstSound(0),
      mCamera(new Camera(ScreenCoord(Vector2(0.5f, 0.5f), Vector2::Zero).toScreen(), ScreenCoord::sScreenSize)),
      mCameraController(new CameraController()),
      mTransition(nullptr)
{
    mCameraController->initCamera(mCamera);
}

ComicStrip::~ComicStrip()
{
    delete mTransition;
    delete mCameraController;
    delete mCamera;
}

void ComicStrip::addPanel(SharedPtr<Texture> texture, PropertyList properties)
{
    Vector2 const view = ScreenCoord::sScreenSize;
    Rect const wholeView(Vector2::Zero, view);
    mTextures.push_back(texture);
    // Panels stand side by side: panel 0 is centred at 0.5 and panel 1 at 1.5 in relative screen
    // coordinates.
    mPositions.push_back(ScreenCoord(Vector2(mCount + 0.5f, 0.0f), Vector2::Zero).toScreen());
    mSizes.push_back(vectorOr(properties, "Size", view));
    mStartRects.push_back(rectOr(properties, "StartRect", wholeView));
    mEndRects.push_back(rectOr(properties, "EndRect", wholeView));
    mPrePauses.push_back(floatOr(properties, "PrePause", 0.0f));
    mDurations.push_back(floatOr(properties, "Duration", 5.0f));
    mPostPauses.push_back(floatOr(properties, "PostPause", 0.0f));
    // -1 means no transition: the next panel follows directly.
    mTransitions.push_back(intOr(properties, "Transition", -1));
    mTransitionLengths.push_back(floatOr(properties, "TransitionLength", 1.0f));
    mCameraShakes.push_back(intOr(properties, "CameraShake", 0));
    mCameraShakeDelays.push_back(floatOr(properties, "CameraShakeDelay", 0.0f));

    int sounds = 0;
    // Numbering must start at 0 without gaps: with SoundIndex0 and SoundIndex2 but no SoundIndex1,
    // only the first is loaded.
    for (;; ++sounds) {
        std::string const number = std::to_string(sounds);
        Property const* group = properties.getValueForKey("SoundIndex" + number);
        if (!group) {
            break;
        }
        if (!properties.keyExists("SoundDelay" + number)) {
            Logger::printf("Ostra", Logger::SV_WARN, "ComicStrip: panel %d has SoundIndex%s without SoundDelay%s; "
                           "playing it at the panel's start\n", mCount, number.c_str(), number.c_str());
        }
        mSoundGroups.push_back(group->asInt());
        mSoundDelays.push_back(floatOr(properties, "SoundDelay" + number, 0.0f));
    }
    // Sounds of all panels share one flat list, and this count is what lets advancePanel find a
    // panel's part of it.
    mSoundCounts.push_back(sounds);
    ++mCount;
}

bool ComicStrip::advancePanel()
{
    if (mCurrent >= mCount) {
        return false;
    }
    // Adds up the sounds of earlier panels: with counts 2, 0 and 3, the third panel's sounds begin
    // at index 2.
    mFirstSound = std::accumulate(mSoundCounts.begin(), mSoundCounts.begin() + mCurrent, 0);
    mSoundsPlayed = 0;

    // Clearing the queue also stops the camera, which lets it be placed at once.
    Vector2 const centre = mPositions[mCurrent];
    Rect const& start = mStartRects[mCurrent];
    Rect const& end = mEndRects[mCurrent];
    mCameraController->clearQueue();
    // The rectangle's corner serves as an offset of the camera centre from the panel centre:
    // centre (240, 0) and corner (30, 10) look at (270, 10). A corner of (0, 0) centres the panel.
    mCameraController->setMovement(centre + start.upperLeft, start.size);
    mCameraController->queueMovement(centre + end.upperLeft, end.size, mDurations[mCurrent], mPrePauses[mCurrent],
                                     mPostPauses[mCurrent], false);

    ++mCurrent;
    mTimer = 0.0f;
    return true;
}

// Falls back to a plain advance if no transition can be made, so a bad id cannot leave the strip
// stuck on a panel.
void ComicStrip::_startTransition()
{
    int const panel = mCurrent - 1;
    int const id = mTransitions[panel];
    Transition* transition = id >= 0 ? TransitionLoader::createTransition(static_cast<unsigned>(id)) : nullptr;
    if (!transition) {
        Logger::printf("Ostra", Logger::SV_WARN, "ComicStrip: no transition %d for panel %d; moving on directly\n",
                       id, panel);
        advancePanel();
        return;
    }
    transition->setup(mTransitionLengths[panel]);
    mTransition = transition;
}

// A touch during a transition is refused, so it can neither skip a panel nor start a second
// transition.
bool ComicStrip::handleTouch()
{
    if (mTransition) {
        return false;
    }
    if (!mCameraController->isAnimating()) {
        return advancePanel();
    }
    // Still gliding or resting: cut the panel short.
    if (mTransitions[mCurrent - 1] == -1) {
        advancePanel();
    } else {
        // The glide goes on under the transition until the covered phase changes the panel.
        _startTransition();
    }
    return true;
}

bool ComicStrip::update(float dt)
{
    mTimer += dt;
    // The camera goes first, so the controller sees a glide that ended in this update and can
    // begin its hold without losing a frame.
    mCamera->update(dt);
    mCameraController->update(dt);

    // The second test matters when the panel has come to rest but its transition has not yet
    // covered the screen.
    if (!mCameraController->isAnimating() && !mTransition) {
        if (mTransitions[mCurrent - 1] == -1) {
            advancePanel();
        } else {
            _startTransition();
        }
    }

    if (mTransition) {
        unsigned const phase = mTransition->update(dt);
        // The strip owns the transition and deletes it here, or in the destructor if it is cut
        // off. The panel itself changed earlier, in the covered phase.
        if (phase == kPhaseDone) {
            delete mTransition;
            mTransition = nullptr;
        } else if (phase == kPhaseCovered) {
            advancePanel();
        }
    }

    // The panel may have changed above: a new panel's sounds and shake at
    // delay 0 start in the update that started it.
    int const panel = mCurrent - 1;
    _updateSounds(panel);
    _updateShake(panel);

    return !mCameraController->isAnimating() && mCurrent >= mCount;
}

// Starts at most one sound per update, in listed order. With delays 2.0 and 1.0, the second sound
// waits for the first, and two sounds at 0 start one update apart.
void ComicStrip::_updateSounds(int panel)
{
    if (mSoundsPlayed >= mSoundCounts[panel]) {
        return;
    }
    int const sound = mFirstSound + mSoundsPlayed;
    if (mTimer >= mSoundDelays[sound]) {
        SoundManager::getInstancePtr()->playSoundFromGroup(mSoundGroups[sound], 1.0f, 1.0f);
        ++mSoundsPlayed;
    }
}

void ComicStrip::_updateShake(int panel)
{
    int const shake = mCameraShakes[panel];
    if (shake == 0 || mTimer < mCameraShakeDelays[panel]) {
        return;
    }
    if (shake == 1 || shake == 2) {
        mCamera->halfShake(kShakeAmplitude, kShakeOscillations, kShakeDuration);
    }
    // Cleared so that the shake happens once; otherwise it would restart on each update after the
    // delay.
    mCameraShakes[panel] = 0;
}

void ComicStrip::draw(SpriteBatch& batch)
{
    mCamera->updateViewport();
    // Covers the panel on show and the two after it: with mCurrent 1, panels 0, 1 and 2.
    for (int panel = mCurrent - 1; panel <= mCurrent + 1; ++panel) {
        if (panel < 0 || panel >= mCount) {
            continue;
        }
        Vector2 const centre = mPositions[panel];
        Vector2 const size = mSizes[panel];
        // A negative height shows the picture upright under the camera's y-up projection.
        batch.drawQuad(1, mTextures[panel], Vector2(centre.X, -centre.Y), 0.0f, Vector2(size.X, -size.Y),
                       Color::White, VCBM_MODULATE);
    }
    if (mTransition) {
        // The panels must be drawn before restoreViewport replaces the projection, or they would
        // appear in screen coordinates.
        batch.flush();
        batch.start(SpriteBatch::BM_LAYERED_OPTIMAL);
        Camera::restoreViewport();
        mTransition->draw();
    }
}

Vector2 ComicStrip::getPanelPosition(int panel) const
{
    OSTRA_ASSERT(panel >= 0 && panel < mCount);
    return mPositions[panel];
}

}  // namespace Ostra
