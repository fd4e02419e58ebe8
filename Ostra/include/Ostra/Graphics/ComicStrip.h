// Ostra::ComicStrip — plays a story told as a row of full-screen picture panels.
//
// Each panel is a texture laid out in a row in world units (panel i centred at
// ((i + 0.5) x view width, 0), the view being ScreenCoord::sScreenSize). The
// strip frames the panel on show with its own camera: it places the camera on
// the panel's start rectangle, rests for the pre-pause, glides (eased) to the
// end rectangle over the duration, rests for the post-pause, then moves on to
// the next panel either at once or through a screen transition whose covered
// phase hides the change. Meanwhile it plays the panel's sounds at their delays
// through SoundManager::playSoundFromGroup and can shake the camera once.
// A touch skips ahead.
//
// Panel keys (PropertyList given to addPanel; an absent key takes its default):
//   "Size" Vector2 (view size)           drawn panel size
//   "StartRect" Rect (0, 0, view size)   camera at the start: (x, y) offset of the
//                                        view centre from the panel centre, (w, h) view size
//   "EndRect" Rect (0, 0, view size)     camera at the end, same meaning; only the
//                                        width counts, the height follows the view's aspect
//   "PrePause" float (0), "Duration" float (5), "PostPause" float (0)   seconds
//   "Transition" int (-1: none)          TransitionLoader id: 0 wipe, 1 fade, 2 block,
//                                        3 slide, 4 iris, 5 widget slide, or a game's own
//   "TransitionLength" float (1)         seconds
//   "SoundIndex0", "SoundDelay0", "SoundIndex1", ...   sound group id and seconds after
//                                        the panel's start; read while "SoundIndex<k>" exists
//   "CameraShake" int (0), "CameraShakeDelay" float (0)   1 or 2: one half-shake
//
// Use: add every panel, call handleTouch() (or advancePanel()) once to start the
// first, then every frame update(dt) and, inside a started sprite batch,
// draw(batch) followed by the owner's flush; forward each touch to
// handleTouch(). update() returns true once the last panel's glide and pauses
// are over. Draw the strip first in its batch and flush right after: the
// panels are drawn under the strip camera's projection, which draw() leaves
// loaded (or, while a transition runs, after an inner flush, the screen projection).
//
// Failures: a panel whose transition id makes no transition moves on directly
// (logged); a "SoundIndex<k>" without its "SoundDelay<k>" plays at 0 s
// (logged).
//
// Ownership: the strip owns its camera, camera controller and running
// transition, and holds a share of each panel texture. Not polymorphic; engine
// (GL) thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <vector>

namespace Ostra {

class Camera;
class CameraController;
class SpriteBatch;
class Texture;
class Transition;

class ComicStrip {
public:
    // A camera on the view centre with the view size, driven by its controller; no panels.
    ComicStrip();
    // Deletes the camera, the controller and a running transition.
    ~ComicStrip();

    ComicStrip(ComicStrip const&) = delete;
    ComicStrip& operator=(ComicStrip const&) = delete;

    // Appends a panel showing `texture`, laid out after the others, with the
    // keys of `properties` (defaults for the absent ones).
    void addPanel(SharedPtr<Texture> texture, PropertyList properties);

    // Starts the next panel: the camera is placed on its start rectangle and
    // its glide queued; timer, sounds and shake start over. False when every
    // panel has been started.
    bool advancePanel();

    // Skips ahead: ignored (false) while a transition runs; when the panel's
    // glide and pauses are over, advancePanel() and its result; during them,
    // the panel's transition starts now (or, without one, the next panel). True.
    bool handleTouch();

    // Advances camera, controller, transition, sounds and shake by dt seconds.
    // True when the last panel's glide and post-pause are over. A panel must
    // have been started. The last panel's transition finds no panel to move
    // on to and starts again each time it ends, while the strip is updated.
    bool update(float dt);

    // Draws the panel on show and the two after it into the started batch on
    // layer 1, under the camera's projection, then a running transition over
    // them (flushing the batch and starting it again first).
    void draw(SpriteBatch& batch);

    // ---- read by owners and tests ----
    int getPanelCount() const { return mCount; }
    // Panels started so far; the panel on show is this - 1.
    int getCurrentPanel() const { return mCurrent; }
    // Seconds since the panel on show was started.
    float getTimer() const { return mTimer; }
    Camera const* getCamera() const { return mCamera; }
    CameraController const* getCameraController() const { return mCameraController; }
    // The running transition or null; owned by the strip.
    Transition const* getTransition() const { return mTransition; }
    // The centre of panel `panel` (0 .. count - 1) in world units.
    Vector2 getPanelPosition(int panel) const;

private:
    // Starts the panel on show's transition; an id that makes no transition
    // moves on directly.
    void _startTransition();
    // Plays the panel on show's next sound when its delay has come.
    void _updateSounds(int panel);
    // Shakes the camera once when the panel's shake delay has come.
    void _updateShake(int panel);

    int mCurrent;
    int mCount;
    float mTimer;
    std::vector<Vector2> mPositions;
    std::vector<Vector2> mSizes;
    std::vector<SharedPtr<Texture>> mTextures;
    std::vector<int> mSoundGroups;    // all panels' sounds, in panel order
    std::vector<float> mSoundDelays;  // parallel to mSoundGroups
    std::vector<int> mSoundCounts;    // per panel
    int mSoundsPlayed;                // of the panel on show
    int mFirstSound;                  // the panel on show's first entry in the flat lists
    std::vector<Rect> mStartRects;
    std::vector<Rect> mEndRects;
    std::vector<float> mPrePauses;
    std::vector<float> mDurations;
    std::vector<float> mPostPauses;
    std::vector<int> mTransitions;  // -1: none
    std::vector<float> mTransitionLengths;
    std::vector<int> mCameraShakes;  // set to 0 once handled
    std::vector<float> mCameraShakeDelays;
    Camera* mCamera;
    CameraController* mCameraController;
    Transition* mTransition;
};

}  // namespace Ostra
