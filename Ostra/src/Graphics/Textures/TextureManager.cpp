/*
 * Hands out shared textures from a cache keyed by file name, and cuts atlases into subtextures
 * described by XML image lists. getTexture is the hub: it creates or finds a texture, loads it
 * unless told to defer, and carries out reloads or setting changes left pending in
 * mTextureSettings, which is keyed by name without extension. An image list goes from
 * loadTextureAtlas through its read callback and _loadImageList to _loadAtlasGotTexture, which
 * fills the cache and answers the waiting callers. memoryWarning later drops textures that only
 * the cache still holds; subtextures stay and re-attach to their atlas on the next request.
 */
#include "Ostra/Graphics/Textures/TextureManager.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"
#include "Ostra/Graphics/Textures/Subtexture.h"
#include "Ostra/Graphics/Textures/Texture2D.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <climits>
#include <cstdio>

namespace Ostra {

// The order matters to setTextureSettings, which takes the first extension found in the cache.
// Each entry includes its dot.
std::string const TextureManager::mSupportedExtensions[3] = {".png", ".jpg", ".pvr"};

namespace {

// Null until the first getManager call. resetForTests empties the manager instead of replacing it,
// so pointers and callbacks bound to it stay valid.
TextureManager* sManager = nullptr;

using XML::isElement;

// Reads up to `count` floats ("%f %f ..."); returns how many were read.
int readFloats(std::string const& text, float* values, int count)
{
    // Any count but 2 reads four values, so the array must have room for them. sscanf can return
    // EOF (negative) on empty text, so callers compare with the exact count.
    if (count == 2) {
        return std::sscanf(text.c_str(), "%f %f", &values[0], &values[1]);
    }
    return std::sscanf(text.c_str(), "%f %f %f %f", &values[0], &values[1], &values[2], &values[3]);
}

// Truncates a pixel size from a file; values an unsigned cannot hold (negative,
// NaN, 2^32 and above), whose conversion is undefined, are pinned to its ends.
unsigned toPixels(float value)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 4294967296.0f ? UINT_MAX : static_cast<unsigned>(value);
}

// Ignores case and leaves out untouched when the word is unknown. Magnification passes mipmapsToo
// as false because GL accepts only nearest and linear there.
bool lookUpFilter(std::string const& word, GLenum& out, bool mipmapsToo)
{
    static struct {
        char const* name;
        GLenum filter;
        bool mipmap;
    } const kFilters[] = {
        {"nearest", GL_NEAREST, false},
        {"linear", GL_LINEAR, false},
        {"nearest_mipmap_nearest", GL_NEAREST_MIPMAP_NEAREST, true},
        {"linear_mipmap_nearest", GL_LINEAR_MIPMAP_NEAREST, true},
        {"nearest_mipmap_linear", GL_NEAREST_MIPMAP_LINEAR, true},
        {"linear_mipmap_linear", GL_LINEAR_MIPMAP_LINEAR, true},
    };
    std::string lower = StringHelper::toLower(word);
    for (auto const& f : kFilters) {
        if ((mipmapsToo || !f.mipmap) && lower == f.name) {
            out = f.filter;
            return true;
        }
    }
    return false;
}

// As with filters, an unknown word leaves out unchanged, so the setting keeps its default.
bool lookUpWrap(std::string const& word, GLenum& out)
{
    std::string lower = StringHelper::toLower(word);
    if (lower == "clamp" || lower == "clamp_to_edge") {
        out = GL_CLAMP_TO_EDGE;
        return true;
    }
    if (lower == "repeat") {
        out = GL_REPEAT;
        return true;
    }
    return false;
}

// Unlike the two lookups above, an unknown word is not reported: it gives R8G8B8A8.
TextureInMemoryColorspace lookUpColorspace(std::string const& word)
{
    std::string lower = StringHelper::toLower(word);
    if (lower == "r5g6b5" || lower == "rgb565") {
        return TIMC_R5G6B5;
    }
    if (lower == "r5g5b5a1" || lower == "rgba5551") {
        return TIMC_R5G5B5A1;
    }
    if (lower == "r4g4b4a4" || lower == "rgba4444") {
        return TIMC_R4G4B4A4;
    }
    return TIMC_R8G8B8A8;
}

}  // namespace

TextureManager::TextureManager() : ignoreMemoryWarning(false) {}

TextureManager* TextureManager::getManager()
{
    if (!sManager) {
        sManager = new TextureManager();
    }
    return sManager;
}

void TextureManager::resetForTests()
{
    TextureManager* m = getManager();
    m->mTextures.clear();
    m->mTextureSettings.clear();
    m->mSubTexInfos.clear();
    m->mLoadedAtlases.clear();
    m->mAtlasForTexture.clear();
    m->mAtlasCallbacks.clear();
    m->ignoreMemoryWarning = false;
    // The decoder and mDecodingAhead are emptied together, since the map's values name entries
    // held by the decoder.
    ImageDecodeAhead::instance().clear();
    m->mDecodingAhead.clear();
}

// Gives the name a texture is cached under. A supported extension is kept; otherwise the settings
// may supply one, so with uncompressedExt "png" the name "ui/a.tga" becomes "ui/a.png". The
// setting is written without a dot, which is added here.
std::string TextureManager::cacheKey(std::string const& fileName) const
{
    std::string extension = StringHelper::getExtension(fileName);
    for (std::string const& supported : mSupportedExtensions) {
        if (extension == supported) {
            return fileName;
        }
    }
    std::string base = StringHelper::removeExtension(fileName);
    auto it = mTextureSettings.find(base);
    if (it != mTextureSettings.end() && !it->second.uncompressedExt.empty()) {
        return base + "." + it->second.uncompressedExt;
    }
    return fileName;
}

// First step of three: this starts the read, _readForDecodeAhead passes the bytes to the decoder,
// and uploadDecodedAhead creates the texture. PVR files are skipped because their data goes to GL
// still compressed.
void TextureManager::decodeAhead(std::string const& fileName)
{
    std::string const key = cacheKey(fileName);
    // An image list caches its atlas before loading it (on first use); such a
    // texture still has its decoding ahead of it.
    auto cached = mTextures.find(key);
    if ((cached != mTextures.end() && cached->second->isLoaded()) || ImageDecodeAhead::instance().holds(key) ||
        StringHelper::getExtension(key) == ".pvr") {
        return;
    }
    // The same read a Texture2D makes, so the found file (and its key) agree.
    PropertyList asked;
    // The key travels with the read because the path that is found may differ from the name asked
    // for, and both are needed afterwards.
    asked.setValueForKey("key", Property(key));
    FileManager::getInstancePtr()->readFile(key, makeCallback(this, &TextureManager::_readForDecodeAhead), asked,
                                            FileManager::PP_USE_TAGS);
}

// Creates at most `most` textures, so a caller can spread the uploads: with three ready and a
// limit of 1, successive calls return 1, 1, 1 and 0. Entries still decoding stay for a later call.
int TextureManager::uploadDecodedAhead(int most)
{
    int uploaded = 0;
    ImageDecodeAhead const& decoder = ImageDecodeAhead::instance();
    for (auto ahead = mDecodingAhead.begin(); ahead != mDecodingAhead.end() && uploaded < most;) {
        if (!decoder.holds(ahead->second)) {
            ahead = mDecodingAhead.erase(ahead);  // taken by its texture, or dropped
            continue;
        }
        if (!decoder.ready(ahead->second)) {
            ++ahead;
            continue;
        }
        // The texture's own read takes the pixels (when the file is unchanged).
        std::string const key = ahead->first;
        // The key was copied first because this erase destroys the entry it came from.
        ahead = mDecodingAhead.erase(ahead);
        getTexture(key, SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
        ++uploaded;
    }
    return uploaded;
}

// Writes the flag in two places: the stored settings serve textures created later, while
// _removeUnusedTextures looks at the copy inside each cached texture.
void TextureManager::keepResident(std::string const& fileName)
{
    std::string const base = StringHelper::removeExtension(fileName);
    mTextureSettings[base].stayInMemory = true;
    for (std::string const& extension : mSupportedExtensions) {
        auto cached = mTextures.find(base + extension);
        if (cached != mTextures.end() && !cached->second->getSettings().stayInMemory) {
            // Staying in memory changes neither pixels nor sampling, so no reload or
            // _applySettings follows.
            TextureSettings settings = cached->second->getSettings();
            settings.stayInMemory = true;
            cached->second->setSettings(settings);
        }
    }
}

// Owns the read's buffer: it frees it after starting the decoder and nulls the pointer so that the
// record does not keep a dangling one.
void TextureManager::_readForDecodeAhead(void* data)
{
    auto* record = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (!record || !record->buffer) {
        return;  // the texture's own read reports what is missing
    }
    // The buffer is deleted right after this call, so start must not rely on it once it has
    // returned.
    ImageDecodeAhead::instance().start(record->path, reinterpret_cast<unsigned char const*>(record->buffer),
                                       record->length);
    mDecodingAhead[record->userData.stringForKey("key")] = record->path;
    delete[] record->buffer;
    record->buffer = nullptr;
}

// Looks up the exact key, without cacheKey, and loads nothing; a miss gives an empty pointer.
SharedPtr<Texture> TextureManager::findCachedTexture(std::string const& key) const
{
    auto it = mTextures.find(key);
    return it == mTextures.end() ? SharedPtr<Texture>() : it->second;
}

std::vector<std::string> TextureManager::getCachedKeys() const
{
    std::vector<std::string> keys;
    for (auto const& entry : mTextures) {
        keys.push_back(entry.first);
    }
    return keys;
}

// The extension is ignored, so "a.png" and "a.jpg" share one set of settings. On false, out is
// untouched.
bool TextureManager::getTextureSettings(std::string const& fileName, TextureSettings& out) const
{
    auto it = mTextureSettings.find(StringHelper::removeExtension(fileName));
    if (it == mTextureSettings.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// False while the list is still being read. Lists are recorded under their platform-neutral name,
// so that is the name to ask with.
bool TextureManager::isAtlasLoaded(std::string const& imageListFile) const
{
    return mLoadedAtlases.count(imageListFile) != 0;
}

// The callback receives a pointer to a std::string holding the cache key when it is invoked from
// here; the string lives only for that call, so a receiver must copy it. A deferred request may
// return a texture that has no pixels yet.
SharedPtr<Texture> TextureManager::getTexture(std::string const& fileName, SharedPtr<Callback> callback,
                                              FileManager::PlatformPolicy policy, bool deferLoad)
{
    std::string key = cacheKey(fileName);
    std::string base = StringHelper::removeExtension(fileName);
    auto cached = mTextures.find(key);

    if (cached == mTextures.end()) {
        auto settings = mTextureSettings.find(base);
        SharedPtr<Texture2D> created;
        if (settings == mTextureSettings.end()) {
            settings = mTextureSettings.emplace(base, TextureSettings()).first;
            created = createTexture2D(key);
        } else {
            // The new texture is built with these settings, so nothing is left pending.
            settings->second.reloadNeeded = false;
            settings->second.applyNeeded = false;
            created = createTexture2D(key, settings->second);
        }
        SharedPtr<Texture> texture = static_pointer_cast<Texture>(created);
        // Cached before loading, so a request for the same key made during the load finds this
        // texture instead of creating a second one.
        mTextures[key] = texture;
        if (deferLoad) {
            // The postponed load is remembered as a pending reload, which the next request without
            // deferLoad carries out. The callback runs now, before there are any pixels.
            settings->second.reloadNeeded = true;
            if (callback.get()) {
                std::string name = key;
                callback->invoke(&name);
            }
        } else {
            created->loadFromFile(callback, policy);
        }
        return texture;
    }

    SharedPtr<Texture> texture = cached->second;
    auto settings = mTextureSettings.find(base);

    if (texture->getType() == TT_SUBTEXTURE) {
        SharedPtr<Subtexture> sub = static_pointer_cast<Subtexture>(texture);
        // Settings filed under a subtexture's name are passed to its parent, so they affect every
        // image cut from that atlas.
        if (!sub->parentNotLoaded()) {
            if (settings != mTextureSettings.end()) {
                if (settings->second.reloadNeeded) {
                    settings->second.reloadNeeded = false;
                    // Copied before the nested getTexture call, which works on the same settings
                    // map.
                    TextureSettings copy = settings->second;
                    SharedPtr<Texture> parent =
                        getTexture(sub->getParentName(), SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
                    parent->setSettings(copy);
                    parent->reload(SharedPtr<Callback>(), FileManager::PP_USE_TAGS);
                    sub->reloadParent(callback);
                    _reattachSiblings(sub->getParentName());
                    return texture;
                }
                if (settings->second.applyNeeded) {
                    settings->second.applyNeeded = false;
                    TextureSettings copy = settings->second;
                    SharedPtr<Texture> parent =
                        getTexture(sub->getParentName(), SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
                    parent->setSettings(copy);
                    parent->_applySettings();
                }
            }
        } else {
            // The atlas was released, by _loadAtlasGotTexture or by a memory warning. This request
            // brings it back and re-attaches the other subtextures cut from it.
            sub->reloadParent(callback);
            _reattachSiblings(sub->getParentName());
            return texture;
        }
    } else if (settings != mTextureSettings.end()) {
        // A deferred request leaves the flag set for a later one. It is cleared before setSettings
        // so that the texture's own copy carries no pending reload.
        if (settings->second.reloadNeeded && !deferLoad) {
            settings->second.reloadNeeded = false;
            texture->setSettings(settings->second);
            texture->reload(callback, policy);
            return texture;
        }
        // Filters and wrapping are sampling state, so they are applied without reading the file
        // again.
        if (settings->second.applyNeeded) {
            settings->second.applyNeeded = false;
            texture->setSettings(settings->second);
            texture->_applySettings();
        }
    }
    // Nothing had to be loaded, so the callback runs before getTexture returns.
    if (callback.get()) {
        std::string name = key;
        callback->invoke(&name);
    }
    return texture;
}

void TextureManager::_reattachSiblings(std::string const& parentName)
{
    // Collected first: re-attaching may load the parent and add it to the cache.
    std::vector<SharedPtr<Subtexture>> siblings;
    for (auto const& entry : mTextures) {
        if (entry.second->getType() == TT_SUBTEXTURE) {
            SharedPtr<Subtexture> sub = static_pointer_cast<Subtexture>(entry.second);
            if (sub->getParentName() == parentName) {
                siblings.push_back(sub);
            }
        }
    }
    for (SharedPtr<Subtexture> const& sub : siblings) {
        // Passes no callback: the subtexture that triggered this is in the list too, and its
        // caller's callback was already handed to reloadParent.
        sub->reloadParent(SharedPtr<Callback>());
    }
}

// Drops only the cache's reference. Other holders keep their texture, the settings stay, and an
// unknown name does nothing.
void TextureManager::clearTexture(std::string fileName) { mTextures.erase(cacheKey(fileName)); }

// Puts a new Texture2D in the cache entry, so pointers handed out earlier still refer to the old
// one. A subtexture is kept and reloads its parent instead. The callback is not invoked when the
// name is not cached.
void TextureManager::reloadTextureFromDisk(std::string const& fileName, SharedPtr<Callback> callback)
{
    std::string key = cacheKey(fileName);
    auto cached = mTextures.find(key);
    if (cached == mTextures.end()) {
        // A downloaded archive description may list a texture nobody has loaded.
        Logger::printf("Ostra", Logger::SV_ERROR, "reloadTextureFromDisk: '%s' is not loaded\n", key.c_str());
        return;
    }
    if (cached->second->getType() == TT_SUBTEXTURE) {
        SharedPtr<Subtexture> sub = static_pointer_cast<Subtexture>(cached->second);
        sub->reloadParent(callback);
        return;
    }
    SharedPtr<Texture2D> fresh = createTexture2D(key);
    cached->second = static_pointer_cast<Texture>(fresh);
    fresh->loadFromFile(callback, FileManager::PP_USE_TAGS);
}

void TextureManager::loadTextureSettings(std::string const& path)
{
    FileManager::getInstancePtr()->readFile(path, makeCallback(this, &TextureManager::_loadedTextureSettings),
                                            PropertyList(), FileManager::PP_USE_TAGS);
}

void TextureManager::_loadedTextureSettings(void* data)
{
    auto* record = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    xmlDoc* document = nullptr;
    xmlNode* root = XML::loadDocMemory(record->buffer, record->length, "TextureSettings", document);
    // Everything below reads the parsed tree, so the raw text can go now.
    delete[] record->buffer;
    record->buffer = nullptr;
    if (!root) {
        return;
    }
    // Entries are gathered first: applying them may reload textures, which
    // reads files and could re-enter this manager.
    std::vector<std::pair<std::string, TextureSettings>> entries;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (!isElement(node, "Texture")) {
            continue;
        }
        std::string name;
        if (!XML::getAttributeText(node, "name", name)) {
            Logger::printf("Ostra", Logger::SV_ERROR, "texture settings entry without a name skipped\n");
            continue;
        }
        // Starts from defaults and later replaces the stored settings whole, so an omitted
        // attribute returns to its default, even a stayInMemory set by keepResident. Options that
        // convertDecodedImage bakes into the pixels raise reloadNeeded; filters and wrapping raise
        // only applyNeeded.
        TextureSettings settings;
        std::string text;
        if (XML::getAttributeText(node, "premultiplyAlpha", text)) {
            settings.premultiplyAlpha = XML::parseBool(node, "premultiplyAlpha");
            settings.reloadNeeded = settings.reloadNeeded || settings.premultiplyAlpha;
        }
        if (XML::getAttributeText(node, "alphaScale", text)) {
            float scale = 1.0f;
            if (std::sscanf(text.c_str(), "%f", &scale) == 1) {
                settings.alphaScale = scale;
            }
            settings.reloadNeeded = true;
        }
        GLenum value = 0;
        // The lookup runs last in the condition, so value is used only when the attribute exists
        // and its word is known.
        if (XML::getAttributeText(node, "minFilter", text) && lookUpFilter(text, value, true)) {
            settings.minFilter = value;
            settings.applyNeeded = true;
        }
        if (XML::getAttributeText(node, "magFilter", text) && lookUpFilter(text, value, false)) {
            settings.magFilter = value;
            settings.applyNeeded = true;
        }
        if (XML::getAttributeText(node, "wrapU", text) && lookUpWrap(text, value)) {
            settings.wrapU = value;
            settings.applyNeeded = true;
        }
        if (XML::getAttributeText(node, "wrapV", text) && lookUpWrap(text, value)) {
            settings.wrapV = value;
            settings.applyNeeded = true;
        }
        if (XML::getAttributeText(node, "colorspace", text)) {
            settings.colorspace = lookUpColorspace(text);
            settings.reloadNeeded = settings.reloadNeeded || settings.colorspace != TIMC_R8G8B8A8;
        }
        if (XML::getAttributeText(node, "alwaysInMemory", text)) {
            settings.stayInMemory = XML::parseBool(node, "alwaysInMemory");
        }
        if (XML::getAttributeText(node, "uncompressedExt", text)) {
            settings.uncompressedExt = text;
        }
        entries.emplace_back(name, settings);
    }
    // Names and settings have been copied out, so the tree is no longer needed.
    xmlFreeDoc(document);
    for (auto& entry : entries) {
        // A name that is not cached has nothing to redo: getTexture will create the texture with
        // the stored settings.
        if (mTextures.find(entry.first) == mTextures.end()) {
            entry.second.reloadNeeded = false;
            entry.second.applyNeeded = false;
        }
        setTextureSettings(entry.first, entry.second);
    }
}

// A needed reload happens here, at once. applyNeeded is only stored, and the next getTexture for
// the name acts on it.
void TextureManager::setTextureSettings(std::string const& fileName, TextureSettings settings)
{
    std::string base = StringHelper::removeExtension(fileName);
    SharedPtr<Texture> texture;
    for (std::string const& extension : mSupportedExtensions) {
        auto it = mTextures.find(base + extension);
        if (it != mTextures.end()) {
            texture = it->second;
            break;
        }
    }
    if (texture.get()) {
        if (settings.reloadNeeded) {
            // Cleared before the settings are handed on and stored; otherwise the next getTexture
            // would reload a second time.
            settings.reloadNeeded = false;
            texture->setSettings(settings);
            texture->reload(SharedPtr<Callback>(), FileManager::PP_USE_TAGS);
        }
        texture->setSettings(settings);
    }
    mTextureSettings[base] = settings;
}

// A loaded list is answered at once, and getTexture brings its atlas back if it was dropped.
// Callers arriving during a read only join the queue, so a list is not read twice in parallel.
void TextureManager::loadTextureAtlas(std::string const& imageListFile, SharedPtr<Callback> callback)
{
    auto loaded = mLoadedAtlases.find(imageListFile);
    if (loaded != mLoadedAtlases.end()) {
        if (callback.get()) {
            std::string textureFile = loaded->second;
            TextureAtlasCallbackParameters parameters{
                imageListFile, getTexture(textureFile, SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false)};
            callback->invoke(&parameters);
        }
        return;
    }
    // Counted before this caller is added, so only the first one starts the read. A null callback
    // is queued as well, since its entry marks the read as under way.
    bool first = mAtlasCallbacks.count(imageListFile) == 0;
    mAtlasCallbacks.emplace(imageListFile, callback);
    if (first) {
        // The caller's name travels with the read so that a failed read can
        // answer the callers waiting under it.
        PropertyList userData;
        userData.setValueForKey("imageList", Property(imageListFile));
        FileManager::getInstancePtr()->readFile(imageListFile, makeCallback(this, &TextureManager::_loadedTextureAtlas),
                                                userData, FileManager::PP_USE_TAGS);
    }
}

void TextureManager::_loadedTextureAtlas(void* data)
{
    auto* record = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::string neutral = PlatformManager::getInstancePtr()->stripPlatformSpecificFilename(record->path);
    Property const* requested = record->userData.getValueForKey("imageList");
    std::string waitingName = requested ? requested->asString() : neutral;
    xmlDoc* document = nullptr;
    xmlNode* root = XML::loadDocMemory(record->buffer, record->length, "ImageList", document);
    delete[] record->buffer;
    record->buffer = nullptr;
    // The list walks the XML tree, so the document can be freed only after this.
    bool loaded = root && _loadImageList(root, neutral);
    if (document) {
        xmlFreeDoc(document);
    }
    // Success needs no answer here: the texture request made by _loadImageList leads to
    // _loadAtlasGotTexture, which answers the callers itself. A null atlas tells them that the
    // load failed.
    if (!loaded) {
        _answerAtlasCallbacks(waitingName, SharedPtr<Texture>());
    }
}

void TextureManager::_answerAtlasCallbacks(std::string const& imageListFile, SharedPtr<Texture> const& atlas)
{
    auto range = mAtlasCallbacks.equal_range(imageListFile);
    std::vector<SharedPtr<Callback>> waiting;
    for (auto it = range.first; it != range.second; ++it) {
        waiting.push_back(it->second);
    }
    // Removed before any callback runs, so one that asks for the same list again starts a new wait
    // and is not mixed with those being answered.
    mAtlasCallbacks.erase(range.first, range.second);
    for (SharedPtr<Callback> const& callback : waiting) {
        if (callback.get()) {
            TextureAtlasCallbackParameters parameters{imageListFile, atlas};
            callback->invoke(&parameters);
        }
    }
}

// Returns false only for a bad list header, before any map has been changed. A bad Image entry is
// skipped on its own and the rest still load.
bool TextureManager::_loadImageList(xmlNode* root, std::string const& imageListFile)
{
    std::string text;
    float imageSize[2] = {0.0f, 0.0f};
    if (!XML::getAttributeText(root, "imgSize", text) || readFloats(text, imageSize, 2) != 2) {
        Logger::printf("Ostra", Logger::SV_ERROR, "image list '%s' has no usable imgSize\n", imageListFile.c_str());
        return false;
    }
    std::string file;
    if (!XML::getAttributeText(root, "file", file) || file.empty()) {
        Logger::printf("Ostra", Logger::SV_ERROR, "image list '%s' names no file\n", imageListFile.c_str());
        return false;
    }
    std::string basePath;
    // Stays empty when absent. It is joined to each name with no separator, so "ui/" and "a.png"
    // give "ui/a.png".
    XML::getAttributeText(root, "textureBasePath", basePath);
    float drawScale = 1.0f;
    if (XML::getAttributeText(root, "drawScale", text)) {
        std::sscanf(text.c_str(), "%f", &drawScale);
    }
    Vector2 size(imageSize[0], imageSize[1]);

    // Filed by texture file, as is mSubTexInfos, because _loadAtlasGotTexture is told only the
    // texture's name and must find its way back to the list.
    mAtlasForTexture[file] = imageListFile;
    std::vector<SubTexInfo> infos;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (!isElement(node, "Image")) {
            continue;
        }
        std::string name;
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!XML::getAttributeText(node, "name", name) || !XML::getAttributeText(node, "rect", text) || readFloats(text, rect, 4) != 4) {
            Logger::printf("Ostra", Logger::SV_ERROR, "image list '%s': an Image without name or rect skipped\n",
                           imageListFile.c_str());
            continue;
        }
        float offset[2] = {0.0f, 0.0f};
        if (XML::getAttributeText(node, "offset", text)) {
            // A partial offset is accepted: "3" gives (3, 0).
            readFloats(text, offset, 2);
        }
        SubTexInfo info;
        info.texName = basePath + name;
        // drawScale changes the drawn size but not the UVs. With imgSize 512 256, rect 128 64 64
        // 32 and drawScale 0.5, the size is 32x16 and the UVs run from (0.25, 0.25) to (0.375,
        // 0.375).
        info.data.width = toPixels(drawScale * rect[2]);
        info.data.height = toPixels(drawScale * rect[3]);
        info.data.minUV = Vector2(rect[0], rect[1]) / size;
        info.data.maxUV = Vector2(rect[0] + rect[2], rect[1] + rect[3]) / size;
        info.data.offset = Vector2(offset[0], offset[1]);
        info.data.flags = 2;
        infos.push_back(info);
    }
    // Must be stored before the request below, which can invoke _loadAtlasGotTexture before it
    // returns. That request defers, so a new atlas is not read until it is used.
    mSubTexInfos[file] = infos;
    getTexture(file, makeCallback(this, &TextureManager::_loadAtlasGotTexture), FileManager::PP_USE_TAGS, true);
    return true;
}

void TextureManager::_loadAtlasGotTexture(void* data)
{
    std::string name = *static_cast<std::string*>(data);
    auto infos = mSubTexInfos.find(name);
    if (infos == mSubTexInfos.end()) {
        return;
    }
    SharedPtr<Texture> atlas = getTexture(name, SharedPtr<Callback>(), FileManager::PP_USE_TAGS, true);
    std::vector<SubTexInfo> list = infos->second;
    // Taken out of the map before the subtextures are made, so a repeated call for this name finds
    // nothing and returns.
    mSubTexInfos.erase(infos);
    for (SubTexInfo const& info : list) {
        if (info.texName == atlas->getFileName()) {
            // Image lists also come from downloaded archives: an entry that
            // would hide its atlas is reported and skipped, not fatal.
            Logger::printf("Ostra", Logger::SV_ERROR, "image list entry '%s' is named like its atlas; skipped\n",
                           info.texName.c_str());
            continue;
        }
        SharedPtr<Subtexture> sub = createSubtexture(info.texName, atlas, info.data);
        // A name already cached keeps its texture, and the new subtexture is dropped.
        // reloadTextureAtlas therefore unloads the old ones first.
        if (mTextures.find(info.texName) == mTextures.end()) {
            mTextures[info.texName] = static_pointer_cast<Texture>(sub);
        }
        // Lets go of the atlas so that unused subtextures do not keep it in memory; getTexture
        // re-attaches them on demand.
        sub->releaseParent();
    }
    std::string imageList = mAtlasForTexture[name];
    // Recorded before the callers are answered, so a callback already sees the atlas as loaded.
    mLoadedAtlases[imageList] = atlas->getFileName();
    _answerAtlasCallbacks(imageList, atlas);
}

// Returns false for a list that is unknown or still being read; a pending read is not cancelled.
bool TextureManager::unloadTextureAtlas(std::string const& imageListFile)
{
    auto loaded = mLoadedAtlases.find(imageListFile);
    if (loaded == mLoadedAtlases.end()) {
        return false;
    }
    // Copied because the erase below destroys the string.
    std::string textureFile = loaded->second;
    mLoadedAtlases.erase(loaded);
    _unloadTextureAndSubTextures(textureFile);
    return true;
}

// Subtextures are matched by their parent's name and other textures by their key. Pointers held
// elsewhere stay valid, as only the cache's references go.
void TextureManager::_unloadTextureAndSubTextures(std::string const& textureFile)
{
    for (auto it = mTextures.begin(); it != mTextures.end();) {
        Texture* texture = it->second.get();
        bool drop = texture->getType() == TT_SUBTEXTURE
                        ? static_cast<Subtexture*>(texture)->getParentName() == textureFile
                        : it->first == textureFile;
        it = drop ? mTextures.erase(it) : std::next(it);
    }
}

// Unloading comes first, otherwise loadTextureAtlas would answer from mLoadedAtlases without
// reading the list again.
void TextureManager::reloadTextureAtlas(std::string const& imageListFile, SharedPtr<Callback> callback)
{
    std::string name = PlatformManager::getInstancePtr()->stripPlatformSpecificFilename(imageListFile);
    unloadTextureAtlas(name);
    loadTextureAtlas(name, callback);
}

void TextureManager::memoryWarning(bool includeStayInMemory)
{
    if (ignoreMemoryWarning) {
        Logger::printf("Ostra", Logger::SV_DEBUG,
                       "TextureManager received memory warning, but ignoreMemoryWarning was set!\n");
        return;
    }
    Logger::printf("Ostra", Logger::SV_DEBUG, "Memory Warning (%d) cache count: %ld\n", includeStayInMemory ? 1 : 0,
                   static_cast<long>(mTextures.size()));
    // Must come before the removal: a subtexture's hold on its atlas counts as a use, so the atlas
    // would otherwise never look unused.
    _clearSubtextureParents();
    _removeUnusedTextures(includeStayInMemory);
    // Every screen that goes sends the mild warning; what was decoded ahead
    // is for the screen to come, so only the full warning drops it.
    if (includeStayInMemory) {
        ImageDecodeAhead::instance().clear();
        mDecodingAhead.clear();
    }
    // Deleted names may be handed out again: neither unit is taken as holding one.
    GraphicsGL::State* state = GraphicsGL::getState();
    state->textures[0].boundTexture = 0;
    state->textures[1].boundTexture = 0;
    state->activeTexture = 0;
    Logger::printf("Ostra", Logger::SV_DEBUG, "Cache count after warning: %ld\n", static_cast<long>(mTextures.size()));
}

// A use count of 1 means that only the cache holds the subtexture. One in use elsewhere keeps its
// parent, and so its atlas survives the removal that follows.
void TextureManager::_clearSubtextureParents()
{
    for (auto& entry : mTextures) {
        if (entry.second->getType() == TT_SUBTEXTURE && entry.second.useCount() == 1) {
            static_cast<Subtexture*>(entry.second.get())->releaseParent();
        }
    }
}

void TextureManager::_removeUnusedTextures(bool includeStayInMemory)
{
    std::vector<std::string> unused;
    for (auto const& entry : mTextures) {
        Texture* texture = entry.second.get();
        // The loop works through references, because copying the shared pointer would raise the
        // count being tested. Subtextures stay cached so that they can find their atlas again
        // later.
        if (entry.second.useCount() == 1 && texture->getType() != TT_SUBTEXTURE &&
            (!texture->getSettings().stayInMemory || includeStayInMemory)) {
            unused.push_back(entry.first);
        }
    }
    // Erasing waits until the walk above is over, and each key is looked up again in case it has
    // gone in the meantime.
    for (std::string const& key : unused) {
        auto it = mTextures.find(key);
        if (it == mTextures.end()) {
            continue;
        }
        Logger::printf("Ostra", Logger::SV_DEBUG, "Unloading %s\n", it->second->getFileName().c_str());
        mTextures.erase(it);
    }
}

}  // namespace Ostra
