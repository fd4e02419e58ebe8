// Ostra::SkeletonActor — a game character: one skeleton plus an actor
// description file that gives the skeleton's animations the actor's own names,
// sorts them into scenes and groups, chains them with weighted random choices,
// attaches props (extra sprites) and particle emitters, and runs actions
// (sounds, prop changes, further animations, emitter switches) on animation
// events.
//
// Scenes and groups are bit masks: the n-th scene and the n-th group of the
// description (from 0, in file order) get bit 1 << n for n below 32, later
// ones get 0. A group named "none" (any case) gets 0 and no bit of its own.
//
// Loading: loadSkeletonWithAnimationDescriptions reads the skeleton, then the
// description (root "AnimationList"); the skeleton is expected to be in place
// when the description is read. A placement (init) asked for before the
// description arrives is carried out when it does. Answers that arrive after
// the actor was deleted are dropped (a skeleton handed over late is deleted).
//
// Descriptions are content: an element that cannot be used (a prop on a bone
// the skeleton lacks, a marker on an animation the skeleton lacks, a prop,
// emitter or zone without its file or position, an emitter index outside the
// emitters) is logged and skipped; an animation without both names is left
// out. Caller faults are logged and ignored too: an unknown scene name in
// init, a group without members, an animation the skeleton cannot play.
// Actions that start animations whose began actions start animations again
// are cut off after kMaxActionDepth nested events.
//
// Ownership: the actor owns its skeleton, its props' sprites and its emitters.
// Not copyable, not polymorphic. Engine (game) thread only; rand() is the only
// random source and is never seeded here.
#pragma once

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class ParticleEmitter;
class Skeleton;
class Sprite;
class SpriteBatch;

class SkeletonActor {
public:
    // Which sound actions play for the animation last played.
    enum AnimationSoundState : int {
        SOUND_ALL = 0,         // every sound action plays
        SOUND_NONE = 1,        // none plays
        SOUND_FIRST_RUN = 2,   // only while the last non-marker event is "started"
    };

    enum ActionType : short {
        ACTION_SOUND = 1,
        ACTION_PROP = 2,
        ACTION_ANIMATION = 3,
        ACTION_EMITTER = 4,
    };

    // Nested animation events whose actions still run (see the file comment).
    static constexpr int kMaxActionDepth = 8;

    struct EventActionData {
        virtual ~EventActionData() {}
        short markerId = -1;   // the marker the action belongs to; -1 for other events
        short actionType = 0;  // an ActionType
    };

    struct SoundActionData : EventActionData {
        int soundGroup = -1;
        int soundAsset = -1;  // -1: a random sound of the group
        std::string soundFile;
        int useFile = 0;      // 1: play soundFile instead of the group
        int isVoice = 0;
    };

    struct PropActionData : EventActionData {
        static constexpr int kVisibleGiven = 2;
        static constexpr int kAnimationGiven = 4;
        static constexpr int kRelativeLayerGiven = 16;
        int playbackMode = SpriteAnimation::PM_ONCE;
        int givenFields = 0;  // which of visible, animation and relative layer the action sets
        short loops = -1;
        short relativeLayer = -1;
        bool visible = true;
        std::string spriteAnimationName;
        std::string propName;
    };

    struct AnimationActionData : EventActionData {
        std::string animation;  // an actor animation (isSpecific) or a group
        float playOffset = 0.0f;
        int loops = 0;          // 0: once; otherwise loop with this many loops
        bool crossFade = true;
        bool isSpecific = false;
    };

    struct EmitterActionData : EventActionData {
        int emitterIndex = -1;
        int particleCount = -2;  // -2: unchanged; -1 or more: the emitter's events left
        bool active = false;
    };

    typedef std::vector<SharedPtr<EventActionData>> ActionList;

    struct AnimationData {
        unsigned groupMask = 0;
        unsigned sceneMask = ~0u;  // every scene unless the description lists some
        std::map<AnimationEventType, ActionList> actions;  // marker actions ordered by marker id
        bool canCrossFade = true;
    };

    // One possible next group after an animation of a group finishes.
    struct AnimationGroupData {
        unsigned groupBit = 0;
        int loops = 0;
        int probability = 1;  // weight
        bool crossFade = true;
    };
    // The same while the file is read: the next group by name.
    struct AnimationGroupDataAux {
        std::string groupName;
        int loops = 0;
        int probability = 1;
        bool crossFade = true;
    };

    struct Prop {
        static constexpr int kSkeleton = 1;  // hangs on the skeleton (a bone or the skeleton node)
        static constexpr int kScene = 2;     // shown in the scenes of its mask
        Sprite* sprite = nullptr;        // owned by the actor
        int typeFlags = 0;
        unsigned sceneMask = 0;
        int relativeLayer = 0;
        std::string startAnimation;
    };

    SkeletonActor();
    // Stops listening to the skeleton, deletes props, emitters and the skeleton.
    ~SkeletonActor();

    SkeletonActor(SkeletonActor const&) = delete;
    SkeletonActor& operator=(SkeletonActor const&) = delete;

    // Replaces the skeleton by the one read from `skeletonPath`, named `name`.
    void loadSkeleton(std::string const& name, std::string const& skeletonPath);
    // loadSkeleton, forgets the animation tables, then reads the description.
    void loadSkeletonWithAnimationDescriptions(std::string const& name, std::string const& skeletonPath,
                                               std::string const& descriptionPath);

    // Places the actor in a scene: shows that scene's props and gives the
    // skeleton position, scale and screen space. Recorded only (false) before
    // the description arrives; false without a skeleton. The empty scene name
    // means every scene; an unknown one is logged and nothing is placed.
    bool init(Vector2 const& position, std::string const& sceneName, Vector2 const& scale, bool screenSpace);
    bool init(Vector2 const& position, unsigned sceneBits, Vector2 const& scale, bool screenSpace);

    // The skeleton, the visible props' sprites and the emitters advance.
    void update(float dt);
    // The skeleton, then (withProps) the shown props on the skeleton's layer
    // plus their relative layers, in name order, then the emitters.
    void draw(SpriteBatch* batch, bool withProps);
    // The emitters, then the shown props on the layers they have.
    void drawProps(SpriteBatch* batch);

    // Plays the named actor animation (an unknown name plays the first one).
    void playAnimation(std::string name, float playOffset, AnimationPlaybackMode mode, int loops, bool crossFade);
    void playAnimation(std::string name, AnimationSoundState soundState, float playOffset,
                       AnimationPlaybackMode mode, int loops, bool crossFade);
    // Plays a random member of the group allowed in the actor's scene.
    void playAnimationFromGroup(std::string group, AnimationPlaybackMode mode, int loops, bool crossFade);
    void playAnimationFromGroup(std::string group, AnimationSoundState soundState, AnimationPlaybackMode mode,
                                int loops, bool crossFade);
    // Steps through the actor animations (wrapping), plays the one reached
    // endlessly and returns its armature animation name ("" without animations).
    std::string playNextAnimation(bool forward, AnimationPlaybackMode mode, bool crossFade);
    // Where playNextAnimation steps from: -1 makes the next step forward play
    // the first animation.
    void setBrowseIndex(short index) { mBrowseIndex = index; }

    // The skeleton animation behind an actor animation; "ERR" when unknown.
    std::string getArmatureAnimationForActorAnimation(std::string name);
    // Whether the animation last played belongs to the group.
    bool isCurrentAnimationMemberOfGroup(std::string const& group);

    // Stored and passed on to the skeleton when there is one.
    void setPosition(Vector2 position);
    void setAngle(float angle);
    void setColor(Color const& color);

    // Null until the skeleton is loaded.
    Skeleton* getSkeleton() const { return mSkeleton; }
    std::map<std::string, Prop*> const& getProps() const { return mProps; }
    std::map<std::string, Prop*> const& getShownProps() const { return mShownProps; }
    std::vector<ParticleEmitter*> const& getEmitters() const { return mEmitters; }
    Vector2 const& getPosition() const { return mPosition; }
    Vector2 const& getScale() const { return mScale; }
    float getAngle() const { return mAngle; }
    int getCurrentAnimationIndex() const { return mCurrentAnimation; }
    // Plays the animation at `index` of the description; an index that names
    // none is reported and plays nothing.
    void _playAnimation(int index, AnimationSoundState soundState, float playOffset, AnimationPlaybackMode mode,
                        int loops, bool crossFade);
    // The actor animation last played; "" before any.
    std::string getCurrentAnimationName() const;
    unsigned getCurrentSceneBits() const { return mSceneBits; }
    bool isScreenSpace() const { return mScreenSpace; }
    bool isPlaced() const { return mPlaced; }
    bool isDescriptionLoaded() const { return mDescriptionLoaded; }
    int getLastEvent() const { return mLastEvent; }
    AnimationSoundState getSoundState() const { return mSoundState; }
    std::vector<std::string> const& getActorAnimationNames() const { return mActorAnimationNames; }
    std::vector<std::string> const& getArmatureAnimationNames() const { return mArmatureAnimationNames; }
    // Bits of a scene or group; false when the description has no such name.
    bool getSceneBits(std::string const& name, unsigned& bits) const;
    bool getGroupBits(std::string const& name, unsigned& bits) const;
    // Null for an unknown actor animation.
    AnimationData const* getAnimationData(std::string const& name) const;
    std::map<unsigned, std::vector<std::string>> const& getGroupMembers() const { return mGroupMembers; }
    std::map<unsigned, std::vector<AnimationGroupData>> const& getNextGroups() const { return mNextGroups; }

    // a's marker id below b's: the order of marker actions.
    static bool eventActionPtrPredicate(SharedPtr<EventActionData> a, SharedPtr<EventActionData> b);

    // File and animation answers; public only so callbacks can reach them.
    void _skeletonLoaded(void* skeletonPtr);
    void _xmlFileLoaded(void* readFileCallbackParameters);
    void _animationEventCallback(void* animationEventCallbackParameters);

private:
    void _clearAnimationGroupData();
    // Unlinks every prop sprite and emitter from the skeleton's tree.
    void _detachFromSkeleton();
    // Unlinks, forgets and deletes one prop with its sprite.
    void _deleteProp(Prop* prop);
    int _getAnimationNameIndex(std::string const& armatureName) const;
    void _doEventAction(SharedPtr<EventActionData> action);
    void _playAnimationFromGroup(unsigned groupBits, AnimationSoundState soundState, AnimationPlaybackMode mode,
                                 int loops, bool crossFade);
    void _clearNonSceneProps();
    // Weighted choice of the next group after `finished` ended; plays it.
    void _playNextGroup(AnimationData const& finished);
    bool _place(Vector2 const& position, unsigned sceneBits, Vector2 const& scale, bool screenSpace);

    // Description sections.
    void _readScenesAndGroups(xmlNode* root);
    void _readAnimations(xmlNode* root);
    void _readEvents(xmlNode* events, std::string const& armatureName, AnimationData& data, int& markerCounter);
    SharedPtr<EventActionData> _readAction(xmlNode* element);
    void _readProps(xmlNode* root);
    void _readEmitters(xmlNode* root);

    short mBrowseIndex;
    Skeleton* mSkeleton;
    std::map<std::string, Prop*> mProps;
    std::map<std::string, Prop*> mShownProps;
    std::vector<ParticleEmitter*> mEmitters;
    Vector2 mPosition;
    float mAngle;
    Vector2 mScale;
    int mCurrentAnimation;
    unsigned mSceneBits;
    bool mScreenSpace;
    bool mPlaced;
    int mLastEvent;
    AnimationSoundState mSoundState;
    bool mNoPlacementPending;
    Vector2 mPendingPosition;
    std::string mPendingSceneName;  // used when mPendingByName
    unsigned mPendingSceneBits;
    bool mPendingByName;
    Vector2 mPendingScale;
    bool mPendingScreenSpace;
    std::vector<std::string> mActorAnimationNames;
    std::vector<std::string> mArmatureAnimationNames;
    std::map<std::string, int> mNameToIndex;
    std::map<int, std::string> mIndexToName;
    std::map<std::string, unsigned> mGroupBits;
    std::map<std::string, unsigned> mSceneBitsByName;
    std::map<std::string, AnimationData> mAnimationData;
    std::map<unsigned, std::vector<std::string>> mGroupMembers;
    std::map<unsigned, std::vector<AnimationGroupData>> mNextGroups;
    bool mDescriptionLoaded;
    int mActionDepth;
    // Holds this actor's address for the answers in flight; cleared on deletion.
    SharedPtr<SkeletonActor*> mSelf;
};

}  // namespace Ostra
