// Kessel::ParallaxPuppetShow — plays the earlier game's cut-scene scripts: a
// small stage of sprites at different depths, seen through one camera that
// glides, with timed animation, colour and screen-transition cues and a
// soundtrack.
//
// Script: one XML document with the root "PuppetShow"; sections in document
// order, each may repeat:
//   Scene         Camera (pos, size | height | width), Duration (value, s)
//   Elements      Element (type, name, pos, angle (degrees), scale, depth,
//                 layer_bias, spriteFile | spriteImage [+ size])
//   CameraMoves   CameraMove (time, startPos, endPos, startWidth, endWidth, duration)
//   Transitions   Transition (time, type wipe | fade | block, duration; Property children)
//   Choreography  ElementAnimation (name, element) with SpriteAnimation
//                 (time, anim, loop) and Movement (time, startPos, endPos, duration)
//   AnimationCues Cue (time, element, name)
//   ColorCues     Cue (time, element, color "r g b")
// A cue fires in the frame whose window (previous time, time] holds it; cues
// of one time fire camera, transition, animation, colour, each in document
// order. Depth d draws an element at p + d (p - camera): 0 moves with the
// world, above 0 faster (foreground), below 0 slower; the layer is
// 100 (d + shift) + bias, shift lifting the farthest element to 0 or above.
//
// A script that cannot be read (missing, or not a "PuppetShow") sets
// mFailed: update() then answers false at once, so the owner moves on as if
// the show had ended. Skeleton elements and camera curves are not played by
// this player: they are logged and skipped.
//
// Held by value by its owner (the intro screen); owns its sprites, animation
// managers and running transition; the soundtrack is shared with the owner.
// Main thread only; draw needs GL.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Utilities/PropertyList.h"

#include <libxml/tree.h>

#include <map>
#include <string>

namespace Ostra {
class AnimationManager;
class DrawableNode;
class Transition;
}  // namespace Ostra

namespace Kessel {

class ParallaxPuppetShow {
public:
    struct ShowElement {
        Ostra::DrawableNode* mObject = nullptr;  // a sprite; null when the entry gave none
        Ostra::AnimationManager* mAnimations = nullptr;
        int mType = 0;  // 0 sprite, 1 skeleton
        float mDepth = 0.0f;
        int mLayerBias = 0;
    };
    struct CameraMove {
        Ostra::Vector2 mStartPos;
        Ostra::Vector2 mEndPos;
        float mStartWidth = -1.0f;  // -1: keep the camera's size
        float mEndWidth = -1.0f;
        float mDuration = 0.0f;
    };
    struct TransitionData {
        unsigned mType = 1;
        float mDuration = 0.0f;
        Ostra::PropertyList mProperties;
    };
    struct AnimationCue {
        std::string mElement;
        std::string mAnimation;
    };
    struct ColorCue {
        std::string mElement;
        Ostra::Color mColor;
    };

    ParallaxPuppetShow();
    ~ParallaxPuppetShow();
    ParallaxPuppetShow(ParallaxPuppetShow const&) = delete;
    ParallaxPuppetShow& operator=(ParallaxPuppetShow const&) = delete;

    // Reads the script at `path` (file reads finish before this returns).
    void init(std::string const& path);
    // Plays from time 0 once loaded; before that the request is kept.
    void start();
    // False exactly when the show has ended, was never started, or its script
    // failed; true while playing, including the frame on which it ends.
    bool update(float dt);
    // The stage through the camera, then the running transition.
    void draw();
    // The soundtrack only: time stands still while the owner stops calling update.
    void pause();
    void resume();

    // The answer of the file read (a ReadFileCallbackParameters*).
    void _gotXmlFile(void* data);
    void _doneLoading();

    bool mLoaded = false;
    bool mStartRequested = false;
    bool mFailed = false;
    float mTime = 0.0f;
    bool mPlaying = false;
    Ostra::Camera mCamera;
    Ostra::CameraController mCameraController;
    Ostra::SpriteBatch mBatch;
    std::multimap<std::string, ShowElement> mElements;
    std::multimap<float, CameraMove> mCameraMoves;
    std::multimap<float, TransitionData> mTransitionCues;
    std::multimap<float, AnimationCue> mAnimationCues;
    std::multimap<float, ColorCue> mColorCues;
    Ostra::Transition* mTransition = nullptr;
    float mEndTime = -1.0f;
    int mPendingLoads = 0;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSoundtrack;

private:
    void _readScene(xmlNode* section);
    void _readElement(xmlNode* node);
    void _readCameraMoves(xmlNode* section);
    void _readTransitions(xmlNode* section);
    void _readElementAnimation(xmlNode* node);
    void _readCues(xmlNode* section, bool colour);
    void _startPlaying();
    void _fire(float from, float to);
    void _clearScene();
    ShowElement* _find(std::string const& name);
};

}  // namespace Kessel
