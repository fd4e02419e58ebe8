// The pipe: its outline along the path (bevels at sharp corners), lengths and
// positions along it, straight and corner sprites, the smooth strip, and
// bursting piece by piece from the end nearer the blast.
#include "game/objects/Pipe.h"

#include "../world/WorldTestSupport.h"
#include "ObjectTestSupport.h"

#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::Vector2;
using Tarrow::Pipe;

namespace {

float const kStep = 1.0f / 60.0f;
float const kDegrees = 0.017453292f;

std::string pointsText(std::vector<Vector2> const& points)
{
    std::string text;
    for (Vector2 const& p : points) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(p.X) + " " + std::to_string(p.Y);
    }
    return text;
}

std::unique_ptr<Pipe> makePipe(PropertyList list, std::vector<Vector2> const& path, Vector2 at = Vector2(0, 0))
{
    auto pipe = std::make_unique<Pipe>(at, 0.0f, Vector2(1, 1));
    pipe->addShape({Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)});  // the definition file's placeholder
    list.setValueForKey("PathPoints", pointsText(path));
    pipe->setProperties(list);
    pipe->_initFinished();
    return pipe;
}

// Distance from p to the infinite line through a and b.
float lineDistance(Vector2 const& p, Vector2 const& a, Vector2 const& b)
{
    Vector2 d = b - a;
    d.normalise();
    return std::fabs(d.getPerpendicular().dot(p - a));
}

TEST(Pipe, KindAndDefaults)
{
    Pipe pipe(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(pipe.mType, Tarrow::KIND_PIPE);
    EXPECT_TRUE(pipe.mActive);
    EXPECT_FALSE(pipe.mInteractive);
    EXPECT_EQ(pipe.mPipeType, Pipe::PIPE_SEGMENTED);
    EXPECT_TRUE(pipe.mGenerateCollision);
    EXPECT_FLOAT_EQ(pipe.mPipeWidth, 1.8f);
    EXPECT_EQ(pipe.mStraightSpriteName, "/Tarrow/Textures/pipes_texture.png");
    EXPECT_EQ(pipe.mCurveSamples, 10);
    EXPECT_FLOAT_EQ(pipe.mCornerScaleFactor, 3.5f);

    // A corner's texture name is taken as written, blanks and all.
    PropertyList corners;
    corners.setValueForKey("SegmentedCorners", "90:/T/elbow, 135: /T/bend,bad");
    pipe.setProperties(corners);
    EXPECT_EQ(pipe.mCornerSprites, (std::map<float, std::string>{{90.0f, "/T/elbow"}, {135.0f, " /T/bend"}}));
}

TEST(Pipe, SegmentedOutlineBevelsOnlySharpCorners)
{
    // The outline runs along one side in path order and back along the other.
    // Without a bevel the corner points (1 and 4) are mitres, half a width
    // from both segment lines. At a bevel the outer side gets two points, each
    // half a width from one line, and the inner point sits at the bevel
    // distance (w / 2) / cos(a / 2) from the corner, a being half the turn.
    struct Case {
        char const* what;
        float turnDegrees;
        size_t points;
        int onFirstLine;   // outline index half a width from the first segment's line (-1: mitre case)
        int onSecondLine;  // ... from the second's
        int inner;         // index of the inner bevel point
    };
    Case const cases[] = {
        {"straight", 0.0f, 6, -1, -1, -1},
        {"a gentle 30-degree turn", 30.0f, 6, -1, -1, -1},
        {"just under a right angle", 89.0f, 6, -1, -1, -1},
        {"a sharp 120-degree turn", 120.0f, 7, 1, 2, 5},
        {"a sharp turn the other way", -120.0f, 7, 5, 4, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        float const turn = c.turnDegrees * kDegrees;
        Vector2 const a(0, 0);
        Vector2 const b(5, 0);
        Vector2 const end = b + Vector2(std::cos(turn), std::sin(turn)) * 5.0f;
        std::unique_ptr<Pipe> pipe = makePipe(PropertyList(), {a, b, end});
        ASSERT_EQ(pipe->mLocalShapes.size(), 1u);
        std::vector<Vector2> const& outline = pipe->mLocalShapes[0];
        ASSERT_EQ(outline.size(), c.points);
        EXPECT_EQ(pipe->mWorldShapes[0].size(), c.points);
        for (Vector2 const& p : outline) {
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        }
        // The ends sit half a width off the path, square to their segment.
        EXPECT_NEAR((outline.front() - a).length(), 0.9f, 0.01f);
        EXPECT_NEAR((outline.back() - a).length(), 0.9f, 0.01f);
        int atEnd = 0;
        for (Vector2 const& p : outline) {
            if (std::fabs((p - end).length() - 0.9f) < 0.01f && std::fabs(lineDistance(p, b, end) - 0.9f) < 0.01f) {
                ++atEnd;
            }
        }
        EXPECT_EQ(atEnd, 2) << "both sides end square to the last segment";
        if (c.onFirstLine < 0) {
            for (size_t corner : {size_t(1), size_t(4)}) {
                EXPECT_NEAR(lineDistance(outline[corner], a, b), 0.9f, 0.01f);
                EXPECT_NEAR(lineDistance(outline[corner], b, end), 0.9f, 0.01f);
            }
        } else {
            float const half = std::fabs(c.turnDegrees) * 0.5f * kDegrees;
            EXPECT_NEAR(lineDistance(outline[size_t(c.onFirstLine)], a, b), 0.9f, 0.01f);
            EXPECT_NEAR(lineDistance(outline[size_t(c.onSecondLine)], b, end), 0.9f, 0.01f);
            EXPECT_NEAR((outline[size_t(c.inner)] - b).length(), 0.9f / std::cos(half / 2.0f), 0.01f);
        }
    }
}

// A path that doubles back or repeats a point still gives finite outline
// points and positions along it (no 0 / 0 from a zero turn or a zero segment).
TEST(Pipe, DegeneratePathsStayFinite)
{
    std::vector<std::vector<Vector2>> const paths = {
        {Vector2(0, 0), Vector2(4, 0), Vector2(0, 0)},
        {Vector2(0, 0), Vector2(4, 0), Vector2(4, 0), Vector2(4, 3)},
    };
    for (std::vector<Vector2> const& path : paths) {
        SCOPED_TRACE(pointsText(path));
        std::unique_ptr<Pipe> pipe = makePipe(PropertyList(), path);
        ASSERT_FALSE(pipe->mLocalShapes[0].empty());
        for (Vector2 const& p : pipe->mLocalShapes[0]) {
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        }
        for (float f : {0.0f, 0.5f, 0.57f, 1.0f}) {
            Vector2 const p = pipe->_interpPosition(f);
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << f;
        }
    }
}

TEST(Pipe, WithoutCollisionTheLoadedPipeHasNoShapes)
{
    PropertyList list;
    list.setValueForKey("GenerateCollision", 0);
    std::unique_ptr<Pipe> pipe = makePipe(list, {Vector2(0, 0), Vector2(4, 0)});
    EXPECT_FALSE(pipe->mGenerateCollision);
    EXPECT_TRUE(pipe->mLocalShapes.empty());
    EXPECT_TRUE(pipe->mWorldShapes.empty());
    // A new path for a pipe without collision keeps it free of shapes.
    pipe->updateCollisionByPath({Vector2(0, 0), Vector2(0, 4)});
    EXPECT_TRUE(pipe->mLocalShapes.empty());
}

TEST(Pipe, ADefinitionWithoutAShapeGetsOne)
{
    auto pipe = std::make_unique<Pipe>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    pipe->updateCollisionByPath({Vector2(0, 0), Vector2(4, 0)});
    ASSERT_EQ(pipe->mLocalShapes.size(), 1u);
    EXPECT_EQ(pipe->mLocalShapes[0].size(), 4u);
}

TEST(Pipe, LengthsAndPositionsAlongTheSegments)
{
    std::unique_ptr<Pipe> pipe = makePipe(PropertyList(), {Vector2(0, 0), Vector2(3, 0), Vector2(3, 4), Vector2(3, 4)});
    EXPECT_EQ(pipe->mSegmentLengths, (std::vector<float>{3.0f, 4.0f, 0.0f}));
    EXPECT_FLOAT_EQ(pipe->mTotalLength, 7.0f);
    struct Case {
        float f;
        Vector2 at;
    };
    Case const cases[] = {
        {-1.0f, Vector2(0, 0)}, {0.0f, Vector2(0, 0)},   {1.5f / 7.0f, Vector2(1.5f, 0)},
        {3.0f / 7.0f, Vector2(3, 0)}, {5.0f / 7.0f, Vector2(3, 2)}, {1.0f, Vector2(3, 4)},
        {2.0f, Vector2(3, 4)},  {std::nanf(""), Vector2(0, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.f);
        Vector2 const p = pipe->_interpPosition(c.f);
        EXPECT_NEAR(p.X, c.at.X, 1e-5f);
        EXPECT_NEAR(p.Y, c.at.Y, 1e-5f);
    }

    Pipe empty(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(empty._interpPosition(0.5f), Vector2(0, 0));
}

TEST(Pipe, SmoothPipeFollowsItsCurvesAndBuildsAStrip)
{
    PropertyList list;
    list.setValueForKey("PipeType", "Smooth");
    list.setValueForKey("Smooth_SegmentsPerCurve", 5);
    // Two straight "curves" (controls on the line): lengths are the distances.
    std::unique_ptr<Pipe> pipe =
        makePipe(list, {Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0), Vector2(3, 1), Vector2(3, 2),
                        Vector2(3, 3)});
    ASSERT_EQ(pipe->mSegmentLengths.size(), 2u);
    EXPECT_NEAR(pipe->mSegmentLengths[0], 3.0f, 1e-4f);
    EXPECT_NEAR(pipe->mTotalLength, 6.0f, 1e-4f);
    Vector2 const middle = pipe->_interpPosition(0.25f);
    EXPECT_NEAR(middle.X, 1.5f, 1e-4f);
    EXPECT_NEAR(middle.Y, 0.0f, 1e-4f);

    // Five samples per curve on each side: 20 outline points, 10 strip pairs.
    ASSERT_EQ(pipe->mLocalShapes[0].size(), 20u);
    EXPECT_EQ(pipe->mStripCount, 20);
    // The first side lies to the right of the way the path runs.
    EXPECT_NEAR(pipe->mLocalShapes[0][0].Y, -0.9f, 0.005f);
    EXPECT_NEAR(pipe->mLocalShapes[0][19].Y, 0.9f, 0.005f);
    // The strip's u advances with the length walked, one repeat per 6 units.
    EXPECT_FLOAT_EQ(pipe->mStripUVs[0].X, 0.0f);
    EXPECT_NEAR(pipe->mStripUVs[8].X - pipe->mStripUVs[0].X, 3.0f / 6.0f, 0.02f);
    EXPECT_NE(pipe->mStripUVs[0].Y, pipe->mStripUVs[1].Y);

    // The world strip follows the object.
    pipe->setLocalPosition(Vector2(10, 0));
    pipe->update(kStep);
    EXPECT_NEAR(pipe->mStripWorld[0].X, pipe->mStripLocal[0].X + 10.0f, 1e-4f);

    // One sample per curve cannot span it; two are used.
    list.setValueForKey("Smooth_SegmentsPerCurve", 1);
    std::unique_ptr<Pipe> coarse = makePipe(list, {Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0)});
    ASSERT_EQ(coarse->mLocalShapes[0].size(), 4u);
    for (Vector2 const& p : coarse->mLocalShapes[0]) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
    }
    // None gives no outline and no strip.
    list.setValueForKey("Smooth_SegmentsPerCurve", 0);
    std::unique_ptr<Pipe> bare = makePipe(list, {Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0)});
    EXPECT_TRUE(bare->mLocalShapes[0].empty());
    EXPECT_EQ(bare->mStripCount, 0);
}

class PipeSpriteTest : public ObjectTest::ContentFixture {
protected:
    static Sprite* named(Pipe& pipe, std::string const& name)
    {
        for (auto const* list : {&pipe.mForegroundSprites, &pipe.mBackgroundSprites}) {
            for (auto const& info : *list) {
                if (name == info.sprite->getName()) {
                    return info.sprite;
                }
            }
        }
        return nullptr;
    }
    static std::string textureOf(Sprite* sprite)
    {
        auto animation = sprite->getCurrentAnimation();
        if (animation.get() == nullptr || animation->getFrames().empty() ||
            animation->getFrames()[0].texture.get() == nullptr) {
            return std::string();
        }
        return animation->getFrames()[0].texture->getFileName();
    }
};

TEST_F(PipeSpriteTest, StraightPiecesAndCornersByNearestAngle)
{
    struct Case {
        char const* what;
        float turnDegrees;
        char const* corners;
        char const* elbowTexture;  // nullptr: no elbow
    };
    Case const cases[] = {
        {"right angle takes the 90 entry", 90.0f, "90:elbow_right, 135:elbow_gentle", "elbow_right.png"},
        {"gentle bend (looked up at 135) takes the 135 entry", 45.0f, "90:elbow_right,135:elbow_gentle",
         "elbow_gentle.png"},
        {"a one-letter name places nothing", 90.0f, "90:x", nullptr},
        {"entries without exactly one colon are skipped", 90.0f, "90elbow, 90:a:b", nullptr},
        {"no corner entries", 90.0f, "", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        float const turn = c.turnDegrees * kDegrees;
        PropertyList list;
        list.setValueForKey("SegmentedCorners", c.corners);
        // Corners are read after the path: set them first, then lay the path.
        auto pipe = std::make_unique<Pipe>(Vector2(0, 0), 0.0f, Vector2(1, 1));
        pipe->addShape({});
        pipe->setProperties(list);
        PropertyList path;
        path.setValueForKey("PathPoints",
                            pointsText({Vector2(0, 0), Vector2(4, 0), Vector2(4, 0) + Vector2(std::cos(turn), std::sin(turn)) * 2.0f}));
        pipe->setProperties(path);

        Sprite* first = named(*pipe, "PipeSprite1");
        Sprite* second = named(*pipe, "PipeSprite2");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(first->visible);
        EXPECT_EQ(first->getLocalPosition(), Vector2(2, 0));
        EXPECT_NEAR(first->getLocalScale().X, 4.0f, 1e-4f);
        EXPECT_NEAR(first->getLocalScale().Y, 1.8f, 1e-4f);
        // Pointing right it would hang upside down: turned by a half turn.
        EXPECT_NEAR(first->getLocalAngle(), 3.1415927f, 1e-4f);
        EXPECT_EQ(textureOf(first), "/Tarrow/Textures/pipes_texture.png");
        EXPECT_EQ(pipe->mForegroundSprites.size() + pipe->mBackgroundSprites.size(),
                  c.elbowTexture != nullptr ? 3u : 2u);

        Sprite* elbow = named(*pipe, "ElbowSprite2");
        ASSERT_EQ(elbow != nullptr, c.elbowTexture != nullptr);
        if (elbow != nullptr) {
            EXPECT_EQ(textureOf(elbow), c.elbowTexture);
            EXPECT_EQ(elbow->getLocalPosition(), Vector2(4, 0));
            EXPECT_NEAR(std::fabs(elbow->getLocalScale().X), 1.8f * 3.5f, 1e-4f);
            EXPECT_NEAR(elbow->getLocalAngle(), turn, 1e-4f);
            EXPECT_EQ(pipe->mForegroundSprites.back().layer, Pipe::DRAW_LAYER_MID);
        }
    }
}

TEST_F(PipeSpriteTest, SpriteOptions)
{
    PropertyList list;
    list.setValueForKey("SegmentedSpritesAreForeground", 0);
    list.setValueForKey("SegmentedSprite_StraightRepeatStep", "2");
    list.setValueForKey("SegmentedSprite_EndSegmentMinDistance", "3");
    auto pipe = std::make_unique<Pipe>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    pipe->addShape({});
    pipe->setProperties(list);
    PropertyList path;
    path.setValueForKey("PathPoints", "0 0, 1 0, 1 -5, 1 -6");
    pipe->setProperties(path);

    EXPECT_TRUE(pipe->mForegroundSprites.empty());
    ASSERT_EQ(pipe->mBackgroundSprites.size(), 3u);
    for (auto const& info : pipe->mBackgroundSprites) {
        EXPECT_FALSE(info.sprite->visible) << "drawn as a repeating texture instead";
    }
    // The short end segments are stretched outward to 3 units.
    Sprite* first = named(*pipe, "PipeSprite1");
    Sprite* last = named(*pipe, "PipeSprite3");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(first->getLocalScale().X, 3.0f, 1e-4f);
    EXPECT_NEAR(first->getLocalPosition().X, -0.5f, 1e-4f);
    EXPECT_NEAR(last->getLocalScale().X, 3.0f, 1e-4f);
    EXPECT_NEAR(last->getLocalPosition().Y, -6.5f, 1e-4f);
    // The path itself is not changed.
    EXPECT_EQ(pipe->mPathPoints.front(), Vector2(0, 0));
    EXPECT_FLOAT_EQ(pipe->mTotalLength, 7.0f);
}

class PipeBurstTest : public WorldTest::WorldFixture {};

TEST_F(PipeBurstTest, BurstsPieceByPieceFromTheNearerEnd)
{
    // Rock everywhere: every burst blasts the rock around it.
    build(std::vector<std::string>(20, std::string(60, 'R')));
    Tarrow::GridCell const startCell(8, 12);
    Vector2 const start = world->mGrid->getCellPos(startCell);
    std::unique_ptr<Pipe> pipe = makePipe(PropertyList(), {Vector2(0, 0), Vector2(36, 0)}, start);
    pipe->mWorld = world.get();
    EXPECT_FLOAT_EQ(pipe->mTotalLength, 36.0f);

    auto rockAt = [this](Vector2 const& p) {
        Tarrow::GridCell const cell = world->mGrid->getCellForPos(p);
        return material(cell.x, cell.y) == TC::MT_ROCK;
    };

    // The blast is nearer the far end: the burst starts there.
    pipe->explode(start + Vector2(40, 0));
    ASSERT_TRUE(pipe->mBursting);
    EXPECT_EQ(pipe->mBurstDirection, -1);
    // 36 / (1.8 x 4) = 5 pieces: 6 points, the nearer end burst first (stored last).
    ASSERT_EQ(pipe->mBurstPoints.size(), 6u);
    EXPECT_EQ(pipe->mBurstPoints.back(), Vector2(36, 0));
    EXPECT_EQ(pipe->mBurstPoints.front(), Vector2(0, 0));
    EXPECT_NEAR(pipe->mBurstPoints[1].X, 7.2f, 1e-4f);

    // A second blast, nearer the first point, restarts the burst from there.
    pipe->explode(start);
    EXPECT_EQ(pipe->mBurstDirection, 1);
    ASSERT_EQ(pipe->mBurstPoints.size(), 6u);
    EXPECT_EQ(pipe->mBurstPoints.back(), Vector2(0, 0));

    std::vector<int> burstSteps;
    size_t remaining = pipe->mBurstPoints.size();
    for (int step = 1; step <= 60 && !pipe->mDead; ++step) {
        pipe->update(kStep);
        if (pipe->mBurstPoints.size() != remaining) {
            remaining = pipe->mBurstPoints.size();
            burstSteps.push_back(step);
            if (burstSteps.size() == 1) {
                EXPECT_FALSE(rockAt(start)) << "the end nearer the last blast burst first";
                EXPECT_TRUE(rockAt(start + Vector2(36, 0))) << "the far end waits";
                // What is left of the pipe (6 to 36) is solid without the burst piece.
                float lowest = 1e9f;
                float highest = -1e9f;
                for (Vector2 const& p : pipe->mLocalShapes[0]) {
                    lowest = std::min(lowest, p.X);
                    highest = std::max(highest, p.X);
                }
                EXPECT_NEAR(lowest, 6.0f, 1e-3f);
                EXPECT_NEAR(highest, 36.0f, 1e-3f);
            }
        }
    }
    ASSERT_EQ(burstSteps.size(), 6u);
    for (size_t i = 1; i < burstSteps.size(); ++i) {
        EXPECT_NEAR(burstSteps[i] - burstSteps[i - 1], 6, 1) << "0.1 s apart";
    }
    EXPECT_TRUE(pipe->mDead);
    EXPECT_FALSE(pipe->mBursting);
    EXPECT_FALSE(rockAt(start + Vector2(36, 0)));
    EXPECT_FALSE(rockAt(start + Vector2(18, 0)));
}

TEST_F(PipeBurstTest, ADegenerateWidthBurstsOnceAtTheNearerEnd)
{
    build(std::vector<std::string>(10, std::string(20, '.')));
    PropertyList list;
    list.setValueForKey("PipeWidth", "0");
    std::unique_ptr<Pipe> pipe = makePipe(list, {Vector2(0, 0), Vector2(8, 0)});
    pipe->mWorld = world.get();
    pipe->explode(Vector2(-1, 0));
    ASSERT_EQ(pipe->mBurstPoints.size(), 1u);
    EXPECT_EQ(pipe->mBurstPoints[0], Vector2(0, 0));
    EXPECT_EQ(pipe->mBurstDirection, 1);
    for (int i = 0; i < 10; ++i) {
        pipe->update(kStep);
    }
    EXPECT_TRUE(pipe->mDead);
}

}  // namespace
