/*
 * Runs a character made of a skeleton, props and particle emitters, controlled by an XML
 * description. The description names the animations, sorts them into scenes and groups, and lists
 * actions for their events. The public play calls all end in _playAnimation, which starts the
 * skeleton's animation; its events come back through _animationEventCallback, which runs the
 * actions and may start the next group. Skeleton and description arrive through callbacks, so an
 * early init is stored and repeated once the description has been handled. Scenes and groups are
 * bits in an unsigned mask.
 */
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/ContentAttributes.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Ostra {

namespace {

// Answers for an actor that may be gone by the time they come: the skeleton
// handed over is then deleted, a read buffer freed.
class ActorAnswer : public Callback {
public:
    enum Kind { SKELETON, READ };

    ActorAnswer(SharedPtr<SkeletonActor*> const& self, Kind kind) : Callback(nullptr), mSelf(self), mKind(kind) {}

    void invoke(void* data) override
    {
        // The cell is shared with the actor, whose destructor sets the pointer in it to null. It
        // is read when the answer comes, not when the request is made.
        SkeletonActor* actor = *mSelf;
        if (mKind == SKELETON) {
            if (actor != nullptr) {
                actor->_skeletonLoaded(data);
            } else if (data != nullptr) {
                // Nobody else will take the skeleton now, and the loader does not delete what it
                // has handed out.
                delete *static_cast<Skeleton**>(data);
            }
        } else if (actor != nullptr) {
            actor->_xmlFileLoaded(data);
        } else if (data != nullptr) {
            auto* read = static_cast<FileManager::ReadFileCallbackParameters*>(data);
            // The receiver of a read frees its buffer, so this does what _xmlFileLoaded would have
            // done.
            delete[] read->buffer;
            read->buffer = nullptr;
        }
    }

private:
    SharedPtr<SkeletonActor*> mSelf;
    Kind mKind;
};

// Every content fault goes through here; `detail` fills the one %s of `what`.
void logFault(char const* what, char const* detail)
{
    // Longer messages are cut to 511 characters. Callers with no detail pass an empty one and end
    // their text with %s, so the format still matches.
    char line[512];
    std::snprintf(line, sizeof line, what, detail);
    Logger::printf("Ostra", Logger::SV_ERROR, "actor description: %s\n", line);
}

// Booleans of the description are integers: nonzero is true.
bool readIntBool(xmlNode* element, char const* name, bool fallback)
{
    int value = 0;
    // The fallback is used when the attribute is missing or is not a number.
    return ContentAttributes::readInt(element, name, value) ? value != 0 : fallback;
}

// "canCrossFade" and "isVO" are true only for 1.
bool readStrictBool(xmlNode* element, char const* name, bool fallback)
{
    int value = 0;
    // Here 2 counts as false, unlike in readIntBool.
    return ContentAttributes::readInt(element, name, value) ? value == 1 : fallback;
}

// Positions 0, 1 and 5 give 1, 2 and 32. From 32 on there is no bit left, and shifting that far
// would be undefined, so the result is 0, which matches no mask.
unsigned bitForPosition(int position) { return position < 32 ? 1u << position : 0u; }

// The first element named `name` below the root, in document order.
xmlNode* section(xmlNode* root, char const* name)
{
    xmlNode* node = XML::getNode(root, name);
    return node != nullptr && node->type == XML_ELEMENT_NODE ? node : nullptr;
}

int eventBitsFromText(std::string const& text)
{
    static std::map<std::string, int> const kEvents = {
        {"began", AET_STARTED},   {"pause", AET_PAUSED},     {"stopped", AET_STOPPED},
        {"looped", AET_LOOPED},   {"finished", AET_FINISHED}, {"marker", AET_MARKER},
    };
    int bits = 0;
    // Case does not matter and unknown words add nothing: "Began|Looped" gives AET_STARTED and
    // AET_LOOPED together, while a text with no known word gives 0.
    for (std::string const& part : StringHelper::split(StringHelper::toLower(text), '|')) {
        auto it = kEvents.find(part);
        if (it != kEvents.end()) {
            bits |= it->second;
        }
    }
    return bits;
}

}  // namespace

// A current animation of -1 means that nothing has been played. mSelf is a cell on the heap that
// can outlive the actor, which lets waiting answers see that it is gone.
SkeletonActor::SkeletonActor()
    : mBrowseIndex(0),
      mSkeleton(nullptr),
      mAngle(0.0f),
      mScale(1.0f, 1.0f),
      mCurrentAnimation(-1),
      mSceneBits(0),
      mScreenSpace(false),
      mPlaced(false),
      mLastEvent(AET_STARTED),
      mSoundState(SOUND_ALL),
      mNoPlacementPending(true),
      mPendingSceneBits(0),
      mPendingByName(false),
      mPendingScale(1.0f, 1.0f),
      mPendingScreenSpace(false),
      mDescriptionLoaded(false),
      mActionDepth(0),
      mSelf(new SkeletonActor*(this))
{
}

SkeletonActor::~SkeletonActor()
{
    *mSelf = nullptr;
    // Stop listening before anything is taken apart, so that no event reaches a half-destroyed
    // actor.
    if (mSkeleton != nullptr) {
        mSkeleton->getAnimationManager().removeCallback(this);
    }
    // Props and emitters first, unlinked while their parents still live.
    _detachFromSkeleton();
    for (auto& entry : mProps) {
        delete entry.second->sprite;
        delete entry.second;
    }
    mProps.clear();
    mShownProps.clear();
    for (ParticleEmitter* emitter : mEmitters) {
        delete emitter;
    }
    mEmitters.clear();
    delete mSkeleton;
    mSkeleton = nullptr;
}

// Only unlinks; the sprites and emitters stay owned by mProps and mEmitters. A parent can be the
// skeleton or one of its nodes, all of which die with the skeleton.
void SkeletonActor::_detachFromSkeleton()
{
    for (auto& entry : mProps) {
        Sprite* sprite = entry.second->sprite;
        if (sprite->getParent() != nullptr) {
            sprite->getParent()->removeChild(sprite);
        }
    }
    for (ParticleEmitter* emitter : mEmitters) {
        if (emitter->getParent() != nullptr) {
            emitter->getParent()->removeChild(emitter);
        }
    }
}

// Frees a prop and all shown entries that point to it. The entry in mProps is left to the caller,
// which has to overwrite it at once.
void SkeletonActor::_deleteProp(Prop* prop)
{
    Sprite* sprite = prop->sprite;
    if (sprite->getParent() != nullptr) {
        sprite->getParent()->removeChild(sprite);
    }
    for (auto it = mShownProps.begin(); it != mShownProps.end();) {
        it = it->second == prop ? mShownProps.erase(it) : std::next(it);
    }
    delete sprite;
    delete prop;
}

// ---- loading ---------------------------------------------------------------

void SkeletonActor::loadSkeleton(std::string const& name, std::string const& skeletonPath)
{
    if (mSkeleton != nullptr) {
        mSkeleton->getAnimationManager().removeCallback(this);
        delete mSkeleton;
        mSkeleton = nullptr;
    }
    // The present position, angle and scale travel with the request, and mSelf stands in for the
    // actor, which may be deleted before the answer comes.
    Skeleton::loadSkeletonWithCallback(skeletonPath, SharedPtr<Callback>(new ActorAnswer(mSelf, ActorAnswer::SKELETON)),
                                       mPosition, mAngle, mScale, name);
}

// Takes over the skeleton whose address the loader passes, and registers for its events with this
// actor as the key, so that removeCallback can find the entry again.
void SkeletonActor::_skeletonLoaded(void* data)
{
    mSkeleton = *static_cast<Skeleton**>(data);
    mSkeleton->getAnimationManager().addCallback(this, makeCallback(this, &SkeletonActor::_animationEventCallback));
    // An init that ran without a skeleton has stored its values but left mPlaced false, so they
    // are applied now.
    if (!mPlaced) {
        mSkeleton->setLocalPosition(mPosition);
        mSkeleton->setLocalScale(mScale);
        mSkeleton->setScreenSpace(mScreenSpace);
    }
}

void SkeletonActor::loadSkeletonWithAnimationDescriptions(std::string const& name, std::string const& skeletonPath,
                                                          std::string const& descriptionPath)
{
    // Asked for first because the description is resolved against mSkeleton: markers, props on the
    // skeleton and the base nodes of emitters can be attached only when it is there.
    loadSkeleton(name, skeletonPath);
    _clearAnimationGroupData();
    FileManager::getInstancePtr()->readFile(descriptionPath,
                                            SharedPtr<Callback>(new ActorAnswer(mSelf, ActorAnswer::READ)),
                                            PropertyList(), FileManager::PP_USE_TAGS);
}

// Names, indexes, masks and members all refer to one another, so they are emptied together before
// a new description fills them.
void SkeletonActor::_clearAnimationGroupData()
{
    mActorAnimationNames.clear();
    mArmatureAnimationNames.clear();
    mNameToIndex.clear();
    mIndexToName.clear();
    mGroupBits.clear();
    mSceneBitsByName.clear();
    mAnimationData.clear();
    mGroupMembers.clear();
}

void SkeletonActor::_xmlFileLoaded(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (params->buffer == nullptr) {
        Logger::missingContent("Ostra", "actor", params->path.c_str());
    } else {
        {
            // The inner block destroys the document before the buffer it was built from is freed.
            XMLDocument document(params->buffer, params->length, "AnimationList");
            if (document.isLoaded()) {
                xmlNode* root = document.getRootNode();
                // The order matters: animations look up scene and group bits, and props look up
                // scene bits, so both tables have to be filled first.
                _readScenesAndGroups(root);
                _readAnimations(root);
                _readProps(root);
                _readEmitters(root);
            }
        }
        delete[] params->buffer;
        params->buffer = nullptr;
    }
    // Set even when the file is missing or cannot be parsed; otherwise every later init would be
    // stored and never carried out.
    mDescriptionLoaded = true;
    // The flag is false while an init is waiting. It is reset before that init is repeated, in the
    // form it was called in, by name or by bits.
    if (!mNoPlacementPending) {
        mNoPlacementPending = true;
        if (mPendingByName) {
            init(mPendingPosition, mPendingSceneName, mPendingScale, mPendingScreenSpace);
        } else {
            init(mPendingPosition, mPendingSceneBits, mPendingScale, mPendingScreenSpace);
        }
    }
}

void SkeletonActor::_readScenesAndGroups(xmlNode* root)
{
    using namespace ContentAttributes;
    std::string name;
    if (xmlNode* scenes = section(root, "Scenes")) {
        int position = 0;
        for (xmlNode* child = scenes->children; child != nullptr; child = child->next) {
            if (readText(child, "name", name)) {
                // Only children with a name use up a position. The scenes "day" and "night" get
                // the bits 1 and 2 in document order.
                mSceneBitsByName[name] = bitForPosition(position++);
            }
        }
    }
    xmlNode* groups = section(root, "Groups");
    if (groups == nullptr) {
        return;
    }
    // Collected first and resolved after the loop, because a group may name a follower that is
    // declared further down.
    std::vector<std::pair<unsigned, AnimationGroupDataAux>> next;
    int position = 0;
    for (xmlNode* child = groups->children; child != nullptr; child = child->next) {
        if (!readText(child, "name", name)) {
            continue;
        }
        // "none" in any case gets 0 and uses no position, so the groups idle, none and walk get 1,
        // 0 and 2.
        unsigned const bits = StringHelper::toLower(name) == "none" ? 0u : bitForPosition(position++);
        mGroupBits[name] = bits;
        // Creates an empty member list, so that a group without animations is told apart from an
        // unknown one in _playAnimationFromGroup.
        mGroupMembers[bits];
        for (xmlNode* n = child->children; n != nullptr; n = n->next) {
            AnimationGroupDataAux aux;
            if (!isElement(n, "NextAnimationGroup") || !readText(n, "name", aux.groupName)) {
                continue;
            }
            // These reads may fail without harm: loops and probability then keep the values the
            // record starts with.
            readInt(n, "loops", aux.loops);
            readInt(n, "probability", aux.probability);
            aux.crossFade = readIntBool(n, "crossFade", true);
            next.push_back(std::make_pair(bits, aux));
        }
    }
    for (auto const& entry : next) {
        auto group = mGroupBits.find(entry.second.groupName);
        if (group == mGroupBits.end()) {
            // A follower whose name is no known group is dropped.
            continue;  // not a group
        }
        AnimationGroupData choice;
        choice.groupBit = group->second;
        choice.loops = entry.second.loops;
        choice.probability = entry.second.probability;
        choice.crossFade = entry.second.crossFade;
        mNextGroups[entry.first].push_back(choice);
    }
}

void SkeletonActor::_readAnimations(xmlNode* root)
{
    using namespace ContentAttributes;
    xmlNode* animations = section(root, "Animations");
    if (animations == nullptr) {
        return;
    }
    for (xmlNode* child = animations->children; child != nullptr; child = child->next) {
        std::string name;
        std::string armature;
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (!readText(child, "name", name) || !readText(child, "armatureName", armature)) {
            continue;
        }
        // The position in both name vectors is the animation's index, so they must grow together.
        // With a repeated name the later index is the one found by name.
        int const index = int(mActorAnimationNames.size());
        mActorAnimationNames.push_back(name);
        mArmatureAnimationNames.push_back(armature);
        mNameToIndex[name] = index;
        mIndexToName[index] = name;
        AnimationData& data = mAnimationData[name];
        // Cross-fading needs this flag as well as the caller's wish. It is on unless the file
        // gives a number other than 1.
        data.canCrossFade = readStrictBool(child, "canCrossFade", true);
        int markerCounter = 0;
        bool firstScene = true;
        for (xmlNode* part = child->children; part != nullptr; part = part->next) {
            if (isElement(part, "Scenes")) {
                for (xmlNode* s = part->children; s != nullptr; s = s->next) {
                    std::string scene;
                    if (!readText(s, "name", scene)) {
                        continue;
                    }
                    auto bits = mSceneBitsByName.find(scene);
                    unsigned const bit = bits == mSceneBitsByName.end() ? 0u : bits->second;
                    // The first named scene replaces the mask the record starts with, and the
                    // others are added: scenes with bits 1 and 4 give 5. Without any named scene
                    // the starting mask stays.
                    data.sceneMask = firstScene ? bit : (data.sceneMask | bit);
                    firstScene = false;
                }
            } else if (isElement(part, "Groups")) {
                for (xmlNode* g = part->children; g != nullptr; g = g->next) {
                    std::string group;
                    if (!readText(g, "name", group)) {
                        continue;
                    }
                    auto bits = mGroupBits.find(group);
                    // A group that is not declared counts as 0, so the animation joins the member
                    // list that "none" uses.
                    unsigned const bit = bits == mGroupBits.end() ? 0u : bits->second;
                    data.groupMask |= bit;
                    mGroupMembers[bit].push_back(name);
                }
            } else if (isElement(part, "Events")) {
                // The counter is passed by reference, so marker ids go on rising through all the
                // Events elements of one animation.
                _readEvents(part, armature, data, markerCounter);
            }
        }
    }
}

void SkeletonActor::_readEvents(xmlNode* events, std::string const& armatureName, AnimationData& data,
                                int& markerCounter)
{
    using namespace ContentAttributes;
    for (xmlNode* event = events->children; event != nullptr; event = event->next) {
        std::string type;
        if (event->type != XML_ELEMENT_NODE) {
            continue;
        }
        // Actions of an event with no known type would never run.
        int const bits = readText(event, "type", type) ? eventBitsFromText(type) : 0;
        if (bits == 0) {
            continue;
        }
        bool const isMarker = (bits & AET_MARKER) != 0;
        if (isMarker) {
            float time = -1.0f;
            // The time starts at -1, and a time of -1 in the file means the same as none: no
            // marker is added.
            if (readFloat(event, "time", time) && time != -1.0f) {
                if (mSkeleton != nullptr && mSkeleton->getAnimationManager().hasAnimation(armatureName)) {
                    // The marker gets the id that the actions below receive, and that is how a hit
                    // finds its actions again.
                    mSkeleton->getAnimationManager().getAnimation(armatureName)->addMarker(time, markerCounter);
                } else {
                    logFault("marker on '%s', which the skeleton lacks, skipped", armatureName.c_str());
                }
            }
        }
        for (xmlNode* element = event->children; element != nullptr; element = element->next) {
            SharedPtr<EventActionData> action = _readAction(element);
            if (action.get() == nullptr) {
                continue;
            }
            if (isMarker) {
                // Needed because all marker events of an animation share one action list: with two
                // of them, the ids 0 and 1 keep their actions apart.
                action->markerId = short(markerCounter);
            }
            // Steps through the event types by doubling, which needs them to be single bits
            // between AET_STARTED and AET_MARKER. An event of type "began|looped" puts the same
            // shared action into both lists.
            for (int bit = AET_STARTED; bit <= AET_MARKER; bit <<= 1) {
                if (bits & bit) {
                    data.actions[AnimationEventType(bit)].push_back(action);
                }
            }
        }
        if (isMarker) {
            ActionList& markers = data.actions[AET_MARKER];
            // The stable sort keeps actions with equal ids in the order of the file, which is the
            // order they run in.
            std::stable_sort(markers.begin(), markers.end(), &SkeletonActor::eventActionPtrPredicate);
            // Counted even when no marker was added, so the next event does not share its id.
            ++markerCounter;
        }
    }
}

// Turns one element into the matching kind of action record. Text nodes and unknown elements give
// an empty pointer, which the caller skips. Attributes that are absent leave the defaults of the
// record.
SharedPtr<SkeletonActor::EventActionData> SkeletonActor::_readAction(xmlNode* element)
{
    using namespace ContentAttributes;
    if (element->type != XML_ELEMENT_NODE) {
        return SharedPtr<EventActionData>();
    }
    if (isElement(element, "SoundAction")) {
        auto* sound = new SoundActionData();
        sound->actionType = ACTION_SOUND;
        // A sound number wins: soundFile and isVO are looked at only when "sound" is missing or
        // unreadable.
        if (readInt(element, "sound", sound->soundGroup)) {
            readInt(element, "soundSpecific", sound->soundAsset);
        } else if (readText(element, "soundFile", sound->soundFile)) {
            sound->useFile = 1;
            sound->isVoice = readStrictBool(element, "isVO", false) ? 1 : 0;
        }
        return SharedPtr<EventActionData>(sound);
    }
    if (isElement(element, "PropAction")) {
        auto* prop = new PropActionData();
        prop->actionType = ACTION_PROP;
        readText(element, "propName", prop->propName);
        if (readText(element, "animationName", prop->spriteAnimationName)) {
            // The given bits record which attributes were present, so that running the action
            // changes those settings and leaves the others of the prop alone.
            prop->givenFields |= PropActionData::kAnimationGiven;
        }
        std::string mode;
        if (readText(element, "playbackMode", mode)) {
            prop->playbackMode = SpriteAnimation::_parsePlaybackMode(mode);
            // Loops are read only together with a playback mode. They are stored as a short, so
            // 40000 becomes 32767 instead of wrapping round.
            int loops = 0;
            if (readInt(element, "numLoops", loops)) {
                prop->loops = short(std::max(-32768, std::min(32767, loops)));
            }
        }
        int value = 0;
        if (readInt(element, "visible", value)) {
            prop->visible = value != 0;
            prop->givenFields |= PropActionData::kVisibleGiven;
        }
        if (readInt(element, "relativeLayer", value)) {
            // Cut to the range of a short as well, because the field is one.
            prop->relativeLayer = short(std::max(-32768, std::min(32767, value)));
            prop->givenFields |= PropActionData::kRelativeLayerGiven;
        }
        return SharedPtr<EventActionData>(prop);
    }
    if (isElement(element, "AnimationAction")) {
        auto* animation = new AnimationActionData();
        animation->actionType = ACTION_ANIMATION;
        readText(element, "animation", animation->animation);
        // Without this attribute the name in "animation" is taken as a group and not as a single
        // animation.
        animation->isSpecific = readIntBool(element, "isSpecific", false);
        animation->crossFade = readIntBool(element, "crossFade", true);
        readInt(element, "loops", animation->loops);
        readFloat(element, "playOffset", animation->playOffset);
        return SharedPtr<EventActionData>(animation);
    }
    if (isElement(element, "EmitterAction")) {
        auto* emitter = new EmitterActionData();
        emitter->actionType = ACTION_EMITTER;
        readInt(element, "emitterIndex", emitter->emitterIndex);
        emitter->active = readIntBool(element, "active", false);
        readInt(element, "numParticles", emitter->particleCount);
        return SharedPtr<EventActionData>(emitter);
    }
    logFault("unknown action '%s' skipped", reinterpret_cast<char const*>(element->name));
    return SharedPtr<EventActionData>();
}

void SkeletonActor::_readProps(xmlNode* root)
{
    using namespace ContentAttributes;
    xmlNode* props = section(root, "Props");
    if (props == nullptr) {
        return;
    }
    // Each Prop element counts, even one that is skipped later, so the default name tells its
    // place in the file: the third unnamed one is "prop2".
    int position = -1;
    for (xmlNode* element = props->children; element != nullptr; element = element->next) {
        if (!isElement(element, "Prop")) {
            continue;
        }
        ++position;
        std::string spritePath;
        if (!readText(element, "sprite", spritePath)) {
            logFault("a prop without \"sprite\" skipped%s", "");
            continue;
        }
        std::string name = "prop" + StringHelper::intToStr(position);
        readText(element, "name", name);
        if (!isValidNodeName(name)) {
            logFault("prop '%s': name too long; skipped", name.c_str());
            continue;
        }
        std::string type;
        readText(element, "type", type);
        int flags = 0;
        for (std::string const& part : StringHelper::split(type, '|')) {
            // Both words may be given: "skeleton|scene" is a prop that hangs on the skeleton and
            // is shown by scene.
            flags |= part == "skeleton" ? Prop::kSkeleton : (part == "scene" ? Prop::kScene : 0);
        }
        Node* parent = nullptr;
        if (flags & Prop::kSkeleton) {
            std::string bone;
            if (mSkeleton == nullptr) {
                logFault("prop '%s' on a skeleton that is not loaded skipped", name.c_str());
                continue;
            }
            // Without a bone the prop hangs on the skeleton node itself; naming an unknown bone
            // drops the prop.
            parent = mSkeleton;
            if (readText(element, "bone", bone)) {
                parent = mSkeleton->getBone(bone);
                if (parent == nullptr) {
                    logFault("prop on bone '%s', which the skeleton lacks, skipped", bone.c_str());
                    continue;
                }
            }
        }
        float angle = 0.0f;
        readFloat(element, "relativeAngle", angle);
        Vector2 scale(1.0f, 1.0f);
        if (readVector2(element, "relativeScale", scale)) {
            scale.Y = -scale.Y;
        }
        Vector2 relativePos;
        readVector2(element, "relativePos", relativePos);

        // Created after the last check that can skip the element, so nothing has to be freed on
        // those paths.
        auto* prop = new Prop();
        prop->typeFlags = flags;
        prop->sprite = new Sprite(name, Vector2::Zero, angle, scale, 0);
        prop->sprite->loadFromXML(spritePath, SharedPtr<Callback>());
        prop->sprite->visible = readIntBool(element, "visible", prop->sprite->visible);
        readInt(element, "relativeLayer", prop->relativeLayer);
        readText(element, "startAnimation", prop->startAnimation);
        // The scene list matters only for props of type scene; names that are not declared add no
        // bit.
        if (flags & Prop::kScene) {
            std::string scenes;
            readText(element, "scenes", scenes);
            for (std::string const& scene : StringHelper::split(scenes, '|')) {
                auto bits = mSceneBitsByName.find(scene);
                prop->sceneMask |= bits == mSceneBitsByName.end() ? 0u : bits->second;
            }
        }
        // A prop with a parent uses relativePos in the space of that parent. One that is neither
        // on the skeleton nor in a scene is placed relative to the actor, and a pure scene prop
        // takes the position as it stands.
        if (parent != nullptr) {
            parent->addChild(prop->sprite);
            prop->sprite->setLocalPosition(relativePos);
        } else if ((flags & (Prop::kSkeleton | Prop::kScene)) == 0) {
            // Fixed in the world where the skeleton stands now.
            Vector2 base = mPosition;
            Vector2 baseScale = mScale;
            if (mSkeleton != nullptr) {
                base = mSkeleton->getWorldPosition();
                baseScale = mSkeleton->getWorldScale();
            }
            // With the base at (100, 50), a scale of (2, 2) and a relative position of (10, 0),
            // the prop ends up at (120, 50).
            prop->sprite->setLocalPosition(base + baseScale * relativePos);
        } else {
            prop->sprite->setLocalPosition(relativePos);
        }
        // A later prop of a taken name replaces the earlier one.
        Prop*& slot = mProps[name];
        if (slot != nullptr) {
            // The slot points to freed memory after this call, until the assignment that follows.
            _deleteProp(slot);
        }
        slot = prop;
    }
}

void SkeletonActor::_readEmitters(xmlNode* root)
{
    using namespace ContentAttributes;
    xmlNode* emitters = section(root, "Emitters");
    if (emitters == nullptr) {
        return;
    }
    for (xmlNode* element = emitters->children; element != nullptr; element = element->next) {
        std::string path;
        if (!isElement(element, "Emitter")) {
            continue;
        }
        // A skipped emitter takes no place in mEmitters, and emitter actions use the index in that
        // list. Of three elements with the first one skipped, the others are 0 and 1.
        if (!readText(element, "path", path)) {
            logFault("an emitter without \"path\" skipped%s", "");
            continue;
        }
        auto* emitter = new ParticleEmitter(0);
        emitter->loadFromXML(path, SharedPtr<Callback>());
        std::string baseNode;
        if (mSkeleton != nullptr && readText(element, "baseNode", baseNode)) {
            // An unknown base node leaves the emitter without a parent, but it is still kept,
            // updated and drawn.
            if (Node* base = mSkeleton->getNode(baseNode)) {
                base->addChild(emitter);
            }
        }
        for (xmlNode* z = element->children; z != nullptr; z = z->next) {
            ParticleEmitter::EmitterZone zone;
            if (!isElement(z, "EmitterZone")) {
                continue;
            }
            if (!readVector2(z, "position", zone.position)) {
                logFault("an emitter zone without \"position\" skipped%s", "");
                continue;
            }
            readFloat(z, "radius", zone.radius);
            readVector2(z, "rect", zone.rect);
            int ring = 1;
            if (readInt(z, "ringparticles", ring)) {
                // 0 or fewer emit nothing per event, as in an emitter's own file.
                if (ring <= ParticleEmitter::kMaxRingParticlesFromFile) {
                    zone.ringParticles = ring;
                } else {
                    logFault("emitter zone ringparticles out of range; 1 used%s", "");
                }
            }
            readFloat(z, "ringradius", zone.ringRadius);
            emitter->mEmitterZones.push_back(zone);
        }
        mEmitters.push_back(emitter);
    }
}

// ---- placing ---------------------------------------------------------------

bool SkeletonActor::init(Vector2 const& position, std::string const& sceneName, Vector2 const& scale,
                         bool screenSpace)
{
    // Too early to place: the arguments are kept for _xmlFileLoaded, and a later call replaces
    // those of an earlier one. False means here that the actor is not placed yet.
    if (!mDescriptionLoaded) {
        mNoPlacementPending = false;
        mPendingPosition = position;
        mPendingSceneName = sceneName;
        mPendingByName = true;
        mPendingScale = scale;
        mPendingScreenSpace = screenSpace;
        return false;
    }
    // An empty scene name leaves all bits set, so props with any scene bit are shown. An unknown
    // name is logged and nothing is moved.
    unsigned bits = ~0u;
    if (!sceneName.empty() && !getSceneBits(sceneName, bits)) {
        Logger::missingContent("Ostra", "actor scene", sceneName.c_str());
        return false;
    }
    return _place(position, bits, scale, screenSpace);
}

bool SkeletonActor::init(Vector2 const& position, unsigned sceneBits, Vector2 const& scale, bool screenSpace)
{
    if (!mDescriptionLoaded) {
        mNoPlacementPending = false;
        mPendingPosition = position;
        // Scene bits are stored apart from a scene name, and mPendingByName tells which of the two
        // the repeat has to use.
        mPendingSceneBits = sceneBits;
        mPendingByName = false;
        mPendingScale = scale;
        mPendingScreenSpace = screenSpace;
        return false;
    }
    return _place(position, sceneBits, scale, screenSpace);
}

// Does the placing for both forms of init: chooses the shown props, stores the transform and
// passes it to the skeleton if there is one.
bool SkeletonActor::_place(Vector2 const& position, unsigned sceneBits, Vector2 const& scale, bool screenSpace)
{
    // Kept for later, because _playAnimationFromGroup picks only animations whose scene mask
    // shares a bit with it.
    mSceneBits = sceneBits;
    mShownProps.clear();
    for (auto& entry : mProps) {
        Prop* prop = entry.second;
        // A mask of 5 is shown for scene bits 4 but not for 2. Props left out here can still be
        // brought in by a prop action.
        if ((prop->sceneMask & sceneBits) != 0) {
            mShownProps[entry.first] = prop;
            if (!prop->startAnimation.empty()) {
                prop->sprite->playAnimation(prop->startAnimation);
            }
        }
        prop->sprite->flipped = screenSpace;
    }
    mPosition = position;
    mScale = scale;
    mScreenSpace = screenSpace;
    // The stored values are not lost: _skeletonLoaded applies them, and false tells the caller
    // that no skeleton was moved.
    if (mSkeleton == nullptr) {
        return false;
    }
    mSkeleton->setLocalPosition(position);
    mSkeleton->setLocalAngle(mAngle);
    // The scale has to be set before the screen space, because setScreenSpace negates the Y scale
    // it finds.
    mSkeleton->setLocalScale(scale);
    mSkeleton->setScreenSpace(screenSpace);
    mPlaced = true;
    return true;
}

void SkeletonActor::setPosition(Vector2 position)
{
    // Remembered even without a skeleton, so that the next loadSkeleton request carries it.
    // setAngle works the same way.
    mPosition = position;
    if (mSkeleton != nullptr) {
        mSkeleton->setLocalPosition(position);
    }
}

void SkeletonActor::setAngle(float angle)
{
    mAngle = angle;
    if (mSkeleton != nullptr) {
        mSkeleton->setLocalAngle(angle);
    }
}

void SkeletonActor::setColor(Color const& color)
{
    if (mSkeleton != nullptr) {
        mSkeleton->setColor(color);
    }
}

// ---- frame -----------------------------------------------------------------

void SkeletonActor::update(float dt)
{
    if (mSkeleton != nullptr) {
        mSkeleton->update(dt);
    }
    // Goes through all props and not just the shown ones, so a prop that is not being drawn still
    // advances as long as its sprite is visible.
    for (auto& entry : mProps) {
        if (entry.second->sprite->visible) {
            entry.second->sprite->update(dt);
        }
    }
    for (ParticleEmitter* emitter : mEmitters) {
        emitter->update(dt);
    }
}

void SkeletonActor::draw(SpriteBatch* batch, bool withProps)
{
    int layer = 0;
    if (mSkeleton != nullptr) {
        mSkeleton->draw(batch);
        layer = mSkeleton->getLayer();
    }
    if (withProps) {
        for (auto& entry : mShownProps) {
            // Set on each draw, since the skeleton's layer and the relative one can both change:
            // layer 5 with a relative layer of -1 gives 4.
            entry.second->sprite->setLayer(layer + entry.second->relativeLayer);
            entry.second->sprite->draw(batch);
        }
    }
    for (ParticleEmitter* emitter : mEmitters) {
        emitter->draw(batch);
    }
}

// Draws emitters and shown props without the skeleton. Unlike draw it puts the emitters first and
// leaves the sprite layers as they were last set.
void SkeletonActor::drawProps(SpriteBatch* batch)
{
    for (ParticleEmitter* emitter : mEmitters) {
        emitter->draw(batch);
    }
    for (auto& entry : mShownProps) {
        entry.second->sprite->draw(batch);
    }
}

// ---- playing ---------------------------------------------------------------

void SkeletonActor::playAnimation(std::string name, float playOffset, AnimationPlaybackMode mode, int loops,
                                  bool crossFade)
{
    // Without a sound state of its own, the call keeps the one used last.
    playAnimation(name, mSoundState, playOffset, mode, loops, crossFade);
}

void SkeletonActor::playAnimation(std::string name, AnimationSoundState soundState, float playOffset,
                                  AnimationPlaybackMode mode, int loops, bool crossFade)
{
    auto it = mNameToIndex.find(name);
    // An unknown name falls back to the first animation of the description.
    _playAnimation(it == mNameToIndex.end() ? 0 : it->second, soundState, playOffset, mode, loops, crossFade);
}

void SkeletonActor::playAnimationFromGroup(std::string group, AnimationPlaybackMode mode, int loops, bool crossFade)
{
    playAnimationFromGroup(group, mSoundState, mode, loops, crossFade);
}

void SkeletonActor::playAnimationFromGroup(std::string group, AnimationSoundState soundState,
                                           AnimationPlaybackMode mode, int loops, bool crossFade)
{
    // The bits stay 0 when the group is unknown, which selects the member list used by "none" if
    // there is one.
    unsigned bits = 0;
    getGroupBits(group, bits);
    _playAnimationFromGroup(bits, soundState, mode, loops, crossFade);
}

std::string SkeletonActor::playNextAnimation(bool forward, AnimationPlaybackMode mode, bool crossFade)
{
    int const count = int(mArmatureAnimationNames.size());
    if (count == 0) {
        return std::string();
    }
    // The remainder of a negative number is negative in C++: stepping back from 0 with 3
    // animations gives -1, which the next lines turn into 2.
    int index = (int(mBrowseIndex) + (forward ? 1 : -1)) % count;
    if (index < 0) {
        index += count;
    }
    mBrowseIndex = short(index);
    Logger::printf("Ostra", Logger::SV_DEBUG, "Play Animation %d/%d\n", index, count - 1);
    _playAnimation(index, SOUND_ALL, 0.0f, mode, -1, crossFade);
    // Returns the skeleton's name for the animation, not the actor's name for it.
    return mArmatureAnimationNames[size_t(index)];
}

// Every play call ends here. It does nothing without a description or a skeleton, and all checks
// come before the first change, so a refused call leaves the running animation, props and emitters
// alone.
void SkeletonActor::_playAnimation(int index, AnimationSoundState soundState, float playOffset,
                                   AnimationPlaybackMode mode, int loops, bool crossFade)
{
    if (!mDescriptionLoaded || mSkeleton == nullptr) {
        return;
    }
    if (index < 0 || index >= int(mArmatureAnimationNames.size())) {
        Logger::printf("Ostra", Logger::SV_ERROR, "actor: no animation %d to play\n", index);
        return;
    }
    std::string const& armature = mArmatureAnimationNames[size_t(index)];
    AnimationManager& manager = mSkeleton->getAnimationManager();
    if (!manager.hasAnimation(armature)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "actor: the skeleton has no animation '%s'\n", armature.c_str());
        return;
    }
    // Clears what the previous animation brought in. This has to come before the start below,
    // because the start event runs actions that may show props and switch emitters on.
    _clearNonSceneProps();
    for (ParticleEmitter* emitter : mEmitters) {
        emitter->mActive = false;
    }
    // Sound state and current index are set first as well, since the actions of the start event
    // already read them.
    mSoundState = soundState;
    mCurrentAnimation = index;
    AnimationData const& data = mAnimationData[mActorAnimationNames[size_t(index)]];
    // Both the description and the caller must allow the fade; it then takes half a second.
    if (data.canCrossFade && crossFade) {
        manager.crossFade(armature, playOffset, 0.5f, mode, loops);
    } else {
        manager.playAnimation(armature, playOffset, mode, loops);
    }
}

void SkeletonActor::_playAnimationFromGroup(unsigned groupBits, AnimationSoundState soundState,
                                            AnimationPlaybackMode mode, int loops, bool crossFade)
{
    // The bits are used as an exact key, not as a mask, so the value has to be that of one group.
    auto group = mGroupMembers.find(groupBits);
    if (group == mGroupMembers.end()) {
        Logger::printf("Ostra", Logger::SV_ERROR, "actor: group %u has no member list\n", groupBits);
        return;
    }
    // A copy: playing may run actions that read the tables.
    std::vector<std::string> const members = group->second;
    if (members.empty()) {
        return;
    }
    int const count = int(members.size());
    // An animation may be picked if it shares a scene bit with the scene the actor was placed in.
    auto allowed = [&](int member) {
        auto data = mAnimationData.find(members[size_t(member)]);
        return data != mAnimationData.end() && (data->second.sceneMask & mSceneBits) != 0;
    };
    int drawn = std::rand() % count;
    bool found = allowed(drawn);
    // Up to ten further draws look for an allowed member. The test for more than one member is
    // needed because the inner loop waits for a different number and would never end with a single
    // one.
    for (int tries = 0; !found && count > 1 && tries < 10; ++tries) {
        int next = drawn;
        while (next == drawn) {
            next = std::rand() % count;
        }
        drawn = next;
        found = allowed(drawn);
    }
    if (found) {
        auto index = mNameToIndex.find(members[size_t(drawn)]);
        _playAnimation(index == mNameToIndex.end() ? 0 : index->second, soundState, 0.0f, mode, loops, crossFade);
    } else {
        // No allowed member turned up, so the current animation starts again. If nothing has been
        // played yet the index is -1, which _playAnimation logs and refuses.
        _playAnimation(mCurrentAnimation, soundState, 0.0f, mode, loops, crossFade);
    }
}

void SkeletonActor::_clearNonSceneProps()
{
    for (auto it = mShownProps.begin(); it != mShownProps.end();) {
        // Scene props belong to the place and not to the animation, so they stay shown when the
        // animation changes.
        if ((it->second->typeFlags & Prop::kScene) == 0) {
            it = mShownProps.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- events ----------------------------------------------------------------

void SkeletonActor::_animationEventCallback(void* data)
{
    auto const* event = static_cast<AnimationEventCallbackParameters*>(data);
    // The event carries the skeleton's name for the animation. One that the description does not
    // list has no actions and is ignored.
    int const index = _getAnimationNameIndex(event->animation->getName());
    if (index < 0) {
        return;
    }
    // Markers are left out, so mLastEvent still says AET_STARTED when a marker is hit during the
    // first run. Sounds limited to that run depend on it.
    if (event->event != AET_MARKER) {
        mLastEvent = event->event;
    }
    // An action can start an animation whose start event arrives here before the first call has
    // returned. The limit ends descriptions in which animations keep starting one another.
    if (mActionDepth >= kMaxActionDepth) {
        Logger::printf("Ostra", Logger::SV_ERROR, "actor: animation actions nest too deep; '%s' cut off\n",
                       event->animation->getName().c_str());
        return;
    }
    ++mActionDepth;
    // A copy of the record: actions may play animations that reach this table.
    AnimationData const record = mAnimationData[mActorAnimationNames[size_t(index)]];
    bool lastWasAnimation = false;
    auto actions = record.actions.find(event->event);
    if (actions != record.actions.end()) {
        for (SharedPtr<EventActionData> const& action : actions->second) {
            // All markers of an animation share one list, so only the actions with the id that was
            // hit are run.
            if (event->event == AET_MARKER && action->markerId != event->markerId) {
                continue;
            }
            _doEventAction(action);
            lastWasAnimation = action->actionType == ACTION_ANIMATION;
        }
    }
    // If the last action run was an animation action, what follows has been decided already;
    // otherwise the groups choose the next animation.
    if (event->event == AET_FINISHED && !lastWasAnimation) {
        _playNextGroup(record);
    }
    --mActionDepth;
}

// Picks a follower for a finished animation by weighted chance, from the groups it belongs to. If
// several of its groups have followers, each makes a draw and the last one visited wins.
void SkeletonActor::_playNextGroup(AnimationData const& finished)
{
    AnimationGroupData const* chosen = nullptr;
    for (auto const& entry : mNextGroups) {
        if ((entry.first & finished.groupMask) == 0) {
            continue;
        }
        long long sum = 0;
        for (AnimationGroupData const& next : entry.second) {
            sum += next.probability;
        }
        // With no weight at all there is nothing to choose, and the remainder below would divide
        // by zero.
        if (sum == 0) {
            continue;
        }
        // With probabilities 1 and 3 the sum is 4 and r runs from 0 to 3: 0 picks the first, and
        // 1, 2 and 3 pick the second. An entry with probability 0 cannot be picked.
        long long const r = std::rand() % sum;
        long long running = 0;
        for (AnimationGroupData const& next : entry.second) {
            running += next.probability;
            if (running > r) {
                chosen = &next;
                break;
            }
        }
    }
    if (chosen != nullptr) {
        // Copied out of the table before playing, because playing runs actions.
        AnimationGroupData const next = *chosen;
        _playAnimationFromGroup(next.groupBit, mSoundState, next.loops != 0 ? APM_LOOP : APM_ONCE, next.loops,
                                next.crossFade);
    }
}

// Carries out one action of an event. Missing props, empty names and emitter numbers out of range
// end the action without touching anything else.
void SkeletonActor::_doEventAction(SharedPtr<EventActionData> action)
{
    switch (action->actionType) {
        case ACTION_SOUND: {
            // SOUND_FIRST_RUN lets sounds through only until the animation reports something other
            // than its start or a marker, for example its first loop. A state that is neither of
            // the two silences all sound actions.
            if (!(mSoundState == SOUND_ALL || (mSoundState == SOUND_FIRST_RUN && mLastEvent == AET_STARTED))) {
                return;
            }
            auto const* sound = static_cast<SoundActionData const*>(action.get());
            SoundManager* sounds = SoundManager::getInstancePtr();
            if (sound->useFile != 0) {
                if (!sound->soundFile.empty()) {
                    sounds->playSoundFile(sound->soundFile, 1.0f, 1.0f, sound->isVoice != 0);
                }
            } else if (sound->soundGroup != -1) {
                // A group alone leaves the choice of the sound to the sound manager, while a group
                // with an asset asks for that very sound. -1 stands for not given.
                if (sound->soundAsset != -1) {
                    sounds->playSoundSpecific(sound->soundGroup, sound->soundAsset, 1.0f);
                } else {
                    sounds->playSoundFromGroup(sound->soundGroup, 1.0f, 1.0f);
                }
            }
            return;
        }
        case ACTION_PROP: {
            auto const* change = static_cast<PropActionData const*>(action.get());
            auto found = mProps.find(change->propName);
            if (found == mProps.end()) {
                return;
            }
            Prop* prop = found->second;
            Sprite* sprite = prop->sprite;
            // A prop that was not shown still has the sprite animation from its last use, so that
            // is stopped before the new settings apply.
            if (mShownProps.count(change->propName) == 0) {
                mShownProps[change->propName] = prop;
                if (sprite->getCurrentAnimation().get() != nullptr) {
                    sprite->getCurrentAnimation()->stop();
                }
            }
            if (change->givenFields & PropActionData::kVisibleGiven) {
                sprite->visible = change->visible;
            }
            if (change->givenFields & PropActionData::kAnimationGiven) {
                if (sprite->getCurrentAnimation().get() != nullptr) {
                    sprite->getCurrentAnimation()->stop();
                }
                sprite->playAnimation(change->spriteAnimationName, 0.0f,
                                      SpriteAnimation::PlaybackMode(change->playbackMode), change->loops);
            }
            if (change->givenFields & PropActionData::kRelativeLayerGiven) {
                // Stored in the prop and not in the sprite, because draw works out the sprite
                // layer from it again each time.
                prop->relativeLayer = change->relativeLayer;
            }
            return;
        }
        case ACTION_ANIMATION: {
            auto const* play = static_cast<AnimationActionData const*>(action.get());
            if (play->animation.empty()) {
                return;
            }
            // 0 loops means play once; any other count uses loop mode and is passed on.
            AnimationPlaybackMode const mode = play->loops != 0 ? APM_LOOP : APM_ONCE;
            if (play->isSpecific) {
                playAnimation(play->animation, mSoundState, play->playOffset, mode, play->loops, play->crossFade);
            } else {
                playAnimationFromGroup(play->animation, mSoundState, mode, play->loops, play->crossFade);
            }
            return;
        }
        case ACTION_EMITTER: {
            auto const* change = static_cast<EmitterActionData const*>(action.get());
            if (change->emitterIndex == -1) {
                return;
            }
            if (change->emitterIndex < 0 || change->emitterIndex >= int(mEmitters.size())) {
                Logger::printf("Ostra", Logger::SV_ERROR, "actor: no emitter %d\n", change->emitterIndex);
                return;
            }
            ParticleEmitter* emitter = mEmitters[size_t(change->emitterIndex)];
            emitter->mActive = change->active;
            // Gravity is turned round only when the emitter's space differs from the actor's, so
            // running the action again does not turn it back.
            if (emitter->mUseScreenSpeed != mScreenSpace) {
                emitter->mUseScreenSpeed = mScreenSpace;
                emitter->mGravityFactor = -emitter->mGravityFactor;
            }
            // Values below -1 leave the particle count as it is; -1 and above are copied.
            if (change->particleCount >= -1) {
                emitter->mParticlesLeft = change->particleCount;
            }
            return;
        }
        default:
            Logger::printf("Ostra", Logger::SV_ERROR, "actor: unknown action type %d ignored\n",
                           int(action->actionType));
            return;
    }
}

// ---- look-ups --------------------------------------------------------------

int SkeletonActor::_getAnimationNameIndex(std::string const& armatureName) const
{
    // Searches by the skeleton's name, the opposite direction to mNameToIndex. If two entries use
    // the same skeleton animation, the first one is found and its actions run.
    for (size_t i = 0; i < mArmatureAnimationNames.size(); ++i) {
        if (mArmatureAnimationNames[i] == armatureName) {
            return int(i);
        }
    }
    return -1;
}

std::string SkeletonActor::getArmatureAnimationForActorAnimation(std::string name)
{
    auto it = mNameToIndex.find(name);
    if (it == mNameToIndex.end() || it->second < 0 || it->second >= int(mArmatureAnimationNames.size())) {
        // Unknown names give the text "ERR" and not an empty string, so callers have to compare
        // with that.
        return "ERR";
    }
    return mArmatureAnimationNames[size_t(it->second)];
}

bool SkeletonActor::isCurrentAnimationMemberOfGroup(std::string const& group)
{
    unsigned bits = 0;
    if (!getGroupBits(group, bits) || mCurrentAnimation < 0 ||
        mCurrentAnimation >= int(mActorAnimationNames.size())) {
        return false;
    }
    auto data = mAnimationData.find(mActorAnimationNames[size_t(mCurrentAnimation)]);
    // Tested as a mask, so an animation can belong to several groups. A group with bits 0, such as
    // "none", has no members by this test.
    return data != mAnimationData.end() && (data->second.groupMask & bits) != 0;
}

std::string SkeletonActor::getCurrentAnimationName() const
{
    if (mCurrentAnimation < 0 || mCurrentAnimation >= int(mActorAnimationNames.size())) {
        return std::string();
    }
    return mActorAnimationNames[size_t(mCurrentAnimation)];
}

bool SkeletonActor::getSceneBits(std::string const& name, unsigned& bits) const
{
    auto it = mSceneBitsByName.find(name);
    if (it == mSceneBitsByName.end()) {
        // On failure the bits are not touched, so the caller's starting value counts; init presets
        // all bits. getGroupBits does the same, and playAnimationFromGroup relies on its preset of
        // 0.
        return false;
    }
    bits = it->second;
    return true;
}

bool SkeletonActor::getGroupBits(std::string const& name, unsigned& bits) const
{
    auto it = mGroupBits.find(name);
    if (it == mGroupBits.end()) {
        return false;
    }
    bits = it->second;
    return true;
}

SkeletonActor::AnimationData const* SkeletonActor::getAnimationData(std::string const& name) const
{
    auto it = mAnimationData.find(name);
    // The pointer leads into the table itself and must not be kept past loading another
    // description, which clears it.
    return it == mAnimationData.end() ? nullptr : &it->second;
}

bool SkeletonActor::eventActionPtrPredicate(SharedPtr<EventActionData> a, SharedPtr<EventActionData> b)
{
    // Strictly less, as sorting requires: equal ids compare as neither before the other, and the
    // stable sort then keeps their order.
    return a->markerId < b->markerId;
}

}  // namespace Ostra
