// Kessel::ParallaxPuppetShow — plays the earlier game's cut-scene scripts: a
// small stage of sprites and skeletons at different depths, seen through one
// camera that glides or follows curves, with timed animation, colour and
// screen-transition cues and a soundtrack.
//
// Script: one XML document with the root "PuppetShow"; sections in document
// order, each may repeat:
//   Scene         Camera (pos, size | height | width), Duration (value, s),
//                 CameraCurves (pos_x, pos_y, height: curve files over show
//                 time that then drive the camera; CameraMoves are ignored)
//   Elements      Element (type sprite | skeleton, name, pos, angle (degrees),
//                 scale, depth, layer_bias, spriteFile | spriteImage [+ size]
//                 for a sprite, skeletonFile for a skeleton)
//   CameraMoves   CameraMove (time, startPos, endPos, startWidth, endWidth, duration)
//   Transitions   Transition (time, type wipe | fade | block, duration; Property children)
//   Choreography  ElementAnimation (name, element) with SpriteAnimation
//                 (time, anim, loop) for sprites, SkeletonAnimation (time,
//                 anim, mode, loops) for skeletons, and Movement (time,
//                 startPos, endPos, duration)
//   AnimationCues Cue (time, element, name)
//   ColorCues     Cue (time, element, color "r g b")
// A cue fires in the frame whose window (previous time, time] holds it; cues
// of one time fire camera, transition, animation, colour, each in document
// order. Depth d draws an element at p + d (p - camera): 0 moves with the
// world, above 0 faster (foreground), below 0 slower; the layer is
// 100 (d + shift) + bias, shift lifting the farthest element to 0 or above.
//
// Loading waits for every skeleton and for the camera curves (the show
// starts, when asked to, on the frame they are all in). A script that cannot
// be read (missing, or not a "PuppetShow") never loads: update() keeps
// answering true and draw() draws nothing, so its owner waits for the
// player to skip. A skeleton file that cannot be read is reported as missing
// content and is never answered, so such a show never loads either; a
// skeleton element without "skeletonFile" stays empty and the show plays.
//
// Held by value by its owner (the intro screen); owns its sprites, skeletons,
// animation managers, camera animation and running transition; the
// soundtrack is shared with the owner.
// Main thread only; draw needs GL.
#pragma once

#include "Ostra/Animation/Lifeline.h"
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
        // A Sprite (type 0) or a Skeleton (type 1); null when the entry gave no
        // picture, or until (unless) its skeleton arrives.
        Ostra::DrawableNode* mObject = nullptr;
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
    // False exactly when the show is loaded and not playing (it has ended, or
    // was never started); true while loading (for ever when the script does
    // not load) and while playing, including the frame on which it ends.
    bool update(float dt);
    // The stage through the camera, then the running transition.
    void draw();
    // The soundtrack only: time stands still while the owner stops calling update.
    void pause();
    void resume();

    // The answer of the file read (a ReadFileCallbackParameters*).
    void _gotXmlFile(void* data);
    // A skeleton arrived (a Skeleton**; this show takes it).
    void _skeletonLoaded(void* data);
    void _doneLoading();

    bool mLoaded = false;
    bool mStartRequested = false;
    float mTime = 0.0f;
    bool mPlaying = false;
    Ostra::Camera mCamera;
    Ostra::CameraController mCameraController;
    // Only with "CameraCurves": the animation "CAMERA" writing the three values below.
    Ostra::AnimationManager* mCameraAnimations = nullptr;
    float mCameraX = 0.0f;
    float mCameraY = 0.0f;
    float mCameraHeight = 0.0f;  // the view height; the width follows the screen's aspect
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
    void _readCameraCurves(xmlNode* node);
    void _requestSkeleton(xmlNode* node, std::string const& name, Ostra::Vector2 pos, float angle,
                          Ostra::Vector2 scale);
    void _updateCameraFromCurves(float dt);
    void _startPlaying();
    void _fire(float from, float to);
    void _clearScene();
    ShowElement* _find(std::string const& name);

    Ostra::Lifeline<ParallaxPuppetShow> mLifeline{this};
};

}  // namespace Kessel
