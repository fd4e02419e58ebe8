// The offscreen view the frame-by-frame tests of the earlier game's way in and
// out draw into: it keeps the last frame shown, answers a pixel's colour, and
// saves the frame as a PNG into the folder OSTRA_DEMO_SCREENSHOTS names (and
// nowhere without it). The GL context belongs to the test and must outlive it.
#pragma once

#include "GameViewController.h"
#include "services/BackendConnection.h"
#include "services/MainThreadQueue.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Platform/GLContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ShellTest {

class DemoFrameView : public Shell::GameView {
public:
    explicit DemoFrameView(Platform::GLContext& context) : mContext(context) {}
    void setFramebuffer() override
    {
        Ostra::GraphicsGL::bindFramebuffer(int(mContext.screenFramebuffer()));
        Ostra::GraphicsGL::setViewport(0, 0, mContext.width(), mContext.height());
    }
    bool presentFramebuffer() override
    {
        mLastFrame = mContext.readPixels();
        return true;
    }
    // "R G B" of a pixel of the last frame, (x, y) from the top left; "none" outside it.
    std::string rgb(int x, int y) const
    {
        size_t const at = (size_t(y) * size_t(mContext.width()) + size_t(x)) * 4;
        if (at + 2 >= mLastFrame.size()) {
            return "none";
        }
        return std::to_string(mLastFrame[at]) + " " + std::to_string(mLastFrame[at + 1]) + " " +
               std::to_string(mLastFrame[at + 2]);
    }
    void save(std::string const& name) const
    {
        char const* folder = std::getenv("OSTRA_DEMO_SCREENSHOTS");
        if (!folder || mLastFrame.empty()) {
            return;
        }
        std::vector<unsigned char> image = mLastFrame;
        for (size_t i = 3; i < image.size(); i += 4) {
            image[i] = 255;  // what the screen shows is opaque
        }
        Platform::writePNG(std::string(folder) + "/" + name, mContext.width(), mContext.height(), image.data());
    }

private:
    Platform::GLContext& mContext;
    std::vector<unsigned char> mLastFrame;
};

// The quit event that terminating sends waits for its answer, which is
// delivered on the main thread; only the frames pump it, so a test that ends
// with a terminate lets it arrive before it ends.
inline void finishBackendCalls()
{
    for (int i = 0; i < 3000 && JXOBackendResponse::outstandingCalls() > 0; ++i) {
        Services::MainThreadQueue::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(JXOBackendResponse::outstandingCalls(), 0);
}

}  // namespace ShellTest
