// Ostra::Texture2D — a texture loaded from an image file through the
// FileManager and uploaded to GL.
//
// Loading: ".ostex" files (raw, magic "OSTX") and ".pvr" files (PVRTC) are read
// by the readers of TextureFormats.h; every other extension is decoded to RGBA8
// (stb_image), converted as the settings ask (grey, premultiplied alpha, 16-bit
// formats) and padded to power-of-two sizes. A missing file is replaced by
// "NO_TEX.png" of the same folder, uploaded under the texture's own file name.
// With the built-in (synchronous) file handlers the whole load, the upload and
// the load callback happen inside loadFromFile(). The load callback receives a
// std::string* holding the file name.
//
// A GL without PVRTC (Mesa) refuses a ".pvr" upload: the GL error is logged
// and the texture keeps its name with nothing usable in it.
//
// Owns its GL texture (deleted with the object, through GraphicsGL).
// Main thread only.
#pragma once

#include "Ostra/Graphics/Textures/Texture.h"

namespace Ostra {

class Texture2D : public Texture {
public:
    ~Texture2D() override;

    // Starts loading: keeps callback and policy and reads the file.
    void loadFromFile(SharedPtr<Callback> callback, FileManager::PlatformPolicy policy);
    // Reads fileName_ with {"init_tex": 1, "keep_buffer": 0} into _fileLoaded.
    void initFromFileName();

    // Deletes the GL texture and loads again; the pixel copy stays as it was.
    void reload(SharedPtr<Callback> callback, FileManager::PlatformPolicy policy) override;

    // Replaces the pixel copy (same length required, asserted) and uploads it
    // whole as RGBA8. Logged and refused for a PVR texture.
    void setData(SharedPtr<std::vector<Color>> data) override;
    // Copies the rectangle into the pixel copy and uploads the whole copy. A
    // rectangle must end before the texture's last column (it may end on the
    // last row); one that does not fit that or the source, or a missing pixel
    // copy, is logged and refused.
    void setData(SharedPtr<std::vector<Color>> data, int s_x, int s_y, int d_x, int d_y, int width, int height,
                 int s_width) override;

    // Pushes filters and wraps (binds the texture); nothing while unloaded.
    void _applySettings() override;

    // width x height colours: opaque black, then overwritten by width x height
    // x 4 bytes of `pixels` (RGBA8, rows from the top).
    static SharedPtr<std::vector<Color>> bufferFromImageData(unsigned char const* pixels, int width, int height);

    // 0 a decoded image, 1 a PVR file, 2 an OSTX file (from the last file read).
    int getSourceFormat() const { return sourceFormat_; }

    // The file manager's answer; public only so a member callback can reach it.
    void _fileLoaded(void* data);

protected:
    void _getData(SharedPtr<Callback> callback) override;

private:
    friend SharedPtr<Texture2D> createTexture2D(std::string const& fileName);
    friend SharedPtr<Texture2D> createTexture2D(std::string const& fileName, TextureSettings settings);

    Texture2D(std::string const& fileName, TextureSettings const& settings);

    void _uploadWholeBuffer();

    SharedPtr<Callback> dataCallback_;
    SharedPtr<Callback> loadCallback_;
    FileManager::PlatformPolicy platformPolicy_;
    int sourceFormat_;
};

// A new, unloaded texture for `fileName` with default settings (count 1).
SharedPtr<Texture2D> createTexture2D(std::string const& fileName);
// The same with the given settings.
SharedPtr<Texture2D> createTexture2D(std::string const& fileName, TextureSettings settings);

}  // namespace Ostra
