// Feeds arbitrary bytes to the layout loader as a layout file and its base
// (the input split at the first NUL byte: the requested file before it, its
// base "/F/base.xml" after it), through a file source of our own, so the whole
// chain runs: bases, prototypes, updates in place, every geometry form and the
// kinds' attribute readers. The layout is loaded twice (the second load
// updates in place), then the widgets are updated with a finger on screen.
#include "MemoryFileSource.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

MemoryFileSource* sSource = nullptr;  // the two layout files of the current input; every other name misses

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(480, 320);
    Ostra::ScreenCoord::sRealScreenConvert = Ostra::Vector2(6.3f, 6.3f);
    sSource = new MemoryFileSource();
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, sSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string input(reinterpret_cast<char const*>(data), size);
    size_t split = input.find('\0');
    sSource->files.clear();
    sSource->files["/F/layout.xml"] = input.substr(0, split);
    if (split != std::string::npos) {
        sSource->files["/F/base.xml"] = input.substr(split + 1);
    }

    {
        Ostra::WidgetManager manager(nullptr, Ostra::Vector2(480, 320));
        manager.mMultiTouch = true;
        Ostra::WidgetHelper::loadWidgetsXML("/F/layout.xml", &manager, Ostra::SharedPtr<Ostra::Callback>());
        Ostra::WidgetHelper::loadWidgetsXML("/F/layout.xml", &manager, Ostra::SharedPtr<Ostra::Callback>());
        manager.touchDown(0, Ostra::Vector2(240, 160));
        manager.update(1.0f / 60.0f);
        manager.touchMoved(0, Ostra::Vector2(10, 10), Ostra::Vector2(240, 160));
        manager.update(1.0f / 60.0f);
        manager.touchUp(0, Ostra::Vector2(10, 10));
        manager.update(1.0f / 60.0f);
        manager.getBoundingArea();
    }
    // Textures named by the layout were never found; forget them.
    Ostra::TextureManager::resetForTests();
    return 0;
}
