// Tarrow::TemperatureRay — an emitter that shoots a straight beam across the
// level: cold (cools steam, water and ooze), hot (heats water, ooze and ice) or
// matter (a solid bar fluid rests on, that removes ice and pushes balloons).
//
// The beam bounces off mirror edges (Mirror::pointIsOnMirror), passes through
// mirror stoppers, stops on terrain other than algae, on other objects and at
// a pool it changes, and kills a star seed it reaches. A hot and a cold beam
// that cross both end there in one explosion. Matter beams are invisible to
// every beam's raycasts.
//
// A one-shot ray ("RayBeamType" "oneshot", the default) switches itself off
// one update after it has acted; timers may switch it on again. A touch ray
// ("touch") is toggled by tapping the emitter. Every on/off change is
// reported to mStateCallback with a StateChangeParameters*; the level loader
// points it at the world's ray handler.
//
// Property keys (after the base's): "TemperatureType" ("hot", "cold",
// "matter"), "RayBeamType", "RayStartOffset", "RayAngle" (degrees),
// "StartActive", "ButtonIndex", "RayIndex", "ImpactSprite" (sprite file),
// "BeamTextureSpeed", "BeamTextureFlips", "BeamTextureFlipDuration",
// "HeatGlowTexture", "HeatGlowTextureSize", "HeatGlowTexturePosition".
//
// Drawing: the beam is a textured strip along the path with rounded caps,
// swelling and then vanishing over the fade after firing; a matter beam is
// also turned into world polygons (appended after the ray's own shapes) that
// fluid particles rest on. The beam is not drawn without a beam texture.
//
// Ownership: the ray owns its two impact sprites (not children of its node),
// its textures by shared pointer, and its path. It does not own the level's
// fluids or the objects its beam hits. Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Graphics/Textures/Texture.h"

#include <utility>
#include <vector>

namespace Tarrow {

class TemperatureRay : public InteractiveObject {
public:
    enum TemperatureType : int {
        TT_COLD = 0,
        TT_HOT = 1,
        TT_MATTER = 2,
    };

    enum BeamType : int {
        BT_ONE_SHOT = 0,
        BT_TOUCH = 1,
    };

    // Sound groups: switched on (cold or matter / hot), fired (cold or matter / hot).
    static constexpr int kStartSoundGroup = 300;
    static constexpr int kHotStartSoundGroup = 301;
    static constexpr int kFireSoundGroup = 310;
    static constexpr int kHotFireSoundGroup = 311;
    // How far one cast of the beam reaches, and the most mirror bounces it makes.
    static constexpr float kCastLength = 500.0f;
    static constexpr int kMaxReflections = 10;

    // What mStateCallback receives at every on/off change; valid during the call.
    struct StateChangeParameters {
        int temperatureType;  // TemperatureType
        bool active;
    };

    // Kind 15 at `position`, `angle`, `scale`, acting on `fluids` (not owned; may be null).
    TemperatureRay(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, Fluids* fluids);
    // Deletes the impact sprites.
    ~TemperatureRay() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Fires a pending shot, steps the base, then (when on) traces the beam and
    // acts on what it meets; an idle ray only retraces its path when moved.
    void update(float dt) override;
    // The emitter's sprites, the beam strip, the glow and the impact sprites;
    // a matter beam rebuilds its polygons here.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // The particle stays (remove = false); on a beam polygon it is set on the
    // surface, nearly at rest.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Touch rays: a tap on the emitter (not on the beam) toggles the ray.
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchUp(Ostra::Vector2 const& p) override;
    // Cell size, beam profile and colours, sprite animations; reports the state.
    void _initFinished() override;
    // The base's refresh for the ray's own polygons; beam polygons are
    // already in world space and are kept as they are.
    void _updateGlobalShape(bool force) override;

    // A hot ray's test against every other active ray of the world: it ends
    // at a matter beam it crosses, and a crossing with a cold beam ends both
    // beams there in an explosion and fires both rays.
    void rayIntersectCheck();
    // Ends the path at `point` on segment `segment`; nothing for a segment
    // that does not exist.
    void clipRay(unsigned segment, Ostra::Vector2 const& point);

    // Switches the beam; plays the start sound when it comes on and reports a change.
    void _setActive(bool on);
    // The shot's aftermath: off, fade, the fire sound.
    void _fired();
    // Sprite-loaded answer of an impact sprite (data: Sprite**).
    void _gotImpactSprite(void* data);
    // Raycast filter (data: World::RaycastFilterParameters*): skips the ray itself and matter rays.
    void _raycastFilter(void* data);
    // Bounds over every world polygon, when the node moved or with `force`.
    void _updateMatterRayGlobalShape(bool force);
    void _handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape);
    // The corners of a matter segment joined to the neighbouring segment from
    // path point `pointA` to `pointB`: when the side lines cross that
    // segment's side lines symmetrically about one of its ends, outLeft and
    // outRight become those crossings. False (outputs untouched) otherwise.
    bool matterRayShapePt(Ostra::Vector2& backLeft, Ostra::Vector2& backRight, Ostra::Vector2& frontLeft,
                          Ostra::Vector2& frontRight, float pointA, float pointB, float halfWidth,
                          Ostra::Vector2& outLeft, Ostra::Vector2& outRight);
    // The last segment's sides crossing an earlier segment's beam: true with
    // the four notch points in slot1..slot4 (and the two main crossings in
    // outLeft, outRight).
    bool matterRayShapePt(Ostra::Vector2& backLeft, Ostra::Vector2& backRight, Ostra::Vector2& frontLeft,
                          Ostra::Vector2& frontRight, float pointA, float pointB, float halfWidth,
                          Ostra::Vector2& outLeft, Ostra::Vector2& outRight, Ostra::Vector2& slot1,
                          Ostra::Vector2& slot2, Ostra::Vector2& slot3, Ostra::Vector2& slot4);

    Fluids* mLevelFluids;  // not owned
    TemperatureType mTemperatureType;
    int mBeamType;     // BeamType
    int mButtonIndex;  // foreground sprite of the button; -1 none
    int mRayIndex;     // foreground sprite set to "IDLE" when loading ends; -1 none
    bool mFirePending;
    std::vector<Ostra::Vector2> mMatterShapePoints;
    bool mReflected;  // the last path bounced off a mirror
    float mMatterPushStrength;
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;
    Ostra::SharedPtr<Ostra::Texture> mBeamTexture;
    float mBeamTextureLength;  // level cells per texture repeat
    Ostra::Vector2 mBeamTextureOffset;
    Ostra::Vector2 mBeamTextureVelocity;  // stored negated
    bool mBeamFlipped;
    bool mBeamFlips;
    float mBeamFlipTimer;
    float mBeamFlipDuration;
    Ostra::SharedPtr<Ostra::Texture> mGlowTexture;
    Ostra::Vector2 mGlowPosition;  // object space
    Ostra::Vector2 mGlowSize;      // before the world scale
    float mGlowPhase;              // radians
    Ostra::Vector2 mCellSize;      // absolute cell size of the level grid
    float mRayAngle;               // beam direction in object space, radians
    Ostra::Vector2 mRayStartOffset;  // object space
    std::vector<Ostra::Vector2> mRayPoints;  // world space: start, each bounce, end
    float mRayRadius;  // half width; the beam ends this far before what stops it
    float mFadeTimer;
    float mFadeDuration;
    Ostra::Sprite* mImpactSprites[2];  // owned: [0] at the beam end, [1] at each bounce
    std::vector<std::pair<float, float>> mBeamProfile;  // six (along, across) factors
    Ostra::Vector2 mBeamVerts[12];
    Ostra::Vector2 mBeamUVs[12];
    Ostra::Color mBeamColors[12];
    bool mButtonPressed;

protected:
    // Traces the path; with `effects` the beam acts on what it meets.
    void _computePath(bool effects, float dt);
    // The strip (and, for a matter beam, the polygon) of path segment `segment`.
    void _drawSegment(Ostra::SpriteBatch* batch, size_t segment);
    void _buildMatterSegmentShape(size_t segment, Ostra::Vector2 const& p0, Ostra::Vector2 const& p1,
                                  Ostra::Vector2 const& u, float halfWidth);
    void _toggleByTouch();
    void _deleteImpactSprites();
    void _playSpriteAnimations(char const* name);

    // Index of the first beam polygon in the shape lists; -1 while there are none.
    int mBeamShapeFirst;
    Ostra::Lifeline<TemperatureRay> mRayLifeline;
};

}  // namespace Tarrow
