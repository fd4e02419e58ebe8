// Tarrow::Mirror — a level object that reflects temperature beams.
//
// A mirror reflects a beam that hits a chosen run of edges of one of its world
// polygons ("MirrorShapeIndex", "MirrorStartPoint", "MirrorPointCount"; edge k
// runs from point k to point k + 1, the last point back to point 0); a hit
// anywhere else on the mirror stops the beam (see MirrorStopper.h for the kind
// beams pass through). Otherwise a plain object: dragging, motors, pins and the
// base's fluid collision.
//
// The defaults make edge 0 of polygon 0 the only mirror edge. Owned by the
// world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

namespace Tarrow {

class Mirror : public InteractiveObject {
public:
    // Kind 17, active, not interactive.
    Mirror(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then "MirrorShapeIndex", "MirrorStartPoint" and
    // "MirrorPointCount" (ints), each only when present.
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step only.
    void update(float dt) override;
    // The particle stays (remove = false) and is pushed out like off any object.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void _initFinished() override;

    // True when world point `p` lies within 0.01 of one of the mirror edges;
    // false without mirror edges, for a polygon index outside the shape list,
    // and at the first edge index past the polygon's last point.
    bool pointIsOnMirror(Ostra::Vector2 const& p) const;

    int mMirrorShapeIndex;  // world polygon holding the mirror edges; negative: none
    int mMirrorStartPoint;  // first mirror edge (point index)
    int mMirrorPointCount;  // number of consecutive mirror edges
};

}  // namespace Tarrow
