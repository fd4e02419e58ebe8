// Construction, definition-file loading, sprites, world shapes, drawing and
// shape queries of the earlier game's base level object.
#include "earlier_game/objects/KesselInteractiveObject.h"

#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselWorld.h"
#include "game/objects/ObjectDefinitionText.h"
#include "game/objects/PolygonGeometry.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Ostra::Color;
using Ostra::FileManager;
using Ostra::Logger;
using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::Sprite;
using Ostra::Vector2;
using ObjectDefinitionText::floatAttribute;

namespace Kessel {

int InteractiveObject::sVacuumStagger = 0;

namespace {

char const* const kTag = "KSO";
constexpr float kDegreesToRadians = 0.017453292f;

// The collision response pushes particles out along each edge's normal, its
// direction turned a quarter to the left, which faces out of a shape listed
// clockwise (y up). A shape listed the other way round would pull particles
// in through its edges: its points are reversed, the first kept first.
// Returns whether they were.
bool orientOutward(std::vector<Vector2>& polygon)
{
    // Twice the signed area by the shoelace sum, positive for an anticlockwise listing with y up.
    // The square (0,0), (1,0), (1,1), (0,1) gives 2 and is reordered to (0,0), (0,1), (1,1),
    // (1,0).
    double twiceArea = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        Vector2 const& a = polygon[i];
        Vector2 const& b = polygon[(i + 1) % polygon.size()];
        twiceArea += double(a.X) * double(b.Y) - double(b.X) * double(a.Y);
    }
    // Written as a negation so that a NaN sum also leaves the points alone. An empty list sums to
    // 0 and returns here, which keeps begin() + 1 below valid.
    if (!(twiceArea > 0.0)) {
        return false;
    }
    std::reverse(polygon.begin() + 1, polygon.end());
    return true;
}

bool hasAttribute(xmlNode* node, char const* name)
{
    std::string ignored;
    return Ostra::XML::getAttributeText(node, name, ignored);
}

// One Sprite element, checked before anything is made of it.
struct SpriteElement {
    std::string filename;
    Vector2 offset;
    float angleDegrees = 0.0f;
    // The size the sprite should have in the object's units; _spriteLoaded divides it by the frame
    // size to get a scale.
    Vector2 gridSize;
    bool background = false;
    // Kept apart from the value, so that a definition that says nothing about visibility leaves
    // the sprite's own flag untouched.
    bool hasVisible = false;
    bool visible = true;
    // The animation a foreground sprite is put into before its frame is measured.
    std::string sizeRefAnim = "test";
};

bool readSpriteElement(xmlNode* node, SpriteElement& element)
{
    float pos[2];
    float grid[2];
    // All four attributes are required. On failure the element may be partly filled, so the caller
    // must discard it.
    if (!Ostra::XML::getAttributeText(node, "filename", element.filename) || element.filename.empty() ||
        !floatAttribute(node, "pos", 2, pos) || !floatAttribute(node, "angle", 1, &element.angleDegrees) ||
        !floatAttribute(node, "gridSize", 2, grid)) {
        return false;
    }
    element.offset = Vector2(pos[0], pos[1]);
    element.gridSize = Vector2(grid[0], grid[1]);
    element.background = hasAttribute(node, "isBackground") && Ostra::XML::parseBool(node, "isBackground");
    element.hasVisible = hasAttribute(node, "visible");
    element.visible = Ostra::XML::parseBool(node, "visible");
    Ostra::XML::getAttributeText(node, "sizeRefAnim", element.sizeRefAnim);
    return true;
}

void deleteSprites(InteractiveObject* owner, std::vector<InteractiveObject::SpriteInfo>& sprites)
{
    for (InteractiveObject::SpriteInfo& info : sprites) {
        if (info.sprite != nullptr) {
            // A sprite is unlinked before it is deleted, so the node keeps no pointer to it; one
            // that has been given another parent is not removed from this owner.
            if (info.sprite->getParent() == owner) {
                owner->removeChild(info.sprite);
            }
            delete info.sprite;
        }
    }
    // Emptying the list leaves no deleted pointers behind for a later walk over it.
    sprites.clear();
}

}  // namespace

// Derived constructors run after this one and replace mObjectType with their own. No definition is
// read here: the object has neither shapes nor sprites until init has been called and its file has
// arrived.
InteractiveObject::InteractiveObject(Vector2 position, float angle, Vector2 scale, bool on, bool interactive)
    : Ostra::DrawableNode(),
      mWorld(nullptr),
      mObjectType(OT_BASE),
      mDead(false),
      mShapesDirty(false),
      mInteractive(interactive),
      mOn(on),
      mDraggable(false),
      mDragging(false),
      mDragMoved(false),
      mPulse(true),
      mVelocity(0.0f, 0.0f),
      mAngularVelocity(0.0f),
      mLastAngle(0.0f),
      mStartAngle(0.0f),
      mUserValue(0),
      mGravityScale(0.0f),
      mGravityDirection(0.0f, -1.0f),
      mVelDamping(0.99f),
      mOmegaDamping(0.99f),
      mIgnoreInEditorObjectSelect(false),
      mConstraintType(CONSTRAINT_NONE),
      mPathClosed(false),
      mMotorOn(false),
      mMotorOnCount(0),
      mMotorPingPong(false),
      mMotorCommand(-1),
      mMotorWaiting(false),
      mMotorT(0.0f),
      mMotorRate(0.0f),
      mMotorEase(EASE_NONE),
      mMotorStartAngle(0.0f),
      mMotorEndAngle(0.0f),
      mMotorDirection(1),
      mGearIndex(-1),
      mPinBaseAngle(0.0f),
      mPinAngle(0.0f),
      mPinMinAngle(0.0f),
      mPinMaxAngle(0.0f),
      mMaxDragVelocity(KesselConstants::INTERACTIVE_OBJECT_MAX_DRAG_VEL),
      mVacuumShape(-1),
      mVacuumMinAngle(-45.0f),
      mVacuumMaxAngle(45.0f),
      mVacuumMaxD(8.0f),
      mVacuumForce(20.0f),
      mVacuumMaxForce(50.0f),
      mVacuumBaseAngle(0.0f),
      mVacuumOn(false),
      mVacuumBlows(false),
      mVacuumCenterOffsetA(0.0f, 0.0f),
      mVacuumCenterOffsetB(0.0f, 0.0f),
      mVacuumFriction(0.005f),
      mVacuumRaycastOffset(0.0f),
      mVacuumOcclusionCountdown(0),
      mVacuumNumRaycasts(10),
      mVacuumArcCount(0),
      mVacuumMouthCount(0),
      mVacuumFadeTime(0.0f),
      mWindZoneScrollTime(0.0f),
      mWindZoneScrollBase(0.8f),
      mWindZoneScrollMax(2.0f),
      mWindZoneUScale(0.0325f),
      mWindZoneVScale(0.0325f),
      mTimerIndex(0),
      mTimerElapsed(0.0f),
      mPendingLoads(0),
      mDegreesPerSecond(0.0f),
      mSpinDirection(1.0f),
      mBaseAngle(0.0f),
      mMaxRelativeAngle(0.0f),
      mSwitchBehavior(SWITCH_NONE),
      mClearMaterialGrid(false),
      mMute(false),
      mFluidsCollide(true),
      mPopsBalloons(false),
      mPlatinumType(3),
      mLoadFailed(false),
      mLoadState(LOAD_NEW),
      mShapesBuilt(false),
      mShapeAngle(0.0f),
      mLifeline(this)
{
    mAABB.clear();
    // Inside a constructor these calls reach this class's own setters, which mark the shapes as
    // dirty.
    setLocalPosition(position);
    setLocalAngle(angle);
    setLocalScale(scale);
    mLastPosition = getWorldPosition();
    mLastAngle = getLocalAngle();
    mImpactPosition = mLastPosition;
    // The angle given at construction is kept as the start and base angle as well, so later turns
    // do not lose it.
    mStartAngle = mLastAngle;
    mBaseAngle = mLastAngle;
    // The motor sound is delivered through _gotSE, so code using mMotorSound must allow for it not
    // being there yet.
    Ostra::SoundManager::getInstancePtr()->newSoundFromGroup(
        kMotorSoundGroup, mLifeline.makeCallback(&InteractiveObject::_gotSE), PropertyList());
}

InteractiveObject::~InteractiveObject()
{
    // The object owns the sprites in both lists. Pointers that derived classes keep to them, such
    // as IcyHot's glow and body, are borrowed and must not be deleted there.
    deleteSprites(this, mBackgroundSprites);
    deleteSprites(this, mForegroundSprites);
}

void InteractiveObject::_gotSE(void* data)
{
    auto* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (loaded != nullptr && loaded->group == kMotorSoundGroup) {
        mMotorSound = loaded->instance;
    }
}

// --- Transform -------------------------------------------------------------------

void InteractiveObject::setLocalPosition(Vector2 const& position)
{
    Ostra::DrawableNode::setLocalPosition(position);
    // The shapes are only marked here and rebuilt by the next _updateGlobalShape, so several
    // changes in a row cost one rebuild.
    mShapesDirty = true;
}

void InteractiveObject::setLocalScale(Vector2 const& scale)
{
    Ostra::DrawableNode::setLocalScale(scale);
    mShapesDirty = true;
}

void InteractiveObject::setLocalAngle(float const& angle)
{
    Ostra::DrawableNode::setLocalAngle(angle);
    mShapesDirty = true;
}

// --- Loading -----------------------------------------------------------------------

void InteractiveObject::init(std::string file, PropertyList const& properties, SharedPtr<Ostra::Callback> done)
{
    // An object loads once: finished and failed ones are refused too, since their state has also
    // left LOAD_NEW.
    if (mLoadState != LOAD_NEW) {
        Logger::printf(kTag, Logger::SV_WARN, "Object: '%s' is already loading; '%s' ignored\n", mFileName.c_str(),
                       file.c_str());
        return;
    }
    // State, callback, count and name are all set before the read starts, because _initFileLoaded
    // tests the state and would throw away the contents if the answer came first.
    mLoadState = LOAD_WAITING;
    mLoadedCallback = done;
    mPendingLoads = 0;
    mFileName = file;
    FileManager::getInstancePtr()->readFile(file, mLifeline.makeReadCallback(&InteractiveObject::_initFileLoaded),
                                            properties, FileManager::PP_USE_TAGS);
}

void InteractiveObject::_initFileLoaded(void* data)
{
    auto* read = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    char* buffer = read != nullptr ? read->buffer : nullptr;
    if (read != nullptr) {
        // Clearing the pointer takes the buffer over from the reader, so each path below must free
        // it exactly once.
        read->buffer = nullptr;  // ours from here on
    }
    if (mLoadState != LOAD_WAITING) {
        delete[] buffer;  // abandoned before the file came
        return;
    }
    if (buffer == nullptr) {
        Logger::missingContent(kTag, "object definition", mFileName.c_str());
        _reportLoad(false);
        return;
    }
    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(buffer, read->length, "InteractiveObject", document);
    delete[] buffer;
    if (root == nullptr) {
        Logger::printf(kTag, Logger::SV_ERROR, "Object: '%s' is not an object definition\n", mFileName.c_str());
        _reportLoad(false);
        return;
    }

    // The file's own count keeps sprites that answer at once from finishing
    // the object before its defaults and the level's properties are in.
    mPendingLoads += 1;
    // The elements are handled in the order of the file. Defaults listed ahead of the Sprites
    // element therefore reach setProperties while the sprite lists are still empty, and overrides
    // must cope with that.
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (Ostra::XML::isElement(child, "Shapes")) {
            _readShapes(child);
        } else if (Ostra::XML::isElement(child, "Sprites")) {
            _readSprites(child);
        } else if (Ostra::XML::isElement(child, "DefaultProperties")) {
            PropertyList defaults;
            Ostra::XML::parsePropertyList(child, defaults);
            setProperties(defaults);
        }
    }
    // A derived class reads its own elements here, after the defaults and before the level's
    // properties. The document is freed right after, so it must copy what it needs and keep no
    // node pointers.
    _initFromXML(document, root);
    xmlFreeDoc(document);
    // The level's list comes last so that its values win over the definition's defaults.
    setProperties(read->userData);
    // Gives back the count taken for the file itself. If no sprite is outstanding, this call
    // finishes the load.
    _loadPartDone();
}

void InteractiveObject::_readShapes(xmlNode* shapes)
{
    for (xmlNode* shape = shapes->children; shape != nullptr; shape = shape->next) {
        if (!Ostra::XML::isElement(shape, "Shape")) {
            continue;
        }
        std::vector<Vector2> polygon;
        if (ObjectDefinitionText::readPolygon(shape, polygon) > 0) {
            Logger::printf(kTag, Logger::SV_WARN, "Object: '%s': Point without a usable pos skipped\n",
                           mFileName.c_str());
        }
        if (orientOutward(polygon)) {
            Logger::printf(kTag, Logger::SV_WARN,
                           "Object: '%s': shape %d is listed anticlockwise (its edge normals face in); "
                           "its points are taken in reverse order\n",
                           mFileName.c_str(), int(mLocalShapes.size()));
        }
        // The shape is added even if it has few or no points, so that indices keep matching the
        // order in the file; mVacuumShape and the warning above both count on that.
        mLocalShapes.push_back(polygon);
        // The world list grows along with the local one, and the update below replaces this copy
        // with transformed points.
        mWorldShapes.push_back(polygon);
    }
    mShapesDirty = true;
    _updateGlobalShape(false);
}

void InteractiveObject::_readSprites(xmlNode* sprites)
{
    // Elements are gathered first and sprites made afterwards, so the number of usable ones is
    // known before any load starts. A rejected element never enters the count, which would
    // otherwise wait for an answer that cannot come.
    std::vector<SpriteElement> elements;
    for (xmlNode* node = sprites->children; node != nullptr; node = node->next) {
        if (!Ostra::XML::isElement(node, "Sprite")) {
            continue;
        }
        SpriteElement element;
        if (!readSpriteElement(node, element)) {
            Logger::printf(kTag, Logger::SV_WARN,
                           "Object: '%s': Sprite needs filename, pos, angle and gridSize; skipped\n",
                           mFileName.c_str());
            continue;
        }
        elements.push_back(element);
    }
    // Counted before the first sprite starts: one that answers at once must
    // not see a count the later ones have not joined yet.
    mPendingLoads += int(elements.size());
    for (SpriteElement const& element : elements) {
        Sprite* sprite = new Sprite("IO_Sprite", Vector2(0.0f, 0.0f), 0.0f, Vector2(1.0f, 1.0f), 0);
        // The grid size is passed as the scale for now, and the file's degrees become radians.
        addSprite(sprite, element.offset, element.angleDegrees * kDegreesToRadians, element.gridSize,
                  !element.background, element.sizeRefAnim);
        if (element.hasVisible) {
            sprite->visible = element.visible;
        }
        // The load starts last: its answer may come at once, and _spriteLoaded finds the sprite
        // only if addSprite has already listed it.
        sprite->loadFromXML(element.filename, mLifeline.makeCallback(&InteractiveObject::_spriteLoaded));
    }
}

// The object takes the sprite over and deletes it in its destructor. The angle is in radians, and
// the size is stored as the local scale.
void InteractiveObject::addSprite(Sprite* sprite, Vector2 offset, float angle, Vector2 size, bool foreground,
                                  std::string const& sizeRefAnim)
{
    // Linked first: a node's world values follow only local changes made after linking.
    addChild(sprite);
    sprite->setLocalPosition(offset);
    sprite->setLocalAngle(angle);
    sprite->setLocalScale(size);
    // The flag starts as false so that _spriteLoaded accepts the first answer for this sprite.
    SpriteInfo const info{sprite, false, sizeRefAnim};
    if (foreground) {
        mForegroundSprites.push_back(info);
    } else {
        mBackgroundSprites.push_back(info);
    }
}

void InteractiveObject::_spriteLoaded(void* data)
{
    // The data points to a Sprite pointer, not to the sprite itself.
    Sprite* sprite = data != nullptr ? *static_cast<Sprite**>(data) : nullptr;
    // Answers that arrive after the load was given up are ignored; their parts are no longer being
    // counted.
    if (sprite == nullptr || mLoadState != LOAD_WAITING) {
        return;
    }
    bool found = false;
    for (bool foreground : {true, false}) {
        for (SpriteInfo& info : foreground ? mForegroundSprites : mBackgroundSprites) {
            // Skipping sprites already marked as loaded makes a repeated answer harmless: it would
            // otherwise divide the scale a second time and lower the count once too often.
            if (info.sprite != sprite || info.loaded) {
                continue;
            }
            info.loaded = true;
            found = true;
            // The animation must be set before the frame is measured, since the frame size depends
            // on it. Background sprites are measured in whatever animation they have.
            if (foreground && !info.sizeRefAnim.empty()) {
                sprite->setAnimation(info.sizeRefAnim);
            }
            // The scale holds the grid size until now; a frame size of 0 (a
            // sprite without animations) keeps it rather than dividing by zero.
            Vector2 const grid = sprite->getLocalScale();
            Vector2 const frame = sprite->getCurrentSize();
            // Afterwards frame size times scale equals the grid size: a width of 4 over a frame of
            // 128 gives a scale of 0.03125.
            sprite->setLocalScale(Vector2(frame.X != 0.0f ? grid.X / frame.X : grid.X,
                                          frame.Y != 0.0f ? grid.Y / frame.Y : grid.Y));
            _spriteHasLoaded(sprite);
        }
    }
    // Called after the loops, because finishing the load runs _initFinished and the loaded
    // callback, and either could change the lists being walked.
    if (found) {
        _loadPartDone();
    }
}

void InteractiveObject::_loadPartDone()
{
    mPendingLoads -= 1;
    // Only the part that brings the count to 0 goes on, and only while the load is still being
    // waited for, so success is reported once.
    if (mPendingLoads != 0 || mLoadState != LOAD_WAITING) {
        return;
    }
    // The order matters: shapes are rebuilt from the final transform, the vacuum is then set up on
    // them, the derived class finishes with both in place, and the report comes last. The rebuild
    // is forced because the bounds of an object without shapes depend on sprite sizes, which can
    // change without the transform changing.
    _updateGlobalShape(true);
    _buildVaccuum();
    _initFinished();
    _reportLoad(true);
}

void InteractiveObject::abandonLoad()
{
    // Does nothing before init or after the load has ended, so a finished object cannot be turned
    // into a failed one.
    if (mLoadState != LOAD_WAITING) {
        return;
    }
    Logger::printf(kTag, Logger::SV_ERROR, "Object: '%s' still waits for %d part(s) of its load; given up\n",
                   mFileName.c_str(), mPendingLoads);
    // This moves the state out of LOAD_WAITING, which is what makes late file and sprite answers
    // be dropped.
    _reportLoad(false);
}

void InteractiveObject::_reportLoad(bool loaded)
{
    // State and flag are settled before the callback runs, so the receiver already sees the
    // outcome on the object.
    mLoadState = loaded ? LOAD_FINISHED : LOAD_FAILED;
    mLoadFailed = !loaded;
    if (!loaded) {
        mPendingLoads = 0;
    }
    if (mLoadedCallback.get() != nullptr) {
        // Held here: the receiver may drop the object's reference.
        SharedPtr<Ostra::Callback> callback = mLoadedCallback;
        // The parameters live on the stack, so the receiver must copy what it wants to keep.
        LoadedCallbackParameters parameters{this, loaded};
        callback->invoke(&parameters);
    }
}

void InteractiveObject::_initFromXML(xmlDoc*, xmlNode*) {}

void InteractiveObject::_initFinished() {}

void InteractiveObject::_spriteHasLoaded(Sprite*) {}

void InteractiveObject::_updateSpriteTransforms() {}

bool InteractiveObject::isLowTouchPriority() { return false; }

bool InteractiveObject::handleLostTouch() { return true; }

float InteractiveObject::getTouchRadiusSlop() { return KesselConstants::INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS; }

// --- World shapes ----------------------------------------------------------------------

void InteractiveObject::_transformVertices(std::vector<Vector2> const& local, Vector2 const& position, float angle,
                                           Vector2 const& scale, std::vector<Vector2>& out) const
{
    PolygonGeometry::transform(local, position, angle, scale, out);
}

void InteractiveObject::_updateGlobalShape(bool force)
{
    Vector2 const position = getWorldPosition();
    Vector2 const scale = getWorldScale();
    float const angle = getWorldAngle();
    // The setters do not see a parent being moved, so the world transform is also compared with
    // the one the shapes were last built from. The first call always builds, as mShapesBuilt is
    // still false.
    bool const moved = !mShapesBuilt || position != mShapePosition || scale != mShapeScale || angle != mShapeAngle;
    if (!force && !moved && !mShapesDirty) {
        return;
    }
    mShapesDirty = false;
    mShapesBuilt = true;
    mShapePosition = position;
    mShapeScale = scale;
    mShapeAngle = angle;
    mAABB.clear();
    mWorldShapes.resize(mLocalShapes.size());
    // Between occlusion passes the vacuum's world copy keeps its shortened arc.
    bool const keepArc = mVacuumOn && mVacuumOcclusionCountdown != 0 && !force;
    for (size_t i = 0; i < mLocalShapes.size(); ++i) {
        bool const keep = keepArc && int(i) == mVacuumShape;
        if (!keep) {
            PolygonGeometry::transform(mLocalShapes[i], position, angle, scale, mWorldShapes[i]);
        }
        // The box is gathered from the world points, so a shortened arc that was kept counts at
        // its shortened size.
        for (Vector2 const& p : mWorldShapes[i]) {
            mAABB.expandToInclude(p);
        }
    }
    // With shapes present the box comes from them alone; the sprites below stand in only for an
    // object that has none.
    if (!mLocalShapes.empty()) {
        return;
    }
    for (std::vector<SpriteInfo> const* sprites : {&mBackgroundSprites, &mForegroundSprites}) {
        for (SpriteInfo const& info : *sprites) {
            // Half the drawn size: a frame of 128 at a world scale of 0.03125 is 4 wide, so the
            // box reaches 2 to each side of the centre.
            Vector2 const half = info.sprite->getCurrentSize() * info.sprite->getWorldScale() * 0.5f;
            Vector2 const centre = info.sprite->getWorldPosition();
            mAABB.expandToInclude(centre - half);
            mAABB.expandToInclude(centre + half);
        }
    }
}

// --- Drawing -------------------------------------------------------------------------

void InteractiveObject::draw(Ostra::SpriteBatch* batch) { draw(batch, false, 0.2f); }

void InteractiveObject::drawBackground(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    for (SpriteInfo const& info : mBackgroundSprites) {
        info.sprite->draw(batch);
    }
    // The wind zone goes over the background sprites but is drawn in this pass, separately from
    // the foreground sprites that draw handles.
    if (hasVacuumShape()) {
        _drawWindZone(batch);
    }
    // Debug drawing outlines every shape, the vacuum's included, so the world's separate outline
    // switch matters only without it. An object not yet in a world has a null mWorld.
    if (debug) {
        debugDrawShapes(batch, Color::Red, lineWidth);
        debugDrawConstraints(batch, lineWidth);
    } else if (mWorld != nullptr && mWorld->mDrawVacuumOutlines && hasVacuumShape()) {
        debugDrawShape(unsigned(mVacuumShape), batch, Color::Red, lineWidth);
    }
}

void InteractiveObject::draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    for (SpriteInfo const& info : mForegroundSprites) {
        info.sprite->draw(batch);
    }
    if (debug) {
        debugDrawShapes(batch, Color::Red, lineWidth);
        debugDrawConstraints(batch, lineWidth);
    }
}

void InteractiveObject::drawForeground(Ostra::SpriteBatch*, bool, float) {}

void InteractiveObject::_drawLine(Ostra::SpriteBatch* batch, Vector2 const& a, Vector2 const& b, Color const& colour,
                                  float lineWidth)
{
    // A line is a thin quad centred on the midpoint and turned to the line's direction: from (0,0)
    // to (3,4) it sits at (1.5, 2), 5 long and lineWidth thick.
    Vector2 const d = b - a;
    batch->drawQuadColored((a + b) * 0.5f, std::atan2(d.Y, d.X), Vector2(d.length(), lineWidth), colour);
}

void InteractiveObject::debugDrawShape(unsigned index, Ostra::SpriteBatch* batch, Color const& colour, float lineWidth)
{
    // The unsigned index lets one test cover both ends, as a negative number converted to unsigned
    // becomes too large.
    if (index >= mWorldShapes.size()) {
        return;
    }
    std::vector<Vector2> const& polygon = mWorldShapes[index];
    for (size_t j = 0; j < polygon.size(); ++j) {
        // The modulo joins the last point back to the first, which closes the outline.
        _drawLine(batch, polygon[j], polygon[(j + 1) % polygon.size()], colour, lineWidth);
    }
}

void InteractiveObject::debugDrawShapes(Ostra::SpriteBatch* batch, Color const& colour, float lineWidth)
{
    for (unsigned i = 0; i < mWorldShapes.size(); ++i) {
        debugDrawShape(i, batch, colour, lineWidth);
    }
}

// --- Queries ---------------------------------------------------------------------------

bool InteractiveObject::rayIntersect(Vector2 const& a, Vector2 const& b, float& distance, Vector2& hit)
{
    float const length = (b - a).length();
    float best = length;
    // Without a crossing the caller gets the segment's end b, its full length as the distance, and
    // false.
    hit = b;
    bool found = false;
    for (size_t s = 0; s < mWorldShapes.size(); ++s) {
        // The vacuum's area is not an obstacle, so the ray passes through it.
        if (int(s) == mVacuumShape) {
            continue;
        }
        std::vector<Vector2> const& polygon = mWorldShapes[s];
        size_t const n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            Vector2 crossing;
            float f = 0.0f;
            float g = 0.0f;
            if (!Ostra::VectorTools::lineIntersect(a, b, polygon[i], polygon[(i + 1) % n], crossing, f, g)) {
                continue;
            }
            // The fraction f runs along a to b, so length * f is the distance from a. On a segment
            // of length 10, a crossing at f = 0.3 gives 3 and a later one at 0.6 is ignored. The
            // strict comparison means that a crossing exactly at b does not count as a hit, and
            // that the first of two equal ones is kept.
            if (length * f < best) {
                best = length * f;
                hit = crossing;
                found = true;
            }
        }
    }
    distance = best;
    return found;
}

Vector2 InteractiveObject::getSpriteWorldSizeAt(int index) const
{
    // Tested before the casts below, which would turn a negative index into a huge one.
    if (index < 0) {
        return Vector2(0.0f, 0.0f);
    }
    Sprite* sprite = nullptr;
    // The background list answers first, and the foreground list is asked with the same index only
    // when the background one is too short. With one background and three foreground sprites, 0
    // means the background sprite and 2 the third foreground one.
    if (size_t(index) < mBackgroundSprites.size()) {
        sprite = mBackgroundSprites[size_t(index)].sprite;
    } else if (size_t(index) < mForegroundSprites.size()) {
        sprite = mForegroundSprites[size_t(index)].sprite;
    }
    if (sprite == nullptr) {
        return Vector2(0.0f, 0.0f);
    }
    return sprite->getCurrentSize() * sprite->getWorldScale();
}

bool InteractiveObject::hasVacuumShape() const
{
    // The marker kVacuumRequested is not a real index and is ruled out by name. The bounds test
    // uses the world shapes because drawing indexes those.
    return mVacuumShape >= 0 && mVacuumShape != kVacuumRequested && size_t(mVacuumShape) < mWorldShapes.size();
}

}  // namespace Kessel
