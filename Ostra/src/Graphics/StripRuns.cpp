#include "Ostra/Graphics/StripRuns.h"

#include <cstring>

namespace Ostra {

namespace {

// An inside run shorter than this stays with the clipped shapes beside it: a
// draw call of its own would cost more than clipping it saves.
constexpr int kShortestRun = 60;

Vector2 positionAt(unsigned char const* positions, size_t stride, int index)
{
    Vector2 point;
    std::memcpy(&point, positions + stride * static_cast<size_t>(index), sizeof point);
    return point;
}

bool samePlace(Vector2 const& a, Vector2 const& b) { return a.X == b.X && a.Y == b.Y; }

// A triangle with two corners at one place covers no pixel.
bool hasNoArea(Vector2 const& a, Vector2 const& b, Vector2 const& c)
{
    return samePlace(a, b) || samePlace(b, c) || samePlace(a, c);
}

struct Run {
    int first;
    int count;
    bool inside;
};

// Joins neighbouring runs of the same side.
void joinAlike(std::vector<Run>& runs)
{
    size_t kept = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (kept > 0 && runs[kept - 1].inside == runs[i].inside) {
            runs[kept - 1].count += runs[i].count;
        } else {
            runs[kept++] = runs[i];
        }
    }
    runs.resize(kept);
}

}  // namespace

ViewVolume::ViewVolume() : mMatrix{} {}

ViewVolume::ViewVolume(float const (&clipFromObject)[16])
{
    std::memcpy(mMatrix, clipFromObject, sizeof mMatrix);
}

ViewVolume ViewVolume::current()
{
    GLfloat projection[16];
    GLfloat modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    float product[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += projection[k * 4 + row] * modelView[column * 4 + k];
            }
            product[column * 4 + row] = sum;
        }
    }
    return ViewVolume(product);
}

void stripRunsByView(unsigned char const* positions, size_t stride, int count, ViewVolume const& view,
                     std::vector<std::pair<int, int>>& out)
{
    out.clear();
    if (count < 2 * kShortestRun) {
        out.emplace_back(0, count);
        return;
    }
    // Pieces between the places the strip may be cut. A cut at k loses the
    // triangles (k-2, k-1, k) and (k-1, k, k+1); an even k keeps every later
    // triangle's turn.
    std::vector<Run> runs;
    int pieceFirst = 0;
    Vector2 before2 = positionAt(positions, stride, 0);
    Vector2 before1 = positionAt(positions, stride, 1);
    bool pieceInside = view.contains(before2) && view.contains(before1);
    for (int k = 2; k < count; ++k) {
        Vector2 const here = positionAt(positions, stride, k);
        if (k % 2 == 0 && k + 1 < count) {
            Vector2 const next = positionAt(positions, stride, k + 1);
            if (hasNoArea(before2, before1, here) && hasNoArea(before1, here, next)) {
                runs.push_back(Run{pieceFirst, k - pieceFirst, pieceInside});
                pieceFirst = k;
                pieceInside = true;
            }
        }
        pieceInside = pieceInside && view.contains(here);
        before2 = before1;
        before1 = here;
    }
    runs.push_back(Run{pieceFirst, count - pieceFirst, pieceInside});
    joinAlike(runs);
    if (runs.size() > 1) {
        for (Run& run : runs) {
            run.inside = run.inside && run.count >= kShortestRun;
        }
        joinAlike(runs);
    }
    for (Run const& run : runs) {
        out.emplace_back(run.first, run.count);
    }
}

void StripDrawer::draw(GLint first, GLsizei count, unsigned char const* positions, size_t stride)
{
    if (count < 2 * kShortestRun) {
        glDrawArrays(GL_TRIANGLE_STRIP, first, count);
        return;
    }
    if (!mViewRead) {
        mView = ViewVolume::current();
        mViewRead = true;
    }
    stripRunsByView(positions, stride, static_cast<int>(count), mView, mRuns);
    for (std::pair<int, int> const& run : mRuns) {
        glDrawArrays(GL_TRIANGLE_STRIP, first + run.first, run.second);
    }
}

}  // namespace Ostra
