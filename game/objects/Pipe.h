// Tarrow::Pipe — a pipe laid along a path of points ("PathPoints", object
// space). It gives fluid a solid tube to flow around (its first polygon is the
// outline built from the path), draws itself from repeated straight sprites
// and corner (elbow) sprites, or as one smoothly textured strip along cubic
// Bezier curves, offers positions along its length (_interpPosition: the
// hero's ride, explosions, the editor) and bursts piece by piece, from the end
// nearer the blast, when an explosion reaches it (explode).
//
// Pipe types: segmented (0, straight lines between the points) and smooth (1,
// one cubic Bezier curve per three points after the first: points 3k .. 3k+3).
// Property keys are read in a fixed order; "PathPoints" rebuilds the outline,
// the visuals and the lengths with the settings read before it.
//
// The outline replaces the object's first polygon; a definition file without
// a polygon gets one. Bursting starts explosions in the world through
// World::goExplosion and marks the pipe dead when the last piece has burst.
// Owned by the world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include "Ostra/Graphics/Textures/Texture.h"

#include <map>
#include <string>
#include <vector>

namespace Tarrow {

class Pipe : public InteractiveObject {
public:
    enum PipeType : int { PIPE_SEGMENTED = 0, PIPE_SMOOTH = 1 };

    static constexpr float kBurstInterval = 0.1f;        // seconds between bursts
    static constexpr float kBurstPower = 1000.0f;
    static constexpr int kCurveLengthChords = 24;        // chords measuring one curve

    // Kind 20, active, not interactive.
    Pipe(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then in this order: "PipeType", "PipeWidth",
    // "SegmentedSprite_StraightName", "SegmentedSprite_AngleOffset" (degrees),
    // "Smooth_SegmentsPerCurve", "Smooth_Texture", "PathPoints" ("x y, x y, ..."),
    // "GenerateCollision", "SegmentedCorners" ("angle:name, ..."),
    // "SegmentedSpritesAreForeground", "SegmentedSpritesAddEndcaps",
    // "SegmentedSprite_StraightRepeatStep", "SegmentedSprite_CornerScaleFactor",
    // "SegmentedSprite_EndSegmentMinDistance".
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step, then one burst when one is due.
    void update(float dt) override;
    // Repeating straight pieces of background pipes on the back layer, then the base's.
    void drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // The smooth strip on the mid layer, or the repeating straight pieces of
    // foreground pipes on the back layer, then the base's.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Drops the outline of a pipe without collision and measures the path.
    void _initFinished() override;
    // The base's, then the smooth strip in world space.
    void _updateGlobalShape(bool force) override;

    // Builds the outline of `path` into the first polygon (smooth, or segmented
    // with collision), or removes every polygon (segmented without collision).
    void updateCollisionByPath(std::vector<Ostra::Vector2> const& path);
    // Rebuilds the sprites (segmented) or the strip (smooth) from `path`.
    void updateVisualsByPath(std::vector<Ostra::Vector2> const& path);
    // Segment (or curve) lengths and the total length of mPathPoints.
    void _recalcLength();
    // The object-space point at fraction f (clamped to 0..1) of the length;
    // (0, 0) without points, the last point when no segment reaches it.
    Ostra::Vector2 _interpPosition(float f) const;
    // Starts bursting from the end nearer `worldPoint`; ignored while bursting.
    void explode(Ostra::Vector2 const& worldPoint);
    // Rebuilds outline and visuals from the part of the path beyond
    // fraction x total length from the burst end.
    void _trimVisuals(float fraction, bool fromFirstPoint);

    void _drawRepeatingSegments(Ostra::SpriteBatch* batch);
    void _drawRepeatingSprite(Ostra::SpriteBatch* batch, Ostra::Sprite* sprite);

    std::vector<Ostra::Vector2> mPathPoints;  // object space
    std::vector<float> mSegmentLengths;       // one per straight segment or curve
    float mTotalLength;
    int mPipeType;  // PipeType
    bool mGenerateCollision;
    float mPipeWidth;
    float mBevelAngle;    // degrees: corners turning more than twice this are bevelled
    float mUprightMin;    // radians: straight sprites whose direction falls outside
    float mUprightMax;    //   [min, max] are turned by pi
    std::string mStraightSpriteName;
    float mStraightRepeatStep;  // above 0: straight pieces drawn as a texture repeating every step units
    std::map<float, std::string> mCornerSprites;  // corner angle (degrees) -> texture name without ".png"
    float mAngleOffset;  // radians, added to every elbow
    bool mSpritesAreForeground;
    bool mAddEndcaps;
    float mCornerScaleFactor;
    float mEndSegmentMin;
    int mCurveSamples;  // outline points per curve of a smooth pipe
    Ostra::SharedPtr<Ostra::Texture> mSmoothTexture;
    std::vector<Ostra::Vector2> mStripLocal;  // smooth strip, object space
    std::vector<Ostra::Vector2> mStripWorld;
    std::vector<Ostra::Vector2> mStripUVs;
    int mStripCount;
    float mTextureRepeatLength;  // pipe length per texture repetition of the strip
    bool mBursting;
    std::vector<Ostra::Vector2> mBurstPoints;  // object space, still to burst, last first
    int mBurstPointCount;                      // when the burst began
    int mBurstDirection;                       // +1 from the first point, -1 from the last
    float mBurstTimer;

private:
    std::vector<Ostra::Vector2> _segmentedOutline(std::vector<Ostra::Vector2> const& path) const;
    std::vector<Ostra::Vector2> _smoothOutline(std::vector<Ostra::Vector2> const& path) const;
    void _setFirstShape(std::vector<Ostra::Vector2> const& outline);
    void _removeAllShapes();
    void _segmentedVisuals(std::vector<Ostra::Vector2> const& path);
    void _smoothVisuals();
    void _addElbow(int index, Ostra::Vector2 const& point, Ostra::Vector2 const& p, Ostra::Vector2 const& q);
    void _transformStrip();
    void _burstNext();
};

}  // namespace Tarrow
