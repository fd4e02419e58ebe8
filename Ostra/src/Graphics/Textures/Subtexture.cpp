/*
 * Presents a region of a parent texture as a texture with its own size, UV corners and offset but
 * the parent's GL name. The parent can be dropped with releaseParent and fetched again with
 * reloadParent; name_ is a copy, so both update it along with parent_.
 */
#include "Ostra/Graphics/Textures/Subtexture.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Utilities/Assert.h"

namespace Ostra {

Subtexture::Subtexture(std::string const& name, SharedPtr<Texture> parent, TextureData const& data)
    : Texture(name, TextureSettings(), TT_SUBTEXTURE), parent_(parent)
{
    OSTRA_ASSERT(parent.get() != nullptr);
    // Kept apart from parent_ because reloadParent needs the file name after releaseParent has
    // dropped the handle.
    parentName_ = parent->getFileName();
    width_ = static_cast<int>(data.width);
    height_ = static_cast<int>(data.height);
    maxUV_ = data.maxUV;
    minUV_ = data.minUV;
    offset_ = data.offset;
    flags_ = data.flags;
    contentSize_ = Vector2(static_cast<float>(data.width), static_cast<float>(data.height));
    name_ = parent->getName();
}

// Deletes no GL texture: name_ belongs to the parent.
Subtexture::~Subtexture() {}

void Subtexture::setData(SharedPtr<std::vector<Color>>)
{
    assertionFailed("a subtexture has no pixel buffer of its own", __FILE__, __LINE__);
}

void Subtexture::writeToFile(std::string)
{
    assertionFailed("a subtexture cannot be written to a file", __FILE__, __LINE__);
}

void Subtexture::reloadParent(SharedPtr<Callback> callback)
{
    parent_ = TextureManager::getManager()->getTexture(parentName_, callback, FileManager::PP_USE_TAGS, false);
    name_ = parent_->getName();
}

// Also true for a parent that exists but has no GL texture, as after invalidate.
bool Subtexture::parentNotLoaded() const { return !parent_.get() || parent_->getName() == NO_TEXTURE; }

void Subtexture::releaseParent()
{
    parent_ = SharedPtr<Texture>();
    name_ = NO_TEXTURE;
}

SharedPtr<Subtexture> createSubtexture(std::string name, SharedPtr<Texture> parent, TextureData const& data)
{
    return SharedPtr<Subtexture>(new Subtexture(name, parent, data));
}

}  // namespace Ostra
