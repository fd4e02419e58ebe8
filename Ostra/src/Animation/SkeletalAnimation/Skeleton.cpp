/*
 * Builds a skeleton of bones and sprites from an XML file and runs it. A load request waits in
 * mCallbackMap until its file has been read; the tree is then built, placed as the request asked
 * and handed to the callback. Bones and sprites hang in the scene graph and are also indexed by
 * name, and sprites by layer as well, so the indexes and the tree have to change together. The
 * animations come from a second file and go to the animation manager, which update drives.
 */
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"

#include "Ostra/Animation/ContentAttributes.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PropertyList.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cctype>

namespace Ostra {

// Requests whose file has not been handled yet, shared by all skeletons because the load starts
// before there is an object. The key is the path, with a number added when that path was already
// waiting.
std::multimap<std::string, SharedPtr<Callback>> Skeleton::mCallbackMap;

namespace {

float const kDegToRad = 0.017453292f;

// Local position, scale and angle from a bone's or sprite's attributes, set
// through the node's setters; absent attributes leave the values as they are.
void readLocalTransform(xmlNode* element, Node* node)
{
    using namespace ContentAttributes;
    Vector2 value;
    if (readVector2(element, "localPos", value)) {
        node->setLocalPosition(value);
    }
    if (readVector2(element, "localScale", value)) {
        node->setLocalScale(value);
    }
    float angle = 0.0f;
    // Degrees win when both attributes are present; 90 becomes about 1.5708. The radian value is
    // read only if the degree one is missing or unreadable.
    if (readFloat(element, "localAngleDeg", angle)) {
        node->setLocalAngle(angle * kDegToRad);
    } else if (readFloat(element, "localAngleRad", angle)) {
        node->setLocalAngle(angle);
    }
}

// Loads of `path` still waiting: keys `path` and `path` followed by digits.
int loadsInFlight(std::string const& path)
{
    int count = 0;
    // The keys are sorted, so those that begin with the path stand together and the walk can stop
    // at the first that does not.
    for (auto it = Skeleton::mCallbackMap.lower_bound(path);
         it != Skeleton::mCallbackMap.end() && it->first.compare(0, path.size(), path) == 0; ++it) {
        std::string const rest = it->first.substr(path.size());
        // An empty rest counts too, as that is the first request. For "a.xml" the keys "a.xml" and
        // "a.xml1" count, but "a.xml.old" does not.
        bool digits = true;
        for (char c : rest) {
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        }
        count += digits ? 1 : 0;
    }
    return count;
}

}  // namespace

Skeleton::Skeleton(std::string const& name, int type)
    : DrawableNode(name, type), mTint(0, 0, 0, 255), mScreenSpace(false), mLifeline(this)
{
}

// Every bone and sprite in the name maps is owned here. mSpritesByLayer points to the same sprites
// as mSprites, so it is cleared without deleting anything.
Skeleton::~Skeleton()
{
    for (auto& entry : mBones) {
        delete entry.second;
    }
    for (auto& entry : mSprites) {
        delete entry.second;
    }
    mBones.clear();
    mSprites.clear();
    mSpritesByLayer.clear();
    if (!mCurveCollection.empty()) {
        CurveManager::getManager()->unloadCurveCollection(mCurveCollection);
    }
}

void Skeleton::loadSkeletonWithCallback(std::string const& path, SharedPtr<Callback> callback,
                                        Vector2 const& position, float angle, Vector2 const& scale,
                                        std::string const& name)
{
    PropertyList userData;
    int const inFlight = loadsInFlight(path);
    std::string key = path;
    // A second request for "a.xml" while the first still waits gets the key "a.xml1" and carries
    // file_num 1, from which _skeletonHasLoaded builds the same key again.
    if (inFlight > 0) {
        key += StringHelper::intToStr(inFlight);
        userData.setValueForKey("file_num", Property(inFlight));
    }
    userData.setValueForKey("pos", Property(position));
    userData.setValueForKey("angle", Property(angle));
    userData.setValueForKey("name", Property(name));
    userData.setValueForKey("scale", Property(scale));
    // Entered before the read is started, because the handler gives up on a request it cannot find
    // here.
    mCallbackMap.insert(std::make_pair(key, callback));
    FileManager::getInstancePtr()->readFile(path, makeCallback(&Skeleton::_skeletonHasLoaded), userData,
                                            FileManager::PP_USE_TAGS);
}

// Handles a finished read for a static request: all it knows about the caller comes from the user
// data and mCallbackMap. It frees the buffer on each path that received one.
void Skeleton::_skeletonHasLoaded(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (params->buffer == nullptr) {
        // The request stays: its caller has no failure path.
        Logger::missingContent("Ostra", "skeleton", params->path.c_str());
        return;
    }
    PropertyList const& request = params->userData;
    std::string key = params->path;
    if (request.keyExists("file_num")) {
        key += request["file_num"].asString();
    }
    auto entry = mCallbackMap.find(key);
    if (entry == mCallbackMap.end()) {
        delete[] params->buffer;
        params->buffer = nullptr;
        return;
    }

    xmlDoc* document = nullptr;
    xmlNode* root = XML::loadDocMemory(params->buffer, params->length, "Skeleton", document);
    // When the root is missing or no skeleton can be made, the callback is not called, but the
    // request is still removed below.
    Skeleton* skeleton = root != nullptr ? createFromXmlNode(root) : nullptr;
    if (skeleton != nullptr) {
        // Placed before the callback runs, so the receiver gets a skeleton that already has its
        // name and transform.
        _placeAsRequested(skeleton, request);
        SharedPtr<Callback> callback = entry->second;
        // The receiver gets the address of the pointer and takes the skeleton over; nothing here
        // deletes it afterwards.
        callback->invoke(&skeleton);
    }
    if (document != nullptr) {
        xmlFreeDoc(document);
    }
    // Loads the callback started went in under other keys; this entry is
    // still where it was.
    mCallbackMap.erase(entry);
    delete[] params->buffer;
    params->buffer = nullptr;
}

void Skeleton::_placeAsRequested(Skeleton* skeleton, PropertyList const& request)
{
    if (request.keyExists("name")) {
        std::string const name = request["name"].asString();
        // A name that is too long is logged, and the skeleton keeps the one from its file.
        if (ContentAttributes::isValidNodeName(name)) {
            skeleton->setName(name);
        } else {
            Logger::printf("Ostra", Logger::SV_ERROR, "skeleton name '%s' too long; kept '%s'\n", name.c_str(),
                           skeleton->getName());
        }
    }
    if (request.keyExists("pos")) {
        skeleton->setLocalPosition(request["pos"].asVector2());
    }
    if (request.keyExists("angle")) {
        skeleton->setLocalAngle(request["angle"].asFloat());
    }
    if (request.keyExists("scale")) {
        skeleton->setLocalScale(request["scale"].asVector2());
    }
}

// Returns a new skeleton that belongs to the caller, or null when the element or a usable name is
// missing. Animations are requested through a separate read.
Skeleton* Skeleton::createFromXmlNode(xmlNode* element)
{
    using namespace ContentAttributes;
    if (element == nullptr) {
        return nullptr;
    }
    std::string name;
    if (!readText(element, "name", name) || !isValidNodeName(name)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "a skeleton without a usable name skipped\n");
        return nullptr;
    }
    auto* skeleton = new Skeleton(name, kNodeType);
    std::string path;
    if (readText(element, "curveCollection", path) && !path.empty()) {
        // Before the animations, so that their curve paths find the curves.
        skeleton->mCurveCollection = path;
        CurveManager::getManager()->loadCurveCollection(path, SharedPtr<Callback>());
    }
    // The bones and sprites are built before the animation file is asked for, since each animation
    // is created against this skeleton.
    skeleton->_buildChildren(element, nullptr);
    if (readText(element, "animations", path) && !path.empty()) {
        skeleton->loadAnimationsFromXml(path);
    }
    return skeleton;
}

// Walks one level of the file; _buildBone calls it again for the level below. A null parent means
// the children are roots, and elements other than bones and sprites are passed over.
void Skeleton::_buildChildren(xmlNode* element, Bone* parent)
{
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (ContentAttributes::isElement(child, "Bone")) {
            _buildBone(child, parent);
        } else if (ContentAttributes::isElement(child, "Sprite")) {
            _buildSprite(child, parent);
        }
    }
}

void Skeleton::_buildBone(xmlNode* element, Bone* parent)
{
    std::string name;
    if (!ContentAttributes::readText(element, "name", name) || !ContentAttributes::isValidNodeName(name)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "skeleton '%s': a bone without a usable name skipped\n",
                       getName());
        return;
    }
    auto* bone = new Bone(name, Bone::kNodeType);
    // Linked before its children are built, because addChildBone and addSpriteAsChildToBone accept
    // only a parent that already belongs to this skeleton.
    bool const linked = parent != nullptr ? addChildBone(parent, bone) : addRootBone(bone);
    if (!linked) {
        // A refused bone is in no index and has no parent, so it must be freed here. Everything
        // below it in the file is skipped with it.
        delete bone;
        return;
    }
    _buildChildren(element, bone);
    readLocalTransform(element, bone);
}

void Skeleton::_buildSprite(xmlNode* element, Bone* parent)
{
    using namespace ContentAttributes;
    std::string name;
    std::string path;
    int layer = 0;
    if (parent == nullptr || !readText(element, "name", name) || !isValidNodeName(name) ||
        !readText(element, "relativePath", path) || !readInt(element, "localLayer", layer)) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "skeleton '%s': a sprite outside a bone or without name, relativePath or localLayer "
                       "skipped\n",
                       getName());
        return;
    }
    // The same tests as in addSpriteAsChildToBone, made before the sprite exists. That call can
    // then not refuse it, which is why its result is not looked at.
    if (!_nameIsFree(name, false) || mSpritesByLayer.count(layer) != 0) {
        Logger::printf("Ostra", Logger::SV_ERROR, "skeleton '%s': sprite '%s' or its layer %d taken; skipped\n",
                       getName(), name.c_str(), layer);
        return;
    }
    auto* sprite = new Sprite(name, Vector2(0.0f, 0.0f), 0.0f, Vector2(1.0f, 1.0f), 0);
    sprite->loadFromXML(path, SharedPtr<Callback>());
    addSpriteAsChildToBone(parent, sprite, layer);
    readLocalTransform(element, sprite);
}

bool Skeleton::_nameIsFree(std::string const& name, bool bone) const
{
    // Bones and sprites have separate names: a bone and a sprite may both be called "arm", but two
    // bones may not.
    return bone ? mBones.count(name) == 0 : mSprites.count(name) == 0;
}

// Ownership passes to the skeleton only when the result is true; after false the caller still has
// the bone.
bool Skeleton::addRootBone(Bone* bone)
{
    if (bone == nullptr || !_nameIsFree(bone->getName(), true)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "skeleton '%s': bone '%s' refused (missing or name taken)\n",
                       getName(), bone != nullptr ? bone->getName() : "");
        return false;
    }
    addChild(bone);
    bone->setSkeleton(this);
    mBones[bone->getName()] = bone;
    return true;
}

// Like addRootBone, but the parent must already be linked to this very skeleton. A bone of another
// skeleton would put the new one into a tree that this destructor does not manage.
bool Skeleton::addChildBone(Bone* parent, Bone* bone)
{
    if (parent == nullptr || parent->getSkeleton() != this || bone == nullptr ||
        !_nameIsFree(bone->getName(), true)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "skeleton '%s': bone '%s' refused (parent or name)\n", getName(),
                       bone != nullptr ? bone->getName() : "");
        return false;
    }
    parent->addChild(bone);
    bone->setSkeleton(this);
    mBones[bone->getName()] = bone;
    return true;
}

// Each local layer holds one sprite, because mSpritesByLayer keeps a single pointer per layer. As
// with bones, a refused sprite stays with the caller.
bool Skeleton::addSpriteAsChildToBone(Bone* bone, Sprite* sprite, int localLayer)
{
    if (bone == nullptr || bone->getSkeleton() != this || sprite == nullptr ||
        !_nameIsFree(sprite->getName(), false) || mSpritesByLayer.count(localLayer) != 0) {
        Logger::printf("Ostra", Logger::SV_ERROR, "skeleton '%s': sprite '%s' refused (bone, name or layer %d)\n",
                       getName(), sprite != nullptr ? sprite->getName() : "", localLayer);
        return false;
    }
    bone->addChild(sprite);
    mSprites[sprite->getName()] = sprite;
    mSpritesByLayer[localLayer] = sprite;
    return true;
}

Bone* Skeleton::getBone(std::string const& name) const
{
    auto it = mBones.find(name);
    return it == mBones.end() ? nullptr : it->second;
}

Sprite* Skeleton::getSprite(std::string const& name) const
{
    auto it = mSprites.find(name);
    return it == mSprites.end() ? nullptr : it->second;
}

Node* Skeleton::getNode(std::string const& name) const
{
    // Where a bone and a sprite share a name, the bone is returned.
    if (Bone* bone = getBone(name)) {
        return bone;
    }
    return getSprite(name);
}

void Skeleton::loadAnimationsFromXml(std::string const& path)
{
    FileManager::getInstancePtr()->readFile(path, mLifeline.makeReadCallback(&Skeleton::_animationsRead),
                                            PropertyList(), FileManager::PP_USE_TAGS);
}

void Skeleton::_animationsRead(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (params->buffer == nullptr) {
        Logger::missingContent("Ostra", "animation", params->path.c_str());
        return;
    }
    xmlDoc* document = nullptr;
    xmlNode* root = XML::loadDocMemory(params->buffer, params->length, "Animations", document);
    delete[] params->buffer;
    params->buffer = nullptr;
    if (root == nullptr) {
        return;
    }
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (!ContentAttributes::isElement(child, "Animation")) {
            continue;
        }
        // An element that yields no animation is left out. When two share a name, addAnimation
        // lets the later one replace the earlier.
        if (Animation* animation = Animation::createAnimationFromXmlNode(child, this)) {
            mAnimationManager.addAnimation(animation);
        }
    }
    xmlFreeDoc(document);
}

void Skeleton::update(float dt)
{
    for (auto& entry : mSprites) {
        entry.second->update(dt);
    }
    mAnimationManager.update(dt);
}

void Skeleton::draw(SpriteBatch* batch)
{
    // Goes through the layer index and not the name index, so the names of the sprites have no say
    // in the drawing order.
    for (auto& entry : mSpritesByLayer) {
        entry.second->draw(batch);
    }
}

void Skeleton::setLayer(int layer)
{
    DrawableNode::setLayer(layer);
    // All sprites get the same layer; their order among themselves stays with the keys of
    // mSpritesByLayer.
    for (auto& entry : mSprites) {
        entry.second->setLayer(layer);
    }
}

void Skeleton::setColor(Color const& color)
{
    mTint = color;
    for (auto& entry : mSprites) {
        entry.second->colour = color;
    }
}

void Skeleton::setScreenSpace(bool screenSpace)
{
    Vector2 const scale = getLocalScale();
    // Only a positive Y scale is negated, so asking twice does not turn the skeleton back: (1, 1)
    // becomes (1, -1) and then stays.
    if (screenSpace && scale.Y > 0.0f) {
        setLocalScale(Vector2(scale.X, -scale.Y));
    }
    mScreenSpace = screenSpace;
    // The animation tracks write angles on every step and need the flag to mirror them.
    mAnimationManager.setFlipped(screenSpace);
    for (auto& entry : mSprites) {
        entry.second->flipped = screenSpace;
    }
}

}  // namespace Ostra
