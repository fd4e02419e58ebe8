// Ostra::Subtexture — a named rectangle of another texture (a frame of an
// atlas). It owns no GL texture: getName() is a copy of the parent's GL name,
// taken when it is built and by reloadParent(), so it is stale while the parent
// is unloaded. The texture manager decides when to re-attach it.
//
// getWidth()/getHeight() are its own size in pixels; getMinUV()/getMaxUV() its
// corners in the parent's texture coordinates. Main thread only.
#pragma once

#include "Ostra/Graphics/Textures/Texture.h"

namespace Ostra {

class Subtexture : public Texture {
public:
    ~Subtexture() override;

    // Not supported on a subtexture: a programming error (asserted).
    void setData(SharedPtr<std::vector<Color>> data) override;
    void writeToFile(std::string path) override;

    // parent = TextureManager::getTexture(parent file, callback, PP_USE_TAGS,
    // false); then copies the parent's GL name.
    void reloadParent(SharedPtr<Callback> callback);
    // True when there is no parent or the parent has nothing uploaded.
    bool parentNotLoaded() const;
    // Drops the parent reference and forgets the GL name, so an idle subtexture
    // does not keep its atlas loaded.
    void releaseParent();

    SharedPtr<Texture> getParent() const { return parent_; }
    std::string const& getParentName() const { return parentName_; }

private:
    friend SharedPtr<Subtexture> createSubtexture(std::string name, SharedPtr<Texture> parent,
                                                  TextureData const& data);

    Subtexture(std::string const& name, SharedPtr<Texture> parent, TextureData const& data);

    SharedPtr<Texture> parent_;
    std::string parentName_;
};

// A subtexture named `name` of `parent` (which must not be empty, asserted)
// placed by `data` (count 1).
SharedPtr<Subtexture> createSubtexture(std::string name, SharedPtr<Texture> parent, TextureData const& data);

}  // namespace Ostra
