// Ostra::TextureManager — the process-wide cache through which every texture
// is obtained: one SharedPtr<Texture> per file name, created on the first
// request and handed out again afterwards.
//
// It also
//  - keeps TextureSettings per file name without extension, read from
//    texture-settings XML (root "TextureSettings", "Texture" children), and
//    applies changed settings to loaded textures (reload, or GL parameters);
//  - loads image lists (XML root "ImageList"): one atlas texture cut into named
//    rectangles that become Subtextures in the same cache; the atlas itself is
//    loaded only when one of its subtextures is first asked for;
//  - on a memory warning, drops the textures that only the cache still holds.
//
// Cache key: a name whose extension is not ".png", ".jpg" or ".pvr" is looked
// up as name-without-extension + "." + uncompressedExt when its settings name
// one (so /T/sky.ostex may load /T/sky.png).
//
// Callbacks: getTexture's callback gets a std::string* (the cache name);
// loadTextureAtlas's gets a TextureAtlasCallbackParameters*. With the built-in
// file handlers they run inside the call. Textures handed out are never null.
// The manager is created on first use and never destroyed. Main thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Graphics/Textures/TextureSettings.h"
#include "Ostra/IO/FileManager.h"

#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace Ostra {

// What an image-list callback receives; valid during the call only.
struct TextureAtlasCallbackParameters {
    std::string atlasName;      // the image-list file name as the caller gave it
    SharedPtr<Texture> texture;  // the atlas texture; EMPTY when the list could not be loaded
};

class TextureManager {
public:
    struct SubTexInfo {
        std::string texName;  // the subtexture's cache name
        TextureData data;
    };

    static TextureManager* getManager();

    // For tests only: empties every table (cache, settings, atlases, waiting
    // callbacks) and clears ignoreMemoryWarning. Textures still held elsewhere
    // live on.
    static void resetForTests();

    // The cached texture for `fileName`, created (and loaded unless deferLoad)
    // on first use; refreshed when its settings changed. Never empty. The
    // callback gets the cache name once the texture is uploaded (at once when
    // cached or deferred).
    SharedPtr<Texture> getTexture(std::string const& fileName, SharedPtr<Callback> callback,
                                  FileManager::PlatformPolicy policy, bool deferLoad);

    // Reads `fileName` now and decodes it on a worker thread, so that a later
    // getTexture of the same unchanged file only uploads it. Nothing happens
    // when the texture is already loaded or its decoding already started.
    void decodeAhead(std::string const& fileName);

    // Loads (uploads) up to `most` textures whose decoding ahead has
    // finished, in name order, never waiting for one still being decoded, so
    // that the screen drawing with them later finds them loaded; for the idle
    // frames of a screen shown before it. Returns how many it loaded.
    int uploadDecodedAhead(int most);

    // Marks `fileName` (extension ignored) to stay in memory, cached or not:
    // the mild warning each leaving screen sends keeps it from then on, so the
    // next screen that draws with it finds it loaded.
    void keepResident(std::string const& fileName);

    // Drops the cache's reference; other holders keep theirs.
    void clearTexture(std::string fileName);

    // Replaces a cached texture by a freshly loaded one (default settings); a
    // subtexture re-attaches to its parent instead. A name not cached is logged
    // and ignored.
    void reloadTextureFromDisk(std::string const& fileName, SharedPtr<Callback> callback);

    // Reads a texture-settings file and stores (and applies) its entries.
    void loadTextureSettings(std::string const& path);

    // Stores settings for `fileName` (extension ignored) and refreshes a cached
    // .png/.jpg/.pvr texture of that name (reload when reloadNeeded).
    void setTextureSettings(std::string const& fileName, TextureSettings settings);

    // Loads an image list once; the callback gets {imageListFile, atlas texture}
    // when the list is in (at once when already loaded). When the list cannot be
    // read or has no "ImageList" root (or lacks "file" or a readable "imgSize"),
    // every waiting callback gets an empty texture and the list may be asked for
    // again later.
    void loadTextureAtlas(std::string const& imageListFile, SharedPtr<Callback> callback);
    // Drops the atlas texture and its subtextures from the cache; false when the
    // list is not loaded.
    bool unloadTextureAtlas(std::string const& imageListFile);
    // unloadTextureAtlas, then loadTextureAtlas (platform tag stripped).
    void reloadTextureAtlas(std::string const& imageListFile, SharedPtr<Callback> callback);

    // Drops every cached texture that only the cache holds (subtextures first
    // let go of their parents); stayInMemory textures stay unless
    // includeStayInMemory. Then GraphicsGL's record takes both units as
    // holding no texture and unit 0 as active, without GL calls. With
    // includeStayInMemory, pictures decoded ahead are dropped too.
    void memoryWarning(bool includeStayInMemory);

    // Look-ups without side effects, for tools and tests.
    SharedPtr<Texture> findCachedTexture(std::string const& key) const;
    size_t getCacheCount() const { return mTextures.size(); }
    std::vector<std::string> getCachedKeys() const;
    // The stored settings for `fileName` without extension; false when none.
    bool getTextureSettings(std::string const& fileName, TextureSettings& out) const;
    bool isAtlasLoaded(std::string const& imageListFile) const;

    // The key getTexture uses for `fileName` (the uncompressed-extension rule).
    std::string cacheKey(std::string const& fileName) const;

    static std::string const mSupportedExtensions[3];  // ".png", ".jpg", ".pvr"

    bool ignoreMemoryWarning;

    // File manager answers; public only so member callbacks can reach them.
    void _loadedTextureSettings(void* data);
    void _loadedTextureAtlas(void* data);
    void _loadAtlasGotTexture(void* data);
    void _readForDecodeAhead(void* data);

private:
    TextureManager();
    TextureManager(TextureManager const&) = delete;
    TextureManager& operator=(TextureManager const&) = delete;

    // False (nothing created) when the root lacks what the format requires.
    bool _loadImageList(xmlNode* root, std::string const& imageListFile);
    // Hands every callback waiting for the image list the atlas (null: the
    // load failed), each once; callbacks added meanwhile wait for the next answer.
    void _answerAtlasCallbacks(std::string const& imageListFile, SharedPtr<Texture> const& atlas);
    void _unloadTextureAndSubTextures(std::string const& textureFile);
    void _clearSubtextureParents();
    void _removeUnusedTextures(bool includeStayInMemory);
    void _reattachSiblings(std::string const& parentName);

    std::map<std::string, SharedPtr<Texture>> mTextures;
    std::map<std::string, TextureSettings> mTextureSettings;
    std::map<std::string, std::string> mDecodingAhead;  // cache key -> the path its read found
    std::map<std::string, std::vector<SubTexInfo>> mSubTexInfos;
    std::map<std::string, std::string> mLoadedAtlases;
    std::map<std::string, std::string> mAtlasForTexture;
    std::multimap<std::string, SharedPtr<Callback>> mAtlasCallbacks;
};

}  // namespace Ostra
