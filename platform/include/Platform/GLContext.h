// Platform::GLContext — the one GL surface the engine draws into.
//
// The engine draws with OpenGL ES 1.1 (Mesa's libGLESv1_CM) and never learns
// where the pixels go. Two kinds exist behind this interface:
//  - an offscreen context: EGL on Mesa's surfaceless platform, drawing into an
//    OES framebuffer object of a fixed size (tests, `--headless` runs);
//  - a window context: an SDL2 window with an ES 1.1 context (play).
//
// The "screen" of a context is the framebuffer that is bound while nothing
// else is. Both kinds make it an OES framebuffer object of the view's size in
// pixels, whatever the window's size: the engine always sees the phone's
// view, and everything that reads pixels back (screenshots, tests) reads that
// view. It is bound when the context is created and by makeCurrent(); code
// that binds another framebuffer restores screenFramebuffer(), never a
// literal 0.
//
// A window context shows the view in its window at present(): the view is
// drawn into the largest rectangle of its aspect that fits the window's
// drawable, centred, with black bars elsewhere (Platform/WindowFit.h), with
// nearest filtering where the scale is a whole factor and linear filtering
// otherwise. That drawing happens in a second GL context of its own, sharing
// the view's texture, so the engine's record of the GL state
// (Ostra::GraphicsGL) is never disturbed. The window opens on the first
// display, at the size and place defaultWindowPlace() gives for its usable
// area, and may be resized down to minimumWindowSize(); the view follows at
// the next present().
//
// OES extension entry points are not exported by libGLESv1_CM; each context
// loads them when it is created (eglGetProcAddress / SDL_GL_GetProcAddress)
// into the process-wide table returned by oes(). Entries the driver lacks stay
// null, so callers test them before use.
//
// Ownership: the factories return a std::unique_ptr; destroying it destroys the
// GL context and everything created in it (textures, framebuffers). A context
// belongs to the thread that made it current. Failures are printed to standard
// error and give a null pointer; nothing throws.
//
// Tests: one offscreen context per test fixture is the usual pattern,
//     static std::unique_ptr<Platform::GLContext> sContext;
//     static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(64, 64); }
//     static void TearDownTestSuite() { sContext.reset(); }
// and, in SetUp, GTEST_SKIP() when it is null (no EGL on the machine). Engine
// tests then call Ostra::GraphicsGL::resetState() so that the engine's state
// cache matches the fresh context.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "Platform/WindowFit.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {

class GLContext {
public:
    enum Kind {
        KIND_OFFSCREEN = 0,
        KIND_WINDOW = 1,
    };

    virtual ~GLContext() {}

    virtual Kind kind() const = 0;

    // Makes this context current on the calling thread and binds its screen
    // framebuffer. Returns false (logged) when the driver refuses.
    virtual bool makeCurrent() = 0;

    // Size of the screen framebuffer in pixels: the view's, for a window too
    // (its window may have any size).
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Ends a frame: a window shows the view in its window (scaled, with bars)
    // and swaps its buffers; offscreen, waits for GL to finish. The context and
    // its screen framebuffer are current and bound again afterwards.
    virtual void present() = 0;

    // The screen's pixels as RGBA8, width() x height(), rows from the TOP (GL
    // reads bottom-up; this flips). Reads the screen framebuffer whatever is
    // bound, and leaves the binding as it found it. Empty when GL fails.
    virtual std::vector<unsigned char> readPixels() = 0;

    // The framebuffer object that stands for the screen (never 0).
    virtual GLuint screenFramebuffer() const = 0;

    // The SDL_Window* of a window context (as void*, so this header needs no
    // SDL); null offscreen.
    virtual void* nativeWindow() const { return nullptr; }
};

// Makes an offscreen ES 1.1 context of width x height pixels (RGBA8 colour,
// 16-bit depth) and makes it current. Null when EGL, the surfaceless platform,
// an ES 1.1 config or the OES framebuffer extension is missing (printed).
std::unique_ptr<GLContext> createOffscreenContext(int width, int height);

// Opens a resizable SDL2 window titled `title` for a view of `viewPoints`
// points drawn at `viewPixels` pixels (the points times the device's scale),
// with an ES 1.1 context made current and its screen framebuffer bound, vsync
// requested. The window's size follows from the points alone (a sharper
// device gets sharper pictures, not a bigger window). Initialises the SDL
// video subsystem when needed (the caller may have initialised SDL already,
// e.g. with events). Null when SDL or the driver refuses (printed with SDL's
// reason), or when the driver has no OES framebuffer objects.
std::unique_ptr<GLContext> createWindowContext(std::string const& title, WindowSize viewPoints,
                                               WindowSize viewPixels);

// Gives Mesa's software rasteriser one thread more than the cores this
// process may run on (LP_NUM_THREADS), unless that variable is set already.
// Mesa starts one per core, and the game thread keeps a core busy beside
// them: a raster thread waiting for its turn then holds back the last tiles
// of a pass while the other sits idle. Other drivers ignore the variable.
// It takes effect for the first context only and sets the environment, so
// call it before any context and before any other thread starts.
void spareSoftwareRasterThread();

// Keeps the GL driver's compiled shaders in `folder` (made when missing, with
// the driver's own folder inside it, neither through a link below the trusted
// write root) instead of the desktop's shared cache, and keeps none while
// LP_PERF is set. Mesa's software rasteriser files a shader under a key of the
// processor (the cores this process may run on among it) and its own
// optimisation flags, but not of LP_PERF, which changes what the shader
// draws: under "no_tex" every texture samples as white. A run with it set
// would leave shaders that every later run on as many cores takes for full
// ones, drawing whole levels white, and the shared cache may already hold
// such shaders from another program. A cache folder the environment names,
// or a cache it turns off, is left as it is. False, with `error` set, when
// the folder cannot be made: then no shaders are kept. Call it, like
// spareSoftwareRasterThread, before any context exists.
bool keepDriverShadersIn(std::string const& folder, std::string* error = nullptr);

// The OES entry points, loaded by the first context created in the process
// (each later context reloads them; Mesa's addresses are the same for all).
struct OESFunctions {
    // GL_OES_framebuffer_object
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    // GL_OES_mapbuffer
    PFNGLMAPBUFFEROESPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFEROESPROC unmapBuffer = nullptr;
    // GL_OES_vertex_array_object (Mesa advertises it for ES 1.1 but every call
    // fails; see vertexArrayObjectWorks)
    PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = nullptr;
    PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;

    // True when the framebuffer entry points are all present.
    bool hasFramebufferObject() const
    {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && checkFramebufferStatus &&
               framebufferTexture2D && framebufferRenderbuffer && genRenderbuffers && deleteRenderbuffers &&
               bindRenderbuffer && renderbufferStorage;
    }
};

// The process-wide table (all null before the first context).
OESFunctions const& oes();

// Tries the vertex-array-object entry points in the current context: true only
// when a vertex array can be made, bound and unbound without a GL error.
// Leaves no GL error pending and no vertex array bound. Needs a current context.
bool vertexArrayObjectWorks();

// RGBA8 pixels (rows from the top) as the bytes of a PNG file in `out`; false
// for no pixels. Alpha is kept as given.
bool encodePNG(int width, int height, unsigned char const* rgba, std::string& out);

// Writes RGBA8 pixels (rows from the top) to a PNG file through the file writer
// (Platform/FileWriter.h: a new temporary file renamed over `path`; a link or
// a non-regular file at `path` is refused). False, with the reason in `error`
// when given, when any part of the write fails. For screenshots.
bool writePNG(std::string const& path, int width, int height, unsigned char const* rgba,
              std::string* error = nullptr);

}  // namespace Platform
