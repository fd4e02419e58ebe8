// Feeds arbitrary XML to the texture manager as an image list (first byte
// even) or a texture-settings file (odd), then asks for every texture the
// list made and sends a memory warning. No GL context exists: only code paths
// that stay on the CPU may run, and no texture file is ever found.
#include "MemoryFileSource.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int sAtlasAnswers = 0;
void countAnswer(void*) { ++sAtlasAnswers; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();  // the manager prints progress lines to standard output
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    Ostra::FileManager::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::TextureManager* tm = Ostra::TextureManager::getManager();

    // The record the file manager would hand over: the receiver owns the buffer.
    char* buffer = new char[size - 1 ? size - 1 : 1];
    std::memcpy(buffer, data + 1, size - 1);
    Ostra::PropertyList userData;
    bool imageList = (data[0] & 1) == 0;
    if (imageList) {
        userData.setValueForKey("imageList", Ostra::Property("/fuzz/list.xml"));
        sAtlasAnswers = 0;
        tm->loadTextureAtlas("/fuzz/pending.xml", Ostra::makeCallback(countAnswer));  // never found
        OSTRA_ASSERT(sAtlasAnswers == 1);
    }
    Ostra::FileManager::ReadFileCallbackParameters record{"/fuzz/list.xml", buffer, size - 1, "/fuzz/list.xml",
                                                          "FUZZ", userData};
    if (imageList) {
        tm->_loadedTextureAtlas(&record);
    } else {
        tm->_loadedTextureSettings(&record);
    }

    // Ask for every cached texture by its key, as a screen would.
    std::vector<std::string> keys = tm->getCachedKeys();
    for (char const* name : {"/fuzz/a.png", "/fuzz/a.ostex", "/fuzz/b"}) {
        keys.push_back(name);
    }
    tm->memoryWarning(false);
    for (std::string const& key : keys) {
        Ostra::SharedPtr<Ostra::Texture> texture =
            tm->getTexture(key, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
        OSTRA_ASSERT(texture.get() != nullptr);
    }
    tm->unloadTextureAtlas("/fuzz/list.xml");
    tm->memoryWarning(true);
    return 0;
}
