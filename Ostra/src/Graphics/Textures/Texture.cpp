/*
 * Holds the state that textures share and gives harmless defaults for the operations a kind of
 * texture may not support. A new texture has no GL name and no size until a derived class fills
 * them in.
 */
#include "Ostra/Graphics/Textures/Texture.h"

#include "Ostra/Utilities/Logger.h"

namespace Ostra {

void TextureSettings::debugLog() const
{
    Logger::printf("Ostra", Logger::SV_DEBUG,
                   "pA[%d] grey[%d] aS[%f] minF[%d] magF[%d] wrapU[%d] wrapV[%d] colorspace[%d] stayInMem[%d]",
                   premultiplyAlpha, greyscale, static_cast<double>(alphaScale), static_cast<int>(minFilter),
                   static_cast<int>(magFilter), static_cast<int>(wrapU), static_cast<int>(wrapV),
                   static_cast<int>(colorspace), stayInMemory);
}

Texture::Texture(std::string const& fileName, TextureSettings const& settings, TextureType type)
    : fileName_(fileName),
      settings_(settings),
      name_(NO_TEXTURE),
      width_(0),
      height_(0),
      flags_(0),
      type_(type)
{
}

Texture::~Texture() {}

void Texture::setData(SharedPtr<std::vector<Color>>) {}

void Texture::setData(SharedPtr<std::vector<Color>>, int, int, int, int, int, int, int) {}

void Texture::writeToFile(std::string) {}

void Texture::reload(SharedPtr<Callback>, FileManager::PlatformPolicy) {}

// Forgets the name without a GL delete. Texture2D's destructor and reload then skip their delete
// too.
void Texture::invalidate() { name_ = NO_TEXTURE; }

void Texture::setSettings(TextureSettings const& settings)
{
    // Stored first, because Texture2D's _applySettings reads settings_.
    settings_ = settings;
    _applySettings();
}

void Texture::_applySettings() {}

void Texture::_getData(SharedPtr<Callback> callback)
{
    if (callback.get()) {
        // Lives on the stack, so the callback must not keep the pointer. The buffer handle in it
        // may be empty.
        TextureDataCallbackParameters parameters{this, imageBuffer_};
        callback->invoke(&parameters);
    }
}

}  // namespace Ostra
