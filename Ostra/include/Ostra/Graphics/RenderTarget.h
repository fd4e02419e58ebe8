// Ostra::RenderTexture2D — a texture that GL draws into: a GL texture attached
// as the colour buffer of an OES framebuffer object.
//
// It is a Texture of type TT_RENDER_TEXTURE_2D named "Render_To_Texture2D", so
// once drawn it is drawn like any texture (sprite batch, quad helper). Between
// bind() and unbind() all GL drawing goes into it:
//
//     SharedPtr<RenderTexture2D> target = createRenderTexture2D(320, 480, RenderTexture2D::BF_RGBA4444);
//     target->bind();
//     target->setViewport();         // the requested size, not the allocation
//     ...set a projection, draw...
//     target->unbind();              // framebuffer, viewport, both matrices back
//
// The allocation is the next power of two of each side; getContentSize() is the
// requested size and getMaxUV() the part of the texture it covers. The picture
// is stored bottom row first (GL's order): under the y-down screen projection
// the quad helper shows it upright.
//
// Needs GL_OES_framebuffer_object (GraphicsGL::getExtensions()); callers check
// before creating one. When the framebuffer is not complete in the asked format
// it is made again once in BF_RGBA8888. A target still incomplete after that
// stays in use: bind() binds it all the same; isComplete() tells callers that
// want to choose another way.
//
// Each target saves one set of previous state: binding the same target twice
// before unbinding overwrites the first save; different targets nest when they
// are unbound in reverse order. Owns its framebuffer and GL texture (deleted
// with the object). Main thread (the GL thread) only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Graphics/Textures/TextureSettings.h"

#include <GLES/gl.h>

namespace Ostra {

class RenderTexture2D : public Texture {
public:
    // Colour buffer formats; any other value behaves like BF_RGBA4444.
    enum BufferFormat : int32_t {
        BF_RGBA4444 = 0,  // GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 (what the game uses)
        BF_RGBA5551 = 1,  // GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1
        BF_RGB565 = 2,    // GL_RGB, GL_UNSIGNED_SHORT_5_6_5
        BF_RGBA8888 = 3,  // GL_RGBA, GL_UNSIGNED_BYTE
    };

    // Makes the GL objects at once (initWithSize); linear filtering, GL's
    // default wrap modes.
    RenderTexture2D(unsigned width, unsigned height, BufferFormat format);
    // The same, then the given settings' filters and wraps are applied.
    RenderTexture2D(unsigned width, unsigned height, TextureSettings settings, BufferFormat format);
    // Deletes the framebuffer and the GL texture (nothing after invalidate()).
    ~RenderTexture2D() override;

    // Makes a framebuffer and a texture of the next powers of two, attaches it
    // and clears it to transparent black; retries once in BF_RGBA8888 when the
    // framebuffer is incomplete. Returns isComplete(). The bound framebuffer is
    // left as it was. Objects of an earlier call are not deleted.
    bool initWithSize(unsigned width, unsigned height, BufferFormat format);

    // Saves the bound framebuffer, viewport and both matrices, binds this
    // target's framebuffer and logs a pending GL error; the viewport is not
    // changed (see setViewport). Always binds, so always returns true.
    bool bind();
    // Restores what bind() saved; the matrix mode is left at GL_PROJECTION.
    void unbind();
    // Viewport (0, 0) to the requested size (not the power-of-two allocation).
    void setViewport();

    // After a context loss: forgets the GL objects without GL calls.
    void invalidate() override;
    // Pushes the settings' filters and wraps to the GL texture.
    void _applySettings() override;

    // True when the framebuffer was complete (in the asked or the retry format)
    // when it was made; false after invalidate().
    bool isComplete() const { return complete_; }
    // The format actually allocated (BF_RGBA8888 after a retry).
    BufferFormat getFormat() const { return format_; }
    GLuint getFrameBuffer() const { return frameBuffer_; }

    // Test seam: when set, every completeness status goes through it with the
    // format being tried, and its answer counts instead (so tests can make a
    // format fail). Null in production.
    static GLenum (*sStatusFilter)(BufferFormat tried, GLenum status);

private:
    // Step 4 of initWithSize: allocate, attach, check. True when complete.
    bool _allocate(BufferFormat format);

    GLuint frameBuffer_;
    int prevFrameBuffer_;
    int prevViewport_[4];
    float prevModelView_[16];
    float prevProjection_[16];
    BufferFormat format_;
    bool complete_;
};

// A new render target of width x height (count 1). Check isComplete() or the
// result of bind() before drawing into it.
SharedPtr<RenderTexture2D> createRenderTexture2D(unsigned width, unsigned height,
                                                 RenderTexture2D::BufferFormat format);

}  // namespace Ostra
