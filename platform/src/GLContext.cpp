// The two GL contexts behind Platform::GLContext, and the OES entry points.
#include "Platform/GLContext.h"

#include "Platform/FileWriter.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Platform {

namespace {

// One table serves both kinds of context. A create() that gets as far as loadOES() replaces it,
// even if that create() then fails, so the entry points in use are those of the latest load.
OESFunctions sOES;

typedef void (*AnyProc)();
typedef AnyProc (*ProcLoader)(char const*);

// F is deduced from the slot, so the untyped pointer is cast to exactly the signature that field
// declares. A name the loader does not know can leave a null slot, which callers have to test for.
template <typename F>
void loadProc(F& slot, ProcLoader loader, char const* name)
{
    slot = reinterpret_cast<F>(loader(name));
}

// The table is filled in a local copy and assigned whole, so pointers from an earlier loader do
// not linger beside new ones. Both create() methods call this once their context is current.
void loadOES(ProcLoader loader)
{
    OESFunctions f;
    loadProc(f.genFramebuffers, loader, "glGenFramebuffersOES");
    loadProc(f.deleteFramebuffers, loader, "glDeleteFramebuffersOES");
    loadProc(f.bindFramebuffer, loader, "glBindFramebufferOES");
    loadProc(f.checkFramebufferStatus, loader, "glCheckFramebufferStatusOES");
    loadProc(f.framebufferTexture2D, loader, "glFramebufferTexture2DOES");
    loadProc(f.framebufferRenderbuffer, loader, "glFramebufferRenderbufferOES");
    loadProc(f.genRenderbuffers, loader, "glGenRenderbuffersOES");
    loadProc(f.deleteRenderbuffers, loader, "glDeleteRenderbuffersOES");
    loadProc(f.bindRenderbuffer, loader, "glBindRenderbufferOES");
    loadProc(f.renderbufferStorage, loader, "glRenderbufferStorageOES");
    loadProc(f.mapBuffer, loader, "glMapBufferOES");
    loadProc(f.unmapBuffer, loader, "glUnmapBufferOES");
    loadProc(f.genVertexArrays, loader, "glGenVertexArraysOES");
    loadProc(f.deleteVertexArrays, loader, "glDeleteVertexArraysOES");
    loadProc(f.bindVertexArray, loader, "glBindVertexArrayOES");
    sOES = f;
}

AnyProc eglLoader(char const* name) { return reinterpret_cast<AnyProc>(eglGetProcAddress(name)); }
AnyProc sdlLoader(char const* name) { return reinterpret_cast<AnyProc>(SDL_GL_GetProcAddress(name)); }

// Finds name as a whole word in the space-separated list, so GL_OES_texture_npot is not found
// inside a longer name that merely begins with it. Needs a current context: if glGetString() gives
// null, the answer is false.
bool hasExtension(char const* name)
{
    char const* all = reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS));
    if (!all) {
        return false;
    }
    size_t len = std::strlen(name);
    // A partial match is skipped by its full length. That cannot pass the terminator, since the
    // characters just matched lie before it.
    for (char const* p = all; (p = std::strstr(p, name)) != nullptr; p += len) {
        bool startOk = p == all || p[-1] == ' ';
        bool endOk = p[len] == ' ' || p[len] == '\0';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// GL holds errors until they are read, so stale ones are drained before a step whose own errors
// matter. The limit of 16 ends the loop where glGetError() keeps reporting, as it may without a
// usable context.
void clearGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Reads the bound framebuffer's pixels and flips them to rows from the top.
std::vector<unsigned char> readFlipped(int width, int height)
{
    // The cast comes first so that the product is computed in size_t rather than int. A zero width
    // or height gives an empty vector without touching GL.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    if (pixels.empty()) {
        return pixels;
    }
    // With an alignment of 8, a row 3 pixels wide would be padded from 12 bytes to 16 and the read
    // would run past the buffer. An alignment of 1 packs the rows tightly. The earlier value is
    // put back before the error is acted on, so it survives a failed read too.
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    clearGLErrors();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    bool failed = glGetError() != GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (failed) {
        std::fprintf(stderr, "Platform: glReadPixels failed\n");
        return std::vector<unsigned char>();
    }
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> swap(row);
    // Rows are exchanged from the outside in. With height 5, rows 0 and 4 and then rows 1 and 3
    // change places, while row 2 stays where it is.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = pixels.data() + y * row;
        unsigned char* b = pixels.data() + (height - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return pixels;
}

// The EGL display is initialised once and stays open for the life of the
// process: terminating it unloads Mesa's driver, and contexts made later (one
// per test fixture) would pay for loading it again.

EGLDisplay openSurfacelessDisplay()
{
    // Mesa's surfaceless platform needs no display server. The default display is the fallback
    // when that entry point is absent or yields nothing. The result is not yet initialised;
    // create() does that.
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    return display;
}

// Draws without a window or an EGL surface: colour and depth renderbuffers in a framebuffer object
// stand in for the screen. create() has to succeed before the drawing methods are used. If it
// fails partway, the destructor releases what was made.
class OffscreenContext : public GLContext {
public:
    OffscreenContext(int width, int height) : mWidth(width), mHeight(height) {}

    ~OffscreenContext() override
    {
        if (mContext != EGL_NO_CONTEXT) {
            // Deleting by name acts on the current context. If this one is not current, its
            // objects are left to go with it, as it shares them with no other context.
            if (eglGetCurrentContext() == mContext) {
                // create() may have stopped because these entry points are missing, so they are
                // tested before use.
                if (sOES.hasFramebufferObject()) {
                    sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
                    if (mFramebuffer) {
                        sOES.deleteFramebuffers(1, &mFramebuffer);
                    }
                    // GL ignores names that are 0, so this also suits a create() that stopped
                    // before the renderbuffers existed.
                    GLuint buffers[2] = {mColor, mDepth};
                    sOES.deleteRenderbuffers(2, buffers);
                }
                // EGL puts off destroying a context that is still current, so it is released
                // first.
                eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(mDisplay, mContext);
        }
    }

    bool create()
    {
        if (mWidth <= 0 || mHeight <= 0) {
            std::fprintf(stderr, "Platform: offscreen context size %dx%d refused\n", mWidth, mHeight);
            return false;
        }
        mDisplay = openSurfacelessDisplay();
        // Initialising a display that is already initialised simply succeeds, so later contexts
        // take the same path as the first.
        if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, nullptr, nullptr)) {
            std::fprintf(stderr, "Platform: no EGL display (0x%x)\n", eglGetError());
            mDisplay = EGL_NO_DISPLAY;
            return false;
        }
        // The bound API decides which kind of context eglCreateContext() makes, so this has to
        // come before it.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            std::fprintf(stderr, "Platform: EGL has no OpenGL ES\n");
            return false;
        }
        // Left out, EGL_SURFACE_TYPE would default to requiring window support, which a
        // surfaceless display need not offer. A mask of 0 drops that requirement.
        EGLint const configAttributes[] = {EGL_SURFACE_TYPE, 0,
                                           EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(mDisplay, configAttributes, &config, 1, &count) || count < 1) {
            std::fprintf(stderr, "Platform: no EGL config for OpenGL ES 1.1\n");
            return false;
        }
        EGLint const contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttributes);
        if (mContext == EGL_NO_CONTEXT) {
            std::fprintf(stderr, "Platform: eglCreateContext failed (0x%x)\n", eglGetError());
            return false;
        }
        // Without a surface, framebuffer 0 cannot be drawn to, so the context is of no use until
        // _createFramebuffer() has bound one of its own.
        if (!eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) {
            std::fprintf(stderr, "Platform: surfaceless eglMakeCurrent failed (0x%x)\n", eglGetError());
            return false;
        }
        loadOES(eglLoader);
        // Both tests count: eglGetProcAddress() may return a pointer even for a function the
        // driver does not support, so a filled table alone proves little.
        if (!hasExtension("GL_OES_framebuffer_object") || !sOES.hasFramebufferObject()) {
            std::fprintf(stderr, "Platform: GL_OES_framebuffer_object missing\n");
            return false;
        }
        return _createFramebuffer();
    }

    Kind kind() const override { return KIND_OFFSCREEN; }

    // Besides switching contexts, this binds the screen framebuffer in place of whichever one was
    // last bound here.
    bool makeCurrent() override
    {
        if (!eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) {
            std::fprintf(stderr, "Platform: eglMakeCurrent failed (0x%x)\n", eglGetError());
            return false;
        }
        sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, mFramebuffer);
        return true;
    }

    int width() const override { return mWidth; }
    int height() const override { return mHeight; }

    // There is no surface to swap, so a frame ends by waiting until GL has carried out its
    // commands.
    void present() override { glFinish(); }

    // Expects this context to be current, but another framebuffer may be bound: the binding is
    // noted, the screen is read and the binding is put back. An empty result means that the read
    // failed.
    std::vector<unsigned char> readPixels() override
    {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        if (static_cast<GLuint>(bound) != mFramebuffer) {
            sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, mFramebuffer);
        }
        std::vector<unsigned char> pixels = readFlipped(mWidth, mHeight);
        if (static_cast<GLuint>(bound) != mFramebuffer) {
            sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
        }
        return pixels;
    }

    GLuint screenFramebuffer() const override { return mFramebuffer; }

private:
    bool _createFramebuffer()
    {
        // RGBA8 needs GL_OES_rgb8_rgba8; without it the screen is RGBA4.
        GLenum colorFormat = hasExtension("GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGBA4_OES;
        // Both renderbuffers get the same size, which the extension requires of a framebuffer's
        // attachments. On success the framebuffer is left bound, ready for drawing.
        sOES.genRenderbuffers(1, &mColor);
        sOES.bindRenderbuffer(GL_RENDERBUFFER_OES, mColor);
        sOES.renderbufferStorage(GL_RENDERBUFFER_OES, colorFormat, mWidth, mHeight);
        sOES.genRenderbuffers(1, &mDepth);
        sOES.bindRenderbuffer(GL_RENDERBUFFER_OES, mDepth);
        sOES.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, mWidth, mHeight);
        sOES.bindRenderbuffer(GL_RENDERBUFFER_OES, 0);
        sOES.genFramebuffers(1, &mFramebuffer);
        sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, mFramebuffer);
        sOES.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, mColor);
        sOES.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, mDepth);
        GLenum status = sOES.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
        if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
            std::fprintf(stderr, "Platform: offscreen framebuffer incomplete (0x%x)\n", status);
            return false;
        }
        // A context first made current without a surface starts with an empty viewport, so drawing
        // would be clipped away without this.
        glViewport(0, 0, mWidth, mHeight);
        clearGLErrors();
        return true;
    }

    int mWidth;
    int mHeight;
    // EGL hands out the same display to later contexts, so this object does not own it and leaves
    // it open.
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLContext mContext = EGL_NO_CONTEXT;
    GLuint mFramebuffer = 0;
    GLuint mColor = 0;
    GLuint mDepth = 0;
};

// The smallest power of two at least `size`: texture sizes for drivers
// without non-power-of-two textures.
int powerOfTwoAtLeast(int size)
{
    // Doubles from 1 until size is reached: 640 gives 1024, 512 stays 512, and sizes of 1 or less
    // give 1.
    int power = 1;
    while (power < size) {
        power *= 2;
    }
    return power;
}

// A window shows the view, which the engine draws into a texture of its own
// framebuffer object (the context's screen). Present draws that texture into
// the window in a second context sharing it: the present's state (its
// viewport, texture environment, arrays, matrices) never meets the engine's.
class WindowContext : public GLContext {
public:
    // viewPoints governs the window's place and minimum size, viewPixels the resolution the view
    // is drawn at. The two differ when a point covers more than one pixel.
    WindowContext(WindowSize viewPoints, WindowSize viewPixels) : mViewPoints(viewPoints), mViewPixels(viewPixels) {}

    ~WindowContext() override
    {
        // Deleting the contexts deletes what they share (the view's texture,
        // framebuffer and depth buffer) with the last of them.
        if (mPresentContext) {
            SDL_GL_DeleteContext(mPresentContext);
        }
        if (mContext) {
            SDL_GL_DeleteContext(mContext);
        }
        // The window outlives its contexts, and the video subsystem outlives the window. The tests
        // let this run after a create() that stopped at any step.
        if (mWindow) {
            SDL_DestroyWindow(mWindow);
        }
        if (mVideoStarted) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    bool create(std::string const& title)
    {
        if (mViewPoints.width <= 0 || mViewPoints.height <= 0 || mViewPixels.width <= 0 ||
            mViewPixels.height <= 0) {
            std::fprintf(stderr, "Platform: window for a %dx%d view (%dx%d pixels) refused\n", mViewPoints.width,
                         mViewPoints.height, mViewPixels.width, mViewPixels.height);
            return false;
        }
        // SDL counts these calls, so mVideoStarted is set only after a success and the destructor
        // gives back exactly one.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "Platform: SDL video: %s\n", SDL_GetError());
            return false;
        }
        mVideoStarted = true;
        // SDL picks the window's pixel format from these attributes when the window is created, so
        // they have to be set before SDL_CreateWindow().
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        // The view has its own depth buffer; the window only shows it.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        WindowRect const place = _defaultPlace();
        mWindow = SDL_CreateWindow(title.c_str(), place.x, place.y, place.width, place.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
        if (!mWindow) {
            std::fprintf(stderr, "Platform: SDL_CreateWindow: %s\n", SDL_GetError());
            return false;
        }
        WindowSize const minimum = minimumWindowSize(mViewPoints);
        SDL_SetWindowMinimumSize(mWindow, minimum.width, minimum.height);

        // Creating a context also makes it current, so the loading, the extension test and
        // _createView() below all act on the engine's context.
        mContext = SDL_GL_CreateContext(mWindow);
        if (!mContext) {
            std::fprintf(stderr, "Platform: SDL_GL_CreateContext: %s\n", SDL_GetError());
            return false;
        }
        loadOES(sdlLoader);
        if (!hasExtension("GL_OES_framebuffer_object") || !sOES.hasFramebufferObject()) {
            std::fprintf(stderr, "Platform: GL_OES_framebuffer_object missing\n");
            return false;
        }
        // The view is made before the present context exists, because creating that one takes over
        // as current, and framebuffer objects and bindings made then would not belong to the
        // engine's context.
        if (!_createView()) {
            return false;
        }
        // SDL shares with whichever context is current: the engine's, made
        // current by its creation.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        mPresentContext = SDL_GL_CreateContext(mWindow);
        // The attribute is global to SDL. It is cleared at once, before the result is tested, so
        // that contexts created later do not share by accident.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!mPresentContext) {
            std::fprintf(stderr, "Platform: SDL_GL_CreateContext (present): %s\n", SDL_GetError());
            return false;
        }
        // The buffers are swapped while the present context is current.
        SDL_GL_SetSwapInterval(1);
        // Still in the present context, whose state this sets; makeCurrent() then hands control
        // back to the engine's context with the view bound.
        _setUpPresent();
        return makeCurrent();
    }

    Kind kind() const override { return KIND_WINDOW; }

    // Binding the view's framebuffer sends the engine's drawing into the texture. With framebuffer
    // 0 bound, it would go to the window's back buffer and be painted over by present().
    bool makeCurrent() override
    {
        if (SDL_GL_MakeCurrent(mWindow, mContext) != 0) {
            std::fprintf(stderr, "Platform: SDL_GL_MakeCurrent: %s\n", SDL_GetError());
            return false;
        }
        sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, mFramebuffer);
        return true;
    }

    // The size of the view, not of the window: resizing the window does not change it.
    int width() const override { return mViewPixels.width; }
    int height() const override { return mViewPixels.height; }

    // Expects the engine's context to be current and finishes its drawing, then draws and swaps in
    // the present context. If the first switch fails, the frame is not shown.
    void present() override
    {
        // What one context drew reaches another sharing it once GL has
        // finished it (ES 1.1 has no finer fence).
        glFinish();
        if (SDL_GL_MakeCurrent(mWindow, mPresentContext) != 0) {
            std::fprintf(stderr, "Platform: SDL_GL_MakeCurrent (present): %s\n", SDL_GetError());
            return;
        }
        _drawView();
        SDL_GL_SwapWindow(mWindow);
        // Nothing is rebound here, unlike in makeCurrent(): bindings are part of a context's
        // state, so the engine finds them as it left them.
        if (SDL_GL_MakeCurrent(mWindow, mContext) != 0) {
            std::fprintf(stderr, "Platform: SDL_GL_MakeCurrent: %s\n", SDL_GetError());
        }
    }

    // Reads the view, not the window, so the result has neither black bars nor scaling. The
    // engine's context must be current. The framebuffer bound before is bound again afterwards.
    std::vector<unsigned char> readPixels() override
    {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        if (static_cast<GLuint>(bound) != mFramebuffer) {
            sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, mFramebuffer);
        }
        std::vector<unsigned char> pixels = readFlipped(mViewPixels.width, mViewPixels.height);
        if (static_cast<GLuint>(bound) != mFramebuffer) {
            sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
        }
        return pixels;
    }

    GLuint screenFramebuffer() const override { return mFramebuffer; }
    // Hands out the SDL_Window, which this object keeps owning and destroys in its destructor.
    void* nativeWindow() const override { return mWindow; }

private:
    // The size and place defaultWindowPlace() gives on the first display,
    // where SDL opens a window by default; without a display size, the view's
    // own size, centred.
    WindowRect _defaultPlace() const
    {
        // The usable bounds leave out areas such as task bars. The full bounds are tried only when
        // the usable ones cannot be had; both calls return 0 on success.
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0) {
            std::fprintf(stderr, "Platform: the display's size is unknown (%s)\n", SDL_GetError());
            return WindowRect{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), mViewPoints.width,
                              mViewPoints.height};
        }
        return defaultWindowPlace(mViewPoints, WindowRect{usable.x, usable.y, usable.w, usable.h});
    }

    // The view: a colour texture (the present's source) and a 16-bit depth
    // buffer in a framebuffer object, cleared to black and bound.
    bool _createView()
    {
        bool const anySize = hasExtension("GL_OES_texture_npot");
        // Without the extension, a 640x960 view gets a 1024x1024 texture and fills only its lower
        // left corner. _drawView() allows for the unused rest.
        mTextureSize.width = anySize ? mViewPixels.width : powerOfTwoAtLeast(mViewPixels.width);
        mTextureSize.height = anySize ? mViewPixels.height : powerOfTwoAtLeast(mViewPixels.height);
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        // No mipmaps: the default minifying filter would leave it incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The null pointer allocates storage without defining its contents, which is why the view
        // is cleared below.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mTextureSize.width, mTextureSize.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The depth buffer follows the texture's size, not the view's, because attachments of
        // different sizes would leave the framebuffer incomplete.
        sOES.genRenderbuffers(1, &mDepth);
        sOES.bindRenderbuffer(GL_RENDERBUFFER_OES, mDepth);
        sOES.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, mTextureSize.width,
                                 mTextureSize.height);
        sOES.bindRenderbuffer(GL_RENDERBUFFER_OES, 0);
        sOES.genFramebuffers(1, &mFramebuffer);
        sOES.bindFramebuffer(GL_FRAMEBUFFER_OES, mFramebuffer);
        sOES.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, mTexture, 0);
        sOES.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, mDepth);
        GLenum const status = sOES.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
        if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
            std::fprintf(stderr, "Platform: the window's view framebuffer is incomplete (0x%x)\n", status);
            return false;
        }
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Puts back GL's default clear colour, so that the opaque black used above does not carry
        // over into the engine's state.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // A context's viewport starts at the window's size, which need not be the view's.
        glViewport(0, 0, mViewPixels.width, mViewPixels.height);
        clearGLErrors();
        return true;
    }

    // The present context's state, set once: one textured quad, replacing
    // the colour, over a black clear.
    void _setUpPresent()
    {
        // Expects the present context to be current. _drawView() relies on what is set here: it
        // neither binds the texture nor enables the arrays again.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DITHER);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        // With GL_REPLACE the texture's colour is shown as it is, without being multiplied by the
        // current colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Identity matrices let _drawView() give its corners directly in clip space, from -1 to 1.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        clearGLErrors();
    }

    // With the present context current: black bars, and the view scaled into
    // the letterbox of the drawable as it is now (the window may have been
    // resized since the last frame).
    void _drawView()
    {
        int drawableWidth = 0, drawableHeight = 0;
        // The drawable is measured in pixels, which on a high-DPI display can outnumber the
        // window's points.
        SDL_GL_GetDrawableSize(mWindow, &drawableWidth, &drawableHeight);
        glViewport(0, 0, drawableWidth, drawableHeight);
        // Clearing ignores the viewport and covers the whole drawable, so the bars need no drawing
        // of their own. If the box is empty, the frame stays black.
        glClear(GL_COLOR_BUFFER_BIT);
        WindowRect const box = letterbox(mViewPixels, WindowSize{drawableWidth, drawableHeight});
        if (box.width <= 0 || box.height <= 0) {
            return;
        }
        GLint const filter = scalesWhole(mViewPixels, box) ? GL_NEAREST : GL_LINEAR;
        // Filters belong to the texture object and persist between frames, so they are set only
        // when the choice changes. mFilter has to match what the texture holds, starting with the
        // value _createView() gave it.
        if (filter != mFilter) {
            mFilter = filter;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mFilter);
        }
        // GL counts the viewport's y from the bottom edge, so the drawable's height is needed to
        // place the box.
        glViewport(box.x, box.glViewportY(drawableHeight), box.width, box.height);
        // The texture's first row is the view's bottom one, as GL's is.
        GLfloat const u = GLfloat(mViewPixels.width) / GLfloat(mTextureSize.width);
        // Limits sampling to the part of the texture the view fills. A 640x960 view in a 1024x1024
        // texture gives u = 0.625 and v = 0.9375; with equal sizes both are 1.
        GLfloat const v = GLfloat(mViewPixels.height) / GLfloat(mTextureSize.height);
        // Lower left, lower right, upper left, upper right: the order in which a strip of two
        // triangles covers the box. The texel pairs follow the same order.
        GLfloat const corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
        GLfloat const texels[8] = {0.0f, 0.0f, u, 0.0f, 0.0f, v, u, v};
        // GL keeps only the addresses of these local arrays and reads them during glDrawArrays(),
        // so they have to be given anew for each frame.
        glVertexPointer(2, GL_FLOAT, 0, corners);
        glTexCoordPointer(2, GL_FLOAT, 0, texels);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    WindowSize mViewPoints;
    WindowSize mViewPixels;
    // The storage size of both attachments: equal to mViewPixels, or rounded up to powers of two.
    WindowSize mTextureSize;
    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    SDL_GLContext mPresentContext = nullptr;
    GLuint mFramebuffer = 0;
    GLuint mTexture = 0;
    GLuint mDepth = 0;
    GLint mFilter = GL_LINEAR;
    bool mVideoStarted = false;
};

}  // namespace

// Mesa's software rasteriser reads this variable when it starts, so the call has to come before
// the first context. A value already set, even an empty one, is left alone.
void spareSoftwareRasterThread()
{
    if (std::getenv("LP_NUM_THREADS") != nullptr) {
        return;
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Counts the cores this process may run on, which can be fewer than the machine has. If they
    // cannot be read, the variable stays unset.
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return;
    }
    int const count = CPU_COUNT(&cores);
    // On a single core Mesa rasterises on the calling thread; leave it so.
    if (count < 2) {
        return;
    }
    setenv("LP_NUM_THREADS", std::to_string(count + 1).c_str(), 0);
}

// Has to run before the driver starts, since it works through environment variables. It returns
// true if the cache is in folder or the environment already decides the matter, and false if the
// cache had to be turned off.
bool keepDriverShadersIn(std::string const& folder, std::string* error)
{
    auto set = [](char const* name) {
        char const* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    // An empty LP_PERF counts as unset, whereas the cache variables below count as chosen even
    // when empty.
    if (set("LP_PERF")) {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        return true;
    }
    // The deprecated names still count: Mesa reads them when the new ones are unset.
    for (char const* chosen :
         {"MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE"}) {
        if (std::getenv(chosen) != nullptr) {
            return true;
        }
    }
    // Mesa keeps its files in this folder of the one it is given.
    if (folder.empty() || !makeFolders(folder + "/mesa_shader_cache", error)) {
        if (folder.empty() && error) {
            *error = "no folder for them";
        }
        // Better no cache than the shared one.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        return false;
    }
    setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
    return true;
}

std::unique_ptr<GLContext> createOffscreenContext(int width, int height)
{
    // Held by the concrete type because create() is not part of GLContext. On failure the
    // unique_ptr runs the destructor, which cleans up a half-made context.
    std::unique_ptr<OffscreenContext> context(new OffscreenContext(width, height));
    if (!context->create()) {
        return nullptr;
    }
    return context;
}

std::unique_ptr<GLContext> createWindowContext(std::string const& title, WindowSize viewPoints, WindowSize viewPixels)
{
    // On success the new context is current and its view is bound, as create() ends with
    // makeCurrent().
    std::unique_ptr<WindowContext> context(new WindowContext(viewPoints, viewPixels));
    if (!context->create(title)) {
        return nullptr;
    }
    return context;
}

// Refers to the shared table itself, so what a caller sees through it changes when another context
// loads its entry points.
OESFunctions const& oes() { return sOES; }

// Tries a vertex array for real, since an advertised extension with non-null entry points may
// still fail. Needs a current context, and leaves array 0 bound if the trial gets as far as
// binding.
bool vertexArrayObjectWorks()
{
    if (!hasExtension("GL_OES_vertex_array_object") || !sOES.genVertexArrays || !sOES.bindVertexArray ||
        !sOES.deleteVertexArrays) {
        return false;
    }
    // Without this, an older error would be taken for a failure of glGenVertexArraysOES.
    clearGLErrors();
    GLuint array = 0;
    sOES.genVertexArrays(1, &array);
    bool works = glGetError() == GL_NO_ERROR && array != 0;
    if (works) {
        sOES.bindVertexArray(array);
        works = glGetError() == GL_NO_ERROR;
        sOES.bindVertexArray(0);
        works = works && glGetError() == GL_NO_ERROR;
    }
    if (array != 0) {
        sOES.deleteVertexArrays(1, &array);
    }
    clearGLErrors();
    return works;
}

// Takes tightly packed RGBA rows from the top, the layout readPixels() returns. out is emptied
// first, so rgba must not point into it, and refused input leaves it empty.
bool encodePNG(int width, int height, unsigned char const* rgba, std::string& out)
{
    out.clear();
    if (!rgba || width <= 0 || height <= 0) {
        return false;
    }
    // Encoded in memory, so that only the file writer touches the disk and
    // every write error reaches the caller.
    int const written = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // Appending keeps the result right however many pieces the encoder delivers.
            static_cast<std::string*>(context)->append(static_cast<char const*>(data), static_cast<size_t>(size));
        },
        &out, width, height, 4, rgba, width * 4);
    return written != 0 && !out.empty();
}

// Encoding comes first, so a picture that cannot be encoded leaves the file at path untouched.
// Write errors are reported by writeFile().
bool writePNG(std::string const& path, int width, int height, unsigned char const* rgba, std::string* error)
{
    std::string bytes;
    if (!encodePNG(width, height, rgba, bytes)) {
        if (error) {
            *error = path + ": the picture could not be encoded";
        }
        return false;
    }
    return writeFile(path, bytes, error);
}

}  // namespace Platform
