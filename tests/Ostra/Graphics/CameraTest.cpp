#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Math/ScreenCoord.h"

#include "Platform/GLContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Ostra;

namespace {

class CameraTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedScreen = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(480.0f, 320.0f);
    }
    void TearDown() override { ScreenCoord::sScreenSize = mSavedScreen; }

    Vector2 mSavedScreen;
};

float eased(float t)
{
    return 0.5f - 0.5f * static_cast<float>(std::cos(3.1415927 * t));
}

}  // namespace

TEST_F(CameraTest, EasedAndLinearMoves)
{
    Camera eased1;
    eased1.dollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    eased1.update(0.5f);
    EXPECT_FLOAT_EQ(eased1.getPosition().X, 5.0f);
    EXPECT_FLOAT_EQ(eased1.getPosition().Y, 0.0f);

    Camera linear(Vector2(0.0f, 4.0f), Vector2(48.0f, 32.0f));
    linear.linearDollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    linear.update(0.25f);
    EXPECT_FLOAT_EQ(linear.getPosition().X, 2.5f);
    EXPECT_FLOAT_EQ(linear.getPosition().Y, 3.0f);
    EXPECT_TRUE(linear.isAnimating());
}

TEST_F(CameraTest, LastUpdateOvershootsThenTheCameraIsIdle)
{
    Camera linear;
    Camera easedCam;
    linear.linearDollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    easedCam.dollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    for (int i = 0; i < 2; ++i) {
        linear.update(0.6f);
        easedCam.update(0.6f);
    }
    EXPECT_FLOAT_EQ(linear.getPosition().X, 12.0f);
    EXPECT_NEAR(easedCam.getPosition().X, 9.045085f, 1e-4f);
    EXPECT_TRUE(linear.isIdle());
    EXPECT_FALSE(easedCam.isAnimating());
    EXPECT_TRUE(linear.setPosition(Vector2(1.0f, 1.0f)));
}

TEST_F(CameraTest, AnimationAfterARemovedOneIsStillAdvanced)
{
    Camera camera(Vector2(), Vector2(48.0f, 32.0f));
    camera.linearDollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    camera.zoomToWidth(96.0f, 2.0f);
    camera.update(0.6f);
    camera.update(0.6f);  // the move ends here; the zoom moves into its place
    EXPECT_FLOAT_EQ(camera.getSize().X, 48.0f + 48.0f * eased(0.6f));
    EXPECT_FLOAT_EQ(camera.getSize().Y, 32.0f + 32.0f * eased(0.6f));
    EXPECT_TRUE(camera.isAnimating());
}

TEST_F(CameraTest, PlacementOnlyWhileIdle)
{
    Camera camera(Vector2(1.0f, 2.0f), Vector2(10.0f, 10.0f));
    camera.dollyToPosition(Vector2(5.0f, 5.0f), 1.0f);
    EXPECT_FALSE(camera.setPosition(Vector2(9.0f, 9.0f)));
    EXPECT_FALSE(camera.setSize(Vector2(9.0f, 9.0f)));
    EXPECT_FALSE(camera.changePosition(Vector2(1.0f, 1.0f)));
    EXPECT_EQ(camera.getPosition(), Vector2(1.0f, 2.0f));
    EXPECT_EQ(camera.getSize(), Vector2(10.0f, 10.0f));

    camera.clearAnimations();
    EXPECT_TRUE(camera.changePosition(Vector2(1.0f, 1.0f)));
    EXPECT_EQ(camera.getPosition(), Vector2(2.0f, 3.0f));
}

TEST_F(CameraTest, ShakeMovesVerticallyAndIsNotCountedAsAnimating)
{
    Camera camera(Vector2(3.0f, 7.0f), Vector2(48.0f, 32.0f));
    camera.shake(2.0f, 3.0f, 1.0f);
    EXPECT_FALSE(camera.isAnimating());
    EXPECT_FALSE(camera.setPosition(Vector2()));  // yet the camera is not idle

    camera.update(0.25f);  // phase 0.5 -> 1: 2 × (sin 3π + cos 4π) − 0
    EXPECT_FLOAT_EQ(camera.getPosition().Y, 9.0f);
    EXPECT_FLOAT_EQ(camera.getPosition().X, 3.0f);
    for (int i = 0; i < 3; ++i) {
        camera.update(0.25f);
    }
    EXPECT_NEAR(camera.getPosition().Y, 7.0f, 1e-4f);  // phase 2.5: back at the origin

    camera.endAnimations(true);
    EXPECT_EQ(camera.getPosition(), Vector2(3.0f, 7.0f));
    EXPECT_TRUE(camera.isIdle());

    // Half a shake starts half a second into a shake twice as long.
    camera.halfShake(2.0f, 3.0f, 1.0f);
    camera.update(0.5f);  // phase 1 -> 1.5: 2 × (sin 4.5π + cos 6π) − 2
    EXPECT_FLOAT_EQ(camera.getPosition().Y, 9.0f);
}

// A move sets the position outright every update, so a shake running with it
// shows only as this update's change; of two shakes only the last one counts.
TEST_F(CameraTest, ShakeOverAMoveAndOnlyTheLastShakeCounts)
{
    Camera moving(Vector2(0.0f, 0.0f), Vector2(48.0f, 32.0f));
    moving.linearDollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    moving.shake(2.0f, 3.0f, 1.0f);
    moving.update(0.25f);  // shake phase 0.5 -> 1: +2
    EXPECT_FLOAT_EQ(moving.getPosition().X, 2.5f);
    EXPECT_FLOAT_EQ(moving.getPosition().Y, 2.0f);
    moving.update(0.25f);  // phase 1 -> 1.5: +2 on top of the move's 0, not on the last 2
    EXPECT_FLOAT_EQ(moving.getPosition().X, 5.0f);
    EXPECT_FLOAT_EQ(moving.getPosition().Y, 2.0f);

    Camera twice(Vector2(3.0f, 7.0f), Vector2(48.0f, 32.0f));
    twice.shake(2.0f, 3.0f, 1.0f);
    twice.shake(5.0f, 3.0f, 1.0f);
    twice.update(0.25f);
    EXPECT_FLOAT_EQ(twice.getPosition().Y, 12.0f);  // 7 + 5, the first shake's 2 is dropped
}

TEST_F(CameraTest, EndingAnimations)
{
    Camera camera(Vector2(), Vector2(48.0f, 32.0f));
    camera.linearDollyToPosition(Vector2(10.0f, 0.0f), 1.0f);
    camera.endAnimations(false);  // four times as fast
    camera.update(0.1f);
    EXPECT_FLOAT_EQ(camera.getPosition().X, 4.0f);
    camera.update(0.2f);
    EXPECT_TRUE(camera.isIdle());
    camera.linearDollyToPosition(Vector2(0.0f, 0.0f), 1.0f);
    camera.update(0.1f);  // speed went back to 1 when the list ran empty
    EXPECT_FLOAT_EQ(camera.getPosition().X, 12.0f - 1.2f);

    camera.zoomToWidth(30.0f, 1.0f);
    camera.endAnimations(true);
    EXPECT_EQ(camera.getPosition(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(camera.getSize(), Vector2(30.0f, 20.0f));
    EXPECT_TRUE(camera.isIdle());
}

TEST_F(CameraTest, ScreenAndWorldSizes)
{
    Camera camera(Vector2(100.0f, 100.0f), Vector2(48.0f, 32.0f));
    EXPECT_EQ(camera.screenSizeToWorldSize(Vector2(240.0f, 80.0f)), Vector2(24.0f, 8.0f));
    EXPECT_EQ(camera.worldSizeToScreenSize(Vector2(24.0f, 8.0f)), Vector2(240.0f, 80.0f));
    float left, right, bottom, top;
    camera.getViewBounds(left, right, bottom, top);
    EXPECT_EQ(left, 76.0f);
    EXPECT_EQ(right, 124.0f);
    EXPECT_EQ(bottom, 84.0f);
    EXPECT_EQ(top, 116.0f);
}

TEST_F(CameraTest, ControllerWorksItsQueueEntryByEntry)
{
    Camera camera(Vector2(), Vector2(48.0f, 32.0f));
    CameraController controller;
    controller.initCamera(&camera);
    controller.queueMovement(Vector2(8.0f, 0.0f), Vector2(96.0f, 0.0f), 1.0f, 0.5f, 0.25f, true);
    controller.queueMovement(Vector2(8.0f, 8.0f), Vector2(96.0f, 0.0f), 0.5f, 0.25f, 0.0f, false);
    EXPECT_TRUE(controller.isAnimating());

    // Frame by frame with dt 0.25: the first entry waits two frames, starts on the
    // third, the camera runs until it has passed its duration, then the hold
    // counts one frame and the entry goes.
    int startFrame = -1;
    int dropFrame = -1;
    for (int frame = 1; frame <= 12 && dropFrame < 0; ++frame) {
        controller.update(0.25f);
        if (startFrame < 0 && !camera.isIdle()) {
            startFrame = frame;
        }
        if (controller.getQueueLength() == 1) {
            dropFrame = frame;
        }
        camera.update(0.25f);
    }
    EXPECT_EQ(startFrame, 3);
    EXPECT_EQ(dropFrame, 9);
    EXPECT_FLOAT_EQ(camera.getPosition().X, 10.0f);  // the linear move overshoots on its last update
    EXPECT_FLOAT_EQ(camera.getSize().X, 48.0f + 48.0f * eased(1.25f));  // the eased zoom, too
    EXPECT_FLOAT_EQ(camera.getSize().Y, camera.getSize().X * 320.0f / 480.0f);

    for (int frame = 0; frame < 20 && !controller.isIdle(); ++frame) {
        controller.update(0.25f);
        camera.update(0.25f);
    }
    EXPECT_TRUE(controller.isIdle());
    EXPECT_FALSE(controller.isAnimating());
}

TEST_F(CameraTest, ControllerClearAndRestore)
{
    Camera camera(Vector2(1.0f, 2.0f), Vector2(48.0f, 32.0f));
    CameraController controller;
    controller.initCamera(&camera);
    controller.queueMovement(Vector2(8.0f, 0.0f), Vector2(96.0f, 0.0f), 1.0f, 0.0f, 0.0f, false);
    controller.update(0.1f);
    camera.update(0.5f);
    ASSERT_TRUE(camera.isAnimating());
    // Half way: the eased move and zoom stand at their middles.
    Vector2 const midPosition(4.5f, 1.0f);
    Vector2 const midSize(72.0f, 32.0f + 0.5f * (64.0f - 32.0f));
    ASSERT_EQ(camera.getPosition(), midPosition);
    ASSERT_EQ(camera.getSize(), midSize);

    // Direct placement is refused while the camera moves, through the controller too.
    EXPECT_FALSE(camera.setPosition(Vector2(5.0f, 5.0f)));
    EXPECT_FALSE(camera.setSize(Vector2(5.0f, 5.0f)));
    controller.setMovement(Vector2(5.0f, 5.0f), Vector2(5.0f, 5.0f));
    EXPECT_EQ(camera.getPosition(), midPosition);
    EXPECT_EQ(camera.getSize(), midSize);

    controller.restoreOrig();
    EXPECT_TRUE(controller.isIdle());
    EXPECT_FALSE(camera.isAnimating());
    EXPECT_EQ(camera.getPosition(), Vector2(1.0f, 2.0f));
    EXPECT_EQ(camera.getSize(), Vector2(48.0f, 32.0f));

    controller.setMovement(Vector2(5.0f, 5.0f), Vector2(6.0f, 4.0f));
    EXPECT_EQ(camera.getPosition(), Vector2(5.0f, 5.0f));
    EXPECT_EQ(camera.getSize(), Vector2(6.0f, 4.0f));
}

// Clearing or restoring the queue leaves the time counted in the current wait
// as it is: the next entry's delay counts on from it.
TEST_F(CameraTest, AClearedQueueKeepsTheTimeOfTheWaitItCut)
{
    for (bool const restore : {false, true}) {
        SCOPED_TRACE(restore ? "restoreOrig" : "clearQueue");
        Camera camera(Vector2(), Vector2(48.0f, 32.0f));
        CameraController controller;
        controller.initCamera(&camera);
        controller.queueMovement(Vector2(8.0f, 0.0f), Vector2(48.0f, 0.0f), 0.25f, 2.0f, 0.0f, true);
        for (int frame = 0; frame < 3; ++frame) {  // 0.75 s of its 2 s delay
            controller.update(0.25f);
        }
        ASSERT_TRUE(camera.isIdle());
        if (restore) {
            controller.restoreOrig();
        } else {
            controller.clearQueue();
        }

        controller.queueMovement(Vector2(0.0f, 8.0f), Vector2(48.0f, 0.0f), 0.25f, 1.0f, 0.0f, true);
        int startFrame = -1;
        for (int frame = 1; frame <= 8 && startFrame < 0; ++frame) {
            controller.update(0.25f);
            if (camera.isAnimating()) {
                startFrame = frame;
            }
        }
        EXPECT_EQ(startFrame, 2);  // 0.75 s counted before, one more frame, then the move
    }
}

class CameraProjectionTest : public CameraTest {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(16, 16); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        CameraTest::SetUp();
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL on this machine";
        }
        ASSERT_TRUE(sContext->makeCurrent());
    }

    static void expectProjection(float const (&expected)[16])
    {
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_PROJECTION);
        float m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(m[i], expected[i], 1e-6f) << "element " << i;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    static std::unique_ptr<Platform::GLContext> sContext;
};

std::unique_ptr<Platform::GLContext> CameraProjectionTest::sContext;

TEST_F(CameraProjectionTest, CameraAndScreenProjectionsReachGL)
{
    glMatrixMode(GL_MODELVIEW);
    Camera camera(Vector2(10.0f, 20.0f), Vector2(40.0f, 30.0f));
    camera.updateViewport();
    // Column-major ortho of x -10..30, y 5..35 (y up), z -1..1.
    float const world[16] = {2.0f / 40.0f, 0, 0, 0, 0, 2.0f / 30.0f, 0, 0, 0, 0, -1.0f, 0,
                             -20.0f / 40.0f, -40.0f / 30.0f, 0, 1.0f};
    expectProjection(world);

    glMatrixMode(GL_MODELVIEW);
    Camera::restoreViewport();
    // x 0..480, y 320 at the bottom to 0 at the top.
    float const screen[16] = {2.0f / 480.0f, 0, 0, 0, 0, -2.0f / 320.0f, 0, 0, 0, 0, -1.0f, 0, -1.0f, 1.0f, 0, 1.0f};
    expectProjection(screen);
}

// Sprites carry no depth (GL takes z = 0): the camera's projection must keep
// that plane inside its clip volume, or nothing drawn through it shows.
TEST_F(CameraProjectionTest, FlatVerticesDrawnThroughTheCameraShow)
{
    Camera camera(Vector2(10.0f, 20.0f), Vector2(40.0f, 30.0f));
    glViewport(0, 0, 16, 16);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    camera.updateViewport();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    float const square[8] = {0.0f, 10.0f, 20.0f, 10.0f, 0.0f, 30.0f, 20.0f, 30.0f};  // around the centre
    glVertexPointer(2, GL_FLOAT, 0, square);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
