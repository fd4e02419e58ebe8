/*
 * Simulates and draws a swaying strand and a hanging cloth as particles joined by links. Init lays
 * out the particles and sizes the vertex array, update moves them, and draw rebuilds the vertices
 * from the current positions and sends them to GL as a single strip. Touch handling shifts only
 * old positions, so a finger's push shows up as speed in the next update. The strand takes its
 * simulation from its base class, while the cloth carries its own. Drawing and touch handling
 * return early while the vertex count is zero.
 */
#include "earlier_game/screens/KesselDecorations.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

using Ostra::Color;
using Ostra::Particle;
using Ostra::PositionTextureColorVert;
using Ostra::Vector2;

namespace Kessel {

namespace {

// The strips are built from particle positions alone, so this size has no effect on what is drawn
// here.
Vector2 const kParticleSize(5.0f, 5.0f);

// Unit vector of d, or d itself when it is too short to have a direction.
Vector2 direction(Vector2 d, float length)
{
    // Two particles at the same spot would otherwise cause a division by zero; callers then get a
    // vector of almost no length.
    return length > 1e-8f ? d / length : d;
}

// A finger's influence at `distance` within `radius`: full near the centre,
// never below 0.3 at the rim.
float falloff(float distance, float radius)
{
    // A quarter of the way out gives 0.75; from 0.7 of the radius outward the result stays at 0.3.
    // Callers drop particles beyond the radius first, because the floor of 0.3 would otherwise let
    // a finger stir all of them.
    float const rest = 1.0f - distance / radius;
    return rest > 0.3f ? std::min(1.0f, rest) : 0.3f;
}

// One textured triangle strip straight through GL (20-byte interleaved
// vertices: position, texture coordinate, colour).
void drawStrip(Ostra::Texture const& texture, std::vector<PositionTextureColorVert> const& vertices, int count)
{
    int const stride = int(sizeof(PositionTextureColorVert));
    // The pointers are client memory addresses, so no buffer object may be bound to
    // GL_ARRAY_BUFFER, and the array must hold at least `count` vertices until glDrawArrays
    // returns.
    char const* base = reinterpret_cast<char const*>(vertices.data());
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(texture.getName());
    Ostra::GraphicsGL::enableVertexClientState();
    Ostra::GraphicsGL::enableTextureClientState();
    Ostra::GraphicsGL::enableColorClientState();
    glVertexPointer(2, GL_FLOAT, stride, base + offsetof(PositionTextureColorVert, position));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(PositionTextureColorVert, texCoord));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(PositionTextureColorVert, color));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
    Ostra::GraphicsGL::disableVertexClientState();
    Ostra::GraphicsGL::disableTextureClientState();
    Ostra::GraphicsGL::disableColorClientState();
}

}  // namespace

// --- SeaweedStrand ---

void SeaweedStrand::init(float width, float length, int segments, Vector2 const& anchor, float mass, float phase)
{
    Tarrow::SeaweedStrand::init(width, length, segments, anchor, mass, phase, Vector2(0.0f, -1.0f));
}

// Puts one vertex on either side of each particle, half the width away along the normal. The first
// and last vertices are doubled, so 4 segments give 5 pairs plus 2, which is 12 vertices. The
// writes go by index into an array that has to be that large already; nothing here resizes it.
void SeaweedStrand::_buildVertices()
{
    Vector2 minUV(0.0f, 0.0f);
    Vector2 maxUV(1.0f, 1.0f);
    if (mTexture.get() != nullptr) {
        minUV = mTexture->getMinUV();
        maxUV = mTexture->getMaxUV();
    }
    float const h = mWidth * 0.5f;
    int const n = mSegments;
    size_t out = 0;
    for (int j = 0; j <= n; ++j) {
        Vector2 const p = mParticles.mParticles[size_t(j)].mPosition;
        // The direction at a particle points to the next one; the tip has no next, so it reuses
        // the direction of the last segment. This needs at least one segment.
        Vector2 const t0 = j < n ? mParticles.mParticles[size_t(j + 1)].mPosition - p
                                 : p - mParticles.mParticles[size_t(j - 1)].mPosition;
        Vector2 const t = direction(t0, t0.length());
        float const v = minUV.Y + (maxUV.Y - minUV.Y) * (1.0f - float(j) / float(n));
        // The side vectors are t turned by a quarter. For a strand standing straight up t is (0,
        // -1), so `left` lands at p.X + h, the larger x, and carries minUV.X.
        PositionTextureColorVert const left{Vector2(p.X - t.Y * h, p.Y + t.X * h), Vector2(minUV.X, v), Color::White};
        PositionTextureColorVert const right{Vector2(p.X + t.Y * h, p.Y - t.X * h), Vector2(maxUV.X, v),
                                             Color::White};
        if (j == 0) {
            mVertices[out++] = left;
        }
        mVertices[out++] = left;
        mVertices[out++] = right;
        if (j == n) {
            mVertices[out++] = right;
        }
    }
}

void SeaweedStrand::draw(Ostra::SpriteBatch*)
{
    if (mVertexCount == 0 || mTexture.get() == nullptr) {
        return;
    }
    _buildVertices();
    drawStrip(*mTexture, mVertices, mVertexCount);
}

void SeaweedStrand::handleTouchMoved(Vector2 const& position, Vector2 const& previousPosition, float strength)
{
    int const n = mSegments;
    if (n < 1 || mVertexCount == 0) {
        return;
    }
    float const radius = 2.0f * mSegmentLength;
    Vector2 const motion = position - previousPosition;
    // Starts at 1 so that a finger leaves the anchor alone.
    for (int i = 1; i <= n; ++i) {
        Particle& p = mParticles.mParticles[size_t(i)];
        float const distance = (p.mPosition - position).length();
        if (distance > radius) {
            continue;
        }
        // With 10 segments the factor is 0.021 at particle 1 and 0.12 at the tip.
        float const tipward = 0.01f + 0.11f * float(i) / float(n);
        // Speed is position minus old position, so moving the old position backward speeds the
        // particle up along the motion without making it jump. A motion of 10 at strength 1 right
        // on the tip shifts it by 1.2.
        p.mOldPosition -= motion * (strength * tipward * falloff(distance, radius));
    }
}

// --- ShowerCurtain ---

ShowerCurtain::ShowerCurtain()
    : mWidth(0.0f),
      mHeight(0.0f),
      mCellWidth(0.0f),
      mCellHeight(0.0f),
      mTextureRepeat(10.0f),
      mPointsPerRow(5),
      mPointRows(7),
      mParticles(0),
      mGravity(1200.0f),
      mGravityXRatio(0.0f),
      mDamping(0.9f),
      mSpringPasses(3),
      mSubsteps(6),
      mVertexCount(0)
{
}

ShowerCurtain::~ShowerCurtain() { Ostra::ValueTweaker::removeMappingsForOwner(this); }

Particle& ShowerCurtain::particle(int row, int column)
{
    // Relies on init adding the particles row by row. With 5 points per row, row 2, column 3 is
    // index 13. The indices are not checked.
    return mParticles.mParticles[size_t(row * mPointsPerRow + column)];
}

Particle const& ShowerCurtain::particle(int row, int column) const
{
    return mParticles.mParticles[size_t(row * mPointsPerRow + column)];
}

void ShowerCurtain::init(float width, float height, int columns, int rows, Vector2 const& topLeft, float mass,
                         float spacing)
{
    // At least one cell each way keeps the cell size divisions here, and the divisions by point
    // count minus one in _buildVertices, away from zero.
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    mGravity *= Ostra::ScreenCoord::sResConvert.Y;
    mWidth = width;
    mHeight = height;
    mPointsPerRow = columns + 1;
    mPointRows = rows + 1;
    mCellWidth = width / float(columns);
    mCellHeight = height / float(rows);

    // Removing from the end keeps the indices still to be visited valid.
    for (int i = int(mParticles.mParticles.size()) - 1; i >= 0; --i) {
        mParticles.removeParticle(i);
    }
    int const needed = mPointsPerRow * mPointRows;
    // Only the shortfall is requested, so a second init with a smaller grid asks for nothing.
    if (mParticles.mCapacity < needed) {
        mParticles.initParticles(unsigned(needed - mParticles.mCapacity));
    }
    for (int i = 0; i < mPointRows; ++i) {
        for (int j = 0; j < mPointsPerRow; ++j) {
            // Spacing narrows the starting x positions but not mCellWidth, the rest length. At 0.5
            // the horizontal links start at half their rest length, so they are slack and the
            // cloth can fold.
            Vector2 const at(topLeft.X + spacing * float(j) * mCellWidth, topLeft.Y + float(i) * mCellHeight);
            int index = -1;
            mParticles.addParticle(i == 0 ? 0.0f : mass, at, 0.0f, kParticleSize, index);
        }
    }
    // Must match what _buildVertices writes, since that fills the array by index. 4 columns and 6
    // rows give (2 x 5 + 2) x 6 = 72 vertices.
    mVertexCount = (2 * mPointsPerRow + 2) * rows;
    mVertices.assign(size_t(mVertexCount), PositionTextureColorVert());
}

void ShowerCurtain::setTexture(Ostra::SharedPtr<Ostra::Texture> texture) { mTexture = texture; }

void ShowerCurtain::setTopLeftPosition(Vector2 const& topLeft, float spacing)
{
    if (mVertexCount == 0) {
        return;
    }
    for (int j = 0; j < mPointsPerRow; ++j) {
        Particle& p = particle(0, j);
        p.mPosition = Vector2(topLeft.X + spacing * mCellWidth * float(j), topLeft.Y);
        // Without this the move would count as speed in the next Verlet step.
        p.mOldPosition = p.mPosition;
    }
}

void ShowerCurtain::update(float dt)
{
    // The Verlet step divides by dt for the velocity.
    if (mVertexCount == 0 || dt <= 0.0f) {
        return;
    }
    // The step is not divided by the number of substeps, so changing mSubsteps alters how fast the
    // cloth moves as well as how stiff it looks.
    for (int step = 0; step < mSubsteps; ++step) {
        _applySpringForces();
        mParticles.updateParticles(dt);
    }
}

void ShowerCurtain::_applySpringForces()
{
    Vector2 const gravity(mGravity * mGravityXRatio, mGravity);
    for (Particle& p : mParticles.mParticles) {
        if (p.mAlive) {
            p.mForce += gravity;
        }
    }
    float const diagonal = std::sqrt(mCellWidth * mCellWidth + mCellHeight * mCellHeight);
    // Cloth resists stretching only: a link shorter than its rest length
    // (a fold) is left alone. The top row is held, so only Q moves there.
    auto link = [](Particle& a, Particle& b, float rest, float share, bool moveA) {
        Vector2 const d = b.mPosition - a.mPosition;
        float const length = d.length();
        if (length <= rest) {
            return;
        }
        // With a share of 0.5, a link 12 long with rest length 10 moves each end by 1 and is back
        // at 10. When only b may move, one visit leaves it at 11. The diagonals use a share of
        // 0.05 and so resist shearing only weakly.
        Vector2 const c = direction(d, length) * ((length - rest) * share);
        b.mPosition -= c;
        if (moveA) {
            a.mPosition += c;
        }
    };
    int const lastRow = mPointRows - 1;
    int const lastColumn = mPointsPerRow - 1;
    // Correcting one link can stretch its neighbours, as positions change in place, so several
    // passes are needed to spread the pull through the cloth.
    for (int pass = 0; pass < mSpringPasses; ++pass) {
        for (int j = 0; j <= lastRow; ++j) {
            for (int l = 0; l <= lastColumn; ++l) {
                Particle& p = particle(j, l);
                bool const moveP = j > 0;
                if (l < lastColumn) {
                    link(p, particle(j, l + 1), mCellWidth, 0.5f, moveP);
                }
                if (j < lastRow) {
                    link(p, particle(j + 1, l), mCellHeight, 0.5f, moveP);
                    if (l < lastColumn) {
                        link(p, particle(j + 1, l + 1), diagonal, 0.05f, moveP);
                    }
                    if (l > 0) {
                        link(p, particle(j + 1, l - 1), diagonal, 0.05f, moveP);
                    }
                }
            }
        }
    }
    // Pulling the old position toward the current one shrinks the speed: position 10, old position
    // 0 and damping 0.9 give old position 1, a speed of 9. Doing this after the links also damps
    // the speed that their corrections add.
    for (Particle& p : mParticles.mParticles) {
        if (p.mAlive) {
            p.mOldPosition = p.mPosition + (p.mOldPosition - p.mPosition) * mDamping;
        }
    }
}

// Takes column before row, the reverse of particle(). A vertex whose horizontal links are squeezed
// to half their rest length while the vertical ones are at full length gets (0.6 + 0.6 + 1 + 1) /
// 4 = 0.8.
Color ShowerCurtain::_getLightingForVert(int column, int row) const
{
    Vector2 const at = particle(row, column).mPosition;
    auto term = [&at](Particle const& other, float rest) {
        return std::clamp((other.mPosition - at).length() / rest, 0.6f, 1.0f);
    };
    float sum = 0.0f;
    sum += column + 1 < mPointsPerRow ? term(particle(row, column + 1), mCellWidth) : 1.0f;
    sum += column > 0 ? term(particle(row, column - 1), mCellWidth) : 1.0f;
    sum += row > 0 ? term(particle(row - 1, column), mCellHeight) : 1.0f;
    sum += row + 1 < mPointRows ? term(particle(row + 1, column), mCellHeight) : 1.0f;
    float const b = sum * 0.25f;
    return Color(b, b, b, 1.0f);
}

void ShowerCurtain::_buildVertices()
{
    Vector2 minUV(0.0f, 0.0f);
    Vector2 maxUV(1.0f, 1.0f);
    if (mTexture.get() != nullptr) {
        minUV = mTexture->getMinUV();
        maxUV = mTexture->getMaxUV();
    }
    auto vertex = [&](int row, int column) {
        // With 5 points per row and a repeat of 10, column 1 sits 2.5 texture widths in.
        float const u = minUV.X + (maxUV.X - minUV.X) * mTextureRepeat * float(column) / float(mPointsPerRow - 1);
        float const v = minUV.Y + (maxUV.Y - minUV.Y) * float(row) / float(mPointRows - 1);
        return PositionTextureColorVert{particle(row, column).mPosition, Vector2(u, v),
                                        _getLightingForVert(column, row)};
    };
    size_t out = 0;
    for (int i = 0; i + 1 < mPointRows; ++i) {
        for (int k = 0; k < mPointsPerRow; ++k) {
            PositionTextureColorVert const upper = vertex(i, k);
            PositionTextureColorVert const lower = vertex(i + 1, k);
            // Doubling the first and last vertex of a band makes triangles without area, which
            // carry the strip from the end of one band to the start of the next unseen. Each band
            // has an even vertex count, so all bands keep the same winding.
            if (k == 0) {
                mVertices[out++] = upper;
            }
            mVertices[out++] = upper;
            mVertices[out++] = lower;
            if (k + 1 == mPointsPerRow) {
                mVertices[out++] = lower;
            }
        }
    }
}

void ShowerCurtain::draw(Ostra::SpriteBatch*)
{
    if (mVertexCount == 0 || mTexture.get() == nullptr) {
        return;
    }
    _buildVertices();
    drawStrip(*mTexture, mVertices, mVertexCount);
}

void ShowerCurtain::handleTouchMoved(Vector2 const& position, Vector2 const& previousPosition)
{
    if (mPointRows < 2 || mVertexCount == 0) {
        return;
    }
    float const radius = mWidth * 0.2f;
    Vector2 const motion = (position - previousPosition) * 0.8f;
    // Row 0 is skipped because the cloth hangs from it.
    for (int row = 1; row < mPointRows; ++row) {
        for (int column = 0; column < mPointsPerRow; ++column) {
            Particle& p = particle(row, column);
            float const distance = (p.mPosition - position).length();
            if (distance <= radius) {
                p.mOldPosition -= motion * falloff(distance, radius);
            }
        }
    }
}

}  // namespace Kessel
