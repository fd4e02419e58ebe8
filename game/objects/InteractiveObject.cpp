// Construction, definition-file loading, the default-property query, sprites,
// drawing and destruction of the base level object; the table of kinds.
#include "game/objects/InteractiveObject.h"
#include "game/objects/ObjectDefinitionText.h"

#include "game/world/TC.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using Ostra::Color;
using Ostra::FileManager;
using Ostra::Logger;
using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::Sprite;
using Ostra::Vector2;
using ObjectDefinitionText::floatAttribute;

namespace Tarrow {

// The row order is a rule: objectKindInfo uses a kind's number as the index, so a row must stand
// at the position its kind has (Generator 8, IcyHot 9, Grate 19). Type names are written in lower
// case because objectKindFromTypeName lowers only the text it is given. The two flags match the
// active and interactive values that the Grate and IcyHot constructors pass to the base.
ObjectKindInfo const kObjectKinds[kObjectKindCount] = {
    {KIND_ALGAE_HIDER, "algaehider", "AlgaeHider", false, false},
    {KIND_PLAIN, "", "InteractiveObject", true, false},
    {KIND_BOMB, "bomb", "Bomb", true, false},
    {KIND_COLLECTIBLE, "collectible", "Collectible", false, true},
    {KIND_DOOR, "door", "Door", false, false},
    {KIND_FAN, "fan", "Fan", false, false},
    {KIND_FLOATER, "floater", "Floater", true, false},
    {KIND_FLUID_CONVERTER, "fluidconverter", "FluidConverter", false, false},
    {KIND_GENERATOR, "generator", "Generator", false, false},
    {KIND_ICY_HOT, "icyhot", "IcyHot", false, false},
    {KIND_PORTAL, "portal", "Portal", false, false},
    {KIND_SPOUT, "spout", "Spout", true, false},
    {KIND_STAR, "star", "StarSeed", true, false},
    {KIND_SWITCH, "switch", "Switch", false, false},
    {KIND_TEMPERATURE_BALL, "temperatureball", "TemperatureBall", true, false},
    {KIND_TEMPERATURE_RAY, "temperatureray", "TemperatureRay", true, false},
    {KIND_WATER_BALLOON, "waterballoon", "WaterBalloon", true, false},
    {KIND_MIRROR, "mirror", "Mirror", true, false},
    {KIND_MIRROR_STOPPER, "mirror_stopper", "MirrorStopper", true, false},
    {KIND_GRATE, "grate", "Grate", true, false},
    {KIND_PIPE, "pipe", "Pipe", true, false},
    {KIND_PUFFKIN_VACUUM, "puffkinvacuum", "PuffkinVacuum", true, false},
};

// Text that matches no row falls through to the plain kind, so a misspelt type yields a plain
// object instead of an error.
ObjectKind objectKindFromTypeName(std::string const& typeName)
{
    std::string const lower = Ostra::StringHelper::toLower(typeName);
    if (lower.empty()) {
        return KIND_PLAIN;
    }
    for (ObjectKindInfo const& info : kObjectKinds) {
        if (lower == info.typeName) {
            return info.kind;
        }
    }
    return KIND_PLAIN;
}

ObjectKindInfo const& objectKindInfo(int kind)
{
    if (kind < 0 || kind >= kObjectKindCount) {
        return kObjectKinds[KIND_PLAIN];
    }
    return kObjectKinds[kind];
}

namespace {

char const* const kTag = "Tarrow";
float const kDegreesToRadians = 0.017453292f;

// One Sprite element, checked before anything is made of it.
struct SpriteElement {
    std::string filename;
    Vector2 offset;
    float angleDegrees = 0.0f;
    Vector2 gridSize;
    InteractiveObject::DrawLayer layer = InteractiveObject::DRAW_LAYER_BACK;
    bool background = false;
    // Tells an absent "visible" attribute from a given one; without it the sprite keeps the
    // visibility it was constructed with.
    bool hasVisible = false;
    bool visible = true;
};

// Filename, pos, angle and gridSize are required; if one is missing or unreadable the result is
// false and the element may be half filled, so the caller must drop it. The remaining attributes
// are optional: an unknown drawLayer leaves the back layer, and isBackground counts only when it
// is present.
bool readSpriteElement(xmlNode* node, SpriteElement& element)
{
    float pos[2];
    float grid[2];
    if (!Ostra::XML::getAttributeText(node, "filename", element.filename) || !floatAttribute(node, "pos", 2, pos) ||
        !floatAttribute(node, "angle", 1, &element.angleDegrees) || !floatAttribute(node, "gridSize", 2, grid)) {
        return false;
    }
    element.offset = Vector2(pos[0], pos[1]);
    element.gridSize = Vector2(grid[0], grid[1]);
    std::string layer;
    if (Ostra::XML::getAttributeText(node, "drawLayer", layer)) {
        layer = Ostra::StringHelper::toLower(layer);
        if (layer == "mid") {
            element.layer = InteractiveObject::DRAW_LAYER_MID;
        } else if (layer == "front") {
            element.layer = InteractiveObject::DRAW_LAYER_FRONT;
        }
    }
    std::string ignored;
    element.background = Ostra::XML::getAttributeText(node, "isBackground", ignored) &&
                      Ostra::XML::parseBool(node, "isBackground");
    element.hasVisible = Ostra::XML::getAttributeText(node, "visible", ignored);
    element.visible = Ostra::XML::parseBool(node, "visible");
    return true;
}

// Answers one getDefaultProperties request; each request has its own, so two
// requests for one path each get their own answer.
class DefaultPropertiesRequest : public Ostra::Callback {
public:
    DefaultPropertiesRequest(std::string path, SharedPtr<Ostra::Callback> answer)
        : Callback(nullptr), mPath(std::move(path)), mAnswer(answer)
    {
    }

    // Parses the definition, gathers the properties of its DefaultProperties elements and hands
    // them to the caller without building an object. The answer lives on this stack, so the
    // receiver must copy what it wants to keep. A document that parses counts as loaded even if it
    // holds no DefaultProperties; the list is then empty.
    void invoke(void* data) override
    {
        auto* read = static_cast<FileManager::ReadFileCallbackParameters*>(data);
        InteractiveObject::DefaultPropertiesCallbackParameters answer{mPath, PropertyList(), false};
        if (read->buffer != nullptr) {
            xmlDoc* document = nullptr;
            xmlNode* root = Ostra::XML::loadDocMemory(read->buffer, read->length, "InteractiveObject", document);
            if (root != nullptr) {
                for (xmlNode* child = root->children; child != nullptr; child = child->next) {
                    if (Ostra::XML::isElement(child, "DefaultProperties")) {
                        Ostra::XML::parsePropertyList(child, answer.properties);
                    }
                }
                xmlFreeDoc(document);
                answer.loaded = true;
            }
        }
        // The receiver of a read frees its buffer. delete[] accepts null, so a failed read needs
        // no branch, and clearing the pointer keeps others from using the freed memory.
        delete[] read->buffer;
        read->buffer = nullptr;
        // Answered on failure too: a caller waiting for the object (the
        // editor's paste or track) must learn that none will come.
        if (mAnswer.get() != nullptr) {
            mAnswer->invoke(&answer);
        }
    }

private:
    std::string mPath;
    SharedPtr<Ostra::Callback> mAnswer;
};

}  // namespace

// Leaves the object plain and unloaded; a derived constructor sets mType in its body, after this
// one has run. The file is read only by init, because loading calls virtual methods such as
// setProperties and _initFinished, which cannot reach the derived class while the base is being
// constructed.
InteractiveObject::InteractiveObject(Vector2 position, float angle, Vector2 scale, bool active, bool interactive)
    : Node("InteractiveObject", -1),
      mWorld(nullptr),
      mType(KIND_PLAIN),
      mDead(false),
      mInteractive(interactive),
      mActive(active),
      mDraggable(false),
      mTouched(false),
      mTouchMoved(false),
      mAngularVelocity(0.0f),
      mLastAngle(0.0f),
      mGravityScale(0.0f),
      mGravityDirection(0.0f, -1.0f),
      mVelDamping(0.99f),
      mOmegaDamping(0.99f),
      mIgnoreInEditorObjectSelect(false),
      mConstraintType(CONSTRAINT_NONE),
      mMotorOnCount(0),
      mMotorRunning(false),
      mMotorPingPong(false),
      mMotorCommand(-1),
      mMotorWaiting(false),
      mMotorProgress(0.0f),
      mMotorRate(1.0f),
      mMotorStartAngle(0.0f),
      mMotorEndAngle(0.0f),
      mMotorDirection(1),
      mGearIndex(-1),
      mPathIsClosed(false),
      mPinBaseAngle(0.0f),
      mPinAngle(0.0f),
      mPinMinAngle(0.0f),
      mPinMaxAngle(0.0f),
      mMaxDragVelocity(TC::INTERACTIVE_OBJECT_MAX_DRAG_VEL),
      mVacuumShape(-1),
      mVacuumMinAngle(-45.0f),
      mVacuumMaxAngle(45.0f),
      mVacuumMaxD(8.0f),
      mVacuumForce(20.0f),
      mVacuumMaxForce(50.0f),
      mVacuumBaseAngle(0.0f),
      mVacuumOn(false),
      mVacuumBlows(false),
      mVacuumFriction(0.005f),
      mVacuumRaycastOffset(0.0f),
      mOcclusionCountdown(0),
      mMatterShapeActive(false),
      mMatterShapeIndex(-1),
      mVacuumRayCount(0),
      mVacuumMouthPoints(0),
      mSwitchTime(0.0f),
      mElapsed(0.0f),
      mWindSpeedMin(0.8f),
      mWindSpeedMax(2.0f),
      mWindUScale(0.0325f),
      mWindVScale(0.0325f),
      mTimerIndex(0),
      mTimerTime(0.0f),
      mPendingLoads(0),
      mMotorAngularSpeed(0.0f),
      mMotorFactor(1.0f),
      mBaseAngle(0.0f),
      mMaxRelativeAngle(0.0f),
      mSwitchBehavior(SWITCH_PLAIN),
      mClearMaterialGrid(false),
      mMute(false),
      mPulse(true),
      mFluidsCollide(true),
      mPopsBalloons(false),
      mLoadState(LOAD_NEW),
      mShapesCurrent(false),
      mShapeAngle(0.0f),
      mLifeline(this)
{
    mBounds.clear();
    setLocalPosition(position);
    setLocalAngle(angle);
    setLocalScale(scale);
    mLastPosition = getWorldPosition();
    mLastAngle = getLocalAngle();
    mBaseAngle = getLocalAngle();
    // Asked for last, so an answer that comes at once finds every field set. Until _gotSE stores
    // the instance, mSound is empty and its users must check for that.
    Ostra::SoundManager::getInstancePtr()->newSoundFromGroup(
        kMotorSoundGroup, mLifeline.makeCallback(&InteractiveObject::_gotSE), PropertyList());
}

// Sprites and pump nodes are owned here. Each one that has a parent is taken out of it before
// deletion, so the node tree keeps no pointer to freed memory.
InteractiveObject::~InteractiveObject()
{
    _deleteSprites(mBackgroundSprites);
    _deleteSprites(mForegroundSprites);
    for (std::vector<PumpInfo>* pumps : {&mForegroundPumps, &mBackgroundPumps}) {
        for (PumpInfo const& pump : *pumps) {
            if (pump.node->getParent() != nullptr) {
                pump.node->getParent()->removeChild(pump.node);
            }
            delete pump.node;
        }
        pumps->clear();
    }
}

void InteractiveObject::_gotSE(void* data)
{
    auto* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (loaded->group == kMotorSoundGroup) {
        mSound = loaded->instance;
    }
}

// --- Loading -----------------------------------------------------------------

void InteractiveObject::init(std::string path, PropertyList const& instanceProperties,
                             SharedPtr<Ostra::Callback> loaded)
{
    // An object loads once: a second call is refused even after a failure, and the callback passed
    // with it is never invoked.
    if (mLoadState != LOAD_NEW) {
        Logger::printf(kTag, Logger::SV_WARN, "InteractiveObject: '%s' is already initialised; '%s' ignored\n",
                       mFileName.c_str(), path.c_str());
        return;
    }
    // State, callback, counter and name are set before the read starts, since the read may answer
    // at once. The instance properties travel with the request and come back as userData.
    mLoadState = LOAD_LOADING;
    mLoadedCallback = loaded;
    mPendingLoads = 0;
    mFileName = path;
    FileManager::getInstancePtr()->readFile(path, mLifeline.makeReadCallback(&InteractiveObject::_initFileLoaded),
                                            instanceProperties, FileManager::PP_USE_TAGS);
}

// Runs the load in a fixed order: the file's elements in the order they stand, then the derived
// class's _initFromXML, then the instance properties, which come last so that they override the
// file's defaults. DefaultProperties may stand before Sprites, so setProperties must cope with
// sprite lists that are still empty.
void InteractiveObject::_initFileLoaded(void* data)
{
    auto* read = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (read->buffer == nullptr) {
        Logger::missingContent(kTag, "object definition", mFileName.c_str());
        _failLoading();
        return;
    }
    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(read->buffer, read->length, "InteractiveObject", document);
    // Freed before the root is tested so that both outcomes release it; the tree walked below no
    // longer needs it.
    delete[] read->buffer;
    read->buffer = nullptr;
    if (root == nullptr) {
        _failLoading();  // the XML reader has said why
        return;
    }

    // The walk holds one count of its own, so sprites that load at once cannot
    // finish the object before its defaults and instance properties are in.
    // A file without sprites therefore completes too.
    mPendingLoads += 1;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (Ostra::XML::isElement(child, "DefaultProperties")) {
            PropertyList defaults;
            Ostra::XML::parsePropertyList(child, defaults);
            setProperties(defaults);
        } else if (Ostra::XML::isElement(child, "Shapes")) {
            _readShapes(child);
        } else if (Ostra::XML::isElement(child, "Sprites")) {
            _readSprites(child);
        }
    }
    _initFromXML(document, root);
    // _initFromXML must copy what it needs, since the nodes die here.
    xmlFreeDoc(document);
    setProperties(read->userData);
    // Gives back the walk's own count. With two sprites the counter reaches 3; if both load at
    // once it falls to 1 and this call finishes the object, otherwise the last sprite to arrive
    // does.
    _loadStepDone();
}

void InteractiveObject::_readShapes(xmlNode* shapes)
{
    for (xmlNode* shape = shapes->children; shape != nullptr; shape = shape->next) {
        if (!Ostra::XML::isElement(shape, "Shape")) {
            continue;
        }
        std::vector<Vector2> polygon;
        if (ObjectDefinitionText::readPolygon(shape, polygon) > 0) {
            Logger::printf(kTag, Logger::SV_WARN, "InteractiveObject: '%s': Point without a usable pos skipped\n",
                           mFileName.c_str());
        }
        // The shape is added even when points were skipped, so the shape numbers still follow the
        // file's order.
        addShape(polygon);
    }
}

void InteractiveObject::_readSprites(xmlNode* sprites)
{
    std::vector<SpriteElement> elements;
    for (xmlNode* node = sprites->children; node != nullptr; node = node->next) {
        if (!Ostra::XML::isElement(node, "Sprite")) {
            continue;
        }
        SpriteElement element;
        if (!readSpriteElement(node, element)) {
            Logger::printf(kTag, Logger::SV_WARN,
                           "InteractiveObject: '%s': Sprite needs filename, pos, angle and gridSize; skipped\n",
                           mFileName.c_str());
            continue;
        }
        elements.push_back(element);
    }
    // Counted before the first sprite starts loading: one that answers at once
    // must not see a count that the later ones have not joined yet.
    mPendingLoads += int(elements.size());
    for (SpriteElement const& element : elements) {
        Sprite* sprite = new Sprite("IO_Sprite", Vector2(0.0f, 0.0f), 0.0f, Vector2(1.0f, 1.0f), 0);
        // The grid size is parked in the local scale because the frame size is unknown until the
        // sprite has loaded; _spriteLoaded replaces it with the true scale.
        addSprite(sprite, element.offset, element.angleDegrees * kDegreesToRadians, element.gridSize, !element.background,
                  element.layer);
        if (element.hasVisible) {
            sprite->visible = element.visible;
        }
        sprite->loadFromXML(element.filename, mLifeline.makeCallback(&InteractiveObject::_spriteLoaded));
    }
}

void InteractiveObject::_spriteLoaded(void* data)
{
    Sprite* sprite = *static_cast<Sprite**>(data);
    // Every sprite was listed by addSprite before its load began, the lists
    // never shrink, and a sprite answers its load once.
    SpriteInfo* entry = nullptr;
    for (std::vector<SpriteInfo>* list : {&mForegroundSprites, &mBackgroundSprites}) {
        for (SpriteInfo& info : *list) {
            if (info.sprite == sprite && entry == nullptr) {
                entry = &info;
            }
        }
    }
    entry->loaded = true;
    // The sprite's scale holds the grid size until now; a frame size of 0 (no
    // animation) leaves that component as it is rather than dividing by zero.
    Vector2 const grid = sprite->getLocalScale();
    Vector2 const frame = sprite->getCurrentSize();
    // A grid of 4 by 2 over a frame of 128 by 64 gives a scale of 0.03125 both ways, so the frame
    // is drawn 4 by 2 in size.
    sprite->setLocalScale(Vector2(frame.X != 0.0f ? grid.X / frame.X : grid.X,
                                  frame.Y != 0.0f ? grid.Y / frame.Y : grid.Y));
    // Called before the count drops, so the hook has seen each sprite of the file by the time
    // _initFinished runs.
    _spriteHasLoaded(sprite);
    _loadStepDone();
}

// Each sprite load, and the walk itself, ends here once. The state test makes sure that only a
// load still in progress can finish, so _initFinished is not run for a failed object.
void InteractiveObject::_loadStepDone()
{
    mPendingLoads -= 1;
    if (mPendingLoads == 0 && mLoadState == LOAD_LOADING) {
        _finishLoading();
    }
}

// World shapes are brought up to date first, then the vacuum is built, so _initFinished of a
// derived class can use both. mLoadState still reads LOAD_LOADING inside that hook.
void InteractiveObject::_finishLoading()
{
    _updateGlobalShape(true);
    _buildVaccuum();
    _initFinished();
    mLoadState = LOAD_COMPLETE;
    // Last: the receiver may mark or hand the object on.
    if (mLoadedCallback.get() != nullptr) {
        LoadedCallbackParameters parameters{this, true};
        // The copy keeps the callback alive for the length of the call even if the receiver
        // deletes this object, and no member is touched afterwards.
        SharedPtr<Ostra::Callback> callback = mLoadedCallback;
        callback->invoke(&parameters);
    }
}

// Ends the load without _initFinished: the object is marked dead and the waiting caller is told
// with false, so it does not wait for ever.
void InteractiveObject::_failLoading()
{
    mLoadState = LOAD_FAILED;
    mPendingLoads = 0;
    mDead = true;
    _updateGlobalShape(true);
    if (mLoadedCallback.get() != nullptr) {
        LoadedCallbackParameters parameters{this, false};
        SharedPtr<Ostra::Callback> callback = mLoadedCallback;
        callback->invoke(&parameters);
    }
}

void InteractiveObject::getDefaultProperties(std::string path, SharedPtr<Ostra::Callback> callback)
{
    // The request carries its own path and answer, so no InteractiveObject needs to stay alive
    // while the file is read.
    SharedPtr<Ostra::Callback> request(new DefaultPropertiesRequest(path, callback));
    FileManager::getInstancePtr()->readFile(path, request, PropertyList(), FileManager::PP_USE_TAGS);
}

void InteractiveObject::_initFromXML(xmlDoc*, xmlNode*) {}

void InteractiveObject::_initFinished() {}

void InteractiveObject::_spriteHasLoaded(Sprite*) {}

void InteractiveObject::_updateSpriteTransforms() {}

// --- Sprites -------------------------------------------------------------------

void InteractiveObject::addShape(std::vector<Vector2> polygon)
{
    // The two lists run in parallel: a shape has the same index in both, and its world entry
    // starts as a plain copy until _updateGlobalShape works out the real positions. Clearing
    // mShapesCurrent marks the old result as out of date before that call.
    mLocalShapes.push_back(polygon);
    mWorldShapes.push_back(polygon);
    mShapesCurrent = false;
    _updateGlobalShape(false);
}

void InteractiveObject::addSprite(Sprite* sprite, Vector2 offset, float angle, Vector2 scale, bool foreground,
                                  DrawLayer layer)
{
    // Linked first: a node's world values follow only local changes made after linking.
    addChild(sprite);
    sprite->setLocalPosition(offset);
    sprite->setLocalAngle(angle);
    sprite->setLocalScale(scale);
    SpriteInfo const info{sprite, false, layer};
    if (foreground) {
        // List order is the order in which sprites were added, and derived classes pick them by
        // index (IcyHot uses 0 for its glow and 1 for its body), so entries must not be reordered.
        mForegroundSprites.push_back(info);
    } else {
        mBackgroundSprites.push_back(info);
    }
}

void InteractiveObject::_deleteSprites(std::vector<SpriteInfo>& sprites)
{
    while (!sprites.empty()) {
        Sprite* sprite = sprites.back().sprite;
        sprites.pop_back();
        if (sprite == nullptr) {
            continue;
        }
        if (sprite->getParent() != nullptr) {
            sprite->getParent()->removeChild(sprite);
        }
        delete sprite;
    }
}

void InteractiveObject::removeAllSprites()
{
    _deleteSprites(mBackgroundSprites);
    _deleteSprites(mForegroundSprites);
}

void InteractiveObject::stopSounds()
{
    if (mSound.get() != nullptr && !mMute && mSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mSound->pause();
    }
}

// Matches exact lower-case words only, unlike type names and draw layers; "In" or an empty text
// gives 0.
int InteractiveObject::strToMoveEase(std::string const& text)
{
    if (text == "in") {
        return 1;
    }
    if (text == "out") {
        return 2;
    }
    if (text == "both") {
        return 3;
    }
    return 0;
}

// --- Drawing -------------------------------------------------------------------

void InteractiveObject::_drawOutlines(Ostra::SpriteBatch* batch, Color const& colour, float lineWidth)
{
    for (std::vector<Vector2> const& polygon : mWorldShapes) {
        size_t const n = polygon.size();
        // The modulo closes the polygon: with 4 points the last line runs from 3 to 0. An empty
        // polygon skips the loop, so there is no division by zero.
        for (size_t i = 0; i < n; ++i) {
            batch->drawLineColored(polygon[i], polygon[(i + 1) % n], lineWidth, colour);
        }
    }
    if (mConstraintType == CONSTRAINT_PIN) {
        // Draws three arms from the pin point, at the smallest, largest and current angle, by
        // rotating mPinOffset; the angles are in radians.
        for (float angle : {mPinMinAngle, mPinMaxAngle, mPinAngle}) {
            float const c = std::cos(angle);
            float const s = std::sin(angle);
            Vector2 const arm(mPinOffset.X * c - mPinOffset.Y * s, mPinOffset.X * s + mPinOffset.Y * c);
            batch->drawLineColored(mPinPoint, mPinPoint + arm, lineWidth, colour);
        }
    } else if (mConstraintType == CONSTRAINT_PATH) {
        int const segments = _pathSegmentCount();
        for (int i = 0; i < segments; ++i) {
            batch->drawLineColored(mPath[size_t(i)], mPath[size_t(i + 1) % mPath.size()], lineWidth, colour);
        }
    }
}

// Background sprites appear on their own layer, the wind zone belongs to the back layer and
// outlines to the front one. The debug branch returns early because _drawOutlines already covers
// the vacuum shape, which is one of the world shapes; mVacuumShape is used as an index only after
// _hasVacuumShape has agreed.
void InteractiveObject::drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    for (SpriteInfo const& info : mBackgroundSprites) {
        if (info.layer == layer) {
            info.sprite->draw(batch);
        }
    }
    if (layer == DRAW_LAYER_BACK && _hasVacuumShape()) {
        _drawWindZone(batch);
    }
    if (layer != DRAW_LAYER_FRONT) {
        return;
    }
    if (debug) {
        _drawOutlines(batch, Color::Red, lineWidth);
        return;
    }
    if (_worldShowsVacuumDebug() && _hasVacuumShape()) {
        std::vector<Vector2> const& polygon = mWorldShapes[size_t(mVacuumShape)];
        size_t const n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            batch->drawLineColored(polygon[i], polygon[(i + 1) % n], lineWidth, Color::Red);
        }
    }
}

void InteractiveObject::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    for (SpriteInfo const& info : mForegroundSprites) {
        if (info.layer == layer) {
            info.sprite->draw(batch);
        }
    }
    if (layer == DRAW_LAYER_FRONT && debug) {
        _drawOutlines(batch, Color::Cyan, lineWidth);
    }
}

// Shows the bounds a quarter larger than they are, as four thin quads centred on the edges. A box
// of 4 by 2 is drawn 5 by 2.5, so the lines stand 0.5 out at the sides and 0.25 at top and bottom.
void InteractiveObject::debugDrawAABB(Ostra::SpriteBatch* batch, Color const& colour, float thickness)
{
    Vector2 const centre = mBounds.getCenter();
    float const width = (mBounds.Max.X - mBounds.Min.X) * 1.25f;
    float const height = (mBounds.Max.Y - mBounds.Min.Y) * 1.25f;
    batch->drawQuadColored(centre + Vector2(0.0f, height * 0.5f), 0.0f, Vector2(width, thickness), colour);
    batch->drawQuadColored(centre - Vector2(0.0f, height * 0.5f), 0.0f, Vector2(width, thickness), colour);
    batch->drawQuadColored(centre + Vector2(width * 0.5f, 0.0f), 0.0f, Vector2(thickness, height), colour);
    batch->drawQuadColored(centre - Vector2(width * 0.5f, 0.0f), 0.0f, Vector2(thickness, height), colour);
}

// --- Base reactions of the virtual interface -------------------------------------

void InteractiveObject::objectHasCollided(int, InteractiveObject*) {}

bool InteractiveObject::handleLostTouch() { return true; }

float InteractiveObject::getTouchRadiusSlop() { return TC::INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS; }

// Vacuum rays stop at an object unless its class decides otherwise, as Grate does with its
// collision average.
bool InteractiveObject::shouldOccludeVacuums() { return true; }

void InteractiveObject::notifyObjectDestroyed(InteractiveObject*) {}

}  // namespace Tarrow
