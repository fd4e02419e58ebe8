/*
 * Turns a cut-scene script into a table of sprites and skeletons plus time-ordered tables of cues,
 * then plays them against one clock. init() reads and parses the script; mPendingLoads counts the
 * parse itself and each skeleton still awaited, and at zero _doneLoading() sets the layers and
 * honours a start() that came early. From then on update() moves the clock, fires the cues it has
 * passed, and advances elements, camera and transition, while draw() shows the state this leaves.
 * An entry that lacks a required attribute is logged and skipped, and reading goes on with the
 * next.
 */
#include "earlier_game/screens/KesselPuppetShow.h"

#include "game/screens/CutscenePuppetShow.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/AnimationCueAnimationTrack.h"
#include "Ostra/Animation/NodeAnimationTrack.h"
#include "Ostra/Animation/NumericAnimationTrack.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SpriteAnimationTrack.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kessel {

using Ostra::Vector2;

namespace {

// Pi / 180: the script gives angles in degrees, so 90 becomes about 1.5708 radians.
float const kDegreesToRadians = 0.017453292f;

bool text(xmlNode* node, char const* name, std::string& out) { return Ostra::XML::getAttributeText(node, name, out); }

// Writes out only on success, so a caller can preset a default and ignore the result. sscanf also
// accepts "inf" and "nan", hence the finite check. Text after the number is ignored: "12px" gives
// 12.
bool number(xmlNode* node, char const* name, float& out)
{
    std::string t;
    float v = 0.0f;
    if (!text(node, name, t) || std::sscanf(t.c_str(), "%f", &v) != 1 || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

// Needs two numbers parted by white space: "3 4" gives (3, 4), while "3" or "3,4" fails and leaves
// out as it was.
bool pair(xmlNode* node, char const* name, Vector2& out)
{
    std::string t;
    float x = 0.0f;
    float y = 0.0f;
    if (!text(node, name, t) || std::sscanf(t.c_str(), "%f %f", &x, &y) != 2 || !std::isfinite(x) ||
        !std::isfinite(y)) {
        return false;
    }
    out = Vector2(x, y);
    return true;
}

// libxml keeps names as unsigned char strings, so the name is cast for %s.
void skipped(xmlNode* node, char const* what)
{
    Ostra::Logger::printf("KShow", Ostra::Logger::SV_WARN, "cut-scene: <%s> on line %ld: %s; skipped\n",
                          reinterpret_cast<char const*>(node->name), static_cast<long>(xmlGetLineNo(node)), what);
}

// Width over height, so 1200 x 800 gives 1.5. A screen size that is still zero gives 1, which
// keeps the divisions by this value elsewhere finite.
float screenAspect()
{
    Vector2 const s = Ostra::ScreenCoord::sScreenSize;
    return s.X > 0.0f && s.Y > 0.0f ? s.X / s.Y : 1.0f;
}

// Cues of one kind whose time lies in (from, to], in time and then document order.
template <class Cue, class Fire>
void fireWindow(std::multimap<float, Cue>& cues, float from, float to, Fire fire)
{
    // upper_bound leaves out a cue exactly at from, and the loop takes one exactly at to. With
    // steps 1.0 to 1.5 to 2.0, a cue at 1.5 therefore fires in the first step and not again in the
    // second.
    for (auto it = cues.upper_bound(from); it != cues.end() && it->first <= to; ++it) {
        fire(it->second);
    }
}

}  // namespace

// The controller is handed this object's own camera, and later calls to it name none. The show
// must therefore stay at one address, which the deleted copy operations help to keep.
ParallaxPuppetShow::ParallaxPuppetShow()
{
    mCamera.setSize(Ostra::ScreenCoord::sScreenSize);
    mCamera.setPosition(Vector2(0.0f, 0.0f));
    mCameraController.initCamera(&mCamera);
}

ParallaxPuppetShow::~ParallaxPuppetShow() { _clearScene(); }

// The callback carries a plain this, which relies on the read finishing before init() returns.
void ParallaxPuppetShow::init(std::string const& path)
{
    Ostra::FileManager::getInstancePtr()->readFile(
        path,
        Ostra::SharedPtr<Ostra::Callback>(
            new Ostra::MemberCallback<ParallaxPuppetShow>(this, &ParallaxPuppetShow::_gotXmlFile)),
        Ostra::PropertyList(), Ostra::FileManager::PP_USE_TAGS);
}

void ParallaxPuppetShow::_gotXmlFile(void* data)
{
    auto* file = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    // The parse holds one count of its own. A skeleton that answers at once, while later sections
    // are still unread, can then not bring the count to zero and finish the load too early.
    mPendingLoads = 1;
    xmlDoc* doc = nullptr;
    xmlNode* root = nullptr;
    if (file->buffer) {
        root = Ostra::XML::loadDocMemory(file->buffer, file->length, "PuppetShow", doc);
    } else {
        Ostra::Logger::missingContent("KShow", "cutscene", file->path.c_str());
    }
    // The buffer is freed here, once the parse is over, and the pointer is cleared so that nobody
    // frees it a second time. A null buffer passes through harmlessly.
    delete[] file->buffer;
    file->buffer = nullptr;
    if (!root) {
        Ostra::Logger::printf("KShow", Ostra::Logger::SV_ERROR, "Error loading ParallaxPuppetShow config file!\n");
        // A document can exist without a usable root, so it has to be freed on this path as well.
        if (doc) {
            xmlFreeDoc(doc);
        }
        return;  // mPendingLoads stays 1: the show never loads
    }
    // One pass in document order: Choreography looks its elements up while it is read, so it finds
    // only those that an earlier Elements section has entered. Cues keep the element's name
    // instead and look it up when they fire.
    for (xmlNode* section = root->children; section; section = section->next) {
        if (Ostra::XML::isElement(section, "Scene")) {
            _readScene(section);
        } else if (Ostra::XML::isElement(section, "Elements")) {
            for (xmlNode* child = section->children; child; child = child->next) {
                if (Ostra::XML::isElement(child, "Element")) {
                    _readElement(child);
                }
            }
        } else if (Ostra::XML::isElement(section, "CameraMoves")) {
            _readCameraMoves(section);
        } else if (Ostra::XML::isElement(section, "Transitions")) {
            _readTransitions(section);
        } else if (Ostra::XML::isElement(section, "Choreography")) {
            for (xmlNode* child = section->children; child; child = child->next) {
                if (Ostra::XML::isElement(child, "ElementAnimation")) {
                    _readElementAnimation(child);
                }
            }
        } else if (Ostra::XML::isElement(section, "AnimationCues")) {
            _readCues(section, false);
        } else if (Ostra::XML::isElement(section, "ColorCues")) {
            _readCues(section, true);
        }
    }
    xmlFreeDoc(doc);
    // Gives back the count held for the parse. If skeletons are still awaited, the last
    // _skeletonLoaded() finishes the load instead.
    if (--mPendingLoads == 0) {
        _doneLoading();
    }
}

void ParallaxPuppetShow::_readScene(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (Ostra::XML::isElement(child, "Camera")) {
            Vector2 pos;
            if (!pair(child, "pos", pos)) {
                skipped(child, "no pos");
                continue;
            }
            mCamera.setPosition(pos);
            Vector2 size;
            float h = 0.0f;
            float w = 0.0f;
            // The first usable attribute wins: size, then height, then width. With an aspect of
            // 1.5, height 600 and width 900 both give 900 x 600. When none is usable the camera
            // keeps the size it had.
            if (pair(child, "size", size) && size.X > 0.0f && size.Y > 0.0f) {
                mCamera.setSize(size);
            } else if (number(child, "height", h) && h > 0.0f) {
                mCamera.setSize(Vector2(h * screenAspect(), h));
            } else if (number(child, "width", w) && w > 0.0f) {
                mCamera.setSize(Vector2(w, w / screenAspect()));
            }
            mCameraHeight = mCamera.getSize().Y;
        } else if (Ostra::XML::isElement(child, "Duration")) {
            number(child, "value", mEndTime);
        } else if (Ostra::XML::isElement(child, "CameraCurves")) {
            _readCameraCurves(child);
        }
    }
}

// Checks all three paths before it touches anything, so a faulty entry leaves earlier curves in
// place. A later good entry replaces them.
void ParallaxPuppetShow::_readCameraCurves(xmlNode* node)
{
    std::string paths[3];
    char const* const names[3] = {"pos_x", "pos_y", "height"};
    for (int i = 0; i < 3; ++i) {
        if (!text(node, names[i], paths[i])) {
            skipped(node, "needs pos_x, pos_y and height");
            return;
        }
    }
    delete mCameraAnimations;
    mCameraAnimations = new Ostra::AnimationManager();
    Ostra::Animation* animation = mCameraAnimations->createAnimation("CAMERA");
    float* const targets[3] = {&mCameraX, &mCameraY, &mCameraHeight};
    for (int i = 0; i < 3; ++i) {
        auto* track = new Ostra::NumericAnimationTrack();
        // The tracks write straight into the members of this object; _updateCameraFromCurves()
        // then copies those values to the camera.
        track->setTarget(targets[i]);
        track->loadCurve(paths[i]);
        animation->addNumericTrack(track);
    }
}

// Returns before counting when there is no file, so the show does not wait for a skeleton that was
// never requested. Otherwise the count goes up before the request, because the answer may come
// inside that call.
void ParallaxPuppetShow::_requestSkeleton(xmlNode* node, std::string const& name, Vector2 pos, float angle,
                                          Vector2 scale)
{
    std::string file;
    if (!text(node, "skeletonFile", file)) {
        skipped(node, "a skeleton needs skeletonFile");
        return;
    }
    // The skeleton loader answers nothing for a file it cannot read or use
    // (and reports it): such a show then never loads, like a broken script.
    ++mPendingLoads;
    Ostra::Skeleton::loadSkeletonWithCallback(file, mLifeline.makeCallback(&ParallaxPuppetShow::_skeletonLoaded), pos,
                                              angle, scale, name);
}

// Takes ownership of the skeleton: it goes to its element or is deleted. A null answer returns
// without lowering the count, so the show stays unloaded.
void ParallaxPuppetShow::_skeletonLoaded(void* data)
{
    Ostra::Skeleton* skeleton = data ? *static_cast<Ostra::Skeleton**>(data) : nullptr;
    if (!skeleton) {
        return;
    }
    Ostra::Logger::printf("KShow", Ostra::Logger::SV_DEBUG, "got skeleton: %s\n", skeleton->getName());
    // The element that asked bears the skeleton's name.
    auto it = mElements.lower_bound(skeleton->getName());
    // lower_bound gives the first entry of that name, or the next name when there is none, so type
    // and emptiness are tested before it is filled. A skeleton without a free place is deleted but
    // still counts as answered.
    if (it != mElements.end() && it->second.mType == 1 && !it->second.mObject) {
        it->second.mObject = skeleton;
    } else {
        delete skeleton;
    }
    if (--mPendingLoads == 0) {
        _doneLoading();
    }
}

// Reads what both kinds share, then branches on the type, compared without regard to case.
// Anything other than "skeleton" is taken as a sprite. Missing options leave angle 0, scale (1,
// 1), depth 0 and bias 0.
void ParallaxPuppetShow::_readElement(xmlNode* node)
{
    std::string type;
    std::string name;
    Vector2 pos;
    if (!text(node, "type", type) || !text(node, "name", name) || !pair(node, "pos", pos)) {
        skipped(node, "needs type, name and pos");
        return;
    }
    ShowElement element;
    float angle = 0.0f;
    number(node, "angle", angle);
    angle *= kDegreesToRadians;
    Vector2 scale(1.0f, 1.0f);
    pair(node, "scale", scale);
    number(node, "depth", element.mDepth);
    float bias = 0.0f;
    if (number(node, "layer_bias", bias)) {
        // Clamped while still a float, since converting a float outside the range of int is
        // undefined.
        element.mLayerBias = static_cast<int>(std::max(-100000.0f, std::min(100000.0f, bias)));
    }
    if (Ostra::StringHelper::toLower(type) == "skeleton") {
        element.mType = 1;
        // In the table before the load is asked for: a load that answers at
        // once finds its element there.
        mElements.emplace(name, element);
        _requestSkeleton(node, name, pos, angle, scale);
        return;
    }
    // The newer game's player reads sprite entries the same way.
    element.mObject = Tarrow::ParallaxPuppetShow::makeSprite(node, name, pos, angle, scale);
    // The entry is stored even if no sprite came back; the code that uses mObject tests it for
    // null.
    mElements.emplace(name, element);
}

void ParallaxPuppetShow::_readCameraMoves(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (!Ostra::XML::isElement(child, "CameraMove")) {
            continue;
        }
        CameraMove move;
        float time = 0.0f;
        if (!number(child, "time", time) || !pair(child, "startPos", move.mStartPos) ||
            !number(child, "duration", move.mDuration)) {
            skipped(child, "needs time, startPos and duration");
            continue;
        }
        // Without endPos the camera stays at startPos, so a move can be a pure zoom or a hold.
        move.mEndPos = move.mStartPos;
        pair(child, "endPos", move.mEndPos);
        number(child, "startWidth", move.mStartWidth);
        number(child, "endWidth", move.mEndWidth);
        mCameraMoves.emplace(time, move);
    }
}

// The type's name becomes the number that _fire() later hands to createTransition(); the
// transition itself is not built until its cue fires.
void ParallaxPuppetShow::_readTransitions(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (!Ostra::XML::isElement(child, "Transition")) {
            continue;
        }
        TransitionData data;
        float time = 0.0f;
        std::string type;
        if (!number(child, "time", time) || !text(child, "type", type) || !number(child, "duration", data.mDuration)) {
            skipped(child, "needs time, type and duration");
            continue;
        }
        // The newer game's player names its transitions the same way.
        data.mType = Tarrow::ParallaxPuppetShow::_stringToTransitionType(type);
        Ostra::XML::parsePropertyList(child, data.mProperties);
        mTransitionCues.emplace(time, data);
    }
}

// Builds one named animation for an element, to be started later by an AnimationCue with that
// name. The events go to a track that fits the element's kind, and all Movement entries together
// form one position track.
void ParallaxPuppetShow::_readElementAnimation(xmlNode* node)
{
    std::string name;
    std::string elementName;
    if (!text(node, "name", name) || !text(node, "element", elementName)) {
        skipped(node, "needs name and element");
        return;
    }
    ShowElement* element = _find(elementName);
    if (!element || !element->mObject) {
        return;  // no such element (or its skeleton never came): skipped silently
    }
    // Made with the element's first animation and shared by the later ones. An element without
    // choreography keeps null here, and its cues do nothing.
    if (!element->mAnimations) {
        element->mAnimations = new Ostra::AnimationManager();
    }
    Ostra::Animation* animation = element->mAnimations->createAnimation(name);
    bool const isSkeleton = element->mType == 1;
    Ostra::SpriteAnimationTrack* spriteTrack = nullptr;
    Ostra::AnimationCueAnimationTrack* cueTrack = nullptr;
    if (isSkeleton) {
        // This track works on the skeleton's own animation manager, whereas the animation holding
        // the track belongs to the element's separate manager.
        cueTrack = new Ostra::AnimationCueAnimationTrack(
            &static_cast<Ostra::Skeleton*>(element->mObject)->getAnimationManager());
    } else {
        spriteTrack = new Ostra::SpriteAnimationTrack(static_cast<Ostra::Sprite*>(element->mObject));
    }
    Ostra::SharedPtr<Ostra::Curve> curveX(new Ostra::LinearCurve());
    Ostra::SharedPtr<Ostra::Curve> curveY(new Ostra::LinearCurve());
    int movements = 0;
    for (xmlNode* child = node->children; child; child = child->next) {
        // Has to be tested before the plain SpriteAnimation branch, because spriteTrack is null
        // for a skeleton. The same holds for the two SkeletonAnimation branches and cueTrack.
        if (Ostra::XML::isElement(child, "SpriteAnimation") && isSkeleton) {
            Ostra::Logger::printf("KShow", Ostra::Logger::SV_ERROR,
                                  "ERROR!  SpriteAnimation event added to an element that is not a sprite! (%s)\n",
                                  elementName.c_str());
        } else if (Ostra::XML::isElement(child, "SpriteAnimation")) {
            float time = 0.0f;
            std::string anim;
            if (!number(child, "time", time) || !text(child, "anim", anim)) {
                skipped(child, "needs time and anim");
                continue;
            }
            spriteTrack->addSpriteAnimationEvent(time, anim, Ostra::XML::parseBool(child, "loop"), 0.0f, false);
        } else if (Ostra::XML::isElement(child, "SkeletonAnimation") && isSkeleton) {
            float time = 0.0f;
            float mode = 0.0f;
            float loops = -1.0f;
            std::string anim;
            if (!number(child, "time", time) || !text(child, "anim", anim) || !number(child, "mode", mode)) {
                skipped(child, "needs time, anim and mode");
                continue;
            }
            number(child, "loops", loops);
            // Held to 0..2 before the cast to the enum, so a mode of 5 plays as 2 and -1 as 0.
            int const playback = std::max(0, std::min(2, static_cast<int>(mode)));
            cueTrack->addAnimationEvent(time, anim, static_cast<Ostra::AnimationPlaybackMode>(playback),
                                        static_cast<int>(std::max(-1.0f, std::min(100000.0f, loops))));
        } else if (Ostra::XML::isElement(child, "SkeletonAnimation")) {
            Ostra::Logger::printf("KShow", Ostra::Logger::SV_ERROR,
                                  "ERROR!  SkeletonAnimation event added to an element that is not a skeleton! (%s)\n",
                                  elementName.c_str());
        } else if (Ostra::XML::isElement(child, "Movement")) {
            float time = 0.0f;
            float duration = 0.0f;
            Vector2 start;
            Vector2 end;
            if (!number(child, "time", time) || !pair(child, "startPos", start) || !pair(child, "endPos", end) ||
                !number(child, "duration", duration)) {
                skipped(child, "needs time, startPos, endPos and duration");
                continue;
            }
            // Each movement adds a start key and an end key per axis. Time 2, duration 3, startPos
            // "0 50" and endPos "100 50" give X keys 0 at 2 s and 100 at 5 s, so X is 50 at 3.5 s.
            curveX->addCurveKey(Ostra::CurveKey(time, start.X, 0.0f, 0.0f, 0));
            curveX->addCurveKey(Ostra::CurveKey(time + duration, end.X, 0.0f, 0.0f, 0));
            curveY->addCurveKey(Ostra::CurveKey(time, start.Y, 0.0f, 0.0f, 0));
            curveY->addCurveKey(Ostra::CurveKey(time + duration, end.Y, 0.0f, 0.0f, 0));
            ++movements;
        }
    }
    // With no Movement there is no position track, and the animation leaves the element where its
    // entry placed it.
    if (movements > 0) {
        curveX->computeTangents();
        curveY->computeTangents();
        auto* nodeTrack = new Ostra::NodeAnimationTrack(element->mObject);
        nodeTrack->setCurve(Ostra::NodeTrackLocalPos(), curveX, curveY);
        animation->addNodeTrack(nodeTrack);
    }
    // Exactly one of the two tracks was created above, according to the element's kind.
    if (cueTrack) {
        animation->addAnimationCueTrack(cueTrack);
    } else {
        animation->addSpriteTrack(spriteTrack);
    }
}

// Both cue sections have the same shape; colour chooses the last attribute and the table. The
// element name is not checked here, so a cue may name an element that does not exist and is then
// ignored when it fires.
void ParallaxPuppetShow::_readCues(xmlNode* section, bool colour)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (!Ostra::XML::isElement(child, "Cue")) {
            continue;
        }
        float time = 0.0f;
        std::string element;
        std::string value;
        if (!number(child, "time", time) || !text(child, "element", element) ||
            !text(child, colour ? "color" : "name", value)) {
            skipped(child, colour ? "needs time, element and color" : "needs time, element and name");
            continue;
        }
        if (colour) {
            // A channel that cannot be read stays at 255 and the others are clamped: "300 -5 20"
            // gives (255, 0, 20), and "10" gives (10, 255, 255). Alpha is fixed at 255.
            int r = 255;
            int g = 255;
            int b = 255;
            std::sscanf(value.c_str(), "%d %d %d", &r, &g, &b);
            auto byte = [](int v) { return std::max(0, std::min(255, v)); };
            mColorCues.emplace(time, ColorCue{element, Ostra::Color(byte(r), byte(g), byte(b), 255)});
        } else {
            mAnimationCues.emplace(time, AnimationCue{element, value});
        }
    }
}

// Reached when the count hits zero, and again from update() for as long as the camera curves have
// no length. mLoaded is set only after the layers are, so draw() cannot run with unset layers.
void ParallaxPuppetShow::_doneLoading()
{
    if (mCameraAnimations) {
        Ostra::Animation* camera = mCameraAnimations->getAnimation("CAMERA");
        if (camera && camera->getLength() <= 0.0f) {
            return;  // its curves are still on their way; update() asks again
        }
    }
    float minDepth = 1000.0f;
    for (auto const& entry : mElements) {
        minDepth = std::min(minDepth, entry.second.mDepth);
    }
    // Layers follow depth. If the lowest depth is -2, shift is 2, and an element of depth 0.5 with
    // bias 3 gets 3 + 100 * 2.5 = 253. If no depth is negative, shift is 0.
    int const shift = minDepth < 0.0f ? static_cast<int>(-minDepth) : 0;
    for (auto& entry : mElements) {
        ShowElement& e = entry.second;
        if (e.mObject) {
            e.mObject->setLayer(e.mLayerBias + static_cast<int>(100.0f * (e.mDepth + shift)));
        }
    }
    mLoaded = true;
    // Honours a start() made during loading; the flag is cleared so the request counts once.
    if (mStartRequested) {
        mStartRequested = false;
        _startPlaying();
    }
}

void ParallaxPuppetShow::start()
{
    if (!mLoaded) {
        mStartRequested = true;
        return;
    }
    _startPlaying();
}

// Rewinds the clock and the camera curves together, as both must run from the same zero. The
// soundtrack is optional and is set from outside this class.
void ParallaxPuppetShow::_startPlaying()
{
    mPlaying = true;
    mTime = 0.0f;
    if (mCameraAnimations) {
        mCameraAnimations->playAnimation("CAMERA", Ostra::APM_ONCE, 0);
    }
    if (mSoundtrack.get()) {
        mSoundtrack->play(1.0f);
    }
}

// The pointer leads into the table and stays valid while further elements are added, since map
// nodes do not move; _clearScene() ends it.
ParallaxPuppetShow::ShowElement* ParallaxPuppetShow::_find(std::string const& name)
{
    auto found = mElements.find(name);
    return found == mElements.end() ? nullptr : &found->second;
}

// Needs mCameraAnimations to be set, which _fire() checks. The update comes first because it
// writes the three values read below it.
void ParallaxPuppetShow::_updateCameraFromCurves(float dt)
{
    mCameraAnimations->update(dt);
    mCamera.setPosition(Vector2(mCameraX, mCameraY));
    mCamera.setSize(Vector2(mCameraHeight * screenAspect(), mCameraHeight));
}

void ParallaxPuppetShow::_fire(float from, float to)
{
    if (mCameraAnimations) {
        _updateCameraFromCurves(to - from);
    }
    fireWindow(mCameraMoves, from, to, [this](CameraMove const& m) {
        // The cue is still passed over in its window, but setting a movement would set the
        // controller against the curves for the same camera.
        if (mCameraAnimations) {
            return;  // the curves lead the camera
        }
        float const a = screenAspect();
        Vector2 const now = mCamera.getSize();
        // A width of -1 keeps the size the camera has as the cue fires. Otherwise the height
        // follows the screen: width 900 at an aspect of 1.5 gives 900 x 600. The camera is set to
        // the start, then a glide to the end is queued.
        Vector2 const startSize = m.mStartWidth == -1.0f ? now : Vector2(m.mStartWidth, m.mStartWidth / a);
        Vector2 const endSize = m.mEndWidth != -1.0f ? Vector2(m.mEndWidth, m.mEndWidth / a) : now;
        mCameraController.setMovement(m.mStartPos, startSize);
        mCameraController.queueMovement(m.mEndPos, endSize, m.mDuration, 0.0f, 0.0f, false);
    });
    fireWindow(mTransitionCues, from, to, [this](TransitionData const& t) {
        // Only one transition runs at a time: a new cue ends the one before it, even if the new
        // type yields no transition.
        delete mTransition;
        mTransition = Ostra::TransitionLoader::createTransition(t.mType);
        if (mTransition) {
            mTransition->setup(t.mDuration, t.mProperties);
        }
    });
    fireWindow(mAnimationCues, from, to, [this](AnimationCue const& cue) {
        ShowElement* e = _find(cue.mElement);
        if (e && e->mAnimations) {
            e->mAnimations->playAnimation(cue.mAnimation, Ostra::APM_ONCE, 0);
        }
    });
    fireWindow(mColorCues, from, to, [this](ColorCue const& cue) {
        ShowElement* e = _find(cue.mElement);
        // mObject is a base pointer, and mType is the only record of its real kind. The two must
        // agree wherever it is cast, here as in update() and draw().
        if (e && e->mObject && e->mType == 1) {
            static_cast<Ostra::Skeleton*>(e->mObject)->setColor(cue.mColor);
        } else if (e && e->mObject) {
            static_cast<Ostra::Sprite*>(e->mObject)->colour = cue.mColor;
        }
    });
}

bool ParallaxPuppetShow::update(float dt)
{
    if (!mLoaded) {
        // The count can be zero while the show is still unloaded when the camera curves are late,
        // so the finish is tried again each frame. A failed script keeps its count at 1 and does
        // not get in here.
        if (mCameraAnimations && mPendingLoads == 0) {
            _doneLoading();
        }
        return true;
    }
    if (!mPlaying) {
        return false;
    }
    float const previous = mTime;
    mTime += dt;
    // Cues fire before the managers and the camera controller are updated, so whatever they start
    // is already advanced by this frame's dt.
    _fire(previous, mTime);
    for (auto& entry : mElements) {
        ShowElement& e = entry.second;
        // The choreography goes ahead of the element itself, so that an animation it starts is in
        // place when the sprite or skeleton updates.
        if (e.mAnimations) {
            e.mAnimations->update(dt);
        }
        if (e.mObject && e.mType == 1) {
            static_cast<Ostra::Skeleton*>(e.mObject)->update(dt);
        } else if (e.mObject) {
            static_cast<Ostra::Sprite*>(e.mObject)->update(dt);
        }
    }
    mCameraController.update(dt);
    mCamera.update(dt);
    // On an answer of 4 the transition is dropped, and the pointer is cleared so that draw() and
    // the next cue do not touch a deleted object.
    if (mTransition && mTransition->update(dt) == 4) {
        delete mTransition;
        mTransition = nullptr;
    }
    // Without a usable Duration mEndTime stays at -1 and the show plays on until its owner drops
    // it. The test is strict: a clock exactly at the end still plays.
    if (mEndTime > 0.0f && mTime > mEndTime) {
        mPlaying = false;
        if (mSoundtrack.get()) {
            mSoundtrack->stop();
        }
    }
    return true;
}

// Depends on mLoaded and not on mPlaying, so a show that has ended, or has not been started, is
// still drawn in its current state.
void ParallaxPuppetShow::draw()
{
    if (!mLoaded) {
        return;
    }
    Vector2 const eye = mCamera.getPosition();
    mBatch.start(Ostra::SpriteBatch::BM_LAYERED_IMMEDIATE);
    Ostra::SpriteBatch::setCameraProjectionMatrix(eye, mCamera.getSize());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -0.11f);
    // Entries come in order of name, not depth; the layers set by _doneLoading() carry the depth
    // order.
    for (auto& entry : mElements) {
        ShowElement& e = entry.second;
        if (!e.mObject) {
            continue;
        }
        Vector2 const p = e.mObject->getLocalPosition();
        // The parallax offset is applied for this draw alone. At p = 10 with the camera at 4,
        // depth 0.5 draws at 13 and depth -0.5 at 7. The true position is put back below, or the
        // offset would add up frame after frame and mislead the animations.
        e.mObject->setLocalPosition(p + (p - eye) * e.mDepth);
        if (e.mType == 1) {
            static_cast<Ostra::Skeleton*>(e.mObject)->draw(&mBatch);
        } else {
            static_cast<Ostra::Sprite*>(e.mObject)->draw(&mBatch);
        }
        e.mObject->setLocalPosition(p);
    }
    // The batched elements have to go out before the transition draws, so that it lies over the
    // stage.
    mBatch.flush();
    if (mTransition) {
        mTransition->draw();
    }
}

// Leaves mPlaying and the clock alone, so the picture stops only if update() is no longer called.
void ParallaxPuppetShow::pause()
{
    if (mSoundtrack.get()) {
        mSoundtrack->pause();
    }
}

void ParallaxPuppetShow::resume()
{
    if (mSoundtrack.get()) {
        mSoundtrack->resume();
    }
}

// Frees what the show owns and empties the cue tables. The loading flags and the soundtrack are
// not touched.
void ParallaxPuppetShow::_clearScene()
{
    for (auto& entry : mElements) {
        // The animations go first, as their tracks were built on pointers to the object deleted
        // next.
        delete entry.second.mAnimations;
        delete entry.second.mObject;
    }
    mElements.clear();
    mCameraMoves.clear();
    mTransitionCues.clear();
    mAnimationCues.clear();
    mColorCues.clear();
    delete mTransition;
    mTransition = nullptr;
    delete mCameraAnimations;
    mCameraAnimations = nullptr;
}

}  // namespace Kessel
