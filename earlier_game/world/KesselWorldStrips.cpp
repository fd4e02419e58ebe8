// Border strips of the terrain: each border of a material region is walked
// cell by cell (the open side on the walk's left on screen, first forward,
// then backward from the start), its stair steps are turned into slopes, and
// the resulting polyline gives smoothing triangles (fill mesh), a mitred
// outline band (edge mesh) and the collision segments stored in the cells.
// One walker serves four same-region rules.
//
// The scratch arrays are sized to the largest walk area (a block plus its
// strip reach plus one cell each side), and a strip also ends when they are
// full, so no level shape writes past them.
#include "earlier_game/world/KesselWorld.h"

#include "game/world/TerrainGridTools.h"

#include "Ostra/Math/VectorTools.h"

#include <algorithm>
#include <cmath>

namespace Kessel {

using namespace KesselConstants;
namespace TGT = Tarrow::TerrainGridTools;

void World::_initEdgeWalkInfo()
{
    struct Row {
        int forwardDir, backwardDir;
        float sx, sy, ex, ey;
        int forwardPartner, backwardPartner, forwardSide, backwardSide;
    };
    // Per edge value: where the walk goes next, where the border enters and
    // leaves the cell (half cells, y up) and which edge values continue a staircase.
    static Row const rows[16] = {
        {1, 1, 1, 1, 1, 1, -1, -1, 1, 1},    {2, 8, -1, 1, 1, 1, 8, 1, 1, 1},    {4, 1, 1, 1, 1, -1, 1, 2, 2, 2},
        {4, 8, 1, 1, 1, 1, 1, -1, 2, 1},     {8, 2, 1, -1, -1, -1, 2, 4, 4, 4},  {2, 8, -1, 1, 1, 1, 8, 1, 1, 1},
        {8, 1, 1, -1, 1, -1, 2, -1, 4, 2},   {8, 8, 1, -1, 1, 1, 2, -1, 4, 1},   {1, 4, -1, -1, -1, 1, 4, 8, 8, 8},
        {2, 4, -1, 1, -1, 1, 8, -1, 1, 8},   {4, 1, 1, 1, 1, -1, 1, -1, 2, 2},   {4, 4, 1, 1, -1, 1, 1, -1, 2, 8},
        {1, 2, -1, -1, -1, -1, 4, -1, 8, 4}, {2, 2, -1, 1, -1, -1, 8, -1, 1, 4}, {1, 1, -1, -1, 1, -1, 4, -1, 8, 2},
        {1, 1, 1, 1, 1, 1, -1, -1, 1, 1},
    };
    for (int e = 0; e < 16; ++e) {
        Row const& r = rows[e];
        EdgeWalkInfo& info = mEdgeWalkInfo[e];
        info.forwardDir = r.forwardDir;
        info.backwardDir = r.backwardDir;
        info.forwardTurn = 0;
        info.backwardTurn = 1;
        info.startCorner = Ostra::Vector2(r.sx, r.sy);
        info.endCorner = Ostra::Vector2(r.ex, r.ey);
        info.forwardPartner = r.forwardPartner;
        info.backwardPartner = r.backwardPartner;
        info.forwardSideDir = r.forwardSide;
        info.backwardSideDir = r.backwardSide;
    }
}

namespace {

int selectedEdge(World::MaterialInfo const& info, World::EdgeTypeFlag type)
{
    switch (type) {
        case World::ETF_SMOOTH: return info.smoothEdge & 15;
        case World::ETF_OUTLINE: return info.outlineEdge & 15;
        default: return info.collisionEdge & 15;
    }
}

// Parameter of the point of segment a-b closest to p (0 at a, 1 at b).
float closestParameter(Ostra::Vector2 const& a, Ostra::Vector2 const& b, Ostra::Vector2 const& p)
{
    float t = 0.0f;
    Ostra::VectorTools::closestPointOnLineSegment(a, b, p, t);
    return t;
}

}  // namespace

template <class Rule>
void World::_processSmoothingStrips(GridCell from, GridCell to, int material, Rule rule, EdgeTypeFlag type,
                                   std::vector<Ostra::PositionTextureColorVert>& fill,
                                   std::vector<Ostra::PositionTextureColorVert>& edge, int kind, CollisionLayer layer,
                                   int runLimit)
{
    if (!mMaterialGrid || !mVisitedCells || !mStripCells || !mStripPoints) {
        return;
    }
    for (int i = 0; i < mVisitedCells->getCount(); ++i) {
        (*mVisitedCells)[i] = 0;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    from = GridCell(std::max(0, from.x), std::max(0, from.y));
    to = GridCell(std::min(cols - 1, to.x), std::min(rows - 1, to.y));
    for (int x = from.x; x <= to.x; ++x) {
        for (int y = from.y; y <= to.y; ++y) {
            MaterialInfo const& info = mMaterialGrid->get(x, y);
            if (Rule::same(info.material, material) && mVisitedCells->get(x, y) == 0 && selectedEdge(info, type) != 0) {
                _walkStrip(GridCell(x, y), from, to, material, rule, type, fill, edge, kind, layer, runLimit);
            }
        }
    }
}

template <class Rule>
void World::_walkStrip(GridCell start, GridCell from, GridCell to, int material, Rule, EdgeTypeFlag type,
                       std::vector<Ostra::PositionTextureColorVert>& fill,
                       std::vector<Ostra::PositionTextureColorVert>& edge, int kind, CollisionLayer layer, int runLimit)
{
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    int const capacity = mStripCellCapacity;

    // The grid seen by the strip collector; forward cells fill the scratch
    // from the front, backward cells from the back.
    struct Walk {
        World& w;
        int material;
        EdgeTypeFlag type;
        GridCell from;
        GridCell to;
        int forwardCount;
        int backwardCount;
        MaterialInfo const& at(GridCell const& c) { return w.mMaterialGrid->get(c.x, c.y); }
        bool same(GridCell const& c) { return Rule::same(at(c).material, material); }
        int edgeOf(GridCell const& c) { return selectedEdge(at(c), type); }
        bool visited(GridCell const& c) { return w.mVisitedCells->get(c.x, c.y) != 0; }
        bool inWalk(GridCell const& c)
        {
            return w._insideGrid(c) && c.x >= from.x - 1 && c.x <= to.x + 1 && c.y >= from.y - 1 && c.y <= to.y + 1;
        }
        int forwardDir(int e) { return w.mEdgeWalkInfo[e].forwardDir; }
        int backwardDir(int e) { return w.mEdgeWalkInfo[e].backwardDir; }
        bool clockwise(int e, bool forward)
        {
            return (forward ? w.mEdgeWalkInfo[e].forwardTurn : w.mEdgeWalkInfo[e].backwardTurn) != 0;
        }
        bool full() { return forwardCount + backwardCount >= w.mStripCellCapacity; }
        void store(bool forward, GridCell const& c, int e)
        {
            int const slot = forward ? forwardCount++ : w.mStripCellCapacity - 1 - backwardCount++;
            w.mStripCells[slot] = EdgeStripCell(c, e);
        }
        void markVisited(GridCell const& c) { w.mVisitedCells->get(c.x, c.y) = 1; }
    } walk{*this, material, type, from, to, 0, 0};
    // A dirt strip running into something else ends with a cap cell showing one open side.
    bool const closed = TGT::collectStrip(start, from, to, material == MT_DIRT && !(kind & SK_COLLISION), walk);
    int const forwardCount = walk.forwardCount;
    int const backwardCount = walk.backwardCount;

    int const n = forwardCount + backwardCount;
    if (n == 0) {
        return;
    }
    int const m = material >= 0 && material < 8 ? material : 0;
    int const limit = runLimit == -1 ? mSmoothRunLimit[m] : runLimit;
    Ostra::SharedPtr<Ostra::Texture> texture;
    if (material >= MT_DIRT && material < MT_ALGAE && static_cast<size_t>(material) <= mTerrainTextures.size()) {
        texture = mTerrainTextures[static_cast<size_t>(material - 1)];
    }
    Ostra::Vector2 const origin(mBounds.Min.X, mBounds.Max.Y);

    // Strip order: the backward cells from the farthest, then the forward ones.
    auto cellAt = [&](int k) -> EdgeStripCell& {
        int const i = ((k % n) + n) % n;
        return i < backwardCount ? mStripCells[capacity - backwardCount + i] : mStripCells[i - backwardCount];
    };
    auto point = [&](EdgeStripCell const& c, Ostra::Vector2 const& corner) {
        Ostra::Vector2 const centre = mGrid->getCellPos(c.cell);
        return Ostra::Vector2(centre.X + mGrid->cellWidthAbs * 0.5f * corner.X,
                              centre.Y + mGrid->cellHeightAbs * 0.5f * corner.Y);
    };
    auto startCornerOf = [&](EdgeStripCell const& c) { return point(c, mEdgeWalkInfo[c.edgeValue & 15].startCorner); };
    auto endCornerOf = [&](EdgeStripCell const& c) { return point(c, mEdgeWalkInfo[c.edgeValue & 15].endCorner); };
    auto materialLimit = [&](EdgeStripCell const& c) {
        int const cm = mMaterialGrid->get(c.cell.x, c.cell.y).material;
        return mSmoothRunLimit[cm >= 0 && cm < 8 ? cm : 0];
    };

    // A closed strip runs on past its joint so the joint is judged like any
    // other place: its first cells are taken again last (their steps' triangles
    // come twice); an open strip up to its last but one cell.
    int const runOn = std::min(n, limit);
    int const kLast = closed ? n + runOn - 1 : n - 2;

    // Stair steps and kept corners.
    for (int k = 0; k <= kLast; ++k) {
        EdgeStripCell& c = cellAt(k);
        EdgeStripCell const& next = cellAt(k + 1);
        int const previous = (!closed && k == 0) ? -1 : cellAt(k - 1).edgeValue;
        if (TGT::isStairStep(mEdgeWalkInfo[c.edgeValue & 15].forwardDir, c.cell, next.cell)) {
            c.stepMode = 1;
        } else if (TGT::isKeptCorner(c.edgeValue, previous, next.edgeValue)) {
            c.stepMode = 0;
            c.endPoint = startCornerOf(c);
            c.hasEndPoint = true;
        }
    }

    // Staircase runs: a slope over the treads around each step, or a chamfer.
    for (int k = 0; k <= kLast; ++k) {
        EdgeStripCell& s = cellAt(k);
        if (s.stepMode != 1) {
            continue;
        }
        EdgeStripCell& nxt = cellAt(k + 1);
        EdgeWalkInfo const& info = mEdgeWalkInfo[s.edgeValue & 15];
        int const L = runLimit == -1 ? std::min(materialLimit(s), materialLimit(nxt)) : runLimit;

        int a = 0;
        int b = 0;
        TGT::staircaseRun(
            k, n, closed, L, info.forwardPartner, info.backwardPartner, [&](int idx) { return cellAt(idx).edgeValue; },
            [&](int idx) { return cellAt(idx).stepMode == 1; }, a, b);

        Ostra::Vector2 const mid = (mGrid->getCellPos(s.cell) + mGrid->getCellPos(nxt.cell)) * 0.5f;
        EdgeStripCell& ahead = cellAt(k + a);
        EdgeStripCell& behind = cellAt(k - b - 1);
        if (a >= 2 && b >= 1) {
            int const e = s.edgeValue;
            int const openDir = (e == DIR_UP || e == DIR_RIGHT || e == DIR_DOWN) ? e : DIR_LEFT;
            s.collisionCell = TGT::stepCell(s.cell, openDir);
            Ostra::Vector2 const centre = mGrid->getCellPos(s.collisionCell);
            s.endPoint = Ostra::Vector2(centre.X + mGrid->cellWidthAbs * 0.5f * info.startCorner.X,
                                        centre.Y + mGrid->cellHeightAbs * 0.5f * info.startCorner.Y);
            s.hasEndPoint = true;
            behind.endPoint = startCornerOf(behind);
            behind.hasEndPoint = true;
            ahead.startPoint = endCornerOf(ahead);
            ahead.hasStartPoint = true;
            if (kind & SK_TRIANGLES) {
                _addSmoothingTriangle(texture, fill, origin, behind.endPoint, s.endPoint, mid, 0);
                _addSmoothingTriangle(texture, fill, origin, s.endPoint, ahead.startPoint, mid, 0);
            }
        } else {
            EdgeStripCell& low = b >= 1 ? behind : s;
            EdgeStripCell& high = a >= 2 ? ahead : nxt;
            low.endPoint = startCornerOf(low);
            low.hasEndPoint = true;
            high.startPoint = endCornerOf(high);
            high.hasStartPoint = true;
            if (kind & SK_TRIANGLES) {
                _addSmoothingTriangle(texture, fill, origin, low.endPoint, high.startPoint, mid, 0);
            }
        }
    }

    // Outline points (a closed polyline runs on past its beginning), with the
    // collision segments between consecutive points.
    int points = 0;
    GridCell previousProducer;
    int const visits = closed ? n + limit : n;
    auto offer = [&](Ostra::Vector2 const& p, bool explicitPoint, GridCell const& producer) {
        if (points >= mStripPointCapacity) {
            return;
        }
        if (explicitPoint && points > 0 && (p - mStripPoints[points - 1]).lengthSquared() <= 0.01f) {
            return;
        }
        mStripPoints[points++] = p;
        if ((kind & SK_COLLISION) && points >= 2 && (p - mStripPoints[points - 2]).lengthSquared() > 0.01f) {
            int const x0 = std::max(0, std::min(previousProducer.x, producer.x));
            int const x1 = std::min(cols - 1, std::max(previousProducer.x, producer.x));
            int const y0 = std::max(0, std::min(previousProducer.y, producer.y));
            int const y1 = std::min(rows - 1, std::max(previousProducer.y, producer.y));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    _considerOutlineForCollision(GridCell(x, y), mStripPoints[points - 2], p, p, layer);
                }
            }
        }
        previousProducer = producer;
    };
    for (int k = 0; k < visits; ++k) {
        EdgeStripCell const& c = cellAt(k);
        if (c.hasStartPoint) {
            offer(c.startPoint, true, c.collisionCell);
        } else {
            if (k == 0) {
                offer(startCornerOf(c), false, c.collisionCell);
            }
            if (k == visits - 1) {
                offer(endCornerOf(c), false, c.collisionCell);
            }
        }
        if (c.hasEndPoint) {
            offer(c.endPoint, true, c.collisionCell);
        }
    }

    if ((kind & SK_OUTLINE) && points >= 2 && m < 5) {
        Ostra::Color const colour = mOutlineColor[m];
        TGT::emitOutlineBand(mStripPoints, points, mOutlineThickness[m] * 0.5f, [&](Ostra::Vector2 const& p) {
            Ostra::PositionTextureColorVert v;
            v.position = p;
            v.texCoord = Ostra::Vector2(0.0f, 0.0f);
            v.color = colour;
            edge.push_back(v);
        });
    }
}

void World::createCollisionForGrid(std::vector<Ostra::PositionTextureColorVert>& fill,
                                   std::vector<Ostra::PositionTextureColorVert>& edge, GridCell block)
{
    if (!mMaterialGrid) {
        return;
    }
    int const side = 1 << VIS_BLOCK_SHIFT_SIZE;
    GridCell const from(block.x * side, block.y * side);
    GridCell const to(std::min((block.x + 1) * side, mMaterialGrid->getWidth()),
                      std::min((block.y + 1) * side, mMaterialGrid->getHeight()));
    _processSmoothingStrips(from, to, MT_DIRT, ConsiderSameAll(), ETF_COLLISION, fill, edge, SK_COLLISION, CL_TERRAIN,
                            -1);
    _processSmoothingStrips(from, to, MT_ALGAE, ConsiderSameAlgae(), ETF_OUTLINE, fill, edge, SK_COLLISION, CL_ALGAE,
                            -1);
}

void World::_considerOutlineForCollision(GridCell cell, Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                                         Ostra::Vector2 const&, CollisionLayer layer)
{
    if (!_insideGrid(cell)) {
        return;
    }
    MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
    if (info.collisionStatus == CS_EDGE) {
        // Keep the segment whose closest point to the cell centre lies nearer its own middle.
        Ostra::Vector2 const centre = mGrid->getCellPos(cell);
        float const oldOff = std::fabs(0.5f - closestParameter(info.segmentStart, info.segmentEnd, centre));
        float const newOff = std::fabs(0.5f - closestParameter(a, b, centre));
        if (!(newOff < oldOff)) {
            return;
        }
    }
    info.collisionStatus = CS_EDGE;
    info.segmentStart = a;
    info.segmentEnd = b;
    info.collisionLayer = layer;
}

#define KESSEL_STRIP_PASS(Rule)                                                                                  \
    template void World::_processSmoothingStrips<World::Rule>(                                                   \
        GridCell, GridCell, int, World::Rule, EdgeTypeFlag, std::vector<Ostra::PositionTextureColorVert>&,       \
        std::vector<Ostra::PositionTextureColorVert>&, int, CollisionLayer, int);
KESSEL_STRIP_PASS(ConsiderSameDefault)
KESSEL_STRIP_PASS(ConsiderSameRockOutline)
KESSEL_STRIP_PASS(ConsiderSameAll)
KESSEL_STRIP_PASS(ConsiderSameAlgae)
#undef KESSEL_STRIP_PASS

}  // namespace Kessel
