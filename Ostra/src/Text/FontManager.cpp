/*
 * Keeps fonts by name and gives each one its page textures once its description has loaded.
 * addFont registers the font before loading starts, so getFont can hand out one whose tables are
 * still empty. When loading succeeds, the font calls back into _fontLoaded, which requests the
 * textures.
 */
#include "Ostra/Text/FontManager.h"

#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Utilities/Logger.h"

namespace Ostra {

FontManager* FontManager::getInstancePtr()
{
    static FontManager* instance = new FontManager();
    return instance;
}

BitmapFont* FontManager::getFont(std::string const& name)
{
    auto it = mFonts.find(name);
    return it == mFonts.end() ? nullptr : it->second;
}

void FontManager::addFont(std::string const& name, std::string const& fontFile)
{
    auto it = mFonts.find(name);
    if (it != mFonts.end()) {
        // Game code may still hold the old font: it is never deleted.
        mReplacedFonts.push_back(it->second);
    }
    BitmapFont* font = new BitmapFont();
    mFonts[name] = font;
    font->load(fontFile, makeCallback(this, &FontManager::_fontLoaded));
}

void FontManager::reloadFont(std::string const& name, std::string const& fontFile)
{
    auto it = mFonts.find(name);
    if (it == mFonts.end()) {
        addFont(name, fontFile);
        return;
    }
    // Emptied and refilled in place, so pointers to this font stay valid across the reload.
    it->second->clear();
    it->second->load(fontFile, makeCallback(this, &FontManager::_fontLoaded));
}

void FontManager::removeAllFonts()
{
    for (auto& entry : mFonts) {
        delete entry.second;
    }
    mFonts.clear();
}

void FontManager::_fontLoaded(void* data)
{
    BitmapFont* font = *static_cast<BitmapFont**>(data);
    // The order must be kept, since a glyph's page number is a position in mPageTextures.
    for (std::string const& page : font->mPageFiles) {
        std::string path = mFontTexturePath + page;
        Logger::printf("Ostra", Logger::SV_DEBUG, "BitmapFont texture Filename: [%s]\n", path.c_str());
        font->mPageTextures.push_back(
            TextureManager::getManager()->getTexture(path, SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false));
    }
}

}  // namespace Ostra
