// Tarrow::InteractiveObject — the base of every level object: spouts, drains,
// stars, switches, bombs, doors, pipes, rays, balloons and the rest.
//
// An object is a scene-graph node carrying collision polygons (object space in
// mLocalShapes, world space in mWorldShapes, always the same count and sizes),
// sprites, a merged property list, a kind id and behaviours any kind can switch
// on through properties: dragging by touch, gravity, a motor along a path or a
// rotation motor, a path or pin constraint, a vacuum, pulsing pump sprites, a
// timer sequence and touch-reactive sprites.
//
// Definition files (".hs"): an XML document with root "InteractiveObject" whose
// children, in document order, are
//   <DefaultProperties><Property name=".." value=".."/>...</DefaultProperties>
//       handed at once to setProperties (several are applied in order);
//   <Shapes><Shape><Point pos="x y"/>...</Shape>...</Shapes>
//       one object-space polygon per Shape (an empty Shape keeps its index);
//   <Sprites><Sprite filename=".." pos="x y" angle="deg" gridSize="w h"
//       drawLayer="back|mid|front" isBackground="true" visible="false"/></Sprites>
//       one sprite each; gridSize is the size in object units that the first
//       frame is stretched to once the sprite file has loaded.
// Other elements are ignored; kinds read extra ones in _initFromXML.
//
// Loading: construct, set mWorld, init(path, instance properties, loaded). The
// file's defaults are applied first, then the instance properties, then the
// sprites finish loading (before or after init returns), and `loaded` is
// invoked exactly once with a LoadedCallbackParameters*. A file that cannot be
// read or parsed, or has another root, is logged and reported with loaded =
// false; such an object has no shapes or sprites and is marked mDead so the
// world drops it. Malformed Sprite or Point elements are logged and skipped.
// The object may be deleted at any time, also while its files are on their
// way: late answers are dropped. Do not delete it from inside the loaded
// callback (mark it mDead instead).
//
// Ownership: the object owns its sprites (children of its node or of a pump
// node), its pump nodes and its property copies. It does not own mWorld; the
// world owns the object, updates it once per fixed step, draws it, routes
// touches and particle collisions to it and deletes it when it is dead.
// Angles are radians unless a name says degrees; the world's y axis points up.
// Main (game) thread only.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/Node.h"
#include "Ostra/Utilities/PropertyList.h"
#include "game/objects/PolygonGeometry.h"

#include <libxml/tree.h>

#include <set>
#include <string>
#include <vector>

namespace Ostra {
class Sprite;
class SpriteBatch;
class SoundEffectInstance;
struct BaseParticle;
}  // namespace Ostra

namespace Tarrow {

class Fluids;
class World;
struct ParticleDescription;

// The kinds of level object. The level file's "Type" names the kind (compared
// in lower case); a missing or unknown name gives the plain object.
enum ObjectKind : int {
    KIND_ALGAE_HIDER = 0,
    KIND_PLAIN = 1,
    KIND_BOMB = 2,
    KIND_COLLECTIBLE = 3,
    KIND_DOOR = 4,
    KIND_FAN = 5,
    KIND_FLOATER = 6,
    KIND_FLUID_CONVERTER = 7,
    KIND_GENERATOR = 8,
    KIND_ICY_HOT = 9,
    KIND_PORTAL = 10,
    KIND_SPOUT = 11,
    KIND_STAR = 12,
    KIND_SWITCH = 13,
    KIND_TEMPERATURE_BALL = 14,
    KIND_TEMPERATURE_RAY = 15,
    KIND_WATER_BALLOON = 16,
    KIND_MIRROR = 17,
    KIND_MIRROR_STOPPER = 18,
    KIND_GRATE = 19,
    KIND_PIPE = 20,
    KIND_PUFFKIN_VACUUM = 21,
};

inline constexpr int kObjectKindCount = 22;

// One row of the table of kinds: the "Type" text ("" for the plain object),
// the class that implements it and the (active, interactive) flags its
// constructor passes to the base.
struct ObjectKindInfo {
    ObjectKind kind;
    char const* typeName;
    char const* className;
    bool active;
    bool interactive;
};

// Indexed by ObjectKind.
extern ObjectKindInfo const kObjectKinds[kObjectKindCount];

// The kind named by a level file's "Type" text, compared in lower case;
// KIND_PLAIN for an empty or unknown name.
ObjectKind objectKindFromTypeName(std::string const& typeName);
// The table row of `kind`; the plain object's row for a value outside 0..21.
ObjectKindInfo const& objectKindInfo(int kind);

class InteractiveObject : public Ostra::Node, public PolygonGeometry::ShapeSet {
public:
    enum DrawLayer : int {
        DRAW_LAYER_BACK = 0,
        DRAW_LAYER_MID = 1,
        DRAW_LAYER_FRONT = 2,
    };

    enum ConstraintType : int {
        CONSTRAINT_NONE = 0,
        CONSTRAINT_PATH = 1,
        CONSTRAINT_PIN = 2,
    };

    // How a rotation or path motor reacts to setMotorOn ("SwitchBehavior").
    enum SwitchBehavior : int {
        SWITCH_PLAIN = 0,
        SWITCH_PAUSE = 2,
        SWITCH_REVERSE_DIRECTION = 3,
        SWITCH_GRAVITY = 4,
    };

    // mVacuumShape of a vacuum that is configured but not built yet.
    static constexpr int kVacuumPending = 999;
    // The sound group of the looping motor sound and of the path-end impact.
    static constexpr int kMotorSoundGroup = 110;
    static constexpr int kImpactSoundGroup = 111;

    struct SpriteInfo {
        Ostra::Sprite* sprite;  // owned
        bool loaded;            // false until the sprite file has reported
        DrawLayer layer;
    };

    // A node named "PumpOffsetNode" between the object and a pulsing sprite.
    struct PumpInfo {
        Ostra::Node* node;  // owned
    };

    struct TimerSetting {
        bool on;
        float duration;  // seconds
    };

    // What the loaded callback of init receives; valid during the call.
    struct LoadedCallbackParameters {
        InteractiveObject* object;
        bool loaded;  // false: the definition file could not be used
    };

    // What the callback of getDefaultProperties receives; valid during the call.
    struct DefaultPropertiesCallbackParameters {
        std::string path;
        Ostra::PropertyList properties;  // every DefaultProperties element merged
        bool loaded;                     // false: unreadable file, properties empty
    };

    // What mVacuumRunningCallback receives each update of a running vacuum.
    struct VacuumRunningParameters {
        InteractiveObject* object;
        int soundKind;  // 1
    };

    // What mVacuumSwitchedCallback receives when "VacuumOn" turns a vacuum on.
    struct VacuumSwitchedParameters {
        InteractiveObject* object;
        int soundKind;  // 1
        int on;         // 1
    };

    // At `position` (world), `angle` (radians), `scale`; type 1 (the plain
    // object); asks the sound manager for a motor sound of group 110.
    InteractiveObject(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, bool active, bool interactive);
    // Deletes sprites and pump nodes; releases the sound and the callbacks.
    ~InteractiveObject() override;

    InteractiveObject(InteractiveObject const&) = delete;
    InteractiveObject& operator=(InteractiveObject const&) = delete;

    // --- Loading ----------------------------------------------------------------

    // Reads the definition file `path` (platform tags tried first) and applies
    // `instanceProperties` after its defaults; `loaded` is invoked once, with a
    // LoadedCallbackParameters*, when the object is complete or has failed.
    // Only the first call on an object does anything.
    void init(std::string path, Ostra::PropertyList const& instanceProperties, Ostra::SharedPtr<Ostra::Callback> loaded);
    // Reads the DefaultProperties of a definition file without making an
    // object; `callback` is invoked once with a DefaultPropertiesCallbackParameters*.
    // Each call is answered on its own, also several for the same path.
    static void getDefaultProperties(std::string path, Ostra::SharedPtr<Ostra::Callback> callback);

    // True once the loaded callback has run with loaded = true.
    bool isLoaded() const { return mLoadState == LOAD_COMPLETE; }
    // True once the definition file was found unusable.
    bool hasFailedToLoad() const { return mLoadState == LOAD_FAILED; }

    // --- Properties and motion --------------------------------------------------

    // Merges `list` into mProperties and applies the base's keys (each kind
    // calls this first and then reads its own).
    virtual void setProperties(Ostra::PropertyList const& list);
    // One fixed step of dt seconds: gravity, timers, drag, motor, constraints,
    // world shapes, vacuum, damping, sprite animations, pumps.
    virtual void update(float dt);

    // A switch turns the motor on (true) or lets go of it (false); switches
    // are counted, so the motor stops only when every switch has let go.
    void setMotorOn(bool on);
    // Appends one timer entry; the first entry also sets mActive.
    void addTimeQueueEntry(bool on, float duration);
    // The motor path (world space) and its closed flag; false without a path.
    bool getMotorPath(std::vector<Ostra::Vector2>& points, bool& closed);

    // --- Touches ----------------------------------------------------------------

    virtual void handleTouchDown(Ostra::Vector2 const& p);
    virtual void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& previous);
    virtual void handleTouchUp(Ostra::Vector2 const& p);
    // True: the finger stays bound to the object when it slides off.
    virtual bool handleLostTouch();
    // How far outside its shapes a touch still reaches the object.
    virtual float getTouchRadiusSlop();

    // --- Collisions and the world -------------------------------------------------

    // A fluid particle touches world polygon `shape`; the base keeps it
    // (remove = false) and pushes it out of the solid polygons.
    virtual void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove);
    virtual void objectHasCollided(int shape, InteractiveObject* other);
    // Whether this object shortens other objects' vacuum rays.
    virtual bool shouldOccludeVacuums();
    // Another object of the level is about to be deleted.
    virtual void notifyObjectDestroyed(InteractiveObject* object);

    // --- Drawing ----------------------------------------------------------------

    // Background sprites of `layer`; the wind zone on the back layer; on the
    // front layer with `debug` the red outlines of shapes and constraints.
    virtual void drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth);
    // Foreground sprites of `layer`; on the front layer with `debug` the
    // outlines of shapes and constraints in the debug colour.
    virtual void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth);
    // A frame of `thickness` around mBounds enlarged by a quarter (the editor's selection).
    void debugDrawAABB(Ostra::SpriteBatch* batch, Ostra::Color const& colour, float thickness);

    // --- Shapes and sprites -----------------------------------------------------

    // Appends an object-space polygon (and its world copy) and refreshes the world shapes.
    void addShape(std::vector<Ostra::Vector2> polygon);
    // Takes ownership of `sprite`, links it under the object at `offset`,
    // `angle`, `scale` (object space) and lists it as foreground or background.
    void addSprite(Ostra::Sprite* sprite, Ostra::Vector2 offset, float angle, Ostra::Vector2 scale, bool foreground,
                   DrawLayer layer);
    // Unlinks and deletes every background and foreground sprite.
    void removeAllSprites();
    // Pauses the motor sound when it plays (and the object is not muted).
    void stopSounds();

    // Nearest crossing of segment start-end with the world polygons (the
    // vacuum polygon left out when `skipVacuum`): true with the distance from
    // start, the point and the crossed edge's normal; false with the full
    // length and point = end.
    bool rayIntersect(Ostra::Vector2 const& start, Ostra::Vector2 const& end, float& distance, Ostra::Vector2& point,
                      Ostra::Vector2& normal, bool skipVacuum);
    // The normal at a corner of world polygon `shape`; (0, 0) for a bad index.
    Ostra::Vector2 getShapePointNormal(unsigned shape, unsigned pointIndex);
    // Current frame size of background sprite `index`, or else of foreground
    // sprite `index`, times its world scale; (0, 0) when neither exists.
    Ostra::Vector2 getSpriteWorldSizeAt(int index) const;
    // Rebuilds the world polygons from the local ones (after those were replaced).
    void updateShapes();

    // "in" 1, "out" 2, "both" 3, anything else 0.
    static int strToMoveEase(std::string const& text);

    // --- State, read and written by the world, the loader and the kinds --------

    std::string mFileName;    // definition file given to init
    std::string mParentName;  // property "Parent"; stored only
    World* mWorld;            // not owned; set by the world after construction
    Ostra::PropertyList mProperties;  // every list given to setProperties, later values winning
    int mType;                        // ObjectKind
    bool mDead;                       // the world deletes the object after its update loop

    std::vector<std::vector<Ostra::Vector2>> mLocalShapes;  // object space; the vacuum polygon is last
    // mWorldShapes, the shape set's: world space, the same counts and sizes

    bool mInteractive;  // touches are routed only to interactive objects
    bool mActive;       // generic on state of the kinds; pumps pulse only while set
    bool mDraggable;
    Ostra::Vector2 mGrabOffset;  // touch point minus world position when the drag was taken
    Ostra::Vector2 mDragTarget;  // world position the finger asks for
    bool mTouched;
    bool mTouchMoved;
    Ostra::Vector2 mVelocity;  // world units per second
    float mAngularVelocity;    // radians per second
    Ostra::Vector2 mLastPosition;  // world position at the end of the previous update
    float mLastAngle;              // local angle at the end of the previous update
    float mGravityScale;
    Ostra::Vector2 mGravityDirection;  // unit
    Ostra::AABB mBounds;  // box of the world shapes, or of the sprites without shapes
    float mVelDamping;    // per-update multipliers
    float mOmegaDamping;
    std::vector<SpriteInfo> mBackgroundSprites;
    std::vector<SpriteInfo> mForegroundSprites;  // sprite indices in properties count here
    bool mIgnoreInEditorObjectSelect;
    int mConstraintType;  // ConstraintType

    // Motor. A command is an index i into mPath: a move from point i to i + 1
    // (the last to point 0 on a closed path) or, while mMotorWaiting, a wait at
    // point i. The four per-point arrays hold one entry more than mPath.
    int mMotorOnCount;
    bool mMotorRunning;
    bool mMotorPingPong;
    int mMotorCommand;  // -1: the place on the path is inferred at the next motor update
    std::vector<float> mMotorMoveSpeeds;  // units per second
    std::vector<float> mMotorWaitTimes;   // seconds
    std::vector<float> mMotorTurnSpeeds;  // radians per second while moving
    std::vector<float> mMotorWaitTurns;   // radians turned during a wait
    bool mMotorWaiting;
    float mMotorProgress;  // 0..1 through the current command
    float mMotorRate;      // progress per second
    Ostra::Vector2 mMotorFrom;
    Ostra::Vector2 mMotorTo;
    float mMotorStartAngle;
    float mMotorEndAngle;
    int mMotorDirection;  // +1 or -1
    int mGearIndex;       // foreground sprite showing "IDLE_ON"/"IDLE"; -1 none

    std::vector<Ostra::Vector2> mPath;  // world space
    bool mPathIsClosed;

    // Pin: the object swings on a circle around mPinPoint.
    Ostra::Vector2 mPinPoint;
    Ostra::Vector2 mPinOffset;  // rest offset of the object from the pin
    float mPinBaseAngle;
    float mPinAngle;
    float mPinMinAngle;
    float mPinMaxAngle;

    float mMaxDragVelocity;

    // Vacuum (a fan-shaped zone pulling or blowing fluid; angles in degrees).
    int mVacuumShape;  // -1 none, kVacuumPending, or the index of the (last) vacuum polygon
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
    int mOcclusionCountdown;  // updates left before the rays are cast again
    // The occlusion phase the next vacuum built gets; it steps 0, 1, 2, 3, 4 and
    // wraps, so vacuums built one after the other cast their rays on different updates.
    static int sVacuumOcclusionPhase;
    // This vacuum's raycast filter, made on the first occlusion pass.
    Ostra::SharedPtr<Ostra::Callback> mVacuumRaycastFilter;
    // The wind-zone texture, asked for on the first draw.
    Ostra::SharedPtr<Ostra::Texture> mWindTexture;

    bool mMatterShapeActive;  // temperature ray only
    int mMatterShapeIndex;

    std::vector<PumpInfo> mForegroundPumps;
    std::vector<PumpInfo> mBackgroundPumps;

    // Wind-zone strip, two entries per vacuum ray.
    std::vector<Ostra::Vector2> mWindVerts;
    std::vector<Ostra::Vector2> mWindUVs;
    std::vector<Ostra::Color> mWindColors;
    int mVacuumRayCount;
    int mVacuumMouthPoints;  // 1 or 2

    float mSwitchTime;  // seconds since the vacuum was last switched
    float mElapsed;     // seconds since creation
    float mWindSpeedMin;
    float mWindSpeedMax;
    float mWindUScale;
    float mWindVScale;

    std::vector<TimerSetting> mTimers;
    int mTimerIndex;
    float mTimerTime;

    int mPendingLoads;  // loads still outstanding during init
    Ostra::SharedPtr<Ostra::Callback> mLoadedCallback;
    // Set by the level loader on every object; receive VacuumSwitchedParameters
    // and VacuumRunningParameters.
    Ostra::SharedPtr<Ostra::Callback> mVacuumSwitchedCallback;
    Ostra::SharedPtr<Ostra::Callback> mVacuumRunningCallback;

    float mMotorAngularSpeed;  // radians per second; not 0 makes a rotation motor
    float mMotorFactor;        // +1, -1 or 0 by the switch behaviour
    float mBaseAngle;          // local angle at construction
    float mMaxRelativeAngle;   // swing limit of the gravity behaviour
    int mSwitchBehavior;       // SwitchBehavior

    bool mClearMaterialGrid;  // the level loader fills the cells under the shapes
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSound;  // looping motor sound
    bool mMute;
    bool mPulse;          // a connected switch shows its pulse rings here
    bool mFluidsCollide;  // fluid particles collide with the object
    bool mPopsBalloons;   // pops balloons touching it; never occludes vacuums
    std::set<int> mTouchSprites;  // foreground sprites playing "TOUCHED"/"IDLE"

    // --- Steps, public so the world, the kinds and callbacks can reach them -----

    // Hook for kinds that read extra elements of the definition file.
    virtual void _initFromXML(xmlDoc* document, xmlNode* root);
    // The object is complete: every kind sets itself up here.
    virtual void _initFinished();
    virtual void _spriteHasLoaded(Ostra::Sprite* sprite);
    // Refreshes the world polygons and mBounds when the transform changed
    // since the last refresh, or always with `force`.
    virtual void _updateGlobalShape(bool force);
    void _updateSpriteTransforms();

    // out[i] = rotate(scale x local[i], angle) + position; `out` is resized to fit.
    void _transformVertices(std::vector<Ostra::Vector2> const& local, Ostra::Vector2 const& position, float angle,
                            Ostra::Vector2 const& scale, std::vector<Ostra::Vector2>& out) const;

    void _updateMotor(float dt);
    void _goNextMotorCommand();
    void _applyCommand(int index, bool wait);
    void _inferMotorPosition();
    void _applyConstraints();

    // The vacuum: build its polygon once loading ends, run it each update,
    // apply its pull to a particle, and the base reaction to particles
    // touching the solid polygons.
    void _buildVaccuum();
    void _updateVacuum();
    // Adds the pull (or push) towards the mouth to the particle's force; the
    // particle's sideways speed loses mVacuumFriction. Nothing without a built vacuum.
    void applyVacuumForce(Ostra::BaseParticle* particle);
    // `data` is a World::RaycastFilterParameters*: skip is set (and returned) for
    // this object, its parent, balloon-popping objects and objects that do not
    // occlude vacuums.
    bool vacuumRaycastFilterCallback(void* data);
    // A particle handle that names no live particle is ignored.
    void _handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape);
    void _readVacuumProperties(Ostra::PropertyList const& list);
    // Shortens each vacuum ray to the first terrain cell or occluding object
    // (needs mWorld; without it the arc stays as it is).
    void _occludeVacuum();
    // Fills the wind-zone strip (mWindVerts, mWindUVs, mWindColors); false,
    // with nothing filled, when the zone is not shown.
    bool _updateWindZone();
    void _drawWindZone(Ostra::SpriteBatch* batch);
    // The raycast filter's entry point (a World::RaycastFilterParameters*).
    void _vacuumRaycastFilter(void* data);
    // Whether the world asks for the vacuum polygons to be outlined.
    bool _worldShowsVacuumDebug() const;
    // True for a built vacuum polygon (not -1 and not pending).
    bool _hasVacuumShape() const;

    // Completion handlers.
    void _initFileLoaded(void* data);
    void _spriteLoaded(void* data);
    void _gotSE(void* data);

private:
    enum LoadState { LOAD_NEW, LOAD_LOADING, LOAD_COMPLETE, LOAD_FAILED };

    void _readShapes(xmlNode* shapes);
    void _readSprites(xmlNode* sprites);
    void _loadStepDone();
    void _finishLoading();
    // Reports the definition file as unusable; the object is dropped.
    void _failLoading();
    void _readPath(Ostra::PropertyList const& list);
    void _readPin(Ostra::PropertyList const& list);
    void _readMotorArrays(Ostra::PropertyList const& list);
    void _readSwitchBehavior(Ostra::PropertyList const& list);
    void _readPumps(Ostra::PropertyList const& list);
    void _cancelVacuum();
    void _playOnTouchSprites(char const* animation);
    // Puts the object at a world position and angle (level objects are roots).
    void _placeAt(Ostra::Vector2 const& position, float angle);
    // Number of path segments the motor and the path constraint walk.
    int _pathSegmentCount() const;
    int _lastMotorCommand() const;
    void _drawOutlines(Ostra::SpriteBatch* batch, Ostra::Color const& colour, float lineWidth);
    void _deleteSprites(std::vector<SpriteInfo>& sprites);

    LoadState mLoadState;
    // The world transform the world shapes were last computed with.
    bool mShapesCurrent;
    Ostra::Vector2 mShapePosition;
    Ostra::Vector2 mShapeScale;
    float mShapeAngle;
    Ostra::Lifeline<InteractiveObject> mLifeline;
};

}  // namespace Tarrow
