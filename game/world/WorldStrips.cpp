// Border strips: every connected border of a material is walked as a chain of
// cells (keeping the solid on the right on screen), and the chain gives
// smoothing triangles for the staircase steps, an outline band and the
// collision segments of the border cells. One walker, three membership policies.
#include "game/world/World.h"

#include "game/world/TerrainGridTools.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

using TerrainGridTools::isKeptCorner;
using TerrainGridTools::stepCell;

// Projection parameter of p onto the segment a-b (0 for a degenerate segment).
float projection(Ostra::Vector2 const& p, Ostra::Vector2 const& a, Ostra::Vector2 const& b)
{
    Ostra::Vector2 const d = b - a;
    float const l2 = d.lengthSquared();
    // The result is not clamped: 0 is at a, 1 is at b, and values outside that range lie beyond
    // the ends. With a = (0,0), b = (4,0) and p = (6,0) it is 24 / 16 = 1.5.
    return l2 > 0.0f ? (p - a).dot(d) / l2 : 0.0f;
}

}  // namespace

int World::_edgeMaskOf(GridCell const& cell, EdgeTypeFlag type) const
{
    // The & 15 keeps the result between 0 and 15, because the strip walk uses it directly as an
    // index into mEdgeLookup.
    MaterialInfo const& info = mMaterialGrid->get(cell.x, cell.y);
    switch (type) {
        case ETF_SMOOTHING: return info.smoothingMask & 15;
        case ETF_OUTLINE: return info.outlineMask & 15;
        default: return info.collisionMask & 15;
    }
}

Ostra::Vector2 World::_cornerPoint(GridCell const& cell, Ostra::Vector2 const& corner) const
{
    // Corner components count in half cells from the centre, so (1, 1) lands half a cell width and
    // half a cell height away from it.
    Ostra::Vector2 const centre = mGrid->getCellPos(cell);
    return Ostra::Vector2(centre.X + corner.X * mGrid->cellWidthAbs * 0.5f,
                          centre.Y + corner.Y * mGrid->cellHeightAbs * 0.5f);
}

template <class Policy>
void World::_processSmoothingStrips(GridCell from, GridCell to, int material, EdgeTypeFlag type,
                                    std::vector<PositionTwoTextureColorVert>& fill,
                                    std::vector<PositionTwoTextureColorVert>& edge, int mode, int span)
{
    // One shared scratch grid, node ring and point list serve all strips, so a strip has to be
    // finished before the next one is walked.
    if (!mMaterialGrid || !mScratchGrid || !mStripNodes || !mStripPoints) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // Marks from the fill rectangles or from an earlier strip pass would make border cells look
    // visited and suppress their strips, so the marks start at zero.
    for (int i = 0; i < mScratchGrid->getCount(); ++i) {
        (*mScratchGrid)[i] = 0;
    }
    // Both ends are inclusive here. Callers pass a block's exclusive end, or five cells past it,
    // so the scan also covers cells of the next blocks until this clamp stops it at the grid's
    // edge.
    from.x = std::max(0, from.x);
    from.y = std::max(0, from.y);
    to.x = std::min(cols - 1, to.x);
    to.y = std::min(rows - 1, to.y);
    for (int x = from.x; x <= to.x; ++x) {
        for (int y = from.y; y <= to.y; ++y) {
            GridCell const cell(x, y);
            // Only an unmarked border cell starts a walk; the marks set through Walk::markVisited
            // keep the rest of the same border from starting it again.
            if (Policy::belongs(mMaterialGrid->get(x, y).material, material) && mScratchGrid->get(x, y) == 0 &&
                _edgeMaskOf(cell, type) != 0) {
                _walkStrip<Policy>(cell, from, to, material, type, fill, edge, mode, span);
            }
        }
    }
}

template <class Policy>
void World::_walkStrip(GridCell start, GridCell from, GridCell to, int material, EdgeTypeFlag type,
                       std::vector<PositionTwoTextureColorVert>& fill, std::vector<PositionTwoTextureColorVert>& edge,
                       int mode, int span)
{
    // The grid seen by the strip collector; forward nodes fill the ring from
    // its front, backward nodes from its back.
    struct Walk {
        World& w;
        int material;
        EdgeTypeFlag type;
        GridCell from;
        GridCell to;
        int forwardCount;
        int backwardCount;
        bool same(GridCell const& c) { return Policy::belongs(w.mMaterialGrid->get(c.x, c.y).material, material); }
        int edgeOf(GridCell const& c) { return w._edgeMaskOf(c, type); }
        bool visited(GridCell const& c) { return w.mScratchGrid->get(c.x, c.y) != 0; }
        // The walk may run one cell beyond the rectangle on every side.
        bool inWalk(GridCell const& c)
        {
            // _insideGrid comes first because the accessors above index the grids with the cell as
            // it is given.
            return w._insideGrid(c) && c.x >= from.x - 1 && c.x <= to.x + 1 && c.y >= from.y - 1 && c.y <= to.y + 1;
        }
        int forwardDir(int e) { return w.mEdgeLookup[e].dirForward; }
        int backwardDir(int e) { return w.mEdgeLookup[e].dirBackward; }
        bool clockwise(int e, bool forward)
        {
            return (forward ? w.mEdgeLookup[e].turnForward : w.mEdgeLookup[e].turnBackward) != 0;
        }
        // Forward and backward nodes grow toward each other in one array; once their sum reaches
        // the ring size, another store would overwrite the other side.
        bool full() { return forwardCount + backwardCount >= kStripRingSize; }
        void store(bool forward, GridCell const& cell, int mask)
        {
            // With a ring of R entries, the third forward node goes to index 2 and the third
            // backward node to R - 3.
            StripNode& node =
                forward ? w.mStripNodes[forwardCount++] : w.mStripNodes[kStripRingSize - 1 - backwardCount++];
            // The ring is reused, so a default node has to replace what an earlier strip left.
            // _finishStrip resets hasSecondPoint itself but not hasFirstPoint.
            node = StripNode();
            node.cell = cell;
            node.outerCell = cell;
            node.edgeMask = mask;
            node.kind = 2;
        }
        void markVisited(GridCell const& c) { w.mScratchGrid->get(c.x, c.y) = 1; }
    } walk{*this, material, type, from, to, 0, 0};
    // The collision pass also names MT_DIRT as its material, so the mode test is what keeps this
    // flag to the dirt meshes.
    bool const closed =
        TerrainGridTools::collectStrip(start, from, to, material == TC::MT_DIRT && !(mode & SM_COLLISION), walk);
    int const forwardCount = walk.forwardCount;
    int const backwardCount = walk.backwardCount;
    _finishStrip(material, mode, span, backwardCount, forwardCount, closed, fill, edge);
}

void World::_finishStrip(int material, int mode, int span, int backwardCount, int forwardCount, bool closed,
                         std::vector<PositionTwoTextureColorVert>& fill, std::vector<PositionTwoTextureColorVert>& edge)
{
    int const n = backwardCount + forwardCount;
    // The count is cleared before the early return so that an empty strip does not leave the
    // previous strip's count behind.
    mStripPointCount = 0;
    if (n == 0) {
        return;
    }
    int const stripMaterial = material >= 0 && material < 7 ? material : 0;
    // A span of -1 means the material's own span; any other value replaces it for the whole strip.
    int const stripSpan = span == -1 ? mSmoothSpan[stripMaterial] : span;
    int const s = std::min(n, stripSpan);
    // Walking order: the backward nodes from the last written, then the forward ones.
    auto node = [&](int k) -> StripNode& {
        // The second modulo brings negative k into range: with n = 8, k = -1 becomes 7. With 3
        // backward nodes, i = 0 reads the ring's third entry from the end, i = 3 reads index 0 and
        // i = 7 reads index 4.
        int i = ((k % n) + n) % n;
        return i < backwardCount ? mStripNodes[kStripRingSize - backwardCount + i] : mStripNodes[i - backwardCount];
    };
    auto cellMaterial = [&](GridCell const& c) {
        int m = mMaterialGrid->get(c.x, c.y).material;
        return m >= 0 && m < 7 ? m : 0;
    };
    auto corner = [&](StripNode const& nd, bool a) {
        // cornerA is where the walk enters the node's edge and cornerB where it leaves, which is
        // why runs begin at an A corner and end at a B corner.
        EdgeLookupEntry const& e = mEdgeLookup[nd.edgeMask & 15];
        return _cornerPoint(nd.cell, a ? e.cornerA : e.cornerB);
    };
    // A closed strip runs s nodes past its end so the joint is like any other
    // place: its first s nodes are taken again last, with their true
    // predecessors, and their steps' triangles come twice.
    int const kLast = closed ? n + s - 1 : n - 2;

    // Corners: steps turn toward the open side; some outer corners stay sharp.
    for (int k = 0; k <= kLast; ++k) {
        // The last node of an open strip has no successor, so k stops at n - 2; with a single node
        // neither this loop nor the next one runs.
        StripNode& nd = node(k);
        StripNode const& succ = node(k + 1);
        // -1 stands for no predecessor. On a closed strip the first node comes round again at k =
        // n, and its kind is then decided anew with the real predecessor.
        int const pred = k == 0 ? -1 : node(k - 1).edgeMask;
        bool const step = TerrainGridTools::isStairStep(mEdgeLookup[nd.edgeMask & 15].dirForward, nd.cell, succ.cell);
        // Cleared on each visit, so a corner kept on the first visit does not survive if the
        // second visit decides otherwise.
        nd.hasSecondPoint = false;
        if (step) {
            nd.kind = 1;
        } else if (isKeptCorner(nd.edgeMask, pred, succ.edgeMask)) {
            nd.kind = 0;
            nd.secondPoint = corner(nd, true);
            nd.hasSecondPoint = true;
        } else {
            nd.kind = 2;
        }
    }

    // Steps: a slope over the runs around them, or a chamfer.
    for (int j = 0; j <= kLast; ++j) {
        StripNode& nd = node(j);
        if (nd.kind != 1) {
            continue;
        }
        StripNode& succ = node(j + 1);
        EdgeLookupEntry const& entry = mEdgeLookup[nd.edgeMask & 15];
        // The smaller span of the two cells at the step wins: spans of 5 and 3 give 3. The strip's
        // own material is not used, as the cells may differ from it.
        int const S = span == -1 ? std::min(mSmoothSpan[cellMaterial(nd.cell)], mSmoothSpan[cellMaterial(succ.cell)])
                                 : span;

        // staircaseRun reports its reach through these two: node(j + a) ends the run ahead and
        // node(j - b) starts the run behind. It needs the kinds of nodes on both sides, hence the
        // separate earlier loop.
        int a = 0;
        int b = 0;
        TerrainGridTools::staircaseRun(
            j, n, closed, S, entry.runAhead, entry.runBehind, [&](int k) { return node(k).edgeMask; },
            [&](int k) { return node(k).kind == 1; }, a, b);

        // All triangles of this step share this point; for diagonal neighbours it is the corner
        // where the two cells touch.
        Ostra::Vector2 const mid = (mGrid->getCellPos(nd.cell) + mGrid->getCellPos(succ.cell)) * 0.5f;
        if (a >= 2 && b >= 1) {
            int const m = nd.edgeMask;
            // The slope bends at a corner of the cell next to this one. The mask is compared
            // whole: exactly 4, 2 or 1 picks down, right or up, and anything else picks left.
            GridCell const outer = stepCell(nd.cell, m == 4 ? DIR_DOWN : m == 2 ? DIR_RIGHT : m == 1 ? DIR_UP : DIR_LEFT);
            Ostra::Vector2 const pStep = _cornerPoint(outer, entry.cornerA);
            nd.secondPoint = pStep;
            nd.hasSecondPoint = true;
            // The collision pass spreads segments over the box between outer cells, so this makes
            // the cell beyond the step receive them too.
            nd.outerCell = outer;
            StripNode& behind = node(j - b);
            behind.secondPoint = corner(behind, true);
            behind.hasSecondPoint = true;
            StripNode& ahead = node(j + a);
            ahead.firstPoint = corner(ahead, false);
            ahead.hasFirstPoint = true;
            if (mode & SM_TRIANGLES) {
                _addSmoothingTriangle(fill, behind.secondPoint, pStep, mid, stripMaterial);
                _addSmoothingTriangle(fill, pStep, ahead.firstPoint, mid, stripMaterial);
            }
        } else {
            // One triangle cuts the step, by default from this node's A corner to the successor's
            // B corner. With a = 1, b = 3 it starts three nodes earlier; with a = 3, b = 0 it ends
            // at node j + 3.
            StripNode* second = &nd;
            StripNode* first = &succ;
            if (a < 2 && b >= 1) {
                second = &node(j - b);
            } else if (a >= 2) {
                first = &node(j + a);
            }
            second->secondPoint = corner(*second, true);
            second->hasSecondPoint = true;
            first->firstPoint = corner(*first, false);
            first->hasFirstPoint = true;
            if (mode & SM_TRIANGLES) {
                _addSmoothingTriangle(fill, second->secondPoint, first->firstPoint, mid, stripMaterial);
            }
        }
    }

    // Outline points, and the collision segments between them.
    int points = 0;
    // A closed strip repeats its first nodes, so the line overlaps its own beginning; an open
    // strip of 12 nodes simply ends at k = 11.
    int const kEnd = closed ? n + stripSpan - 1 : n - 1;
    for (int k = 0; k <= kEnd; ++k) {
        StripNode const& nd = node(k);
        auto offer = [&](Ostra::Vector2 const& p, bool test) {
            if (points >= kStripRingSize) {
                return;
            }
            // The limit is a squared length, so a point within 0.1 of the last one is dropped. The
            // strip's end corners are offered with test off and are kept regardless.
            if (points > 0 && test && (p - mStripPoints[points - 1]).lengthSquared() <= 0.01f) {
                return;
            }
            mStripPoints[points++] = p;
            if ((mode & SM_COLLISION) && k >= 1 && points >= 2) {
                Ostra::Vector2 const& a = mStripPoints[points - 2];
                // Untested end corners can coincide with the previous point, and a segment without
                // length must not reach the cells.
                if ((p - a).lengthSquared() > 0.01f) {
                    StripNode const& prev = node(k - 1);
                    int const cols = mMaterialGrid->getWidth();
                    int const rows = mMaterialGrid->getHeight();
                    // The segment is offered to the whole box between the two outer cells: (5,7)
                    // and (6,8) give four cells, and each decides for itself whether to take it.
                    int const x0 = std::max(0, std::min(prev.outerCell.x, nd.outerCell.x));
                    int const x1 = std::min(cols - 1, std::max(prev.outerCell.x, nd.outerCell.x));
                    int const y0 = std::max(0, std::min(prev.outerCell.y, nd.outerCell.y));
                    int const y1 = std::min(rows - 1, std::max(prev.outerCell.y, nd.outerCell.y));
                    uint8_t const segmentMaterial = static_cast<uint8_t>(cellMaterial(prev.cell));
                    for (int y = y0; y <= y1; ++y) {
                        for (int x = x0; x <= x1; ++x) {
                            // Offers are logged before the cell decides, including those it turns
                            // down, because the decision depends on what the cell holds at that
                            // moment.
                            if (mSegmentOfferLog) {
                                mSegmentOfferLog->push_back(SegmentOffer{x + y * cols, a, p, segmentMaterial});
                            }
                            _considerOutlineForCollision(GridCell(x, y), a, p, p, segmentMaterial);
                        }
                    }
                }
            }
        };
        // The line reaches a node at its first point and leaves at its second, so they are offered
        // in that order. A middle node with neither adds nothing, which turns a straight run into
        // one long segment.
        if (nd.hasFirstPoint) {
            offer(nd.firstPoint, true);
        } else {
            if (k == 0) {
                offer(corner(nd, true), false);
            }
            if (k == kEnd) {
                offer(corner(nd, false), false);
            }
        }
        if (nd.hasSecondPoint) {
            offer(nd.secondPoint, true);
        }
    }

    mStripPointCount = points;
    if ((mode & SM_OUTLINE) && points >= 2) {
        _emitOutlineBand(points, stripMaterial, edge);
    }
}

void World::_emitOutlineBand(int pointCount, int material, std::vector<PositionTwoTextureColorVert>& edge)
{
    // The material indexes the tables unchecked here; the caller passes the strip material already
    // limited to 0 through 6.
    float const h = mOutlineWidth[material] * 0.5f;
    auto vertex = [&](Ostra::Vector2 const& p) {
        PositionTwoTextureColorVert v;
        v.position = p;
        v.texCoord0 = _shadowCoordinate(p, material);
        v.texCoord1 = Ostra::Vector2(0.5f, 0.5f);  // the centre texel of the outline texture
        v.color = mMaterialColor[material];
        edge.push_back(v);
    };
    TerrainGridTools::emitOutlineBand(mStripPoints, pointCount, h, vertex);
}

void World::_addSmoothingTriangle(std::vector<PositionTwoTextureColorVert>& fill, Ostra::Vector2 const& p0,
                                  Ostra::Vector2 const& p1, Ostra::Vector2 const& p2, int material)
{
    // The list becomes p0 p0 p1 p2 p2. Drawn as one triangle strip, only the middle triple has
    // three different points; the joints to the neighbouring shapes repeat a vertex and cover no
    // area.
    PositionTwoTextureColorVert const v0 = _makeFillVertex(p0, material);
    fill.push_back(v0);
    fill.push_back(v0);
    fill.push_back(_makeFillVertex(p1, material));
    PositionTwoTextureColorVert const v2 = _makeFillVertex(p2, material);
    fill.push_back(v2);
    fill.push_back(v2);
}

void World::_considerOutlineForCollision(GridCell const& cell, Ostra::Vector2 const& start,
                                         Ostra::Vector2 const& end, Ostra::Vector2 const&, uint8_t material)
{
    if (!_insideGrid(cell)) {
        return;
    }
    MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
    // A cell holds one segment. The first offer is taken as it comes and later ones compete with
    // it, so the status has to be reset before a rebuild or old segments would take part.
    if (info.collisionStatus == CS_SEGMENT) {
        // Keep the segment whose middle lies nearer the cell centre's foot.
        Ostra::Vector2 const centre = mGrid->getCellPos(cell);
        float const oldOff = std::fabs(projection(centre, info.segmentStart, info.segmentEnd) - 0.5f);
        float const newOff = std::fabs(projection(centre, start, end) - 0.5f);
        // Projections of 0.9 and 0.45 give distances of 0.4 and 0.05 from the middle, so the
        // second replaces the first. A tie keeps the segment already there.
        if (!(newOff < oldOff)) {
            return;
        }
    }
    info.segmentStart = start;
    info.segmentEnd = end;
    info.collisionStatus = CS_SEGMENT;
    info.segmentMaterial = material;
}

// The template bodies are in this source file while WorldTerrain.cpp calls them, so each policy
// used there needs an instantiation here or the link fails.
template void World::_processSmoothingStrips<World::ConsiderSameDefault>(
    GridCell, GridCell, int, EdgeTypeFlag, std::vector<PositionTwoTextureColorVert>&,
    std::vector<PositionTwoTextureColorVert>&, int, int);
template void World::_processSmoothingStrips<World::ConsiderSameRockOutline>(
    GridCell, GridCell, int, EdgeTypeFlag, std::vector<PositionTwoTextureColorVert>&,
    std::vector<PositionTwoTextureColorVert>&, int, int);
template void World::_processSmoothingStrips<World::ConsiderSameAll>(GridCell, GridCell, int, EdgeTypeFlag,
                                                                     std::vector<PositionTwoTextureColorVert>&,
                                                                     std::vector<PositionTwoTextureColorVert>&, int,
                                                                     int);

}  // namespace Tarrow
