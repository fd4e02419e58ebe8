/*
 * Decodes picture files to RGBA pixels ahead of use, so that the texture code can skip the
 * decoding when it needs them. start gives mDecoder a path and the file's bytes, and decode turns
 * them into an Image. take asks for the result with the path and bytes of the file being loaded;
 * on false the caller has to decode the file itself, as Texture2D does.
 */
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"

#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/Utilities/Logger.h"

#include <memory>
#include <utility>

namespace Ostra {

namespace {

// Runs on the worker with bytes nobody else touches meanwhile.
std::unique_ptr<ImageDecodeAhead::Image> decode(std::vector<unsigned char> const& bytes)
{
    int w = 0, h = 0;
    DecodedPixels pixels = decodePictureFile(bytes.data(), bytes.size(), w, h);
    if (!pixels) {
        return nullptr;
    }
    std::unique_ptr<ImageDecodeAhead::Image> image(new ImageDecodeAhead::Image);
    image->width = w;
    image->height = h;
    // Four bytes per pixel: a 3 by 2 picture copies 24. The cast makes the whole product size_t,
    // so it is not computed in int.
    image->rgba.assign(pixels.get(), pixels.get() + static_cast<size_t>(w) * h * 4);
    return image;
}

}  // namespace

ImageDecodeAhead& ImageDecodeAhead::instance()
{
    static ImageDecodeAhead sInstance;
    return sInstance;
}

ImageDecodeAhead::ImageDecodeAhead() : mDecoder(&decode) {}

void ImageDecodeAhead::start(std::string const& path, unsigned char const* bytes, size_t size)
{
    mDecoder.start(path, bytes, size);
}

bool ImageDecodeAhead::holds(std::string const& path) const { return mDecoder.holds(path); }

bool ImageDecodeAhead::ready(std::string const& path) const { return mDecoder.ready(path); }

bool ImageDecodeAhead::take(std::string const& path, unsigned char const* bytes, size_t size, Image& out)
{
    std::unique_ptr<Image> image = mDecoder.take(path, bytes, size);
    // out stays untouched here, so a caller that passed an empty Image can still tell by its empty
    // rgba.
    if (!image) {
        return false;
    }
    out = std::move(*image);
    Logger::printf("Ostra", Logger::SV_DEBUG, "picture '%s' was decoded ahead\n", path.c_str());
    return true;
}

void ImageDecodeAhead::finishQueued() { mDecoder.finishQueued(); }

void ImageDecodeAhead::clear() { mDecoder.clear(); }

bool ImageDecodeAhead::runWhileIdle(std::function<void()> task) { return mDecoder.runWhileIdle(std::move(task)); }

}  // namespace Ostra
