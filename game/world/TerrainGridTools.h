// Pieces both terrain meshers (the game's and the earlier game's) build on:
// stepping and turning on the 4-direction code of their grids (1 up = row - 1,
// 2 right, 4 down = row + 1, 8 left), the edge value a dirt strip's end cap
// shows, the outer corners that stay sharp, the mitred outline band of a
// polyline, the marking of render blocks around a changed cell, the ring
// search around a cell, the cells a dug capsule can reach and how far a
// buried item is uncovered. The rules of which cells count as what stay with each
// game.
#pragma once

#include "game/world/Grid.h"
#include "game/world/IndexGrid.h"
#include "Ostra/Math/Vector2.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {
namespace TerrainGridTools {

inline GridCell stepCell(GridCell const& c, int dir)
{
    switch (dir) {
        case 1: return GridCell(c.x, c.y - 1);
        case 2: return GridCell(c.x + 1, c.y);
        case 4: return GridCell(c.x, c.y + 1);
        case 8: return GridCell(c.x - 1, c.y);
        default: return c;
    }
}

// A quarter turn on screen: clockwise (up, right, down, left) when `clockwise`, else the other way.
inline int turnDirection(int dir, bool clockwise)
{
    if (clockwise) {
        switch (dir) {
            case 1: return 2;
            case 2: return 4;
            case 4: return 8;
            default: return 1;
        }
    }
    switch (dir) {
        case 1: return 8;
        case 8: return 4;
        case 4: return 2;
        default: return 1;
    }
}

// A strip that runs into a foreign cell ends with a cap showing one open side:
// the side the last border cell showed in the walking direction.
inline int stripEndCapEdge(int lastEdge, bool forward)
{
    switch (lastEdge) {
        case 1:
        case 2:
        case 4:
        case 8: return lastEdge;
        default: break;
    }
    if (forward) {
        switch (lastEdge) {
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
    switch (lastEdge) {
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

// Outer corners (edge value, previous, next) whose corner point stays sharp
// instead of being cut by a neighbouring slope.
inline bool isKeptCorner(int edge, int previous, int next)
{
    switch (edge) {
        case 3: return (previous == 1 && (next == 2 || next == 6)) || (previous == 9 && next == 2);
        case 6: return (previous == 2 && (next == 4 || next == 12)) || (previous == 3 && next == 4);
        case 12: return (previous == 4 && (next == 8 || next == 9)) || (previous == 6 && next == 8);
        case 9: return (previous == 8 && (next == 1 || next == 3)) || (previous == 12 && next == 1);
        default: return false;
    }
}

// v / |v|, or v itself when it is too short to normalise.
inline Ostra::Vector2 unitOrRaw(Ostra::Vector2 const& v)
{
    float const length = v.length();
    return length > 1e-8f ? v / length : v;
}

// A band of half width `h` centred on the polyline pts[0 .. count), mitred at
// the joints so it keeps its width along both pieces, as one triangle strip
// whose doubled first and last vertices join it to other strips. `vertex(p)`
// appends one vertex. Needs count >= 2.
template <class VertexFn>
void emitOutlineBand(Ostra::Vector2 const* pts, int count, float h, VertexFn vertex)
{
    for (int i = 0; i + 1 < count; ++i) {
        Ostra::Vector2 const dOut = unitOrRaw(pts[i + 1] - pts[i]);
        Ostra::Vector2 const dIn = i == 0 ? dOut : unitOrRaw(pts[i] - pts[i - 1]);
        Ostra::Vector2 const sum = dIn + dOut;
        Ostra::Vector2 const normal = unitOrRaw(Ostra::Vector2(-sum.Y, sum.X));
        // The mitre's length is h over the cosine between it and the piece's normal.
        float const c = normal.dot(Ostra::Vector2(-dOut.Y, dOut.X));
        float const length = c > 0.0f ? h / std::min(c, 1.0f) : h;
        if (i == 0) {
            vertex(pts[i] + normal * length);
        }
        vertex(pts[i] + normal * length);
        vertex(pts[i] - normal * length);
    }
    Ostra::Vector2 const last = pts[count - 1];
    Ostra::Vector2 const d = unitOrRaw(last - pts[count - 2]);
    Ostra::Vector2 const perp(-d.Y, d.X);
    vertex(last + perp * h);
    vertex(last - perp * h);
    vertex(last - perp * h);
}

// True when the strip cell at `cell`, leaving in direction `forwardDir`, is a
// stair step: the next strip cell lies diagonally back towards the open side.
inline bool isStairStep(int forwardDir, GridCell const& cell, GridCell const& next)
{
    return (forwardDir == 1 && next.x < cell.x) || (forwardDir == 2 && next.y < cell.y) ||
           (forwardDir == 4 && next.x > cell.x) || (forwardDir == 8 && next.y > cell.y);
}

// Collects one border strip from `start`: a forward pass (heading up first),
// then, unless the strip closed, a backward pass from start's backward
// neighbour (skipped when that neighbour lies outside from..to, ends
// exclusive). A pass follows each border cell's direction, bends once round
// an inner cell or a border cell that does not lead back, and ends at a
// foreign or visited cell, where `endCaps` adds a cap cell showing one open
// side. Either pass that arrives back at start closes the strip. `walk` supplies the grid and the storage:
//   same(c), edgeOf(c), visited(c), inWalk(c)  the cell tests
//   forwardDir(e), backwardDir(e)              where a cell of edge value e leads
//   clockwise(e, forward)                      the turn sense of a bend
//   full(), store(forward, cell, e), markVisited(c)
// Returns true when the strip closed on itself.
template <class Walk>
bool collectStrip(GridCell const& start, GridCell const& from, GridCell const& to, bool endCaps, Walk& walk)
{
    int const startEdge = walk.edgeOf(start);
    bool closed = false;
    for (int pass = 0; pass < 2 && !closed; ++pass) {
        bool const forward = pass == 0;
        GridCell cur = start;
        int dir = 1;
        if (!forward) {
            dir = walk.backwardDir(startEdge);
            cur = stepCell(start, dir);
            if (cur.x < from.x || cur.x >= to.x || cur.y < from.y || cur.y >= to.y) {
                continue;
            }
        }
        bool turned = false;
        int lastEdge = startEdge;
        bool stopped = false;
        GridCell stopCell;
        while (true) {
            if (!walk.same(cur) || walk.visited(cur)) {
                stopped = true;
                stopCell = cur;
                break;
            }
            int const e = walk.edgeOf(cur);
            if (e == 0) {
                if (turned) {
                    break;
                }
                dir = turnDirection(dir, walk.clockwise(0, forward));
                turned = true;
            } else {
                if (walk.full()) {
                    break;  // the scratch is full: the strip ends here
                }
                walk.store(forward, cur, e);
                lastEdge = e;
                turned = false;
                walk.markVisited(cur);
                dir = forward ? walk.forwardDir(e) : walk.backwardDir(e);
            }
            GridCell next = stepCell(cur, dir);
            if (!walk.inWalk(next)) {
                break;
            }
            if (e != 0 && walk.same(next)) {
                int const e2 = walk.edgeOf(next);
                // The next border cell must lead back here; otherwise the border turns a corner.
                if (e2 != 0 && stepCell(next, forward ? walk.backwardDir(e2) : walk.forwardDir(e2)) != cur) {
                    if (turned) {
                        break;
                    }
                    dir = turnDirection(dir, walk.clockwise(e, forward));
                    next = stepCell(next, dir);
                    turned = true;
                    if (!walk.inWalk(next)) {
                        break;
                    }
                }
            }
            cur = next;
            // Back at the start, from either side: the strip is a ring.
            if (cur == start) {
                closed = true;
                break;
            }
        }
        if (stopped && endCaps && !walk.full()) {
            walk.store(forward, stopCell, stripEndCapEdge(lastEdge, forward));
        }
    }
    return closed;
}

// The staircase around the stair step at strip index k (n cells, wrapping
// when closed): `ahead` counts the cells from the next one on that continue
// the staircase (edge value `forwardPartner`, the first other cell included;
// a partner that is itself a step shares the run: (count + 1) / 2), `behind`
// the `backwardPartner` cells before the step, counted only when the step is
// one itself (a non-step ends the count, included; a step followed by a
// partner shares the run: (count + 1) / 2 - 1). Each count stops past
// 2 x limit and after going once round; then ahead <= limit, behind <= limit - 1.
template <class EdgeAt, class IsStepAt>
void staircaseRun(int k, int n, bool closed, int limit, int forwardPartner, int backwardPartner, EdgeAt edgeAt,
                  IsStepAt isStepAt, int& ahead, int& behind)
{
    ahead = 0;
    for (int idx = k + 1, seen = 0; seen < n; ++idx, ++seen) {
        if (!closed && idx >= n) {
            break;
        }
        ++ahead;
        if (edgeAt(idx) != forwardPartner) {
            break;
        }
        if (isStepAt(idx)) {
            ahead = (ahead + 1) / 2;
            break;
        }
        if (ahead > 2 * limit) {
            break;
        }
    }
    behind = 0;
    if (edgeAt(k) == backwardPartner) {
        for (int idx = k - 1, seen = 0; seen < n; --idx, ++seen) {
            if (!closed && idx < 0) {
                break;
            }
            if (edgeAt(idx) == backwardPartner) {
                ++behind;
            } else if (!isStepAt(idx)) {
                ++behind;
                break;
            } else if (edgeAt(idx + 1) == backwardPartner) {
                behind = (behind + 1) / 2 - 1;
                break;
            }
            if (behind > 2 * limit) {
                break;
            }
        }
    }
    ahead = std::min(ahead, limit);
    behind = std::min(behind, limit - 1);
}

// Marks the render block of `cell` (blocks of 1 << shift cells) and, for a
// cell within 10 cells of a block border (offsets 0..10 and side-11..side-1),
// the neighbouring blocks there, diagonals included: the neighbours' strips
// reach that far into this block.
inline void markBlocksAroundCell(IndexGrid<int>& flags, GridCell const& cell, int shift)
{
    int const side = 1 << shift;
    GridCell const b(cell.x >> shift, cell.y >> shift);
    if (b.x < 0 || b.y < 0 || b.x >= flags.getWidth() || b.y >= flags.getHeight()) {
        return;
    }
    int const ox = cell.x - side * b.x;
    int const oy = cell.y - side * b.y;
    bool const left = ox <= 10 && b.x >= 1;
    bool const right = ox >= side - 10 && b.x < flags.getWidth() - 1;
    bool const up = oy <= 10 && b.y >= 1;
    bool const down = oy >= side - 10 && b.y < flags.getHeight() - 1;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            bool const xOk = dx == 0 || (dx < 0 ? left : right);
            bool const yOk = dy == 0 || (dy < 0 ? up : down);
            if (xOk && yOk) {
                flags.get(b.x + dx, b.y + dy) = 1;
            }
        }
    }
}

// The first cell around `from` that `match(x, y)` accepts, visiting rings 1 to
// radius - 1; per ring the rows from the top, per row the centre column, then
// nearer columns before farther, right before left (only the two side columns
// on the ring's middle rows). Cells outside cols x rows are skipped; `from`
// itself is never tested and is the answer when nothing matches.
template <class Match>
GridCell ringSearch(GridCell const& from, int radius, int cols, int rows, Match match)
{
    auto test = [&](int x, int y) { return x >= 0 && y >= 0 && x < cols && y < rows && match(x, y); };
    for (int i = 1; i < radius; ++i) {
        for (int dy = -i; dy <= i; ++dy) {
            int const y = from.y + dy;
            bool const edgeRow = dy == -i || dy == i;
            for (int k = edgeRow ? 0 : i; k <= i; ++k) {
                if (test(from.x + k, y)) {
                    return GridCell(from.x + k, y);
                }
                if (k > 0 && test(from.x - k, y)) {
                    return GridCell(from.x - k, y);
                }
            }
        }
    }
    return from;
}

// The cells a capsule of `radius` around the segment between the cells `a`
// and `b` can reach: their box grown by ceil(radius / cellSide) cells on every
// side (the whole grid when that reaches beyond it, or when cellSide is not
// positive), clamped to cols x rows. Inclusive corners. A negative radius
// shrinks the box, to nothing (last before first) once it shrinks past the
// grid; a radius that is not a number leaves the box of a and b as it is.
struct CellRange {
    GridCell first;
    GridCell last;
};
inline CellRange capsuleCellRange(GridCell const& a, GridCell const& b, float radius, float cellSide, int cols,
                                  int rows)
{
    float const bound = static_cast<float>(cols + rows);
    float reachF = cellSide > 0.0f ? std::ceil(radius / cellSide) : bound;
    // Beyond the grid either way the cells are the same; the bound keeps the
    // conversion to int defined.
    reachF = std::isnan(reachF) ? 0.0f : std::min(std::max(reachF, -bound), bound);
    int const reach = static_cast<int>(reachF);
    return {GridCell(std::max(0, std::min(a.x, b.x) - reach), std::max(0, std::min(a.y, b.y) - reach)),
            GridCell(std::min(cols - 1, std::max(a.x, b.x) + reach), std::min(rows - 1, std::max(a.y, b.y) + reach))};
}

// How far a buried item is uncovered, over the cells between the grid cells
// `a` and `b` (inclusive, corners in any order) whose centre lies inside the
// item (`inside(cell)`): 2 when every such cell is open (`open(cell)`, also
// when there is no such cell), 1 when some are, else 0.
template <class Inside, class Open>
int exposedState(GridCell const& a, GridCell const& b, Inside inside, Open open)
{
    int covered = 0;
    int opened = 0;
    for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            GridCell const cell(x, y);
            if (inside(cell)) {
                ++covered;
                opened += open(cell) ? 1 : 0;
            }
        }
    }
    return opened == covered ? 2 : (opened > 0 ? 1 : 0);
}

}  // namespace TerrainGridTools
}  // namespace Tarrow
