// Reading a cutscene script: one section per update, then the draw layers.
#include "game/screens/CutscenePuppetShow.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/NodeAnimationTrack.h"
#include "Ostra/Animation/NumericAnimationTrack.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Animation/SkeletonActorCueAnimationTrack.h"
#include "Ostra/Animation/SpriteAnimationTrack.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/SceneGraph/PCSNode.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/GLContext.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Tarrow {

using Ostra::Vector2;

Vector2 ParallaxPuppetShow::sQuadTexCoords[4];

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A draw layer and its bias are ints: a script's extreme depth or bias is
// held here so that their sum stays inside one.
constexpr float kMaxDepthLayer = 100000000.0f;
// The greatest sum is 100000000 + 100000 = 100100000, far below the largest int.
constexpr long kMaxLayerBias = 100000;
// The largest render buffer side a script may ask for, in pixels.
constexpr float kMaxBufferSide = 4096.0f;

std::string nodeName(xmlNode* node) { return node && node->name ? reinterpret_cast<char const*>(node->name) : ""; }

// Only logs. The caller must itself leave the node or keep a default, and callers differ: most
// drop the whole node, _readCamera just the one size.
void skipped(xmlNode* node, char const* attribute)
{
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR,
                          "ParallaxPuppetShow: <%s> on line %ld has no usable \"%s\"; skipped\n",
                          nodeName(node).c_str(), node ? static_cast<long>(xmlGetLineNo(node)) : 0L, attribute);
}

bool readText(xmlNode* node, char const* name, std::string& out) { return Ostra::XML::getAttributeText(node, name, out); }

// A finite float; false (out untouched) when absent or unusable.
bool readFloat(xmlNode* node, char const* name, float& out)
{
    std::string text;
    if (!readText(node, name, text)) {
        return false;
    }
    float value = 0.0f;
    // sscanf also accepts "inf" and "nan", which would spread through positions and times, and it
    // ignores trailing text: "1.5px" gives 1.5. Since out is written only on success, a caller can
    // preset a default and leave the result untested.
    if (std::sscanf(text.c_str(), "%f", &value) != 1 || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

// "%f %f" with both numbers finite.
bool readPairText(std::string const& text, Vector2& out)
{
    float x = 0.0f;
    float y = 0.0f;
    // Both numbers are needed: "3 4" gives (3, 4), while "3" alone fails and leaves out as it was.
    if (std::sscanf(text.c_str(), "%f %f", &x, &y) != 2 || !std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    out = Vector2(x, y);
    return true;
}

bool readPair(xmlNode* node, char const* name, Vector2& out)
{
    std::string text;
    return readText(node, name, text) && readPairText(text, out);
}

// A decimal integer held to [-limit, limit].
bool readInt(xmlNode* node, char const* name, long limit, int& out)
{
    std::string text;
    if (!readText(node, name, text)) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        return false;
    }
    // strtol holds a number too large for a long at the nearest limit, so the clamp covers that
    // case and errno needs no test. With a limit of 1000, "5000" gives 1000.
    value = std::max(-limit, std::min(limit, value));
    out = static_cast<int>(value);
    return true;
}

// Lets a caller tell an absent attribute, which keeps a default, from one that is there but
// unusable.
bool hasAttribute(xmlNode* node, char const* name)
{
    std::string text;
    return readText(node, name, text);
}

// A finite aspect (width per height) from the attribute, or `fallback`.
float readAspect(xmlNode* node, float fallback)
{
    if (!hasAttribute(node, "aspect")) {
        return fallback;
    }
    float const aspect = Ostra::XML::parseAspectRatio(node, "aspect");
    return std::isfinite(aspect) ? aspect : fallback;
}

float screenAspect()
{
    Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    return screen.Y > 0.0f && screen.X > 0.0f ? screen.X / screen.Y : 1.0f;
}

// The clamp comes before the cast, because converting a float outside the int range is undefined.
// 0.3 gives 1, and both 5000 and infinity give 4096.
int bufferSide(float value) { return static_cast<int>(std::max(1.0f, std::min(kMaxBufferSide, value))); }

bool isElementNamed(xmlNode* node, char const* name) { return Ostra::XML::isElement(node, name); }

}  // namespace

ParallaxPuppetShow::ParallaxPuppetShow()
    : mLoaded(false), mStartRequested(false), mTime(0.0f), mPlaying(false), mMainCamera(nullptr),
      mTransition(nullptr), mDuration(-1.0f), mXmlDoc(nullptr), mCurrentNode(nullptr), mPendingDocs(0), mFailed(false),
      mLifeline(this)
{
}

// The animations go before the actor or node that their tracks point to. mMainCamera only points
// into mCameras and is not deleted.
ParallaxPuppetShow::~ParallaxPuppetShow()
{
    _releaseDocument();
    for (auto& entry : mElements) {
        ShowElement& element = entry.second;
        delete element.mAnimations;
        if (element.mType == ET_SKELETON) {
            delete element.mActor;  // the actor owns its skeleton (mNode)
        } else {
            delete element.mNode;
        }
    }
    for (auto& entry : mCameras) {
        delete entry.second.mAnimations;
    }
    delete mTransition;
}

// mCurrentNode points into the document, so both are dropped together. A second call finds null
// and frees nothing.
void ParallaxPuppetShow::_releaseDocument()
{
    if (mXmlDoc) {
        xmlFreeDoc(mXmlDoc);
        mXmlDoc = nullptr;
    }
    mCurrentNode = nullptr;
}

unsigned ParallaxPuppetShow::_stringToTransitionType(std::string const& name)
{
    std::string const lower = Ostra::StringHelper::toLower(name);
    if (lower == "wipe") {
        return 0;
    }
    if (lower == "block") {
        return 2;
    }
    return 1;  // "fade", and anything unknown
}

// Any other name, a misspelt one too, becomes a sprite; makeSprite then decides by the file
// attributes whether a node comes of it.
int ParallaxPuppetShow::_stringToElementType(std::string const& name)
{
    std::string const lower = Ostra::StringHelper::toLower(name);
    if (lower == "skeleton") {
        return ET_SKELETON;
    }
    if (lower == "camera_quad") {
        return ET_CAMERA_QUAD;
    }
    return ET_SPRITE;
}

ParallaxPuppetShow::ShowElement* ParallaxPuppetShow::findElement(std::string const& name)
{
    auto found = mElements.find(name);
    return found == mElements.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------- loading

void ParallaxPuppetShow::init(std::string const& path)
{
    // Only asks for the file. _gotXmlFile takes the answer, the sections are then read one per
    // step, and the show is ready when _doneLoading sets mLoaded.
    Ostra::FileManager::getInstancePtr()->readFile(
        path, mLifeline.makeReadCallback(&ParallaxPuppetShow::_gotXmlFile), Ostra::PropertyList(),
        Ostra::FileManager::PP_USE_TAGS);
}

// Takes over the file's buffer and frees it whatever the outcome. A missing or unusable script
// sets mFailed; a usable one becomes the current document and has its first section read at once.
void ParallaxPuppetShow::_gotXmlFile(void* data)
{
    auto* file = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    xmlDoc* doc = nullptr;
    xmlNode* root = nullptr;
    if (file->buffer != nullptr) {
        root = Ostra::XML::loadDocMemory(file->buffer, file->length, "PuppetShow", doc);
    } else {
        Ostra::Logger::missingContent("ZKF", "cutscene", file->path.c_str());
    }
    delete[] file->buffer;
    file->buffer = nullptr;
    if (root == nullptr) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "Error loading ParallaxPuppetShow config file!\n");
        mFailed = true;
        return;
    }
    if (root->children == nullptr) {
        // Nothing would ever finish loading it; its owner must be told to move on.
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "cutscene '%s' has no sections\n", file->path.c_str());
        // The document is not yet in mXmlDoc, so _releaseDocument() would miss it.
        xmlFreeDoc(doc);
        mFailed = true;
        return;
    }
    _releaseDocument();  // a second answer replaces the first document
    mFailed = false;
    mXmlDoc = doc;
    // The count falls to 0 after the last section, and that step calls _doneLoading().
    mPendingDocs = 1;
    mCurrentNode = root->children;
    _parseNextNodeFromXml();
}

// Reads one section and moves on, so a long script is spread over several calls. Sections take
// effect in the script's order: Elements must come before Choreography, whose animations are
// attached to elements already read. Another kind of node, such as white space or a comment, does
// nothing but still uses up a call.
void ParallaxPuppetShow::_parseNextNodeFromXml()
{
    if (mCurrentNode == nullptr) {
        return;
    }
    xmlNode* section = mCurrentNode;
    if (isElementNamed(section, "Scene")) {
        _readScene(section);
    } else if (isElementNamed(section, "Elements")) {
        _readElements(section);
    } else if (isElementNamed(section, "CameraMoves")) {
        _readCameraMoves(section);
    } else if (isElementNamed(section, "Transitions")) {
        _readTransitions(section);
    } else if (isElementNamed(section, "Choreography")) {
        _readChoreography(section);
    } else if (isElementNamed(section, "AnimationCues")) {
        _readCues(section, 0);
    } else if (isElementNamed(section, "ColorCues")) {
        _readCues(section, 1);
    } else if (isElementNamed(section, "VisibilityCues")) {
        _readCues(section, 2);
    }
    // The next node must be fetched before the release below frees the tree that holds it.
    mCurrentNode = section->next;
    if (mCurrentNode == nullptr) {
        _releaseDocument();
        int const was = mPendingDocs;
        --mPendingDocs;
        if (was == 1) {
            _doneLoading();
        }
    }
}

// Turns depths into draw layers, marks the show as loaded and carries out a start that was asked
// for earlier. While the main camera's curve animation has length 0 it returns before all of this,
// and only a later call can finish the loading.
void ParallaxPuppetShow::_doneLoading()
{
    if (mMainCamera && mMainCamera->mAnimations) {
        Ostra::AnimationManager* curves = mMainCamera->mAnimations;
        if (curves->hasAnimation("CAMERA") && curves->getAnimation("CAMERA")->getLength() == 0.0f) {
            return;  // the camera curves are still on their way
        }
    }

    float lowest = 1000.0f;
    for (auto const& entry : mElements) {
        lowest = std::min(lowest, entry.second.mDepth);
    }
    // The shift is a whole number that lifts the lowest depth to above -1. With depths -2.5 and 1
    // the offset is 2 and the layers are -50 and 300, so the order stays the same.
    float const offset = lowest < 0.0f ? std::trunc(-lowest) : 0.0f;
    for (auto& entry : mElements) {
        ShowElement& element = entry.second;
        if (element.mNode) {
            float const depthLayer = (element.mDepth + offset) * 100.0f;
            // Clamped while still a float, since casting a value beyond the int range is
            // undefined. A whole unit of depth is 100 layers, while the bias added below counts
            // single layers.
            int const layer = static_cast<int>(std::max(-kMaxDepthLayer, std::min(kMaxDepthLayer, depthLayer)));
            element.mNode->setLayer(layer + element.mLayerBias);
        }
    }
    mLoaded = true;
    if (mStartRequested) {
        mStartRequested = false;
        start();
    }
}

// Drops the old buffer before anything else, so without framebuffer support mRenderBuffer is null
// and not a stale buffer.
void ParallaxPuppetShow::_setupRenderBuffer(int width, int height)
{
    mRenderBuffer = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    if (!Platform::oes().hasFramebufferObject() || !Ostra::GraphicsGL::getExtensions()->framebufferObject) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_WARN,
                              "ParallaxPuppetShow: no framebuffer objects; camera quads stay empty\n");
        return;
    }
    // Held at 1 before the cast, because a negative int would turn into a huge unsigned size.
    mRenderBuffer = Ostra::createRenderTexture2D(static_cast<unsigned>(std::max(1, width)),
                                                 static_cast<unsigned>(std::max(1, height)),
                                                 Ostra::RenderTexture2D::BF_RGBA4444);
}

// Makes the buffer again at its old size, which is read out before _setupRenderBuffer drops the
// object that holds it. A show that had none asks for one of 512 by 512.
void ParallaxPuppetShow::recreateGraphicsContext()
{
    if (mRenderBuffer.get()) {
        int const width = mRenderBuffer->getWidth();
        int const height = mRenderBuffer->getHeight();
        mRenderBuffer->invalidate();
        _setupRenderBuffer(width, height);
    } else {
        _setupRenderBuffer(512, 512);
    }
}

// ---------------------------------------------------------------- sections

void ParallaxPuppetShow::_readScene(xmlNode* section)
{
    // The children work in script order: CameraCurves apply to the main camera known at that
    // moment and are ignored when none has been read.
    for (xmlNode* child = section->children; child; child = child->next) {
        if (isElementNamed(child, "Camera")) {
            _readCamera(child);
        } else if (isElementNamed(child, "CameraCurves")) {
            _readCameraCurves(child);
        } else if (isElementNamed(child, "RenderBuffer")) {
            _readRenderBuffer(child);
        } else if (isElementNamed(child, "Duration")) {
            float value = 0.0f;
            if (readFloat(child, "value", value)) {
                mDuration = value;
            } else {
                skipped(child, "value");
            }
        }
    }
}

// Size wins over height, and height over width; an unusable winner is logged and the next is not
// tried. A single side is completed with the aspect: height 600 on a 1024 by 768 screen gives 800
// by 600.
void ParallaxPuppetShow::_readCamera(xmlNode* node)
{
    std::string name = "CAMERA";
    readText(node, "name", name);
    float const aspect = readAspect(node, screenAspect());

    SceneCamera record;
    Vector2 position;
    if (readPair(node, "pos", position)) {
        record.mCamera.setPosition(position);
    }
    // A negative side is a mirrored view; only sizes that are not numbers keep the default.
    Vector2 size;
    float height = 0.0f;
    float width = 0.0f;
    if (hasAttribute(node, "size")) {
        if (readPair(node, "size", size)) {
            record.mCamera.setSize(size);
        } else {
            skipped(node, "size");
        }
    } else if (hasAttribute(node, "height")) {
        if (readFloat(node, "height", height)) {
            record.mCamera.setSize(Vector2(aspect * height, height));
        } else {
            skipped(node, "height");
        }
    } else if (hasAttribute(node, "width")) {
        // The quotient is tested because an aspect of 0 passes readAspect but gives no finite
        // height.
        if (readFloat(node, "width", width) && std::isfinite(width / aspect)) {
            record.mCamera.setSize(Vector2(width, width / aspect));
        } else {
            skipped(node, "width");
        }
    }
    record.mAnimHeight = record.mCamera.getSize().Y;

    auto found = mCameras.find(name);
    if (found == mCameras.end()) {
        found = mCameras.emplace(name, record).first;
    } else {
        // The entry stays where it is (a main camera pointer to it stays
        // valid); the curves of the record it replaces go with it.
        delete found->second.mAnimations;
        found->second = record;
    }
    SceneCamera& stored = found->second;
    // The controller gets the address of the camera in the map, because the local record is gone
    // after this method.
    stored.mController.initCamera(&stored.mCamera);
    // The attribute's presence counts, whatever its value, and a later camera that has it takes
    // the place of an earlier one.
    if (hasAttribute(node, "isMainCamera")) {
        mMainCamera = &stored;
    }
}

// All three paths are read before anything is deleted, so an incomplete node leaves the curves
// already there in use.
void ParallaxPuppetShow::_readCameraCurves(xmlNode* node)
{
    if (mMainCamera == nullptr) {
        return;
    }
    std::string paths[3];
    char const* const names[3] = {"pos_x", "pos_y", "height"};
    for (int i = 0; i < 3; ++i) {
        if (!readText(node, names[i], paths[i])) {
            skipped(node, names[i]);
            return;
        }
    }
    delete mMainCamera->mAnimations;
    mMainCamera->mAnimations = new Ostra::AnimationManager();
    Ostra::Animation* animation = mMainCamera->mAnimations->createAnimation("CAMERA");
    float* const targets[3] = {&mMainCamera->mAnimX, &mMainCamera->mAnimY, &mMainCamera->mAnimHeight};
    for (int i = 0; i < 3; ++i) {
        auto* track = new Ostra::NumericAnimationTrack();
        // The tracks write straight into the fields of the stored camera, so that map entry must
        // keep its address; _readCamera assigns over it in place.
        track->setTarget(targets[i]);
        // The curve may still be loading when this returns, which is why _doneLoading checks the
        // length.
        track->loadCurve(paths[i]);
        animation->addNumericTrack(track);
    }
}

// The percent values are plain factors: 0.5 on a 1024 wide screen with a scale factor of 2 gives a
// width of 1024, and the height follows from the aspect. The width attribute wins over the height
// one. With neither, the screen size is used without scale or aspect.
void ParallaxPuppetShow::_readRenderBuffer(xmlNode* node)
{
    float const aspect = readAspect(node, 1.0f);
    float const scale = Ostra::PlatformManager::getInstancePtr()->mScaleFactor;
    Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float percent = 0.0f;
    float width = screen.X;
    float height = screen.Y;
    if (readFloat(node, "sizeByScreenWidthPercent", percent)) {
        width = percent * screen.X * scale;
        height = width / aspect;
    } else if (readFloat(node, "sizeByScreenHeightPercent", percent)) {
        height = percent * screen.Y * scale;
        width = aspect * height;
    }
    _setupRenderBuffer(bufferSide(width), bufferSide(height));
}

void ParallaxPuppetShow::_readElements(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (isElementNamed(child, "Element")) {
            _readElement(child);
        }
    }
}

// Collects an element's attributes and stores the element only at the end, so one that is refused
// leaves no entry behind. Optional attributes that are absent or unreadable keep the default set
// before the read.
void ParallaxPuppetShow::_readElement(xmlNode* node)
{
    std::string typeName;
    std::string name;
    if (!readText(node, "type", typeName)) {
        skipped(node, "type");
        return;
    }
    // The name becomes the sprite's or skeleton's node name, which has a fixed room.
    if (!readText(node, "name", name) || name.size() >= static_cast<size_t>(Ostra::PCSNode::NODE_NAME_LENGTH)) {
        skipped(node, "name");
        return;
    }
    ShowElement element;
    element.mType = _stringToElementType(typeName);
    Vector2 position(0.0f, 0.0f);
    readPair(node, "pos", position);
    float angle = 0.0f;
    readFloat(node, "angle", angle);
    angle *= kDegreesToRadians;
    Vector2 scale(1.0f, 1.0f);
    readPair(node, "scale", scale);
    float depth = 0.0f;
    readFloat(node, "depth", depth);
    element.mDepth = depth;
    readInt(node, "layer_bias", kMaxLayerBias, element.mLayerBias);
    element.mVisible = hasAttribute(node, "visible") ? Ostra::XML::parseBool(node, "visible") : true;

    // A camera quad gets no scene node, only a camera name and its corners, so _doneLoading sets
    // no layer for it.
    if (element.mType == ET_CAMERA_QUAD) {
        std::string points;
        if (!readText(node, "camera", element.mCameraName)) {
            skipped(node, "camera");
            return;
        }
        if (!readText(node, "quadPoints", points)) {
            skipped(node, "quadPoints");
            return;
        }
        std::vector<std::string> parts = Ostra::StringHelper::split(points, ';');
        // Expects four corners as "x y;x y;x y;x y". Another number of parts leaves the corners as
        // ShowElement sets them; a single unreadable corner becomes (0, 0).
        if (parts.size() == 4) {
            for (int i = 0; i < 4; ++i) {
                Vector2 corner(0.0f, 0.0f);
                readPairText(parts[static_cast<size_t>(i)], corner);
                element.mQuadPoints[i] = corner;
            }
        }
    } else if (element.mType == ET_SKELETON) {
        std::string skeletonFile;
        std::string animFile;
        std::string sceneName;
        if (!readText(node, "skeletonFile", skeletonFile) || !readText(node, "animFile", animFile) ||
            !readText(node, "sceneName", sceneName)) {
            skipped(node, "skeletonFile, animFile or sceneName");
            return;
        }
        element.mActor = new Ostra::SkeletonActor();
        element.mActor->loadSkeletonWithAnimationDescriptions(name, skeletonFile, animFile);
        element.mActor->init(position, sceneName, scale, false);
        // Here mNode is borrowed from the actor, whereas a sprite's mNode belongs to the element;
        // the destructor tells the two apart by mType.
        element.mNode = element.mActor->getSkeleton();
    } else {
        // Null when the node has neither a spriteFile nor a spriteImage. The element is still
        // stored, so code that uses mNode must test it first.
        element.mNode = makeSprite(node, name, position, angle, scale);
    }
    mElements.emplace(name, element);
}

Ostra::Sprite* ParallaxPuppetShow::makeSprite(xmlNode* node, std::string const& name, Vector2 position, float angle,
                                              Vector2 scale)
{
    std::string spriteFile;
    std::string spriteImage;
    if (readText(node, "spriteFile", spriteFile)) {
        // The y scale is negated because the show's camera has y up: a scale of (2, 3) becomes (2,
        // -3).
        auto* sprite = new Ostra::Sprite(name, position, angle, Vector2(scale.X, -scale.Y), 0);
        sprite->loadFromXML(spriteFile, Ostra::SharedPtr<Ostra::Callback>());
        return sprite;
    }
    if (!readText(node, "spriteImage", spriteImage)) {
        return nullptr;
    }
    Ostra::SharedPtr<Ostra::Texture> texture = Ostra::TextureManager::getManager()->getTexture(
        spriteImage, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    Vector2 frame;
    if (!readPair(node, "size", frame)) {
        // The show's camera has y up: a negative height shows the picture upright.
        Vector2 const content = texture->getContentSize();
        // A 200 by 100 picture gets a frame of (200, -100). A size from the script is used as
        // written, so it has to carry its own sign.
        frame = Vector2(content.X, -content.Y);
    }
    auto* sprite = new Ostra::Sprite(name, texture, position, frame, angle, "IDLE", 0);
    sprite->setLocalScale(scale);
    return sprite;
}

void ParallaxPuppetShow::_readCameraMoves(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (!isElementNamed(child, "CameraMove")) {
            continue;
        }
        CameraMove move;
        float time = 0.0f;
        if (!readFloat(child, "time", time) || !readText(child, "cameraName", move.mCameraName) ||
            !readPair(child, "startPos", move.mStartPos) || !readFloat(child, "duration", move.mDuration)) {
            skipped(child, "time, cameraName, startPos or duration");
            continue;
        }
        // The end begins as a copy of the start, so a move without an endPos stays in place.
        move.mEndPos = move.mStartPos;
        readPair(child, "endPos", move.mEndPos);
        if (readFloat(child, "startHeight", move.mStartHeight)) {
            // Must come before endHeight is read, or it would overwrite that value. A startHeight
            // alone thus keeps the height constant.
            move.mEndHeight = move.mStartHeight;
        }
        readFloat(child, "endHeight", move.mEndHeight);
        mCameraMoves.emplace(time, move);
    }
}

void ParallaxPuppetShow::_readTransitions(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (!isElementNamed(child, "Transition")) {
            continue;
        }
        TransitionData data;
        float time = 0.0f;
        std::string type;
        if (!readFloat(child, "time", time) || !readText(child, "type", type) ||
            !readFloat(child, "duration", data.mDuration)) {
            skipped(child, "time, type or duration");
            continue;
        }
        data.mType = _stringToTransitionType(type);
        Ostra::XML::parsePropertyList(child, data.mProperties);
        // A caption needs its text; without one the transition runs captionless.
        if (data.mProperties.keyExists(Ostra::Transition::tk_fontName) &&
            !data.mProperties.keyExists(Ostra::Transition::tk_fontText)) {
            skipped(child, "fontText");
            // Only the font name goes; the other properties and the transition itself are kept.
            data.mProperties.removeValueForKey(Ostra::Transition::tk_fontName);
        }
        mTransitions.emplace(time, data);
    }
}

void ParallaxPuppetShow::_readChoreography(xmlNode* section)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (isElementNamed(child, "ElementAnimation")) {
            _readElementAnimation(child);
        }
    }
}

// Builds one animation for one element. The child nodes are first gathered into a sprite track, a
// cue track or a pair of movement curves, and what was gathered is attached at the end. The
// element must have been read before; an unknown name is ignored without a log line.
void ParallaxPuppetShow::_readElementAnimation(xmlNode* node)
{
    std::string animationName;
    std::string elementName;
    if (!readText(node, "name", animationName) || !readText(node, "element", elementName)) {
        skipped(node, "name or element");
        return;
    }
    ShowElement* element = findElement(elementName);
    if (element == nullptr) {
        return;
    }
    // Made on first use and shared by all animations of the element; the destructor deletes it.
    if (element->mAnimations == nullptr) {
        element->mAnimations = new Ostra::AnimationManager();
    }
    Ostra::Animation* animation = element->mAnimations->createAnimation(animationName);

    Ostra::SkeletonActorCueAnimationTrack* cueTrack = nullptr;
    Ostra::SpriteAnimationTrack* spriteTrack = nullptr;
    // At most one of the two tracks is made, and a camera quad or an element without a node gets
    // none, hence the null tests further down.
    if (element->mType == ET_SKELETON && element->mActor) {
        cueTrack = new Ostra::SkeletonActorCueAnimationTrack(element->mActor);
    } else if (element->mType == ET_SPRITE && element->mNode) {
        spriteTrack = new Ostra::SpriteAnimationTrack(static_cast<Ostra::Sprite*>(element->mNode));
    }
    Ostra::SharedPtr<Ostra::Curve> curveX(new Ostra::LinearCurve());
    Ostra::SharedPtr<Ostra::Curve> curveY(new Ostra::LinearCurve());
    int movements = 0;

    for (xmlNode* child = node->children; child; child = child->next) {
        if (isElementNamed(child, "SpriteAnimation")) {
            if (element->mType != ET_SPRITE) {
                Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR,
                                      "ERROR!  SpriteAnimation event added to an element that is not a sprite! (%s)\n",
                                      elementName.c_str());
                continue;
            }
            float time = 0.0f;
            std::string anim;
            if (!readFloat(child, "time", time) || !readText(child, "anim", anim) || !hasAttribute(child, "loop")) {
                skipped(child, "time, anim or loop");
                continue;
            }
            if (spriteTrack) {
                spriteTrack->addSpriteAnimationEvent(time, anim, Ostra::XML::parseBool(child, "loop"), 0.0f, false);
            }
        } else if (isElementNamed(child, "Movement")) {
            float time = 0.0f;
            float duration = 0.0f;
            Vector2 start;
            Vector2 end;
            if (!readFloat(child, "time", time) || !readPair(child, "startPos", start) ||
                !readPair(child, "endPos", end) || !readFloat(child, "duration", duration)) {
                skipped(child, "time, startPos, endPos or duration");
                continue;
            }
            // Two finite floats can still add up to infinity, for example 3e38 + 3e38.
            if (!std::isfinite(time + duration)) {
                skipped(child, "duration");
                continue;
            }
            // Keys that do not come after the previous ones are refused (and logged) by the curves.
            curveX->addCurveKey(Ostra::CurveKey(time, start.X, 0.0f, 0.0f, 0));
            // Each movement offers two keys to each curve: going from (0, 0) to (10, 5) at time 2
            // with a duration of 3 gives x keys 0 at 2 and 10 at 5, and y keys 0 and 5 at the same
            // times.
            curveX->addCurveKey(Ostra::CurveKey(time + duration, end.X, 0.0f, 0.0f, 0));
            curveY->addCurveKey(Ostra::CurveKey(time, start.Y, 0.0f, 0.0f, 0));
            curveY->addCurveKey(Ostra::CurveKey(time + duration, end.Y, 0.0f, 0.0f, 0));
            ++movements;
        } else if (isElementNamed(child, "SkeletonAnimation")) {
            if (element->mType != ET_SKELETON) {
                Ostra::Logger::printf(
                    "ZKF", Ostra::Logger::SV_ERROR,
                    "ERROR!  SkeletonAnimation event added to an element that is not a skeleton! (%s)\n",
                    elementName.c_str());
                continue;
            }
            float time = 0.0f;
            if (!readFloat(child, "time", time)) {
                skipped(child, "time");
                continue;
            }
            std::string type;
            // A pause needs nothing but its time, so it is handled before the attributes that a
            // playing cue requires.
            if (readText(child, "type", type) && Ostra::StringHelper::toLower(type) == "pause") {
                if (cueTrack) {
                    cueTrack->addAnimationPauseEvent(time);
                }
                continue;
            }
            std::string anim;
            int mode = 0;
            // The range test makes the cast to AnimationPlaybackMode below valid; a mode outside
            // it drops the cue and is not replaced by a default.
            if (!readText(child, "anim", anim) || !readInt(child, "mode", 1000, mode) || mode < Ostra::APM_ONCE ||
                mode > Ostra::APM_PINGPONG) {
                skipped(child, "anim or mode");
                continue;
            }
            int loops = -1;
            readInt(child, "loops", INT_MAX, loops);
            bool const immediatePause = Ostra::XML::parseBool(child, "immediatePause");
            bool const crossFade = hasAttribute(child, "crossFade") ? Ostra::XML::parseBool(child, "crossFade") : true;
            std::string sound;
            readText(child, "soundState", sound);
            sound = Ostra::StringHelper::toLower(sound);
            // An absent or unknown sound state falls back to SOUND_ALL.
            Ostra::SkeletonActor::AnimationSoundState soundState = Ostra::SkeletonActor::SOUND_ALL;
            if (sound == "once") {
                soundState = Ostra::SkeletonActor::SOUND_FIRST_RUN;
            } else if (sound == "off") {
                soundState = Ostra::SkeletonActor::SOUND_NONE;
            }
            float offset = 0.0f;
            readFloat(child, "offset", offset);
            if (cueTrack) {
                cueTrack->addAnimationEvent(time, anim, static_cast<Ostra::AnimationPlaybackMode>(mode), loops,
                                            immediatePause, crossFade, soundState, offset);
            }
        }
    }

    // The tangents are computed once all keys are in, since they may depend on neighbouring keys.
    // Without a node there is nothing to move, and the curves are released by their SharedPtr.
    if (movements > 0 && element->mNode) {
        curveX->computeTangents();
        curveY->computeTangents();
        auto* nodeTrack = new Ostra::NodeAnimationTrack(element->mNode);
        nodeTrack->setCurve(Ostra::NodeTrackLocalPos(), curveX, curveY);
        animation->addNodeTrack(nodeTrack);
    }
    if (spriteTrack) {
        animation->addSpriteTrack(spriteTrack);
    }
    if (cueTrack) {
        animation->addSkeletonActorCueTrack(cueTrack);
    }
}

// Serves three sections with one loop, and kind must match the section: 0 for animation cues, 1
// for colours, anything else for visibility. Cues keep the element's name as text and do not look
// it up here, so they may stand before the Elements section.
void ParallaxPuppetShow::_readCues(xmlNode* section, int kind)
{
    for (xmlNode* child = section->children; child; child = child->next) {
        if (!isElementNamed(child, "Cue")) {
            continue;
        }
        float time = 0.0f;
        std::string element;
        if (!readFloat(child, "time", time) || !readText(child, "element", element)) {
            skipped(child, "time or element");
            continue;
        }
        if (kind == 0) {
            AnimationCue cue;
            cue.mElement = element;
            if (!readText(child, "name", cue.mAnimation)) {
                skipped(child, "name");
                continue;
            }
            mAnimationCues.emplace(time, cue);
        } else if (kind == 1) {
            std::string color;
            if (!readText(child, "color", color)) {
                skipped(child, "color");
                continue;
            }
            ColorCue cue;
            cue.mElement = element;
            cue.mColor = Ostra::Color::parseColorFromString(color);
            // Full alpha whatever the script gives, so the stored colour is opaque.
            cue.mColor.A = 255;
            mColorCues.emplace(time, cue);
        } else {
            // A cue without the attribute is refused, so its absence is not taken for a value.
            if (!hasAttribute(child, "visible")) {
                skipped(child, "visible");
                continue;
            }
            VisibilityCue cue;
            cue.mElement = element;
            cue.mVisible = Ostra::XML::parseBool(child, "visible");
            mVisibilityCues.emplace(time, cue);
        }
    }
}

}  // namespace Tarrow
