// Ostra::GraphicsGL — the engine's record of the fixed-function GL ES 1.1 state
// it changes, and the only way that state is changed.
//
// Every drawing path (sprite batch, quad and circle helpers, render targets,
// texture uploads, game code) asks GraphicsGL for blending, texture units,
// client arrays, the viewport and the bound framebuffer. Each request is one
// comparison against the record and turns into GL calls only when the record
// differs, so the per-frame path issues few redundant calls. The record is
// right only while nobody changes that state behind its back: code outside this
// class must not call glEnable(GL_BLEND), glBindTexture, glActiveTexture,
// gl{En,Dis}ableClientState, glViewport, glBindFramebufferOES or glTexEnvi
// directly.
//
// Static operations only; no instances. The record is process-wide and is built
// by the first getState() call, which needs a current GL context. After making
// another context current (a new test fixture, a context loss) call
// resetState(). Main thread (the GL thread) only; no locks, nothing allocates.
// Texture units: 0 and 1 only; any other unit is a programming error (not checked).
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace Ostra {

// How a vertex colour meets the texture colour (the texture environment).
enum VertexColorBlendMode : int {
    VCBM_MODULATE = 0,  // GL_MODULATE: colour and alpha times the vertex colour and alpha
    VCBM_ADD = 1,       // GL_COMBINE: RGB = vertex + texture, alpha = vertex x texture
};

class GraphicsGL {
public:
    struct State {
        struct Texture {
            bool enabled = false;               // GL_TEXTURE_2D on this unit
            bool texCoordArrayEnabled = false;  // GL_TEXTURE_COORD_ARRAY of this unit
            GLuint boundTexture = 0;            // bound to GL_TEXTURE_2D on this unit
            VertexColorBlendMode envMode = VCBM_MODULATE;
        };

        bool vertexArrayEnabled = false;
        bool normalArrayEnabled = false;         // disabled once; nothing changes it
        bool colorArrayEnabled[2] = {false, false};  // per unit, as the engine always did
        bool blendEnabled = false;
        GLenum blendSrc = GL_ZERO;
        GLenum blendDst = GL_ZERO;
        int activeTexture = 0;  // server and client active unit, 0 or 1
        Texture textures[2];
        int viewportX = 0;
        int viewportY = 0;
        int viewportWidth = 0;
        int viewportHeight = 0;
        // The bound framebuffer. Starts as what GL had bound when the record was
        // built: 0 under a window, the offscreen context's own framebuffer.
        int framebuffer = 0;
        // That starting framebuffer: the screen. Render targets return to it.
        int screenFramebuffer = 0;
    };

    struct Extensions {
        bool mapBuffer = false;          // "GL_OES_mapbuffer" listed
        bool framebufferObject = false;  // "GL_OES_framebuffer_object" listed (render targets)
        // "GL_OES_vertex_array_object" listed AND its calls actually work
        // (Mesa lists it for ES 1.1, yet every call fails); without it the
        // client-array state lives in this record only.
        bool vertexArrayObject = false;
    };

    // The process-wide record, built (and GL brought into it) on the first call.
    static State* getState();

    // Brings GL into the initial state with the same calls as the first
    // getState() and resets the record to match; for a newly current context.
    static void resetState();

    // The extensions, detected on the first call (needs a current context);
    // every word of the extension string is logged at DEBUG.
    static Extensions const* getExtensions();

    // glEnable/glDisable(GL_BLEND) when `enabled` differs from the record.
    static void setBlending(bool enabled);

    // setBlending(enabled); when enabled, glBlendFunc(src, dst) if either factor
    // differs from the record. Disabled: the recorded factors stay.
    static void setAlphaBlending(bool enabled, GLenum src, GLenum dst);

    // GL_TEXTURE_2D on the active unit, when it differs.
    static void setTextureEnabled(bool enabled);

    // glBindTexture(GL_TEXTURE_2D, name) on the active unit, when it differs.
    static void bindTexture(GLuint name);

    // glDeleteTextures(name), counted as a change of texture content (see
    // TextureGeneration.h). The record keeps whatever it holds: GL here does
    // not hand a deleted name out again, and the texture manager's memory
    // warning clears the bindings. NO_TEXTURE-style names (all bits set) and 0
    // are ignored.
    static void deleteTexture(GLuint name);

    // glActiveTexture and glClientActiveTexture(GL_TEXTURE0 + unit) when it
    // differs; unit must be 0 or 1 (not checked).
    static void setActiveTexture(int unit);

    // GL_VERTEX_ARRAY client state, when it differs.
    static void enableVertexClientState();
    static void disableVertexClientState();

    // GL_TEXTURE_COORD_ARRAY of the active unit, when it differs.
    static void enableTextureClientState();
    static void disableTextureClientState();

    // GL_COLOR_ARRAY, compared with the active unit's flag (GL has one colour
    // array; the record keeps one flag per unit, so switching units may repeat
    // the call, which is harmless).
    static void enableColorClientState();
    static void disableColorClientState();

    // glViewport when any value differs; logs "viewport %d,%d %d,%d" at DEBUG.
    static void setViewport(int x, int y, int width, int height);

    // glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer) when it differs.
    // Needs the OES framebuffer entry points (asserted).
    static void bindFramebuffer(int framebuffer);

    // The texture environment of the active unit, when it differs: VCBM_ADD
    // sets up GL_COMBINE (eleven glTexEnvi calls), anything else GL_MODULATE.
    static void setTextureEnvironmentMode(VertexColorBlendMode mode);

    // Reads glGetError(). Returns 0 silently when there is none; otherwise logs
    // a row of '#', "OpenGL error: <name> [<hex code>]" and the row again at
    // DEBUG, and returns the code.
    static GLenum checkForError();

    // Number of GL calls the state operations above have issued since the
    // process started (resetState's own calls not counted). For tests and
    // benchmarks that check redundant calls are skipped.
    static unsigned long getIssuedCallCount();

private:
    GraphicsGL() = delete;
};

}  // namespace Ostra
