// Border strips: every connected border of a material is walked as a chain of
// cells (keeping the solid on the right on screen), and the chain gives
// smoothing triangles for the staircase steps, an outline band and the
// collision segments of the border cells. One walker, three membership policies.
#include "game/world/World.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

GridCell stepCell(GridCell const& c, int dir)
{
    switch (dir) {
        case World::DIR_UP: return GridCell(c.x, c.y - 1);
        case World::DIR_RIGHT: return GridCell(c.x + 1, c.y);
        case World::DIR_DOWN: return GridCell(c.x, c.y + 1);
        case World::DIR_LEFT: return GridCell(c.x - 1, c.y);
        default: return c;
    }
}

// Turn flag 1 turns clockwise on screen (up, right, down, left), 0 the other way.
int turnDirection(int dir, int clockwise)
{
    if (clockwise) {
        switch (dir) {
            case World::DIR_UP: return World::DIR_RIGHT;
            case World::DIR_RIGHT: return World::DIR_DOWN;
            case World::DIR_DOWN: return World::DIR_LEFT;
            default: return World::DIR_UP;
        }
    }
    switch (dir) {
        case World::DIR_UP: return World::DIR_LEFT;
        case World::DIR_LEFT: return World::DIR_DOWN;
        case World::DIR_DOWN: return World::DIR_RIGHT;
        default: return World::DIR_UP;
    }
}

// The one open side a dirt strip's tail shows toward a foreign material.
int tailMask(int lastMask, bool forward)
{
    switch (lastMask) {
        case 1:
        case 2:
        case 4:
        case 8: return lastMask;
        default: break;
    }
    if (forward) {
        switch (lastMask) {
            case 3:
            case 10:
            case 11: return 2;
            case 5:
            case 9:
            case 13: return 1;
            case 6:
            case 7: return 4;
            case 12:
            case 14: return 8;
            default: return 0;
        }
    }
    switch (lastMask) {
        case 3:
        case 5:
        case 7: return 1;
        case 6:
        case 10:
        case 14: return 2;
        case 9:
        case 11: return 8;
        case 12:
        case 13: return 4;
        default: return 0;
    }
}

// Corners kept sharp: (mask, predecessor mask, successor mask).
bool isKeptCorner(int mask, int pred, int succ)
{
    switch (mask) {
        case 3: return (pred == 1 && (succ == 2 || succ == 6)) || (pred == 9 && succ == 2);
        case 6: return (pred == 2 && (succ == 4 || succ == 12)) || (pred == 3 && succ == 4);
        case 12: return (pred == 4 && (succ == 8 || succ == 9)) || (pred == 6 && succ == 8);
        case 9: return (pred == 8 && (succ == 1 || succ == 3)) || (pred == 12 && succ == 1);
        default: return false;
    }
}

Ostra::Vector2 unitOrRaw(Ostra::Vector2 const& v)
{
    float const length = v.length();
    return length > 1e-8f ? v / length : v;
}

// Projection parameter of p onto the segment a-b (0 for a degenerate segment).
float projection(Ostra::Vector2 const& p, Ostra::Vector2 const& a, Ostra::Vector2 const& b)
{
    Ostra::Vector2 const d = b - a;
    float const l2 = d.lengthSquared();
    return l2 > 0.0f ? (p - a).dot(d) / l2 : 0.0f;
}

}  // namespace

int World::_edgeMaskOf(GridCell const& cell, EdgeTypeFlag type) const
{
    MaterialInfo const& info = mMaterialGrid->get(cell.x, cell.y);
    switch (type) {
        case ETF_SMOOTHING: return info.smoothingMask & 15;
        case ETF_OUTLINE: return info.outlineMask & 15;
        default: return info.collisionMask & 15;
    }
}

Ostra::Vector2 World::_cornerPoint(GridCell const& cell, Ostra::Vector2 const& corner) const
{
    Ostra::Vector2 const centre = mGrid->getCellPos(cell);
    return Ostra::Vector2(centre.X + corner.X * mGrid->cellWidthAbs * 0.5f,
                          centre.Y + corner.Y * mGrid->cellHeightAbs * 0.5f);
}

template <class Policy>
void World::_processSmoothingStrips(GridCell from, GridCell to, int material, EdgeTypeFlag type,
                                    std::vector<PositionTwoTextureColorVert>& fill,
                                    std::vector<PositionTwoTextureColorVert>& edge, int mode, int span)
{
    if (!mMaterialGrid || !mScratchGrid || !mStripNodes || !mStripPoints) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    for (int i = 0; i < mScratchGrid->getCount(); ++i) {
        (*mScratchGrid)[i] = 0;
    }
    from.x = std::max(0, from.x);
    from.y = std::max(0, from.y);
    to.x = std::min(cols - 1, to.x);
    to.y = std::min(rows - 1, to.y);
    for (int x = from.x; x <= to.x; ++x) {
        for (int y = from.y; y <= to.y; ++y) {
            GridCell const cell(x, y);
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
    auto belongs = [&](GridCell const& c) { return Policy::belongs(mMaterialGrid->get(c.x, c.y).material, material); };
    auto visited = [&](GridCell const& c) { return mScratchGrid->get(c.x, c.y) != 0; };
    // The walk may run one cell beyond the rectangle on every side.
    auto inWalk = [&](GridCell const& c) {
        return _insideGrid(c) && c.x >= from.x - 1 && c.x <= to.x + 1 && c.y >= from.y - 1 && c.y <= to.y + 1;
    };

    int forwardCount = 0;   // nodes at ring[0 ..)
    int backwardCount = 0;  // nodes at ring[.. kStripRingSize)
    auto ringFull = [&]() { return forwardCount + backwardCount >= kStripRingSize; };
    auto append = [&](bool forward, GridCell const& cell, int mask) {
        StripNode& node = forward ? mStripNodes[forwardCount++] : mStripNodes[kStripRingSize - 1 - backwardCount++];
        node = StripNode();
        node.cell = cell;
        node.outerCell = cell;
        node.edgeMask = mask;
        node.kind = 2;
    };

    int const startMask = _edgeMaskOf(start, type);
    bool closed = false;
    for (int pass = 0; pass < 2 && !closed; ++pass) {
        bool const forward = pass == 0;
        GridCell cur = start;
        int dir = DIR_UP;
        if (!forward) {
            dir = mEdgeLookup[startMask].dirBackward;
            cur = stepCell(start, dir);
            if (cur.x < from.x || cur.x >= to.x || cur.y < from.y || cur.y >= to.y) {
                continue;
            }
        }
        bool turned = false;
        int lastMask = startMask;
        bool reachedForeign = false;
        GridCell foreignCell;
        while (true) {
            if (!forward && cur == start) {
                break;
            }
            if (!belongs(cur) || visited(cur)) {
                reachedForeign = true;
                foreignCell = cur;
                break;
            }
            int const e = _edgeMaskOf(cur, type);
            if (e == 0) {
                if (turned) {
                    break;
                }
                dir = turnDirection(dir, forward ? mEdgeLookup[0].turnForward : mEdgeLookup[0].turnBackward);
                turned = true;
            } else {
                if (ringFull()) {
                    break;  // an overlong strip is cut here
                }
                append(forward, cur, e);
                lastMask = e;
                turned = false;
                mScratchGrid->get(cur.x, cur.y) = 1;
                dir = forward ? mEdgeLookup[e].dirForward : mEdgeLookup[e].dirBackward;
            }
            GridCell next = stepCell(cur, dir);
            if (!inWalk(next)) {
                break;
            }
            if (e != 0 && belongs(next)) {
                int const e2 = _edgeMaskOf(next, type);
                if (e2 != 0) {
                    // The next cell must lead back here; otherwise the border turns a corner.
                    GridCell const back =
                        stepCell(next, forward ? mEdgeLookup[e2].dirBackward : mEdgeLookup[e2].dirForward);
                    if (back != cur) {
                        if (turned) {
                            break;
                        }
                        dir = turnDirection(dir, forward ? mEdgeLookup[e].turnForward : mEdgeLookup[e].turnBackward);
                        next = stepCell(next, dir);
                        turned = true;
                        if (!inWalk(next)) {
                            break;
                        }
                    }
                }
            }
            cur = next;
            if (forward && cur == start) {
                closed = true;
                break;
            }
        }
        if (reachedForeign && material == TC::MT_DIRT && !(mode & SM_COLLISION) && !ringFull()) {
            append(forward, foreignCell, tailMask(lastMask, forward));
        }
    }
    _finishStrip(material, mode, span, backwardCount, forwardCount, closed, fill, edge);
}

void World::_finishStrip(int material, int mode, int span, int backwardCount, int forwardCount, bool closed,
                         std::vector<PositionTwoTextureColorVert>& fill, std::vector<PositionTwoTextureColorVert>& edge)
{
    int const n = backwardCount + forwardCount;
    mStripPointCount = 0;
    if (n == 0) {
        return;
    }
    int const stripMaterial = material >= 0 && material < 7 ? material : 0;
    int const stripSpan = span == -1 ? mSmoothSpan[stripMaterial] : span;
    int const s = std::min(n, stripSpan);
    // Walking order: the backward nodes from the last written, then the forward ones.
    auto node = [&](int k) -> StripNode& {
        int i = ((k % n) + n) % n;
        return i < backwardCount ? mStripNodes[kStripRingSize - backwardCount + i] : mStripNodes[i - backwardCount];
    };
    auto cellMaterial = [&](GridCell const& c) {
        int m = mMaterialGrid->get(c.x, c.y).material;
        return m >= 0 && m < 7 ? m : 0;
    };
    auto corner = [&](StripNode const& nd, bool a) {
        EdgeLookupEntry const& e = mEdgeLookup[nd.edgeMask & 15];
        return _cornerPoint(nd.cell, a ? e.cornerA : e.cornerB);
    };
    // A closed strip runs s nodes past its end so the joint is like any other
    // place; each node is taken once, the joint last.
    int const kFirst = closed ? s : 0;
    int const kLast = closed ? n + s - 1 : n - 2;

    // Corners: steps turn toward the open side; some outer corners stay sharp.
    for (int k = kFirst; k <= kLast; ++k) {
        StripNode& nd = node(k);
        StripNode const& succ = node(k + 1);
        int const pred = (!closed && k == 0) ? -1 : node(k - 1).edgeMask;
        int const d = mEdgeLookup[nd.edgeMask & 15].dirForward;
        bool const step = (d == DIR_UP && succ.cell.x < nd.cell.x) || (d == DIR_RIGHT && succ.cell.y < nd.cell.y) ||
                          (d == DIR_DOWN && succ.cell.x > nd.cell.x) || (d == DIR_LEFT && succ.cell.y > nd.cell.y);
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
    for (int j = kFirst; j <= kLast; ++j) {
        StripNode& nd = node(j);
        if (nd.kind != 1) {
            continue;
        }
        StripNode& succ = node(j + 1);
        EdgeLookupEntry const& entry = mEdgeLookup[nd.edgeMask & 15];
        int const S = span == -1 ? std::min(mSmoothSpan[cellMaterial(nd.cell)], mSmoothSpan[cellMaterial(succ.cell)])
                                 : span;

        int a = 0;
        for (int idx = j + 1, seen = 0; seen < n; ++idx, ++seen) {
            if (!closed && idx >= n) {
                break;
            }
            StripNode const& other = node(idx);
            ++a;
            if (other.edgeMask != entry.runAhead) {
                break;
            }
            if (other.kind == 1) {
                a = (a + 1) / 2;  // the run is shared with the step that ends it
                break;
            }
            if (a > 2 * S) {
                break;
            }
        }

        int b = 0;
        if (nd.edgeMask == entry.runBehind) {
            for (int idx = j - 1, seen = 0; seen < n; --idx, ++seen) {
                if (!closed && idx < 0) {
                    break;
                }
                StripNode const& other = node(idx);
                if (other.edgeMask == entry.runBehind) {
                    ++b;
                } else if (other.kind != 1) {
                    ++b;
                    break;
                } else if (node(idx + 1).edgeMask == entry.runBehind) {
                    b = (b + 1) / 2 - 1;
                    break;
                }
                if (b > 2 * S) {
                    break;
                }
            }
        }
        a = std::min(a, S);
        b = std::min(b, S - 1);

        Ostra::Vector2 const mid = (mGrid->getCellPos(nd.cell) + mGrid->getCellPos(succ.cell)) * 0.5f;
        if (a >= 2 && b >= 1) {
            int const m = nd.edgeMask;
            GridCell const outer = stepCell(nd.cell, m == 4 ? DIR_DOWN : m == 2 ? DIR_RIGHT : m == 1 ? DIR_UP : DIR_LEFT);
            Ostra::Vector2 const pStep = _cornerPoint(outer, entry.cornerA);
            nd.secondPoint = pStep;
            nd.hasSecondPoint = true;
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
    int const kEnd = closed ? n + stripSpan - 1 : n - 1;
    for (int k = 0; k <= kEnd; ++k) {
        StripNode const& nd = node(k);
        auto offer = [&](Ostra::Vector2 const& p, bool test) {
            if (points >= kStripRingSize) {
                return;
            }
            if (points > 0 && test && (p - mStripPoints[points - 1]).lengthSquared() <= 0.01f) {
                return;
            }
            mStripPoints[points++] = p;
            if ((mode & SM_COLLISION) && k >= 1 && points >= 2) {
                Ostra::Vector2 const& a = mStripPoints[points - 2];
                if ((p - a).lengthSquared() > 0.01f) {
                    StripNode const& prev = node(k - 1);
                    int const cols = mMaterialGrid->getWidth();
                    int const rows = mMaterialGrid->getHeight();
                    int const x0 = std::max(0, std::min(prev.outerCell.x, nd.outerCell.x));
                    int const x1 = std::min(cols - 1, std::max(prev.outerCell.x, nd.outerCell.x));
                    int const y0 = std::max(0, std::min(prev.outerCell.y, nd.outerCell.y));
                    int const y1 = std::min(rows - 1, std::max(prev.outerCell.y, nd.outerCell.y));
                    uint8_t const segmentMaterial = static_cast<uint8_t>(cellMaterial(prev.cell));
                    for (int y = y0; y <= y1; ++y) {
                        for (int x = x0; x <= x1; ++x) {
                            _considerOutlineForCollision(GridCell(x, y), a, p, p, segmentMaterial);
                        }
                    }
                }
            }
        };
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
    float const h = mOutlineWidth[material] * 0.5f;
    auto vertex = [&](Ostra::Vector2 const& p) {
        PositionTwoTextureColorVert v;
        v.position = p;
        v.texCoord0 = _shadowCoordinate(p, material);
        v.texCoord1 = Ostra::Vector2(0.5f, 0.5f);  // the centre texel of the outline texture
        v.color = mMaterialColor[material];
        edge.push_back(v);
    };
    Ostra::Vector2 const* pts = mStripPoints;
    for (int i = 0; i + 1 < pointCount; ++i) {
        Ostra::Vector2 const dOut = unitOrRaw(pts[i + 1] - pts[i]);
        Ostra::Vector2 const dIn = i == 0 ? dOut : unitOrRaw(pts[i] - pts[i - 1]);
        Ostra::Vector2 const sum = dIn + dOut;
        Ostra::Vector2 const normal = unitOrRaw(Ostra::Vector2(-sum.Y, sum.X));
        // Mitred joint: the band keeps its width along both neighbouring pieces.
        float const c = normal.dot(Ostra::Vector2(-dOut.Y, dOut.X));
        float const length = c > 0.0f ? h / std::min(c, 1.0f) : h;
        if (i == 0) {
            vertex(pts[i] + normal * length);
        }
        vertex(pts[i] + normal * length);
        vertex(pts[i] - normal * length);
    }
    Ostra::Vector2 const last = pts[pointCount - 1];
    Ostra::Vector2 const d = unitOrRaw(last - pts[pointCount - 2]);
    Ostra::Vector2 const perp(-d.Y, d.X);
    vertex(last + perp * h);
    vertex(last - perp * h);
    vertex(last - perp * h);
}

void World::_addSmoothingTriangle(std::vector<PositionTwoTextureColorVert>& fill, Ostra::Vector2 const& p0,
                                  Ostra::Vector2 const& p1, Ostra::Vector2 const& p2, int material)
{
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
    if (info.collisionStatus == CS_SEGMENT) {
        // Keep the segment whose middle lies nearer the cell centre's foot.
        Ostra::Vector2 const centre = mGrid->getCellPos(cell);
        float const oldOff = std::fabs(projection(centre, info.segmentStart, info.segmentEnd) - 0.5f);
        float const newOff = std::fabs(projection(centre, start, end) - 0.5f);
        if (!(newOff < oldOff)) {
            return;
        }
    }
    info.segmentStart = start;
    info.segmentEnd = end;
    info.collisionStatus = CS_SEGMENT;
    info.segmentMaterial = material;
}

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
