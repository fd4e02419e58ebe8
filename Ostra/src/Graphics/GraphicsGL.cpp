/*
 * Keeps a record of GL state beside the real one and passes a change on to GL when the two differ.
 * The record is built on first use, when GL is also put into a known state, so the first call
 * needs a current context. Texture enable, binding, environment mode and coordinate array are
 * recorded per unit, and setActiveTexture picks the unit the other setters read and write. Direct
 * GL calls that change recorded state leave the record stale, and a later setter may then skip a
 * call that was needed. Two counters run alongside, one for issued calls and one for texture
 * content changes.
 */
#include "Ostra/Graphics/GraphicsGL.h"

#include "Ostra/Graphics/Textures/TextureGeneration.h"

#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"

#include <cstring>
#include <string>

namespace Ostra {

namespace {

// Raised by the setters for the GL calls they really make; skipped changes, queries and the calls
// made by initialise are not counted.
unsigned long sIssuedCalls = 0;
unsigned long sTextureContentGeneration = 0;

// The constructor's GL calls: GL is put into the recorded initial state. The
// per-unit calls reach whichever unit is active, as they always have; the second
// round runs after unit 0 is made active, so unit 0 ends up fully reset.
void resetUnitOnActive()
{
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Takes the state as a parameter because it runs while record() is still building its static.
// Calling record() or a setter from here would re-enter that initialisation, which is undefined.
void initialise(GraphicsGL::State& state)
{
    glDisable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    resetUnitOnActive();
    resetUnitOnActive();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Both selectors are needed: glActiveTexture directs the enable, bind and environment calls,
    // glClientActiveTexture directs the texture coordinate array.
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    resetUnitOnActive();
    resetUnitOnActive();

    // Overwrites the whole record, so the framebuffer fields have to be filled in after this line.
    state = GraphicsGL::State();
    // Offscreen, the screen is a framebuffer object; record what is bound so
    // the record agrees with GL from the start.
    if (Platform::oes().bindFramebuffer) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        state.framebuffer = bound;
        state.screenFramebuffer = bound;
    }
}

GraphicsGL::State& record()
{
    // The lambda runs once, on the first call, so GL is initialised before a caller can see the
    // record. Later calls just return the same object.
    static GraphicsGL::State* state = [] {
        static GraphicsGL::State s;
        initialise(s);
        return &s;
    }();
    return *state;
}

// The reference belongs to the unit active now. After setActiveTexture it has to be fetched again,
// or the change lands in the wrong unit's record.
GraphicsGL::State::Texture& activeUnit()
{
    GraphicsGL::State& s = record();
    return s.textures[s.activeTexture];
}

void setClientState(bool& flag, bool enabled, GLenum array)
{
    // The flag is the caller's field in the record. It changes together with the GL call, so
    // asking for the state already held costs nothing and is not counted.
    if (flag == enabled) {
        return;
    }
    flag = enabled;
    ++sIssuedCalls;
    if (enabled) {
        glEnableClientState(array);
    } else {
        glDisableClientState(array);
    }
}

}  // namespace

GraphicsGL::State* GraphicsGL::getState() { return &record(); }

// The record is overwritten in place, so pointers obtained from getState stay valid. The
// framebuffer bound at this moment is left bound and becomes the recorded screen framebuffer, so
// bind the screen first.
void GraphicsGL::resetState()
{
    // When this call is the one that builds the record, GL is initialised
    // twice; that costs a few calls once and keeps this simple.
    initialise(record());
}

GraphicsGL::Extensions const* GraphicsGL::getExtensions()
{
    // Queried once and kept for the rest of the run, so the context must be current on the first
    // call.
    static Extensions const* extensions = [] {
        static Extensions e;
        char const* text = reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS));
        std::string all = text ? text : "";
        bool vaoListed = false;
        size_t start = 0;
        // Splits the list at spaces. For "A B" (size 3) the words are [0,1) and [2,3); start then
        // becomes 4 and the loop ends. Empty text gives one empty word, which is skipped.
        while (start <= all.size()) {
            size_t end = all.find(' ', start);
            if (end == std::string::npos) {
                end = all.size();
            }
            std::string word = all.substr(start, end - start);
            start = end + 1;
            if (word.empty()) {
                continue;
            }
            Logger::printf("Ostra", Logger::SV_DEBUG, "%s\n", word.c_str());
            // Whole words are compared, because a substring search would also match a longer
            // extension name that begins the same way.
            if (word == "GL_OES_mapbuffer") {
                e.mapBuffer = true;
            } else if (word == "GL_OES_framebuffer_object") {
                e.framebufferObject = true;
                Logger::printf("Ostra", Logger::SV_DEBUG, "got RTT support.\n");
            } else if (word == "GL_OES_vertex_array_object") {
                vaoListed = true;
            }
        }
        // Being listed is not enough, the platform must also confirm it. The check on the left
        // spares the platform call when the extension is absent.
        e.vertexArrayObject = vaoListed && Platform::vertexArrayObjectWorks();
        return &e;
    }();
    return extensions;
}

void GraphicsGL::setBlending(bool enabled)
{
    State& s = record();
    if (s.blendEnabled == enabled) {
        return;
    }
    s.blendEnabled = enabled;
    ++sIssuedCalls;
    if (enabled) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void GraphicsGL::setAlphaBlending(bool enabled, GLenum src, GLenum dst)
{
    setBlending(enabled);
    State& s = record();
    // When blending is switched off the factors are ignored and the recorded ones stay, so
    // switching it on again with the same pair issues no glBlendFunc.
    if (!enabled || (s.blendSrc == src && s.blendDst == dst)) {
        return;
    }
    s.blendSrc = src;
    s.blendDst = dst;
    ++sIssuedCalls;
    glBlendFunc(src, dst);
}

void GraphicsGL::setTextureEnabled(bool enabled)
{
    State::Texture& unit = activeUnit();
    if (unit.enabled == enabled) {
        return;
    }
    unit.enabled = enabled;
    ++sIssuedCalls;
    if (enabled) {
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

void GraphicsGL::bindTexture(GLuint name)
{
    State::Texture& unit = activeUnit();
    if (unit.boundTexture == name) {
        return;
    }
    unit.boundTexture = name;
    ++sIssuedCalls;
    glBindTexture(GL_TEXTURE_2D, name);
}

void GraphicsGL::deleteTexture(GLuint name)
{
    // 0 is GL's default texture and cannot be deleted; 0xFFFFFFFF is also turned away. Neither
    // raises the counters.
    if (name == 0 || name == 0xFFFFFFFFu) {
        return;
    }
    ++sIssuedCalls;
    glDeleteTextures(1, &name);
    noteTextureContentChanged();
}

void GraphicsGL::setActiveTexture(int unit)
{
    // The unit counts from 0 and is not a GL_TEXTURE0 enum. It later indexes the per-unit records
    // without a range check, so it must lie inside those arrays.
    State& s = record();
    if (s.activeTexture == unit) {
        return;
    }
    sIssuedCalls += 2;
    glActiveTexture(GL_TEXTURE0 + unit);
    glClientActiveTexture(GL_TEXTURE0 + unit);
    s.activeTexture = unit;
}

void GraphicsGL::enableVertexClientState() { setClientState(record().vertexArrayEnabled, true, GL_VERTEX_ARRAY); }
void GraphicsGL::disableVertexClientState() { setClientState(record().vertexArrayEnabled, false, GL_VERTEX_ARRAY); }

void GraphicsGL::enableTextureClientState()
{
    setClientState(activeUnit().texCoordArrayEnabled, true, GL_TEXTURE_COORD_ARRAY);
}

void GraphicsGL::disableTextureClientState()
{
    setClientState(activeUnit().texCoordArrayEnabled, false, GL_TEXTURE_COORD_ARRAY);
}

void GraphicsGL::enableColorClientState()
{
    State& s = record();
    setClientState(s.colorArrayEnabled[s.activeTexture], true, GL_COLOR_ARRAY);
}

void GraphicsGL::disableColorClientState()
{
    State& s = record();
    setClientState(s.colorArrayEnabled[s.activeTexture], false, GL_COLOR_ARRAY);
}

void GraphicsGL::setViewport(int x, int y, int width, int height)
{
    State& s = record();
    if (s.viewportX == x && s.viewportY == y && s.viewportWidth == width && s.viewportHeight == height) {
        return;
    }
    s.viewportX = x;
    s.viewportY = y;
    s.viewportWidth = width;
    s.viewportHeight = height;
    ++sIssuedCalls;
    glViewport(x, y, width, height);
    Logger::printf("Ostra", Logger::SV_DEBUG, "viewport %d,%d %d,%d\n", x, y, width, height);
}

void GraphicsGL::bindFramebuffer(int framebuffer)
{
    State& s = record();
    if (s.framebuffer == framebuffer) {
        return;
    }
    // Reached just when the binding would change, so a platform without framebuffer objects may
    // still ask for the one already recorded.
    OSTRA_ASSERT(Platform::oes().bindFramebuffer != nullptr);
    s.framebuffer = framebuffer;
    ++sIssuedCalls;
    Platform::oes().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
}

void GraphicsGL::setTextureEnvironmentMode(VertexColorBlendMode mode)
{
    State::Texture& unit = activeUnit();
    if (unit.envMode == mode) {
        return;
    }
    unit.envMode = mode;
    // In add mode the colour is vertex plus texture, clamped at 1, while alpha is still
    // multiplied: red 0.25 and 0.5 give 0.75, alpha 0.5 and 0.5 give 0.25. The combiner settings
    // stay in GL after a return to modulate but have no effect there.
    if (mode == VCBM_ADD) {
        static GLenum const kCombine[11][2] = {
            {GL_TEXTURE_ENV_MODE, GL_COMBINE},      {GL_COMBINE_RGB, GL_ADD},
            {GL_SRC0_RGB, GL_PRIMARY_COLOR},        {GL_SRC1_RGB, GL_TEXTURE},
            {GL_OPERAND0_RGB, GL_SRC_COLOR},        {GL_OPERAND1_RGB, GL_SRC_COLOR},
            {GL_COMBINE_ALPHA, GL_MODULATE},        {GL_SRC0_ALPHA, GL_PRIMARY_COLOR},
            {GL_SRC1_ALPHA, GL_TEXTURE},            {GL_OPERAND0_ALPHA, GL_SRC_ALPHA},
            {GL_OPERAND1_ALPHA, GL_SRC_ALPHA},
        };
        for (auto const& pair : kCombine) {
            glTexEnvi(GL_TEXTURE_ENV, pair[0], static_cast<GLint>(pair[1]));
        }
        // Must equal the number of rows in kCombine.
        sIssuedCalls += 11;
    } else {
        // Modes other than VCBM_ADD all end up as plain modulate.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        ++sIssuedCalls;
    }
}

GLenum GraphicsGL::checkForError()
{
    // glGetError hands out one recorded error and clears it, so a caller that wants a clean slate
    // repeats this until it returns 0.
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) {
        return 0;
    }
    char const* name = "Unknown";
    switch (code) {
        case 0x500: name = "Invalid enum"; break;
        case 0x501: name = "Invalid value"; break;
        case 0x502: name = "Invalid operation"; break;
        case 0x503: name = "Stack overflow"; break;
        case 0x504: name = "Stack underflow"; break;
        case 0x505: name = "Out of memory"; break;
        default: break;
    }
    std::string row(90, '#');
    Logger::printf("Ostra", Logger::SV_DEBUG, "%s", row.c_str());
    Logger::printf("Ostra", Logger::SV_DEBUG, "OpenGL error: %s [%x]", name, code);
    Logger::printf("Ostra", Logger::SV_DEBUG, "%s", row.c_str());
    return code;
}

unsigned long GraphicsGL::getIssuedCallCount() { return sIssuedCalls; }

// Code that uploads or replaces pixels calls this; deleteTexture does so itself. A reader keeps
// the last number it saw and compares, since the value alone means nothing.
void noteTextureContentChanged() { ++sTextureContentGeneration; }

unsigned long textureContentGeneration() { return sTextureContentGeneration; }

}  // namespace Ostra
