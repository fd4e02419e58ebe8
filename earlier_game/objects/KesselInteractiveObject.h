// Kessel::InteractiveObject — the base of every level object of the earlier
// game: spouts and drains, bobbers, bombs, switches, collectibles, converters,
// hot and cold emitters, floaters, balloons, algae hiders, dirty walls, fans.
//
// An object is a drawable scene-graph node with collision polygons (object
// space in mLocalShapes, world space in mWorldShapes: always the same count
// and sizes, so a shape index names both), sprites (owned, linked as child
// nodes so they follow the object), a merged property list and an object type
// id (ObjectType). Behaviours any kind switches on through properties: a path
// or spin motor with switch behaviours, path and pin constraints, dragging,
// gravity and damping, cyclic timers, and a vacuum (a fan-shaped extra
// polygon, always the last one, that pulls or blows fluid particles).
//
// Definition files (".hs", outside input): XML with root "InteractiveObject",
// children handled in document order:
//   <Shapes><Shape><Point pos="x y"/>...</Shape>...</Shapes>
//   <Sprites><Sprite filename=".." pos="x y" angle="deg" gridSize="w h"
//            isBackground="true" visible="false" sizeRefAnim="anim"/></Sprites>
//   <DefaultProperties><Property name=".." value=".."/>...</DefaultProperties>
// gridSize is the size in object units the sprite's current frame is scaled
// to once it has loaded (foreground sprites are measured in their
// sizeRefAnim animation, default "test"). Points or sprites lacking a
// required attribute are logged and skipped; other elements are ignored and
// kinds read extra ones in _initFromXML.
//
// Loading: construct, set mWorld, then init(file, properties, done). The
// file's defaults are applied, then `properties`; the object finishes when the
// file and every sprite have answered (before or after init returns) and then
// calls done exactly once with a LoadedCallbackParameters* (its first member
// is the object pointer). A definition file that is missing, unreadable, not
// XML or of another root reports loaded = false; so does abandonLoad() on an
// object whose sprites have not all answered (the world calls it when a load
// takes too long). A failed object has mLoadFailed set and is never finished.
// The object may be deleted while its file or sprites are on their way: late
// answers are dropped. Never delete it from inside `done`.
//
// Ownership: the object owns its sprites and the wind-zone arrays; it does
// not own mWorld. The world owns the object, updates it once per fixed step
// (1/60 s), draws it in three passes, routes touches and colliding fluid
// particles to it and deletes it when mDead is set. Angles are radians inside
// the object (properties give degrees). Main thread only.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/DrawableNode.h"
#include "Ostra/Utilities/PropertyList.h"
#include "game/objects/PolygonGeometry.h"

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace Ostra {
class Sprite;
class SpriteBatch;
class SoundEffectInstance;
struct BaseParticle;
}  // namespace Ostra

namespace Kessel {

class Fluids;
class World;
struct ParticleDescription;

// Object type ids (mObjectType), set by each kind's constructor after the
// base constructor. The dirty wall keeps OT_BASE; 8 is given to no kind.
enum ObjectType : int {
    OT_BASE = 0,
    OT_SPOUT = 1,
    OT_BOBBER = 2,
    OT_BOMB = 3,
    OT_SWITCH = 4,
    OT_COLLECTIBLE = 5,
    OT_CONVERTER = 6,
    OT_ICY_HOT = 7,
    OT_FLOATER = 9,
    OT_WATER_BALLOON = 10,
    OT_ALGAE_HIDER = 11,
    OT_FAN = 12,
    OT_Y_SWITCH = 13,
};

class InteractiveObject : public Ostra::DrawableNode, public PolygonGeometry::ShapeSet {
public:
    struct SpriteInfo {
        Ostra::Sprite* sprite;   // owned
        bool loaded;             // false until its file has answered
        std::string sizeRefAnim; // animation made current before measuring (foreground only)
    };

    enum MoveEase : int {
        EASE_NONE = 0,
        EASE_IN = 1,
        EASE_OUT = 2,
        EASE_BOTH = 3,
    };

    enum ConstraintType : int {
        CONSTRAINT_NONE = 0,
        CONSTRAINT_PATH = 1,
        CONSTRAINT_PIN = 2,
    };

    // How setMotorOn drives the motor ("SwitchBehavior"); 1 is never set.
    enum SwitchBehavior : int {
        SWITCH_NONE = 0,
        SWITCH_PAUSE = 2,
        SWITCH_REVERSE = 3,
        SWITCH_GRAVITY = 4,
    };

    struct TimerSetting {
        bool on;
        float duration;  // seconds
    };

    // What `done` of init receives; valid during the call only.
    struct LoadedCallbackParameters {
        InteractiveObject* object;  // first, so the record also reads as an object pointer
        bool loaded;                // false: the file or a sprite failed; the object is unusable
    };

    // What the world's raycast hands the vacuum's filter.
    struct RaycastFilterParameters {
        InteractiveObject* candidate;
        bool skip;  // set to leave the candidate out
    };

    // mVacuumShape of a vacuum requested by the properties but not built yet.
    static constexpr int kVacuumRequested = 999;
    static constexpr int kMotorSoundGroup = 110;
    static constexpr int kImpactSoundGroup = 111;
    // Returned by the closest-point queries when there is nothing to measure.

    // At `position` (world), `angle` (radians), `scale`; `on` and
    // `interactive` are mOn and mInteractive; type OT_BASE; asks the sound
    // manager for the looping motor sound (group 110).
    InteractiveObject(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, bool on, bool interactive);
    // Deletes the sprites; late file and sprite answers are dropped.
    ~InteractiveObject() override;

    InteractiveObject(InteractiveObject const&) = delete;
    InteractiveObject& operator=(InteractiveObject const&) = delete;

    // --- Node transform (each marks the shapes dirty) ---------------------------------

    void setLocalPosition(Ostra::Vector2 const& position) override;
    void setLocalScale(Ostra::Vector2 const& scale) override;
    void setLocalAngle(float const& angle) override;

    // --- Loading ---------------------------------------------------------------------

    // Reads definition file `file` (platform-tagged names first) and applies
    // `properties` after its defaults; `done` runs once with a
    // LoadedCallbackParameters*. Only the first call on an object does anything.
    void init(std::string file, Ostra::PropertyList const& properties, Ostra::SharedPtr<Ostra::Callback> done);
    // A load still waiting for its file or sprites gives up: `done` reports
    // loaded = false. Nothing happens for an object that finished or failed.
    void abandonLoad();
    // True once `done` ran with loaded = true.
    bool isLoaded() const { return mLoadState == LOAD_FINISHED; }
    // True while the file or a sprite is outstanding.
    bool isLoading() const { return mLoadState == LOAD_WAITING; }

    // Takes ownership of `sprite`, applies offset, angle (radians) and size as
    // its local transform, lists it (foreground or background) and links it as
    // the object's first child.
    void addSprite(Ostra::Sprite* sprite, Ostra::Vector2 offset, float angle, Ostra::Vector2 size, bool foreground,
                   std::string const& sizeRefAnim);

    // --- Properties, update and motion ------------------------------------------------

    // Merges `list` into mProperties and applies the base keys; kinds call it first.
    virtual void setProperties(Ostra::PropertyList const& list);
    virtual bool isLowTouchPriority();
    // One fixed step: gravity, timers, drag, motor, constraints, world shapes,
    // vacuum, damping, sprite animations, motor sound pitch. Kinds call it first.
    virtual void update(float dt);
    // A switch input (counted): starts, stops, pauses, reverses or swings the motor
    // and switches the vacuum.
    void setMotorOn(bool on);
    // Pauses the motor sound while it plays (unless muted).
    void stopSounds();

    // "in" 1, "out" 2, "both" 3, anything else 0 (case-sensitive).
    static int strToMoveEase(std::string const& text);
    // Lower-cased: "platinum" 2, "normal" 1, anything else 3.
    static int strToPlatinumType(std::string const& text);

    // --- Touches (world coordinates) ----------------------------------------------------

    virtual void handleTouchDown(Ostra::Vector2 const& p);
    virtual void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& prevPos);
    virtual void handleTouchUp(Ostra::Vector2 const& p);
    // True: the finger stays with the object.
    virtual bool handleLostTouch();
    // How far outside its shapes a touch still reaches the object.
    virtual float getTouchRadiusSlop();

    // --- Drawing --------------------------------------------------------------------

    // Same as draw(batch, false, 0.2). Kinds that override the three-argument
    // draw add `using InteractiveObject::draw;` to keep this one visible.
    virtual void draw(Ostra::SpriteBatch* batch);
    // Background sprites, the wind zone, and with `debug` the outlines.
    virtual void drawBackground(Ostra::SpriteBatch* batch, bool debug, float lineWidth);
    // Foreground sprites, and with `debug` the outlines.
    virtual void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth);
    // Nothing in the base.
    virtual void drawForeground(Ostra::SpriteBatch* batch, bool debug, float lineWidth);
    void debugDrawShapes(Ostra::SpriteBatch* batch, Ostra::Color const& colour, float lineWidth);
    void debugDrawShape(unsigned index, Ostra::SpriteBatch* batch, Ostra::Color const& colour, float lineWidth);
    void debugDrawConstraints(Ostra::SpriteBatch* batch, float lineWidth);

    // --- Fluids and other objects -------------------------------------------------------

    // A fluid particle touches world polygon `shape`: the base keeps it
    // (remove = false) and runs _handleCollision. A stale handle is ignored.
    virtual void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove);
    // Pull (or push) towards the vacuum mouth plus sideways friction; nothing without a built vacuum.
    void applyVacuumForce(Ostra::BaseParticle* particle);
    // `data` is a RaycastFilterParameters*: skips this object, its parent,
    // bobbers and balloon-popping objects.
    void vacuumRaycastFilterCallback(void* data);
    // Whether some local vertex of either object, placed at its object's world
    // position, lies inside the other object.
    bool intersects(InteractiveObject* other);

    // --- Shape queries (world space, none changes the object) ----------------------------

    // Nearest crossing of segment a-b with the polygons, the vacuum left out:
    // true with the distance along the segment and the point; false with
    // |b - a| and hit = b.
    bool rayIntersect(Ostra::Vector2 const& a, Ostra::Vector2 const& b, float& distance, Ostra::Vector2& hit);
    // Current frame size times world scale of background sprite i, or else
    // foreground sprite i; (0, 0) when neither exists.
    Ostra::Vector2 getSpriteWorldSizeAt(int index) const;
    // True for a built vacuum polygon.
    bool hasVacuumShape() const;

    // --- State, read and written by the world and the kinds ---------------------------------

    std::string mFileName;    // definition file given to init
    std::string mParentName;  // "Parent"
    World* mWorld;            // not owned; the world sets it before the first update
    Ostra::PropertyList mProperties;  // every list given to setProperties, merged
    int mObjectType;                  // ObjectType
    bool mDead;                       // the world removes and deletes dead objects

    std::vector<std::vector<Ostra::Vector2>> mLocalShapes;  // object space; a vacuum polygon is last
    // mWorldShapes, the shape set's: world space, the same counts and sizes
    bool mShapesDirty;

    bool mInteractive;  // the world routes touches to it
    bool mOn;           // switched-on state (spouts)
    bool mDraggable;
    bool mDragging;
    bool mDragMoved;
    Ostra::Vector2 mGrabOffset;  // touch point minus position when the drag was taken
    Ostra::Vector2 mDragTarget;  // position the finger asks for
    bool mPulse;                 // the world shows a pulse effect here ("NoPulse" clears it)
    Ostra::Vector2 mVelocity;    // world units per second
    float mAngularVelocity;      // radians per second
    Ostra::Vector2 mLastPosition;
    float mLastAngle;
    Ostra::Vector2 mImpactPosition;  // where the last motor impact sound played
    float mStartAngle;               // angle at construction
    int mUserValue;                  // kept for the kinds
    float mGravityScale;
    Ostra::Vector2 mGravityDirection;  // unit, (0, -1)
    Ostra::AABB mAABB;  // world box of the shapes, or of the sprites without shapes
    float mVelDamping;    // per-update factors
    float mOmegaDamping;
    std::vector<SpriteInfo> mBackgroundSprites;  // drawn by drawBackground
    std::vector<SpriteInfo> mForegroundSprites;  // drawn by draw
    bool mIgnoreInEditorObjectSelect;

    // Motor and constraints. A command is a path index i: a move along segment
    // i (point i to i+1, the last to 0 on a closed path) or, while
    // mMotorWaiting, a wait at point i. The five per-point arrays hold point
    // count + 1 entries.
    int mConstraintType;  // ConstraintType
    std::vector<Ostra::Vector2> mPath;  // world space
    bool mPathClosed;
    bool mMotorOn;
    int mMotorOnCount;
    bool mMotorPingPong;
    std::vector<float> mMotorMoveSpeeds;  // units per second
    std::vector<int> mMotorEases;         // MoveEase
    std::vector<float> mMotorWaitTimes;   // seconds
    std::vector<float> mMotorTurnSpeeds;  // radians per second
    std::vector<float> mMotorWaitTurns;   // radians
    int mMotorCommand;  // -1 none
    bool mMotorWaiting;
    float mMotorT;      // 0..1 through the command
    float mMotorRate;   // 1 / duration
    int mMotorEase;
    Ostra::Vector2 mMotorStart;
    Ostra::Vector2 mMotorEnd;
    float mMotorStartAngle;
    float mMotorEndAngle;
    int mMotorDirection;  // +1 or -1
    int mGearIndex;       // foreground sprite turned while the motor runs; -1 none
    Ostra::Vector2 mPinPoint;  // world
    Ostra::Vector2 mPinArm;    // pin to object when the pin was set
    float mPinBaseAngle;
    float mPinAngle;
    float mPinMinAngle;
    float mPinMaxAngle;
    float mMaxDragVelocity;

    // Vacuum (angles in degrees, distances in object units).
    int mVacuumShape;  // -1 none, kVacuumRequested, or the index of the last polygon
    float mVacuumMinAngle;
    float mVacuumMaxAngle;
    float mVacuumMaxD;
    float mVacuumForce;
    float mVacuumMaxForce;
    float mVacuumBaseAngle;
    bool mVacuumOn;
    bool mVacuumBlows;
    Ostra::Vector2 mVacuumCenterOffsetA;  // mouth ends, object space
    Ostra::Vector2 mVacuumCenterOffsetB;
    float mVacuumFriction;
    float mVacuumRaycastOffset;
    int mVacuumOcclusionCountdown;
    int mVacuumNumRaycasts;
    // Countdown the next vacuum built starts with: 0, 1, 2, 3, 4, 0, ...
    static int sVacuumStagger;
    std::vector<Ostra::Vector2> mWindZonePositions;  // two per arc point
    std::vector<Ostra::Vector2> mWindZoneUVs;
    std::vector<Ostra::Color> mWindZoneColors;
    int mVacuumArcCount;
    int mVacuumMouthCount;  // 1 point mouth, 2 segment mouth
    float mVacuumFadeTime;  // seconds since last switched
    float mWindZoneScrollTime;
    float mWindZoneScrollBase;
    float mWindZoneScrollMax;
    float mWindZoneUScale;
    float mWindZoneVScale;

    std::vector<TimerSetting> mTimers;
    int mTimerIndex;
    float mTimerElapsed;

    int mPendingLoads;  // outstanding parts of the load (file and sprites)
    Ostra::SharedPtr<Ostra::Callback> mLoadedCallback;

    // Spin motor.
    float mDegreesPerSecond;  // radians per second despite the name; 0: no spin motor
    float mSpinDirection;     // 1, -1 or 0
    float mBaseAngle;         // local angle at construction
    float mMaxRelativeAngle;  // radians, signed like mDegreesPerSecond
    int mSwitchBehavior;      // SwitchBehavior

    bool mClearMaterialGrid;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mMotorSound;
    bool mMute;
    bool mFluidsCollide;
    bool mPopsBalloons;
    int mPlatinumType;  // 1 normal runs, 2 platinum runs, 3 both
    bool mLoadFailed;   // the load reported loaded = false

    // --- Steps, public so the world, the kinds and the tests reach them -------------------

    // Kinds read extra elements of their definition file here.
    virtual void _initFromXML(xmlDoc* document, xmlNode* root);
    // The object is complete: every kind sets itself up here.
    virtual void _initFinished();
    virtual void _spriteHasLoaded(Ostra::Sprite* sprite);
    // Recomputes world polygons and mAABB when the transform changed, or with `force`.
    virtual void _updateGlobalShape(bool force);
    // out[i] = R(angle)(scale * local[i]) + position; `out` is resized to fit.
    void _transformVertices(std::vector<Ostra::Vector2> const& local, Ostra::Vector2 const& position, float angle,
                            Ostra::Vector2 const& scale, std::vector<Ostra::Vector2>& out) const;
    void _updateSpriteTransforms();

    void _updateMotor(float dt);
    void _goNextMotorCommand();
    void _applyCommand(int index, bool wait);
    void _inferMotorPosition();
    void _applyConstraints();

    void _buildVaccuum();
    void _updateVacuum();
    void _handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape);

    // Completion handlers.
    void _initFileLoaded(void* data);
    void _spriteLoaded(void* data);
    void _gotSE(void* data);

private:
    enum LoadState { LOAD_NEW, LOAD_WAITING, LOAD_FINISHED, LOAD_FAILED };

    void _readShapes(xmlNode* shapes);
    void _readSprites(xmlNode* sprites);
    void _loadPartDone();
    void _reportLoad(bool loaded);
    void _readPin(Ostra::PropertyList const& list);
    void _readPath(Ostra::PropertyList const& list);
    void _readMotorArrays(Ostra::PropertyList const& list);
    void _readSwitchBehavior(Ostra::PropertyList const& list);
    void _readVacuumProperties(Ostra::PropertyList const& list);
    void _occludeVacuum();
    void _drawWindZone(Ostra::SpriteBatch* batch);
    void _drawLine(Ostra::SpriteBatch* batch, Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                   Ostra::Color const& colour, float lineWidth);
    int _segmentCount() const;
    int _lastMotorCommand() const;
    void _gearStep(float dt);
    void _soundPauseStep();

    LoadState mLoadState;
    // The world transform the world shapes were last built with: the node's
    // dirty flags alone miss changes once anything has read the transform.
    bool mShapesBuilt;
    Ostra::Vector2 mShapePosition;
    Ostra::Vector2 mShapeScale;
    float mShapeAngle;
    Ostra::SharedPtr<Ostra::Texture> mWindZoneTexture;
    Ostra::SharedPtr<Ostra::Callback> mRaycastFilter;
    Ostra::Lifeline<InteractiveObject> mLifeline;
};

}  // namespace Kessel
