// Tarrow::ParallaxPuppetShow — reads and plays a cutscene script: a small
// parallax stage seen through scene cameras.
//
// A script is one XML document with the root "PuppetShow". Its children are
// sections, read one per update so that a long script never stalls a frame:
//   Scene           Camera (name, aspect, pos, size | height | width,
//                   isMainCamera), CameraCurves (pos_x, pos_y, height: curve
//                   files that drive the main camera), RenderBuffer (aspect,
//                   sizeByScreenWidthPercent | sizeByScreenHeightPercent),
//                   Duration (value, seconds; 0 or less: no end)
//   Elements        Element (type sprite | skeleton | camera_quad, name, pos,
//                   angle (degrees), scale, depth, layer_bias, visible; a sprite
//                   gives spriteFile or spriteImage [+ size]; a skeleton
//                   skeletonFile, animFile, sceneName; a camera quad camera and
//                   quadPoints "x y;x y;x y;x y")
//   CameraMoves     CameraMove (time, cameraName, startPos, endPos,
//                   startHeight, endHeight, duration)
//   Transitions     Transition (time, type wipe | fade | block, duration,
//                   Property children: the transition's settings)
//   Choreography    ElementAnimation (name, element) with SpriteAnimation
//                   (time, anim, loop), Movement (time, startPos, endPos,
//                   duration) and SkeletonAnimation (time, type="pause" | anim,
//                   mode, loops, immediatePause, crossFade, soundState, offset)
//   AnimationCues, ColorCues, VisibilityCues   Cue (time, element, and name |
//                   color "r g b" | visible)
// Times are seconds of show time; positions are in show units, y up.
//
// Scripts are content: a child that lacks an attribute it needs, or gives a
// number that is not finite, is logged (tag "ZKT") and skipped, and numbers
// that would make no sensible draw order or buffer are held to a range; a
// file that is missing, not a "PuppetShow" document, or without a single
// section loads nothing: the show stays unloaded (update keeps returning
// true, draw draws nothing) and mFailed is set, so that its owner moves on.
// A main camera that waits for curves that never arrive still holds loading
// open, so the owner must keep a way out.
//
// Playback: start() plays from time 0 (or as soon as loading ends), update()
// advances the clock and fires the cues whose times the frame passed, and
// returns false once a show with a positive duration has ended; draw() draws
// the stage through the main camera, each element shifted by its depth as the
// camera pans (depth 0 moves with the world, -1 stays with the camera).
//
// Ownership: the show owns its elements' sprites, actors and animation
// managers, the scene cameras' animation managers, the running transition and
// its render buffer; the soundtrack is shared with the owner. Embedded by
// value in its owner (the story screen). Main thread only; draw needs GL.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/RenderTarget.h"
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
class SkeletonActor;
class Sprite;
class Transition;
}  // namespace Ostra

namespace Tarrow {

class ParallaxPuppetShow {
public:
    enum ElementType : int {
        ET_SPRITE = 0,
        ET_SKELETON = 1,
        ET_CAMERA_QUAD = 2,
    };

    // One element on stage. The pointers are the show's (see Ownership).
    struct ShowElement {
        Ostra::DrawableNode* mNode = nullptr;  // the sprite or the actor's skeleton; none for quads
        Ostra::AnimationManager* mAnimations = nullptr;
        int mType = ET_SPRITE;
        float mDepth = 0.0f;  // parallax factor and draw order
        int mLayerBias = 0;
        std::string mCameraName;          // camera quads: the camera shown
        Ostra::Vector2 mQuadPoints[4];    // camera quads: corners in show units
        Ostra::SkeletonActor* mActor = nullptr;
        bool mVisible = true;
    };

    struct SceneCamera {
        Ostra::Camera mCamera;
        Ostra::CameraController mController;          // bound to mCamera once stored
        Ostra::AnimationManager* mAnimations = nullptr;  // main camera only, from CameraCurves
        float mAnimX = 0.0f;
        float mAnimY = 0.0f;
        float mAnimHeight = 100.0f;
    };

    struct CameraMove {
        std::string mCameraName;
        Ostra::Vector2 mStartPos;
        Ostra::Vector2 mEndPos;
        float mStartHeight = -1.0f;  // -1: keep the camera's size
        float mEndHeight = -1.0f;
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
    struct VisibilityCue {
        std::string mElement;
        bool mVisible = true;
    };

    ParallaxPuppetShow();
    // Deletes what the show owns (see Ownership); a script still on its way
    // is dropped when it arrives.
    ~ParallaxPuppetShow();

    ParallaxPuppetShow(ParallaxPuppetShow const&) = delete;
    ParallaxPuppetShow& operator=(ParallaxPuppetShow const&) = delete;

    // --- loading ---

    // Asks the file manager for the script at `path`; reading starts when it arrives.
    void init(std::string const& path);
    // The file manager's answer (a ReadFileCallbackParameters*; the buffer is freed here).
    void _gotXmlFile(void* data);
    // Reads the next top-level section, if any.
    void _parseNextNodeFromXml();
    // Sets the draw layers and marks the show loaded (not while the main
    // camera's curves are still on their way); starts a requested playback.
    void _doneLoading();
    // A new render buffer of that size, replacing any earlier one; none when
    // GL offers no framebuffer objects.
    void _setupRenderBuffer(int width, int height);
    // After a lost graphics context: a fresh render buffer of the old size
    // (512 x 512 when there was none).
    void recreateGraphicsContext();

    static unsigned _stringToTransitionType(std::string const& name);
    // The sprite an element entry describes ("spriteFile", or "spriteImage"
    // with an optional "size"; scale and angle as read), or null when it
    // names neither. The caller owns it.
    static Ostra::Sprite* makeSprite(xmlNode* node, std::string const& name, Ostra::Vector2 position, float angle,
                                     Ostra::Vector2 scale);
    static int _stringToElementType(std::string const& name);

    // --- playback ---

    // Plays from time 0 when loaded; otherwise playback starts when loading ends.
    void start();
    // Loading: one section per call, true. Playing: advances the clock by dt
    // and fires what the frame passed, true. False once the show has ended
    // (or was loaded and never started).
    bool update(float dt);
    // The soundtrack only; the clock stands still only while update is not called.
    void pause();
    void resume();
    // The stage through the main camera; nothing while unloaded or without one.
    void draw();

    void _draw(SceneCamera* camera, bool drawQuads);
    void _drawVirtualCamera(ShowElement* element);
    void _fireCameraMoves(float from, float to);
    void _fireTransitions(float from, float to);
    void _fireAnimationCues(float from, float to);
    void _fireColorCues(float from, float to);
    void _fireVisibilityCues(float from, float to);

    // The element of that name (the first, when several share it), or null.
    ShowElement* findElement(std::string const& name);

    // --- state, read by the owner and the tests ---

    bool mLoaded;
    bool mStartRequested;
    float mTime;
    bool mPlaying;
    std::map<std::string, SceneCamera> mCameras;
    SceneCamera* mMainCamera;
    Ostra::SpriteBatch mSpriteBatch;
    std::multimap<std::string, ShowElement> mElements;
    std::multimap<float, CameraMove> mCameraMoves;
    std::multimap<float, TransitionData> mTransitions;
    std::multimap<float, AnimationCue> mAnimationCues;
    std::multimap<float, ColorCue> mColorCues;
    std::multimap<float, VisibilityCue> mVisibilityCues;
    Ostra::Transition* mTransition;
    float mDuration;
    xmlDoc* mXmlDoc;
    xmlNode* mCurrentNode;
    int mPendingDocs;
    bool mFailed;  // the script could not be read: it will never load
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSoundtrack;
    Ostra::SharedPtr<Ostra::RenderTexture2D> mRenderBuffer;

    // The texture coordinates of the last camera-quad draw.
    static Ostra::Vector2 sQuadTexCoords[4];

private:
    void _readScene(xmlNode* section);
    void _readCamera(xmlNode* node);
    void _readCameraCurves(xmlNode* node);
    void _readRenderBuffer(xmlNode* node);
    void _readElements(xmlNode* section);
    void _readElement(xmlNode* node);
    void _readCameraMoves(xmlNode* section);
    void _readTransitions(xmlNode* section);
    void _readChoreography(xmlNode* section);
    void _readElementAnimation(xmlNode* node);
    void _readCues(xmlNode* section, int kind);
    void _releaseDocument();

    Ostra::Lifeline<ParallaxPuppetShow> mLifeline;
};

}  // namespace Tarrow
