// Ostra::FontManager — the process-wide owner of the bitmap fonts, by name.
//
// Game code sets mFontTexturePath (the folder of the page textures, e.g.
// "/Tarrow/Fonts/") and adds each font by name and file; the manager loads the
// font and then its page textures through the TextureManager. With the built-in
// file sources a font is complete when addFont returns.
//
// Ownership: the manager owns every font and hands out plain pointers, valid
// until removeAllFonts (game code fetches them again by name afterwards); a
// font replaced under its name is kept, never deleted.
// Created on first use, never destroyed. Main thread only.
#pragma once

#include "Ostra/Text/BitmapFont.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class FontManager {
public:
    // The singleton, created on first use.
    static FontManager* getInstancePtr();

    // The font added under `name`, or null.
    BitmapFont* getFont(std::string const& name);

    // Makes a font, stores it under `name` and loads `fontFile`; its pages are
    // fetched from mFontTexturePath + each page file name once the file is read.
    // A font already stored under the name is replaced; the old one is never
    // deleted (its holders' pointers stay valid). A missing or malformed file
    // leaves an empty font.
    void addFont(std::string const& name, std::string const& fontFile);

    // Loads `fontFile` into the font stored under `name`, in place: every
    // pointer handed out for that name stays valid and shows the new face.
    // Without such a font it is addFont.
    void reloadFont(std::string const& name, std::string const& fontFile);

    // Deletes every font stored by name (before loading the fonts of another
    // language); their pointers become invalid.
    void removeAllFonts();

    // Loaded callback of addFont: `data` is a BitmapFont** to the loaded font.
    void _fontLoaded(void* data);

    std::string mFontTexturePath;

private:
    FontManager() {}
    FontManager(FontManager const&) = delete;
    FontManager& operator=(FontManager const&) = delete;

    std::map<std::string, BitmapFont*> mFonts;
    std::vector<BitmapFont*> mReplacedFonts;  // replaced by addFont; kept, never deleted
};

}  // namespace Ostra
