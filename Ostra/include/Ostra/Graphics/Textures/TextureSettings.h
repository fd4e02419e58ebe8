// Ostra::TextureSettings — the options a texture is loaded and sampled with.
//
// A plain value, copied whole wherever it goes. The texture manager keeps one
// per file name (without extension), filled from the texture-settings file, and
// hands a copy to each texture it creates. Pixel options (premultiplyAlpha,
// greyscale, alphaScale, colorspace) act only while a file is decoded, so
// changing them needs a reload; the GL parameters (filters, wraps) are pushed
// again by Texture::setSettings().
#pragma once

#include <GLES/gl.h>

#include <string>

namespace Ostra {

// The pixel format a texture has in GL memory.
enum TextureInMemoryColorspace : int {
    TIMC_R8G8B8A8 = 0,  // GL_RGBA, GL_UNSIGNED_BYTE
    TIMC_R5G6B5 = 1,    // GL_RGB, GL_UNSIGNED_SHORT_5_6_5
    TIMC_R5G5B5A1 = 2,  // GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1
    TIMC_R4G4B4A4 = 3,  // GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4
};

struct TextureSettings {
    bool reloadNeeded = false;    // changed so that the file must be read again
    bool applyNeeded = false;     // changed so that only the GL parameters must be set again
    bool stayInMemory = false;    // survives a memory warning that does not ask for everything
    bool premultiplyAlpha = false;  // colour times alpha while decoding
    bool greyscale = false;         // turn the decoded image grey
    float alphaScale = 1.0f;        // extra alpha factor, only with premultiplyAlpha
    TextureInMemoryColorspace colorspace = TIMC_R8G8B8A8;
    GLenum minFilter = GL_LINEAR;
    GLenum magFilter = GL_LINEAR;
    GLenum wrapU = GL_CLAMP_TO_EDGE;
    GLenum wrapV = GL_CLAMP_TO_EDGE;
    std::string uncompressedExt;  // extension (no dot) to load instead of an unsupported one

    // One DEBUG line under "Ostra" with the pixel and GL options.
    void debugLog() const;
};

}  // namespace Ostra
