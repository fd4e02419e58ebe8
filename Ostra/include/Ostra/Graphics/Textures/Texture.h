// Ostra::Texture — the engine's handle on one GL texture and what is known
// about it: the file it comes from, its settings, its allocated size, the part
// of it that holds the picture, and optionally a CPU copy of its pixels.
//
// Three kinds share this base: Texture2D (an image file, Texture2D.h),
// Subtexture (a rectangle of another texture, an atlas frame, Subtexture.h) and
// RenderTexture2D (an offscreen target drawn into). Textures are always
// held through SharedPtr<Texture>; test getType() before casting down with
// static_pointer_cast. The texture manager creates and caches them.
//
// Failures (missing or undecodable files, unsupported requests) are logged and
// leave the texture without a GL texture (getName() == NO_TEXTURE); nothing is
// reported to the caller and a load callback is simply never called.
// Main thread (the GL thread) only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/TextureSettings.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <GLES/gl.h>

#include <string>
#include <vector>

namespace Ostra {

// getName() of a texture with nothing uploaded.
constexpr GLuint NO_TEXTURE = 0xFFFFFFFFu;

enum TextureType : int {
    TT_TEXTURE_2D = 0,
    TT_SUBTEXTURE = 1,
    TT_RENDER_TEXTURE_2D = 2,
};

// Where a subtexture sits in its parent.
struct TextureData {
    unsigned width = 0;   // subtexture size in pixels
    unsigned height = 0;
    Vector2 maxUV;        // texture coordinates of its lower-right corner in the parent
    Vector2 minUV;        // of its upper-left corner
    Vector2 offset;       // trim offset inside the untrimmed frame, pixels
    unsigned flags = 0;   // 2 for image-list entries; not interpreted
};

class Texture;

// What a data callback receives (as the void* of Callback::invoke); valid
// during the call only.
struct TextureDataCallbackParameters {
    Texture* texture;
    SharedPtr<std::vector<Color>> data;  // may be empty
};

class Texture {
public:
    virtual ~Texture();

    // Replace the whole pixel buffer and upload it; base: nothing.
    virtual void setData(SharedPtr<std::vector<Color>> data);
    // Copy a width x height rectangle from `data` (rows of s_width colours,
    // starting at s_x, s_y) to d_x, d_y of the pixel buffer and upload; base: nothing.
    virtual void setData(SharedPtr<std::vector<Color>> data, int s_x, int s_y, int d_x, int d_y, int width,
                         int height, int s_width);
    // No kind writes files; base: nothing.
    virtual void writeToFile(std::string path);
    // Read the file again; base: nothing.
    virtual void reload(SharedPtr<Callback> callback, FileManager::PlatformPolicy policy);
    // Forget the GL objects after the context was lost, without GL calls.
    virtual void invalidate();

    // Asks for the pixels; the callback receives a TextureDataCallbackParameters*
    // (at once, or after the file is read again, or never when the kind cannot).
    void getData(SharedPtr<Callback> callback) { _getData(callback); }
    // Copies every field of `settings` and pushes the GL parameters.
    void setSettings(TextureSettings const& settings);

    std::string const& getFileName() const { return fileName_; }
    TextureSettings const& getSettings() const { return settings_; }
    GLuint getName() const { return name_; }
    bool isLoaded() const { return name_ != NO_TEXTURE; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    Vector2 getMaxUV() const { return maxUV_; }
    Vector2 getMinUV() const { return minUV_; }
    Vector2 getContentSize() const { return contentSize_; }
    Vector2 getOffset() const { return offset_; }
    unsigned getFlags() const { return flags_; }
    SharedPtr<std::vector<Color>> getImageBuffer() const { return imageBuffer_; }
    TextureType getType() const { return type_; }

    // Pushes the GL parameters of the settings to the GL texture; base: nothing.
    virtual void _applySettings();

protected:
    Texture(std::string const& fileName, TextureSettings const& settings, TextureType type);
    Texture(Texture const&) = delete;
    Texture& operator=(Texture const&) = delete;

    // Base: calls back at once with {this, imageBuffer_}.
    virtual void _getData(SharedPtr<Callback> callback);

    std::string fileName_;
    TextureSettings settings_;
    GLuint name_;
    int width_;
    int height_;
    Vector2 maxUV_;
    Vector2 minUV_;
    Vector2 contentSize_;
    Vector2 offset_;
    unsigned flags_;
    SharedPtr<std::vector<Color>> imageBuffer_;
    TextureType type_;
};

}  // namespace Ostra
