/*
 * Creates a texture with a framebuffer attached, so that a scene can be drawn into it and the
 * result used like another texture. Construction allocates both and records in complete_ whether
 * the GL accepted the combination. To render, call bind, then setViewport, draw, and finish with
 * unbind, which brings back the framebuffer, viewport and matrices saved by bind. There is room
 * for one saved state per object, so a second bind before unbind overwrites the first.
 */
#include "Ostra/Graphics/RenderTarget.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"

#include <GLES/glext.h>

#include <climits>

namespace Ostra {

// While null, the GL's own framebuffer status counts. A function set here receives the format and
// that status, and its return value decides instead, which can force the fallback in initWithSize.
GLenum (*RenderTexture2D::sStatusFilter)(BufferFormat, GLenum) = nullptr;

namespace {

struct GLFormat {
    GLenum format;
    GLenum type;
};

GLFormat glFormatOf(RenderTexture2D::BufferFormat format)
{
    switch (format) {
        case RenderTexture2D::BF_RGBA5551: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
        case RenderTexture2D::BF_RGB565: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        case RenderTexture2D::BF_RGBA8888: return {GL_RGBA, GL_UNSIGNED_BYTE};
        // The default matches the one in normalised, so the format stored and the format allocated
        // agree for unknown values.
        default: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    }
}

// Unknown values are stored as the format they behave like.
RenderTexture2D::BufferFormat normalised(RenderTexture2D::BufferFormat format)
{
    switch (format) {
        case RenderTexture2D::BF_RGBA5551:
        case RenderTexture2D::BF_RGB565:
        case RenderTexture2D::BF_RGBA8888: return format;
        default: return RenderTexture2D::BF_RGBA4444;
    }
}

}  // namespace

RenderTexture2D::RenderTexture2D(unsigned width, unsigned height, BufferFormat format)
    : Texture("Render_To_Texture2D", TextureSettings(), TT_RENDER_TEXTURE_2D),
      frameBuffer_(0),
      prevFrameBuffer_(0),
      prevViewport_{0, 0, 0, 0},
      prevModelView_{},
      prevProjection_{},
      format_(BF_RGBA4444),
      complete_(false)
{
    // A constructor cannot return the result, so success has to be read from complete_ afterwards.
    initWithSize(width, height, format);
}

// The delegated constructor runs first because the settings can only be applied to a texture that
// exists. They replace the linear filters chosen there.
RenderTexture2D::RenderTexture2D(unsigned width, unsigned height, TextureSettings settings, BufferFormat format)
    : RenderTexture2D(width, height, format)
{
    settings_ = settings;
    _applySettings();
}

RenderTexture2D::~RenderTexture2D()
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "RenderTexture2D::~RenderTexture2D() - frame buffer [%d] texture [%d] \n",
                   static_cast<int>(frameBuffer_), static_cast<int>(name_));
    // Both handles are tested because invalidate clears them, after which there is nothing to
    // delete here.
    if (frameBuffer_ != 0) {
        Platform::oes().deleteFramebuffers(1, &frameBuffer_);
    }
    if (name_ != NO_TEXTURE) {
        GraphicsGL::deleteTexture(name_);
    }
}

SharedPtr<RenderTexture2D> createRenderTexture2D(unsigned width, unsigned height,
                                                 RenderTexture2D::BufferFormat format)
{
    return SharedPtr<RenderTexture2D>(new RenderTexture2D(width, height, format));
}

// Returns whether a complete framebuffer was made. The framebuffer bound on entry is bound again
// on both outcomes, while the new texture stays bound and the clear colour stays at transparent
// black.
bool RenderTexture2D::initWithSize(unsigned width, unsigned height, BufferFormat format)
{
    OSTRA_ASSERT(Platform::oes().hasFramebufferObject());

    format_ = normalised(format);

    // Limited before the cast, as an unsigned value above INT_MAX does not fit an int.
    int w = static_cast<int>(width > INT_MAX ? INT_MAX : width);
    int h = static_cast<int>(height > INT_MAX ? INT_MAX : height);
    // The storage is rounded up to powers of two while the content keeps the requested size. A 300
    // by 200 request gets 512 by 256, and maxUV_ becomes about (0.586, 0.781) so that drawing
    // leaves out the unused margin.
    width_ = nextPowerOfTwo(w);
    height_ = nextPowerOfTwo(h);
    contentSize_ = Vector2(static_cast<float>(width), static_cast<float>(height));
    offset_ = Vector2(0.0f, 0.0f);
    minUV_ = Vector2(0.0f, 0.0f);
    maxUV_ = Vector2(static_cast<float>(width) / static_cast<float>(width_),
                     static_cast<float>(height) / static_cast<float>(height_));

    int remembered = GraphicsGL::getState()->framebuffer;

    Platform::oes().genFramebuffers(1, &frameBuffer_);
    GraphicsGL::bindFramebuffer(static_cast<int>(frameBuffer_));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    name_ = texture;
    GraphicsGL::bindTexture(name_);
    Logger::printf("Ostra", Logger::SV_DEBUG, "RenderTexture2D::initWithSize() - tex: %d framebuffer: %d",
                   static_cast<int>(name_), static_cast<int>(frameBuffer_));
    // The default minifying filter expects mipmaps, but just level 0 is allocated, so without this
    // the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    complete_ = _allocate(format_);
    // A refused format is retried once as RGBA8888, so format_ may differ from the one requested.
    // If that was the format refused, there is no second try.
    if (!complete_ && format_ != BF_RGBA8888) {
        format_ = BF_RGBA8888;
        complete_ = _allocate(format_);
    }

    // Storage allocated from a null pointer has undefined contents, hence the clear while the new
    // framebuffer is still bound.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GraphicsGL::bindFramebuffer(remembered);
    return complete_;
}

// Works on the texture and framebuffer that initWithSize has bound. It can run twice on the same
// pair, because glTexImage2D replaces the earlier storage.
bool RenderTexture2D::_allocate(BufferFormat format)
{
    GLFormat gl = glFormatOf(format);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.format), width_, height_, 0, gl.format, gl.type, nullptr);
    Platform::oes().framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, name_, 0);
    GLenum status = Platform::oes().checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (sStatusFilter) {
        status = sStatusFilter(format, status);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        Logger::printf("Ostra", Logger::SV_ERROR, "failed to make complete framebuffer object %x",
                       static_cast<unsigned>(status));
        return false;
    }
    return true;
}

bool RenderTexture2D::bind()
{
    GraphicsGL::State const* state = GraphicsGL::getState();
    // The previous values must be copied before the framebuffer is switched below, or unbind would
    // return to this target itself.
    prevFrameBuffer_ = state->framebuffer;
    prevViewport_[0] = state->viewportX;
    prevViewport_[1] = state->viewportY;
    prevViewport_[2] = state->viewportWidth;
    prevViewport_[3] = state->viewportHeight;
    glGetFloatv(GL_MODELVIEW_MATRIX, prevModelView_);
    glGetFloatv(GL_PROJECTION_MATRIX, prevProjection_);
    Logger::printf("Ostra", Logger::SV_DEBUG, "RenderTexture2D::bind() - prev buffer [%d] viewport[%d %d %d %d]\n",
                   prevFrameBuffer_, prevViewport_[0], prevViewport_[1], prevViewport_[2], prevViewport_[3]);
    Logger::printf("Ostra", Logger::SV_DEBUG, "RenderTexture2D::bind() - this buffer [%d]\n",
                   static_cast<int>(frameBuffer_));
    GraphicsGL::bindFramebuffer(static_cast<int>(frameBuffer_));
    Logger::printf("Ostra", Logger::SV_DEBUG, "RenderTexture2D::bind() - check for error\n");
    GraphicsGL::checkForError();
    return true;
}

// Needs an earlier bind, whose saved values it loads. The matrix mode is not among them and is
// left at projection.
void RenderTexture2D::unbind()
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "RenderTexture2D::unbind() - prev buffer [%d]\n", prevFrameBuffer_);
    GraphicsGL::bindFramebuffer(prevFrameBuffer_);
    GraphicsGL::setViewport(prevViewport_[0], prevViewport_[1], prevViewport_[2], prevViewport_[3]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLoadMatrixf(prevModelView_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glLoadMatrixf(prevProjection_);
}

// Covers the content size, not the padded texture, so that the picture lines up with maxUV_. Bind
// does not do this itself.
void RenderTexture2D::setViewport()
{
    GraphicsGL::setViewport(0, 0, static_cast<int>(contentSize_.X), static_cast<int>(contentSize_.Y));
}

// Drops the handles without any GL call, so the objects are not deleted by it or by the
// destructor. The target needs initWithSize before it can be used again.
void RenderTexture2D::invalidate()
{
    frameBuffer_ = 0;
    prevFrameBuffer_ = 0;
    name_ = NO_TEXTURE;
    complete_ = false;
}

void RenderTexture2D::_applySettings()
{
    Logger::printf("ZKF", Logger::SV_DEBUG, "_applySettings...\n");
    // Texture parameters belong to the bound texture, so it is bound first and stays bound. With
    // no texture the settings are just logged.
    if (name_ != NO_TEXTURE) {
        GraphicsGL::bindTexture(name_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(settings_.minFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(settings_.magFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(settings_.wrapU));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(settings_.wrapV));
    }
    settings_.debugLog();
    Logger::printf("ZKF", Logger::SV_DEBUG, "\n");
}

}  // namespace Ostra
