// Drawing the fluids into an offscreen GL context and reading the pixels back:
// drops land in their colours where the particles are and nowhere else, the
// target composition (background, bodies, refraction, outlines, ooze, overlay)
// runs in its order, black ooze is coloured by temperature, overlapping drops
// of the shipped drop picture make one body outlined only at its edge, and the
// bubbles are drawn with the textures that loaded.
//
// The camera shows 8 x 8 world units on the 64 x 64 pixel screen: 8 pixels a
// unit, world (4, 4) at the centre pixel (32, 32), y up.
#include "game/world/Fluids.h"

#include "game/progress/GameSettings.h"

#include "../../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using Ostra::AABB;
using Ostra::Color;
using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::ParticleDescription;

namespace {

Vector2 const kCameraPosition(4, 4);
Vector2 const kCameraSize(8, 8);

// Records what the background callback saw and paints the scene behind the fluid red.
struct BackgroundProbe {
    int calls = 0;
    int framebuffer = -1;
    int viewportWidth = 0;
    int viewportHeight = 0;
    Vector2 cameraPosition;
    Vector2 cameraSize;

    void drawBackground(void* data)
    {
        Fluids::BackgroundDrawParameters* p = static_cast<Fluids::BackgroundDrawParameters*>(data);
        ++calls;
        Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
        framebuffer = state->framebuffer;
        viewportWidth = state->viewportWidth;
        viewportHeight = state->viewportHeight;
        cameraPosition = p->cameraPosition;
        cameraSize = p->cameraSize;
        p->batch->drawQuadColored(p->cameraPosition, 0.0f, p->cameraSize, Color::Red);
    }
};

class FluidsDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        mSavedMemory = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
        mSavedFramerate = Tarrow::GameSettings::TargetFramerate;
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            mSaved[f] = TC::FluidDescriptions[f];
        }
        Ostra::SpriteBatch::setCameraProjectionMatrix(kCameraPosition, kCameraSize);
        glClearColor(0, 0, 0, 1);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            // GL objects die while their context is current.
            fluids.reset();
            for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
                TC::FluidDescriptions[f] = mSaved[f];
            }
            Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = mSavedMemory;
            Tarrow::GameSettings::TargetFramerate = mSavedFramerate;
            Ostra::ValueTweaker::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    void make(int memoryClass, int particlesPerFluid = TC::NUM_PARTICLES)
    {
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = memoryClass;
        fluids = std::make_unique<Fluids>(particlesPerFluid, AABB(Vector2(0, 0), Vector2(8, 8)));
    }

    // A drop of `fluid` at `at`, `size` units across (its body radius is half that).
    ParticleDescription put(int fluid, Vector2 at, float size, float temperature = 0.0f)
    {
        int const i = fluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, temperature);
        EXPECT_GE(i, 0);
        fluids->mFluids[fluid].particles->mParticles[i].mSize = Vector2(size, size);
        return {fluid, i};
    }

    void draw()
    {
        fluids->draw(mBatch, kCameraPosition, kCameraSize);
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    std::unique_ptr<Fluids> fluids;
    Ostra::SpriteBatch mBatch;
    TC::FluidDescription mSaved[TC::NUM_FLUID_TYPES];
    int mSavedMemory = 0;
    int mSavedFramerate = 0;
};

// Read when a test runs: the descriptions are globals of another file.
Color waterInner() { return TC::FluidDescriptions[TC::FT_WATER].innerColor; }
Color waterOutline() { return TC::FluidDescriptions[TC::FT_WATER].outlineColor; }

// Inside a body on a target device: the body's colour plus 150/255 of what
// lies behind it (the refraction adds), each channel saturating.
Color refracted(Color const& body, Color const& behind)
{
    auto add = [](int over, int under) { return std::min(255, over + under * 150 / 255); };
    return Color(add(body.R, behind.R), add(body.G, behind.G), add(body.B, behind.B), 255);
}

TEST_F(FluidsDrawTest, WaterDropDrawsBodyOverOutlineStraightToTheScreen)
{
    make(64);
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);  // body 16 px, outline 20 px from the centre along x
    draw();

    EXPECT_FALSE(fluids->mFluidTarget.get()) << "no targets below memory class 128";
    EXPECT_TRUE(near(pixel(32, 32), waterInner())) << "the body covers the outline drawn before it";
    EXPECT_TRUE(near(pixel(32 + 10, 32), waterInner()));
    EXPECT_TRUE(near(pixel(32 + 18, 32), waterOutline()));
    EXPECT_TRUE(near(pixel(32 - 18, 32), waterOutline()));
    for (auto xy : {std::pair<int, int>{32 + 23, 32}, {2, 2}, {61, 61}, {2, 61}}) {
        EXPECT_TRUE(near(pixel(xy.first, xy.second), Color::Black)) << xy.first << "," << xy.second;
    }
    EXPECT_EQ(fluids->mVertCount[TC::FT_WATER], 10);
    EXPECT_EQ(fluids->mVertCount[TC::FT_STEAM], 0);
}

TEST_F(FluidsDrawTest, TargetCompositionRunsBackgroundBodyRefractionThenOutline)
{
    make(512);
    BackgroundProbe probe;
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&probe, &BackgroundProbe::drawBackground);
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);
    float const phase = Fluids::sRefractionPhase;
    draw();

    ASSERT_TRUE(fluids->mFluidTarget.get());
    ASSERT_TRUE(fluids->mBackgroundTarget.get());
    EXPECT_EQ(fluids->mFluidTarget->getContentSize().X, 64.0f);
    EXPECT_EQ(fluids->mBackgroundTarget->getContentSize().X, 32.0f);

    // The background is drawn first, into its own half-size target.
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.framebuffer, static_cast<int>(fluids->mBackgroundTarget->getFrameBuffer()));
    EXPECT_EQ(probe.viewportWidth, 32);
    EXPECT_EQ(probe.viewportHeight, 32);
    EXPECT_EQ(probe.cameraPosition.X, kCameraPosition.X);
    EXPECT_EQ(probe.cameraSize.Y, kCameraSize.Y);

    // Inside the body: the body colour plus 150/255 of the red behind it (the
    // refraction came after the body). On the rim: the outline alone (it came
    // after the refraction, and only where the body left the target empty).
    // The 16-bit targets round each channel to steps of 17.
    EXPECT_TRUE(near(pixel(32, 32), refracted(waterInner(), Color::Red), 20));
    EXPECT_TRUE(near(pixel(32 + 18, 32), waterOutline(), 20));
    // Where there is no fluid the overlay is transparent.
    EXPECT_TRUE(near(pixel(32 + 23, 32), Color::Black));
    EXPECT_TRUE(near(pixel(3, 60), Color::Black));

    EXPECT_GT(fluids->mRefractionVerts.size(), 0u);
    EXPECT_LT(fluids->mRefractionVerts.size(), 816u) << "the grid's cells near the drop, not all 360";
    EXPECT_NEAR(Fluids::sRefractionPhase, phase + 0.1f, 1e-5f);
    Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
    EXPECT_EQ(state->framebuffer, state->screenFramebuffer) << "the screen is bound again";
    EXPECT_EQ(state->viewportWidth, 64);

    draw();
    EXPECT_EQ(probe.calls, 2);
    EXPECT_LT(fluids->mRefractionVerts.size(), 816u);
    EXPECT_NEAR(Fluids::sRefractionPhase, phase + 0.2f, 1e-5f);
}

// The triangles a strip of `verts` draws, as their corners in the order the
// rasteriser takes them (every other triangle turned to keep its winding);
// those without area are left out.
std::vector<std::array<Ostra::PositionTextureColorVert, 3>> stripTriangles(
    std::vector<Ostra::PositionTextureColorVert> const& verts)
{
    auto same = [](Vector2 a, Vector2 b) { return a.X == b.X && a.Y == b.Y; };
    std::vector<std::array<Ostra::PositionTextureColorVert, 3>> out;
    for (size_t j = 2; j < verts.size(); ++j) {
        size_t const a = j % 2 == 0 ? j - 2 : j - 1;
        size_t const b = j % 2 == 0 ? j - 1 : j - 2;
        Ostra::PositionTextureColorVert const& p = verts[a];
        Ostra::PositionTextureColorVert const& q = verts[b];
        Ostra::PositionTextureColorVert const& r = verts[j];
        if (!same(p.position, q.position) && !same(q.position, r.position) && !same(p.position, r.position)) {
            out.push_back({p, q, r});
        }
    }
    return out;
}

bool sameVertex(Ostra::PositionTextureColorVert const& a, Ostra::PositionTextureColorVert const& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(FluidsDrawTest, TheRefractionCoversTheCellsNearTheDropsWithTheWholeGridsOwnTriangles)
{
    // Two drops in opposite corners: the cells between them are left out, and
    // what is drawn is a part of the whole grid, triangle for triangle, in
    // its order, so the target's pixels are the whole grid's wherever a later
    // pass or the overlay reads them.
    make(512);
    put(TC::FT_WATER, Vector2(1, 7), 1.0f);
    put(TC::FT_STEAM, Vector2(7.2f, 1), 1.0f);
    float const phase = Fluids::sRefractionPhase;
    draw();
    std::vector<Ostra::PositionTextureColorVert> const cut = fluids->mRefractionVerts;
    std::vector<unsigned char> const cells = fluids->mRefractionCells;
    ASSERT_EQ(cells.size(), size_t(Fluids::kRefractionRows * Fluids::kRefractionColumns));
    auto marked = [&](int row, int column) { return cells[size_t(row * Fluids::kRefractionColumns + column)] != 0; };
    // A cell is 8/15 units wide and 1/3 unit high; rows count from the top.
    EXPECT_TRUE(marked(3, 1)) << "under the water drop";
    EXPECT_TRUE(marked(21, 13)) << "under the steam drop";
    EXPECT_FALSE(marked(12, 7)) << "between them";
    EXPECT_FALSE(marked(3, 13));

    Fluids::sRefractionPhase = phase;
    fluids->mRefractionCells.clear();
    fluids->_buildRefractionGrid(kCameraPosition, kCameraSize, 150);
    ASSERT_EQ(fluids->mRefractionVerts.size(), 816u) << "no marks: the whole grid";
    std::vector<std::array<Ostra::PositionTextureColorVert, 3>> const whole = stripTriangles(fluids->mRefractionVerts);
    std::vector<std::array<Ostra::PositionTextureColorVert, 3>> const part = stripTriangles(cut);
    size_t markedCells = size_t(std::count(cells.begin(), cells.end(), 1));
    EXPECT_EQ(part.size(), 2 * markedCells) << "two triangles a marked cell, none more";
    size_t next = 0;
    for (auto const& triangle : part) {
        while (next < whole.size() && !(sameVertex(whole[next][0], triangle[0]) &&
                                         sameVertex(whole[next][1], triangle[1]) &&
                                         sameVertex(whole[next][2], triangle[2]))) {
            ++next;
        }
        ASSERT_LT(next, whole.size()) << "a triangle the whole grid does not draw, or out of its order";
        ++next;
    }
}

TEST_F(FluidsDrawTest, EmptyFluidsSkipTheTargetsAndOverlayNothing)
{
    make(256);
    BackgroundProbe probe;
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&probe, &BackgroundProbe::drawBackground);
    float const phase = Fluids::sRefractionPhase;
    draw();

    ASSERT_TRUE(fluids->mFluidTarget.get());
    EXPECT_EQ(fluids->mFluidTarget->getContentSize().X, 32.0f) << "half the screen below memory class 512";
    EXPECT_EQ(probe.calls, 0) << "no drop, so nothing behind one is needed";
    EXPECT_NEAR(Fluids::sRefractionPhase, phase + 0.1f, 1e-5f) << "the wobble keeps its pace";
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        EXPECT_EQ(fluids->mVertCount[f], 0);
    }
    for (auto xy : {std::pair<int, int>{32, 32}, {2, 2}, {61, 61}}) {
        EXPECT_TRUE(near(pixel(xy.first, xy.second), Color::Black)) << xy.first << "," << xy.second;
    }
}

TEST_F(FluidsDrawTest, OnlyTheDropsBoxIsDrawnAndNothingStaleShows)
{
    // A drop at the left, then, with it gone, one at the right: the second
    // frame works only around the new drop, and what the targets kept of the
    // first (outside that box) never reaches the screen.
    make(512);
    BackgroundProbe probe;
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&probe, &BackgroundProbe::drawBackground);
    ParticleDescription const left = put(TC::FT_WATER, Vector2(1.5f, 4), 1.0f);
    draw();
    EXPECT_FALSE(near(pixel(12, 32), Color::Black, 20)) << "the first drop is drawn";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the cut is lifted after the fluids";

    fluids->removeParticle(left);
    put(TC::FT_WATER, Vector2(6.5f, 4), 1.0f);
    clear(Color::Black);
    draw();
    EXPECT_EQ(probe.calls, 2);
    EXPECT_FALSE(near(pixel(52, 32), Color::Black, 20)) << "the second drop is drawn";
    // Body 4 px and outline 8 px from the centre: everything farther is untouched.
    for (auto xy : {std::pair<int, int>{12, 32}, {40, 32}, {52, 50}, {52, 14}, {2, 2}, {61, 61}}) {
        EXPECT_TRUE(near(pixel(xy.first, xy.second), Color::Black)) << xy.first << "," << xy.second;
    }
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(FluidsDrawTest, TheOverlayIsTheTargetLaidOverTheScreenAtEveryPixel)
{
    // Drops far apart in opposite corners and one in the middle, or a run of
    // them across the view, drawn with the shipped drop picture (part alpha
    // at the rims) or with one whose alpha fades all the way to its edge, on
    // full-size and half-size targets, over a screen of one colour. Every
    // screen pixel is what the whole target laid over that colour once gives:
    // none missed (not even the faint filtered fringe a half-size target
    // spreads past the drops), none blended twice. At full size that is the
    // target's own pixel blended over the colour.
    mDir.write("Tarrow/Textures/water_color.png",
               OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Textures/water_color.png"));
    Ostra::SharedPtr<Ostra::Texture> const shipped = texture("/Tarrow/Textures/water_color.png");
    ASSERT_TRUE(shipped->isLoaded());
    std::vector<Color> fading(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            float const r = std::hypot(x - 15.5f, y - 15.5f) / 16.0f;
            fading[size_t(y) * 32 + x] = Color(255, 255, 255, static_cast<unsigned char>(255.0f * std::max(0.0f, 1.0f - r)));
        }
    }
    writePng("T/fading.png", 32, 32, fading);
    Ostra::SharedPtr<Ostra::Texture> const soft = texture("/T/fading.png");
    ASSERT_TRUE(soft->isLoaded());
    std::vector<std::pair<int, Vector2>> const corners = {
        {TC::FT_WATER, Vector2(0.9f, 7.1f)}, {TC::FT_STEAM, Vector2(7.1f, 0.9f)}, {TC::FT_BLACK_OOZE, Vector2(4.0f, 4.0f)}};
    std::vector<std::pair<int, Vector2>> const run = {
        {TC::FT_WATER, Vector2(1.3f, 1.4f)}, {TC::FT_WATER, Vector2(2.6f, 2.7f)}, {TC::FT_WATER, Vector2(3.9f, 4.05f)},
        {TC::FT_WATER, Vector2(5.2f, 5.3f)}, {TC::FT_WATER, Vector2(6.5f, 6.6f)}};
    struct Case {
        char const* what;
        int memoryClass;
        bool softPicture;
        std::vector<std::pair<int, Vector2>> const* drops;
    };
    Case const cases[] = {
        {"opposite corners and the middle", 512, false, &corners},
        {"a diagonal run across the view", 512, false, &run},
        {"opposite corners, half-size targets", 256, false, &corners},
        {"opposite corners, fading picture, half-size targets", 256, true, &corners},
        {"a diagonal run, fading picture, half-size targets", 256, true, &run},
    };
    Color const screen(30, 60, 90, 255);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            TC::FluidDescriptions[f].textures[0] = c.softPicture ? soft : shipped;
        }
        make(c.memoryClass);
        BackgroundProbe probe;
        fluids->mBackgroundDrawCallback = Ostra::makeCallback(&probe, &BackgroundProbe::drawBackground);
        for (auto const& d : *c.drops) {
            put(d.first, d.second, 0.75f);
        }
        // The first draw makes the target; what lies outside the drops' box
        // is then made transparent, so the whole target can be read as shown.
        draw();
        Ostra::RenderTexture2D& target = *fluids->mFluidTarget;
        ASSERT_TRUE(target.bind());
        clear(Color(0, 0, 0, 0));
        target.unbind();
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
        clear(screen);
        draw();
        std::vector<unsigned char> shown(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());

        // The whole target laid over the screen colour, with nothing cut away.
        clear(screen);
        Ostra::GraphicsGL::setActiveTexture(0);
        Ostra::GraphicsGL::setTextureEnabled(true);
        Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
        Ostra::QuadHelper::drawQuad(target.getName(), kCameraPosition, 0.0f, Vector2(kCameraSize.X, -kCameraSize.Y),
                                    Ostra::Rect(target.getMinUV(), target.getMaxUV() - target.getMinUV()),
                                    GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, Color::White, false);
        std::vector<unsigned char> whole(shown.size());
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());

        std::vector<unsigned char> texels(shown.size());
        bool const fullSize = target.getContentSize().X == kSize;
        if (fullSize) {
            ASSERT_TRUE(target.bind());
            glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            target.unbind();
        }
        int fluidPixels = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                size_t const at = (size_t(y) * kSize + x) * 4;
                unsigned char const under[3] = {screen.R, screen.G, screen.B};
                fluidPixels += whole[at] != under[0] || whole[at + 1] != under[1] || whole[at + 2] != under[2];
                for (int k = 0; k < 3; ++k) {
                    ASSERT_NEAR(shown[at + k], whole[at + k], 1) << "pixel " << x << "," << y << " channel " << k;
                    if (fullSize) {
                        float const a = texels[at + 3] / 255.0f;
                        float const expected = texels[at + k] * a + under[k] * (1.0f - a);
                        ASSERT_NEAR(shown[at + k], expected, 2.0f) << "pixel " << x << "," << y << " channel " << k;
                    }
                }
            }
        }
        EXPECT_GT(fluidPixels, 100);
    }
}

TEST_F(FluidsDrawTest, OozeTakesColdNeutralOrHotColoursByTemperature)
{
    TC::FluidDescription const& ooze = TC::FluidDescriptions[TC::FT_BLACK_OOZE];
    struct Case {
        int memoryClass;
        int tolerance;
    };
    for (Case c : {Case{64, 3}, Case{512, 20}}) {
        make(c.memoryClass);
        clear(Color::Black);
        // Bodies 8 px and outlines 12 px from the centres, at x = 12, 32 and 52.
        put(TC::FT_BLACK_OOZE, Vector2(1.5f, 4), 2.0f, -0.1f);
        put(TC::FT_BLACK_OOZE, Vector2(4.0f, 4), 2.0f, 0.0f);
        put(TC::FT_BLACK_OOZE, Vector2(6.5f, 4), 2.0f, 0.1f);
        draw();
        SCOPED_TRACE(c.memoryClass);
        EXPECT_TRUE(near(pixel(12, 32), ooze.coldInnerColor, c.tolerance));
        EXPECT_TRUE(near(pixel(32, 32), ooze.innerColor, c.tolerance));
        EXPECT_TRUE(near(pixel(52, 32), ooze.hotInnerColor, c.tolerance));
        EXPECT_TRUE(near(pixel(12, 32 - 10), ooze.coldOutlineColor, c.tolerance));
        EXPECT_TRUE(near(pixel(32, 32 - 10), ooze.outlineColor, c.tolerance));
        EXPECT_TRUE(near(pixel(52, 32 - 10), ooze.hotOutlineColor, c.tolerance));
        EXPECT_TRUE(near(pixel(32, 32 - 14), Color::Black, c.tolerance));
    }
}

TEST_F(FluidsDrawTest, DropTextureModulatesTheColourOnceLoaded)
{
    make(64);
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);
    TC::FluidDescriptions[TC::FT_WATER].textures[0] = solidTexture("grey", Color(128, 128, 128, 255));
    ASSERT_TRUE(TC::FluidDescriptions[TC::FT_WATER].textures[0]->isLoaded());
    draw();
    Color const body = waterInner();
    EXPECT_TRUE(near(pixel(32, 32), Color(body.R * 128 / 255, body.G * 128 / 255, body.B * 128 / 255, 255), 4));
}

TEST_F(FluidsDrawTest, OverlappingDropsWithTheShippedDropPictureDrawOneBodyOutlinedOnlyAtItsEdge)
{
    // Two drops 12 px apart, each of radius 12 px (1.5 units), drawn with the
    // drop picture the game ships. Where either body reaches, the pixels are
    // the body colour: no ring of the outline colour (nor the background
    // showing through) where one drop's rim crosses the other; the outline
    // colour shows only in the band the outline pass adds outside the pair.
    // Steam and water go through the target's destination-alpha outline step
    // (memory class 512), ooze is drawn outline first and body over it; on the
    // smallest devices (64) all three are drawn that way onto the screen.
    mDir.write("Tarrow/Textures/water_color.png",
               OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Textures/water_color.png"));
    Ostra::SharedPtr<Ostra::Texture> const drop = texture("/Tarrow/Textures/water_color.png");
    ASSERT_TRUE(drop->isLoaded());

    struct Case {
        int fluid;
        int memoryClass;
    };
    Case const cases[] = {
        {TC::FT_WATER, 512}, {TC::FT_STEAM, 512}, {TC::FT_BLACK_OOZE, 512},
        {TC::FT_WATER, 64},  {TC::FT_STEAM, 64},  {TC::FT_BLACK_OOZE, 64},
    };
    float const centres[2] = {26.0f, 38.0f};  // pixels, on row 32
    float const radius = 12.0f;
    float const kDiscEdge = 0.9f;  // the picture's opaque disc, as a part of the drop's radius
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "fluid " << c.fluid << ", memory class " << c.memoryClass);
        TC::FluidDescriptions[c.fluid].textures[0] = drop;
        TC::FluidDescription const& desc = TC::FluidDescriptions[c.fluid];
        make(c.memoryClass);
        clear(Color::Black);
        put(c.fluid, Vector2(centres[0] / 8.0f, 4), 2.0f * radius / 8.0f);
        put(c.fluid, Vector2(centres[1] / 8.0f, 4), 2.0f * radius / 8.0f);
        draw();

        // The 16-bit target rounds each channel to a step of 17: the body and
        // outline colours of every fluid stay at least 24 apart in some channel.
        int const tolerance = c.memoryClass >= 128 ? 10 : 3;
        int bodyPixels = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                float const px = static_cast<float>(x) + 0.5f;
                float const py = static_cast<float>(y) + 0.5f;
                float const d0 = std::hypot(px - centres[0], py - 32.0f);
                float const d1 = std::hypot(px - centres[1], py - 32.0f);
                // The picture's disc ends within one texel, which filtering
                // turns to part alpha: a pixel centred on that circle may
                // show a trace of the outline, and is left out.
                float const edge = kDiscEdge * radius;
                bool const onEdge = std::abs(d0 - edge) < 0.5f || std::abs(d1 - edge) < 0.5f;
                if (std::min(d0, d1) <= 0.85f * radius && !onEdge) {
                    ++bodyPixels;
                    ASSERT_TRUE(near(pixel(x, y), desc.innerColor, tolerance)) << "body pixel " << x << "," << y;
                }
            }
        }
        EXPECT_GT(bodyPixels, 500);
        // Just outside the pair, above, below and beside it: the outline.
        for (auto xy : {std::pair<int, int>{26, 32 - 13}, {26, 32 + 12}, {38, 32 - 13}, {38, 32 + 12},
                        {32 - 6 - 13, 32}, {32 + 6 + 12, 32}}) {
            EXPECT_TRUE(near(pixel(xy.first, xy.second), desc.outlineColor, tolerance))
                << "outline pixel " << xy.first << "," << xy.second;
        }
        // And nothing beyond it.
        for (auto xy : {std::pair<int, int>{32, 32 - 18}, {32, 32 + 18}, {4, 32}, {60, 32}}) {
            EXPECT_TRUE(near(pixel(xy.first, xy.second), Color::Black, tolerance)) << xy.first << "," << xy.second;
        }
    }
}

TEST_F(FluidsDrawTest, LoneWaterDropsShrinkToOutlinedFlecksAndCrowdedOnesDrawABody)
{
    // Water alone (density 0) eases to its low-density size: a fleck whose
    // body is all but gone inside the half unit the outline pass adds, so
    // every drop still shows, in the outline colour, with the scene between
    // drops. Two drops on one spot (density 1 each) ease to the high-density
    // size and draw the body colour. The drops start the other way round and
    // get their sizes from the step; drawn with the shipped drop picture, on
    // a device with targets and on one without.
    mDir.write("Tarrow/Textures/water_color.png",
               OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Textures/water_color.png"));
    Ostra::SharedPtr<Ostra::Texture> const drop = texture("/Tarrow/Textures/water_color.png");
    ASSERT_TRUE(drop->isLoaded());
    TC::FluidDescriptions[TC::FT_WATER].textures[0] = drop;
    TC::FluidDescription const& water = TC::FluidDescriptions[TC::FT_WATER];

    for (int memoryClass : {512, 64}) {
        SCOPED_TRACE(testing::Message() << "memory class " << memoryClass);
        make(memoryClass);
        fluids->mGravity = Vector2(0, 0);
        // All on row 32: the pool centred on pixel column 8, the flecks on 36.8
        // and 59.2, each beyond h of the others.
        ParticleDescription const pooled = put(TC::FT_WATER, Vector2(1, 4), water.sizeLowDensity);
        put(TC::FT_WATER, Vector2(1, 4), water.sizeLowDensity);
        float const lone[2] = {4.6f, 7.4f};
        std::vector<ParticleDescription> flecks;
        for (float x : lone) {
            flecks.push_back(put(TC::FT_WATER, Vector2(x, 4), water.sizeHighDensity));
        }
        for (int step = 0; step < 40; ++step) {
            fluids->update(TC::PhysicsUpdateRate);
        }
        for (ParticleDescription const& d : flecks) {
            EXPECT_NEAR(fluids->mFluids[TC::FT_WATER].particles->mParticles[d.index].mSize.X, water.sizeLowDensity,
                        0.01f);
        }
        EXPECT_NEAR(fluids->mFluids[TC::FT_WATER].particles->mParticles[pooled.index].mSize.X,
                    water.sizeHighDensity, 0.01f);
        clear(Color::Black);
        draw();

        int const tolerance = memoryClass >= 128 ? 10 : 3;
        // The fleck's outline reaches (0.1 + 0.5) x 0.9 units (the picture's
        // opaque disc), 4.3 pixels; its body less than one.
        for (float u : lone) {
            int const x = static_cast<int>(u * 8.0f);
            for (auto d : {std::pair<int, int>{3, 0}, {-3, 0}, {0, 3}, {0, -3}, {2, 2}}) {
                Color const at = pixel(x + d.first, 32 + d.second);
                EXPECT_TRUE(near(at, water.outlineColor, tolerance))
                    << "fleck at " << x << ", offset " << d.first << "," << d.second << ": " << int(at.R) << ","
                    << int(at.G) << "," << int(at.B);
            }
            EXPECT_TRUE(near(pixel(x, 32 + 7), Color::Black, tolerance)) << "above the fleck at " << x;
        }
        for (int x : {30, 48}) {
            EXPECT_TRUE(near(pixel(x, 32), Color::Black, tolerance)) << "beside the flecks, " << x;
        }
        // The pool: body radius 2 units (16 pixels).
        for (auto xy : {std::pair<int, int>{8, 32}, {2, 32}, {18, 32}, {8, 22}, {8, 42}}) {
            EXPECT_TRUE(near(pixel(xy.first, xy.second), water.innerColor, tolerance))
                << "pool pixel " << xy.first << "," << xy.second;
        }
    }
}

TEST_F(FluidsDrawTest, BubblesDrawWithTheirTexturesAndSkipThoseThatDidNotLoad)
{
    // Only the first water bubble picture exists in this content folder.
    writePng("Tarrow/Textures/part_water_bubble_1.png", 2, 2, std::vector<Color>(4, Color::White));
    make(64);
    int index = -1;
    ASSERT_TRUE(fluids->mBubbles->addParticle(1.0f, Vector2(2, 6), 0.0f, Vector2(1, -1), index));
    fluids->mBubbles->mParticles[index].mTextureIndex = 0;
    ASSERT_TRUE(fluids->mBubbles->addParticle(1.0f, Vector2(6, 2), 0.0f, Vector2(1, -1), index));
    fluids->mBubbles->mParticles[index].mTextureIndex = 1;
    draw();

    EXPECT_TRUE(fluids->mBubbleTextures[0]->isLoaded());
    EXPECT_FALSE(fluids->mBubbleTextures[1]->isLoaded());
    EXPECT_TRUE(near(pixel(16, 16), Color::White));
    EXPECT_TRUE(near(pixel(48, 48), Color::Black));
}

// Bubble pictures are laid over the scene as given (one, one minus their alpha),
// whatever blending was on before; and they are batched per picture, so of
// three bubbles on one spot the one whose picture comes second ends on top.
TEST_F(FluidsDrawTest, BubblesBlendOverTheSceneAndAreBatchedPerPicture)
{
    writePng("Tarrow/Textures/part_water_bubble_1.png", 2, 2, std::vector<Color>(4, Color(100, 0, 0, 128)));
    writePng("Tarrow/Textures/part_water_bubble_2.png", 2, 2, std::vector<Color>(4, Color(0, 0, 255, 255)));
    writePng("Tarrow/Textures/part_water_bubble_3.png", 2, 2, std::vector<Color>(4, Color(0, 255, 0, 255)));
    make(64);
    auto bubble = [&](Vector2 at, int picture) {
        int index = -1;
        ASSERT_TRUE(fluids->mBubbles->addParticle(1.0f, at, 0.0f, Vector2(1, -1), index));
        fluids->mBubbles->mParticles[index].mTextureIndex = picture;
    };
    bubble(Vector2(2, 6), 0);  // half-covering dark red, top left
    bubble(Vector2(6, 2), 1);  // blue, then green, then blue again, bottom right
    bubble(Vector2(6, 2), 2);
    bubble(Vector2(6, 2), 1);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.0f, 0.0f, 200.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    draw();
    // 100 + 0 x 127/255, 0, 0 + 200 x 127/255.
    EXPECT_TRUE(near(pixel(16, 16), Color(100, 0, 100, 255), 4));
    EXPECT_TRUE(near(pixel(48, 48), Color(0, 255, 0, 255)));
}

TEST_F(FluidsDrawTest, GraphicsAreMadeWithTheFluidsOrAtTheFirstDrawAndAgainAfterAContextLoss)
{
    // Built where no context is current: GL would answer with nothing, so
    // nothing is made until the first draw.
    EGLDisplay const display = eglGetCurrentDisplay();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    make(512);
    ASSERT_TRUE(sContext->makeCurrent());
    EXPECT_FALSE(fluids->mGraphicsReady);
    EXPECT_EQ(fluids->mVertexBuffer, 0u);
    EXPECT_FALSE(fluids->mFluidTarget.get());
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);
    clear(Color::Black);
    draw();
    EXPECT_TRUE(fluids->mGraphicsReady);
    EXPECT_NE(fluids->mVertexBuffer, 0u);
    EXPECT_TRUE(near(pixel(32 + 18, 32), waterOutline(), 20));

    // Built with the context current: buffers, targets and bubble pictures come with it.
    make(512);
    EXPECT_TRUE(fluids->mGraphicsReady);
    EXPECT_NE(fluids->mVertexBuffer, 0u);
    ASSERT_TRUE(fluids->mFluidTarget.get());
    EXPECT_TRUE(fluids->mBackgroundTarget.get());
    EXPECT_TRUE(fluids->mBubbleTextures[0].get());
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);
    draw();
    // Held, so the new target cannot be made at the old one's address.
    Ostra::SharedPtr<Ostra::RenderTexture2D> const before = fluids->mFluidTarget;

    fluids->recreateGraphicsContext();
    EXPECT_NE(fluids->mFluidTarget.get(), before.get());
    EXPECT_NE(fluids->mVertexBuffer, 0u);
    clear(Color::Black);
    draw();
    EXPECT_TRUE(near(pixel(32 + 18, 32), waterOutline(), 20));

    // Targets lost and not yet made again: the drops still reach the screen, directly.
    fluids->mFluidTarget->invalidate();
    fluids->mBackgroundTarget->invalidate();
    clear(Color::Black);
    draw();
    EXPECT_TRUE(near(pixel(32, 32), waterInner()));
    EXPECT_TRUE(near(pixel(32 + 18, 32), waterOutline()));
}

TEST_F(FluidsDrawTest, TeardropTailSampleFollowsFramerateAndMemory)
{
    struct Case {
        int fluid;
        int framerate;
        int memoryClass;
        int expectedSample;
    };
    Case const cases[] = {
        {TC::FT_WATER, 1, 512, 7},      {TC::FT_WATER, 0, 512, 3},      {TC::FT_WATER, 0, 128, 3},
        {TC::FT_WATER, 0, 64, 7},       {TC::FT_BLACK_OOZE, 1, 512, 7}, {TC::FT_BLACK_OOZE, 0, 256, 3},
        {TC::FT_BLACK_OOZE, 0, 128, 7},
    };
    for (Case const& c : cases) {
        Tarrow::GameSettings::TargetFramerate = c.framerate;
        make(c.memoryClass);
        ParticleDescription const h = put(c.fluid, Vector2(4, 6), 0.5f);
        // The trail runs straight down, trail point k at 0.5 k below the head.
        Ostra::FluidParticle& p = fluids->mFluids[c.fluid].particles->mParticles[h.index];
        for (int k = 0; k < Ostra::FluidParticle::kTrailLength; ++k) {
            p.mTrail[k] = Vector2(4.0f, 6.0f - 0.5f * static_cast<float>(k));
        }
        draw();
        float lowest = 100.0f;
        for (int v = 0; v < 10; ++v) {
            lowest = std::min(lowest, fluids->mVerts[c.fluid * fluids->mVertsPerFluid + v].position.Y);
        }
        // The tail vertex reaches just past the sampled trail point (by up to
        // the outline's extra half unit when the outline was filled last);
        // samples 3 and 7 lie 2 units apart.
        float const tailY = 6.0f - 0.5f * static_cast<float>(c.expectedSample);
        EXPECT_NEAR(lowest, tailY - 0.3f, 0.4f) << "fluid " << c.fluid << " framerate " << c.framerate << " memory "
                                         << c.memoryClass;
    }
}

TEST_F(FluidsDrawTest, EveryParticleSlotHasRoomInTheVertexArray)
{
    // More particles per fluid than the usual 400: each fluid's stretch of the
    // shared array must hold all of them, or water would overwrite ooze and
    // ooze would run past the end.
    make(64, 500);
    EXPECT_EQ(fluids->mVertsPerFluid, 5000);
    EXPECT_EQ(static_cast<int>(fluids->mVerts.size()), 15000);
    for (int f : {TC::FT_WATER, TC::FT_BLACK_OOZE}) {
        for (int i = 0; i < 500; ++i) {
            put(f, Vector2(0.5f + 0.014f * i, f == TC::FT_WATER ? 6.0f : 2.0f), 0.5f);
        }
    }
    draw();
    EXPECT_EQ(fluids->mVertCount[TC::FT_WATER], 5000);
    EXPECT_EQ(fluids->mVertCount[TC::FT_BLACK_OOZE], 5000);
    EXPECT_TRUE(near(pixel(32, 16), waterInner()));
    EXPECT_TRUE(near(pixel(32, 48), TC::FluidDescriptions[TC::FT_BLACK_OOZE].innerColor));
}


// Paints the scene behind the fluid in one colour, with, when asked, a
// faded-out (fully transparent) square over it.
struct BackgroundPainter {
    Color color = Color::Red;
    bool fadedSquare = false;

    void drawBackground(void* data)
    {
        Fluids::BackgroundDrawParameters* p = static_cast<Fluids::BackgroundDrawParameters*>(data);
        p->batch->drawQuadColored(p->cameraPosition, 0.0f, p->cameraSize, color);
        if (fadedSquare) {
            p->batch->drawQuadColored(p->cameraPosition, 0.0f, Vector2(2, 2), Color(0, 0, 0, 0));
        }
    }
};

TEST_F(FluidsDrawTest, ABackgroundKeptFromEarlierFramesGivesTheSamePixelsAsOneDrawnAfresh)
{
    // One Fluids drawn frame after frame against a fresh one drawing each
    // frame once: whether the background pass is left out (same drawing, the
    // drop's box inside what the target holds), drawn whole (same drawing, box
    // outside) or drawn in the drop's box (new drawing), the screen is the
    // same to the byte.
    make(512);
    BackgroundPainter painter;
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&painter, &BackgroundPainter::drawBackground);
    struct Frame {
        char const* what;
        Vector2 drop;
        Color color;
        bool fadedSquare;
        bool kept;
    };
    Color const green(40, 200, 60, 255);
    Frame const frames[] = {
        {"first frame: drawn in the box", Vector2(1.5f, 4), Color::Red, false, false},
        {"still: kept", Vector2(1.5f, 4), Color::Red, false, true},
        {"drop moved out of the box: drawn whole", Vector2(6.5f, 4), Color::Red, false, false},
        {"drop back, inside the whole target: kept", Vector2(1.5f, 4), Color::Red, false, true},
        {"background changed: drawn in the box", Vector2(1.5f, 4), green, false, false},
        {"a faded-out square added: kept", Vector2(1.5f, 4), green, true, true},
        {"drop moved out of the box again: drawn whole", Vector2(6.5f, 4), green, true, false},
    };
    // The first draw makes the targets and buffers (and so meets other GL state).
    draw();
    std::vector<std::unique_ptr<Fluids>> drawnAfresh;
    ParticleDescription drop{TC::FT_WATER, -1};
    for (Frame const& frame : frames) {
        painter.color = frame.color;
        painter.fadedSquare = frame.fadedSquare;
        if (drop.index >= 0) {
            fluids->removeParticle(drop);
        }
        drop = put(TC::FT_WATER, frame.drop, 1.0f);
        std::vector<unsigned char> const drawing = fluids->mBackgroundDrawn;
        std::vector<int> const held(fluids->mBackgroundHeld, fluids->mBackgroundHeld + 4);

        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        clear(Color::Black);
        Fluids::sRefractionPhase = 0.0f;
        draw();
        std::vector<unsigned char> const kept = sContext->readPixels();
        bool const passLeftOut = fluids->mBackgroundDrawn == drawing &&
                                 std::equal(held.begin(), held.end(), fluids->mBackgroundHeld);
        EXPECT_EQ(passLeftOut, frame.kept) << frame.what;

        auto fresh = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(8, 8)));
        fresh->mBackgroundDrawCallback = fluids->mBackgroundDrawCallback;
        int const i = fresh->addParticle(TC::FT_WATER, TC::FluidDescriptions[TC::FT_WATER].mass, frame.drop, 0.0f);
        ASSERT_GE(i, 0);
        fresh->mFluids[TC::FT_WATER].particles->mParticles[i].mSize = Vector2(1.0f, 1.0f);
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        clear(Color::Black);
        Fluids::sRefractionPhase = 0.0f;
        fresh->draw(mBatch, kCameraPosition, kCameraSize);
        EXPECT_TRUE(sContext->readPixels() == kept) << frame.what;
        drawn();
        // Kept to the end: deleting its textures would tell every kept drawing it may be stale.
        drawnAfresh.push_back(std::move(fresh));
        EXPECT_FALSE(near(pixel(frame.drop.X < 4 ? 12 : 52, 32), Color::Black, 20)) << frame.what << ": the drop shows";
    }
}


// Paints the scene behind the fluid red, flushes and starts its batch again as
// a pipe does to order its segments, then paints a green square.
struct PartWayPainter {
    Vector2 squareAt;
    float squareSize = 1.0f;

    void drawBackground(void* data)
    {
        Fluids::BackgroundDrawParameters* p = static_cast<Fluids::BackgroundDrawParameters*>(data);
        p->batch->drawQuadColored(p->cameraPosition, 0.0f, p->cameraSize, Color::Red);
        p->batch->flush();
        p->batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        p->batch->drawQuadColored(squareAt, 0.0f, Vector2(squareSize, squareSize), Color::Green);
    }
};

TEST_F(FluidsDrawTest, ABackgroundFlushedPartWayIsBehindTheFluidWholeInEveryFrame)
{
    // What the callback drew before its own flush was once cleared away by
    // the target's clear, and a frame that kept the target drew it again over
    // what came after the flush. Both parts must show through the refraction,
    // in the first frame and in every frame that keeps the target.
    make(512);
    PartWayPainter painter;
    painter.squareAt = Vector2(4, 4);
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&painter, &PartWayPainter::drawBackground);
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);
    // Inside the body: the body's colour plus 150/255 of what lies behind.
    Color const overGreen = refracted(waterInner(), Color::Green);
    Color const overRed = refracted(waterInner(), Color::Red);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        clear(Color::Black);
        Fluids::sRefractionPhase = 0.0f;
        draw();
        EXPECT_TRUE(near(pixel(32, 32), overGreen, 20)) << "the square drawn after the flush";
        EXPECT_TRUE(near(pixel(32 + 10, 32 + 3), overRed, 20)) << "the red drawn before it";
        EXPECT_EQ(Ostra::GraphicsGL::getState()->framebuffer, Ostra::GraphicsGL::getState()->screenFramebuffer);
    }
    EXPECT_FALSE(mBatch.isRecording());
}

TEST_F(FluidsDrawTest, ABackgroundBoxAtTheContentsEdgeClearsOnToTheTexturesEdge)
{
    // A 48 x 48 screen: the background target shows 24 x 24 texels of a
    // 32 x 32 texture, and the refraction's wobble at the right and top of the
    // view reads the texels past the content. A clear of the whole target
    // leaves the clear colour there; so must a clear of a box at those edges.
    struct ScreenSize {
        Vector2 saved = Ostra::ScreenCoord::sScreenSize;
        ~ScreenSize() { Ostra::ScreenCoord::sScreenSize = saved; }
    } screenSize;
    Ostra::ScreenCoord::sScreenSize = Vector2(48, 48);
    make(512);
    ASSERT_TRUE(fluids.get());
    BackgroundPainter painter;
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&painter, &BackgroundPainter::drawBackground);
    put(TC::FT_WATER, Vector2(7.5f, 7.5f), 1.0f);
    draw();  // makes the targets (which leaves its own clear colour)
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    painter.color = Color(200, 0, 0, 255);
    draw();
    ASSERT_TRUE(fluids->mBackgroundTarget.get());
    ASSERT_EQ(fluids->mBackgroundTarget->getContentSize().X, 24.0f);
    ASSERT_EQ(fluids->mBackgroundTarget->getWidth(), 32);
    EXPECT_EQ(fluids->mBackgroundHeld[0] + fluids->mBackgroundHeld[2], 32);
    EXPECT_EQ(fluids->mBackgroundHeld[1] + fluids->mBackgroundHeld[3], 32);

    Ostra::GraphicsGL::bindFramebuffer(static_cast<int>(fluids->mBackgroundTarget->getFrameBuffer()));
    unsigned char texels[2][4] = {};
    glReadPixels(28, 28, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels[0]);
    glReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels[1]);
    Ostra::GraphicsGL::bindFramebuffer(Ostra::GraphicsGL::getState()->screenFramebuffer);
    // Sixteen steps a channel in the target.
    EXPECT_TRUE(near(Color(texels[0][0], texels[0][1], texels[0][2], texels[0][3]), Color(51, 102, 153, 255), 9))
        << "past the content: the clear colour";
    EXPECT_TRUE(near(Color(texels[1][0], texels[1][1], texels[1][2], texels[1][3]), painter.color, 9))
        << "inside: the drawing";
}

// Paints the scene behind the fluid with a picture.
struct PicturePainter {
    Ostra::SharedPtr<Ostra::Texture> picture;

    void drawBackground(void* data)
    {
        Fluids::BackgroundDrawParameters* p = static_cast<Fluids::BackgroundDrawParameters*>(data);
        p->batch->drawQuad(0, picture, p->cameraPosition, 0.0f, p->cameraSize, Color::White, Ostra::VCBM_MODULATE);
    }
};

TEST_F(FluidsDrawTest, APictureBehindTheWaterReloadedInPlaceShowsItsNewPixels)
{
    // The texture manager reloads a picture in place after a settings change:
    // its GL name is deleted and made again, and GL may hand the same number
    // back with other pixels. The frame after shows them through the water,
    // as a frame drawn afresh would, whatever the name.
    make(512);
    writePng("T/behind.png", 2, 2, std::vector<Color>(4, Color::Red));
    PicturePainter painter{texture("/T/behind.png")};
    ASSERT_TRUE(painter.picture->isLoaded());
    fluids->mBackgroundDrawCallback = Ostra::makeCallback(&painter, &PicturePainter::drawBackground);
    put(TC::FT_WATER, Vector2(4, 4), 4.0f);
    draw();
    clear(Color::Black);
    draw();  // the same drawing: the background is kept
    EXPECT_TRUE(near(pixel(32, 32), refracted(waterInner(), Color::Red), 20));

    Color const green(0, 255, 0, 255);
    writePng("T/behind.png", 2, 2, std::vector<Color>(4, green));
    GLuint const before = painter.picture->getName();
    painter.picture->reload(Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS);
    ASSERT_TRUE(painter.picture->isLoaded());
    clear(Color::Black);
    draw();
    EXPECT_TRUE(near(pixel(32, 32), refracted(waterInner(), green), 20))
        << (painter.picture->getName() == before ? "under its old name" : "under a new name");
}

}  // namespace
