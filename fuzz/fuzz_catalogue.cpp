// Feeds the asset-catalogue client what a server or a tampered save file could
// hold: the first byte picks a list reply (JSON) or a local catalogue file
// (XML property list), the rest is the body. Whatever was read is then written
// out again and read back, which must work for any catalogue that got in.
#include "services/AssetManager.h"

#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void silence(void*, char const*, ...) {}

std::string const& homeFolder()
{
    // An empty folder of our own: the client only ever looks files up in it.
    static std::string const folder = []() {
        char pattern[] = "/tmp/fuzz-catalogue-XXXXXX";
        char const* made = mkdtemp(pattern);
        return std::string(made ? made : "/nonexistent-fuzz-home");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const quiet = []() {
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        xmlSetGenericErrorFunc(nullptr, silence);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    char const* body = reinterpret_cast<char const*>(data + 1);
    size_t const length = size - 1;

    JXOAssetManager manager(homeFolder(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
    manager.setBuildAssetCatalogAfterParsing(true);
    if (data[0] & 1) {
        JXOError error;
        manager.restoreLocalAssetCatalogStateFromData(body, length, &error);
    } else {
        manager.processAssetListReply(body, length);
        for (auto const& entry : manager.currentLocalAssetCatalog()) {
            manager.latestVersionForAssetNamed(entry.first);
            manager.serverHasNewerVersionForAssetNamed(entry.first);
            manager.isAssetValidNamed(entry.first);
        }
    }

    // Every asset that got in survives a save and a restore under its name
    // (a list reply whose name XML cannot carry is never catalogued).
    std::string const saved = manager.localAssetCatalogPropertyList();
    JXOAssetManager reread(homeFolder(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
    JXOError error;
    reread.restoreLocalAssetCatalogStateFromData(saved.data(), saved.size(), &error);
    for (auto const& entry : manager.currentLocalAssetCatalog()) {
        if (!entry.first.empty() && Services::isXMLText(entry.first)) {
            OSTRA_ASSERT(reread.isAssetListedInCatalogNamed(entry.first));
        }
    }
    return 0;
}
