// What the fuzz targets share: a file source that answers at once from memory,
// so content readers run through the real file manager without touching a
// disk, and the quiet start that keeps the fuzzer's own output readable.
//
// The source serves a table of names and texts; set serveInput() and every
// other name gets the current fuzz input instead of missing. A read hands over
// an exact-size copy, so a reader that runs one byte past the end is caught by
// AddressSanitizer.
#pragma once

#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/parser.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

class MemoryFileSource : public Ostra::FileHandler {
public:
    std::map<std::string, std::string> files;  // served by name
    std::string resolvedPrefix;  // put before a name to give the resolved path the callbacks see
    bool answersExists = false;  // existence questions about served names are answered yes

    // Serves `size` bytes at `data` (not copied: they must outlive the run) for
    // every name not in the table.
    void serveInput(uint8_t const* data, size_t size)
    {
        mInput = data;
        mInputSize = size;
        mServesInput = true;
    }

    // One run's start: a fresh file manager that asks this source before the
    // folders, with the input served as `name`.
    void startRun(std::string const& name, uint8_t const* data, size_t size)
    {
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->addFileHandler(1, this);
        files[name] = std::string(reinterpret_cast<char const*>(data), size);
    }

    // One run's end: the file manager forgets this source.
    void endRun() { Ostra::FileManager::getInstancePtr()->removeFileHandler(this); }

    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
        char const* bytes = nullptr;
        size_t size = 0;
        if (!answersExists || !_find(name, bytes, size)) {
            manager->_existFail(name, this, callback, userData);
            return;
        }
        manager->_existSuccess(name, this);
        Ostra::FileManager::FileExistsCallbackParameters params{name, true, resolvedPrefix + name, getName(),
                                                                userData};
        if (callback.get() != nullptr) {
            callback->invoke(&params);
        }
    }

    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
        char const* bytes = nullptr;
        size_t size = 0;
        if (!_find(name, bytes, size)) {
            manager->_readFail(name, this, callback, userData);
            return;
        }
        char* buffer = new char[size ? size : 1];
        if (size) {
            std::memcpy(buffer, bytes, size);
        }
        manager->_readSuccess(name, this);
        Ostra::FileManager::ReadFileCallbackParameters params{name, buffer, size, resolvedPrefix + name, getName(),
                                                              userData};
        if (callback.get() != nullptr) {
            callback->invoke(&params);
        } else {
            delete[] buffer;
        }
    }

    std::string getName() override { return "MEMORY"; }

private:
    bool _find(std::string const& name, char const*& bytes, size_t& size) const
    {
        auto found = files.find(name);
        if (found != files.end()) {
            bytes = found->second.data();
            size = found->second.size();
            return true;
        }
        bytes = reinterpret_cast<char const*>(mInput);
        size = mInputSize;
        return mServesInput;
    }

    uint8_t const* mInput = nullptr;
    size_t mInputSize = 0;
    bool mServesInput = false;
};

inline void silenceXmlErrors(void*, char const*, ...) {}

// libxml2's error printer silenced and the engine's log limited to fatal
// lines; with `muteStdout`, standard output goes to /dev/null, where the
// loaders' progress lines cannot drown the fuzzer's own.
inline void quietFuzzing(bool muteStdout = true)
{
    xmlSetGenericErrorFunc(nullptr, silenceXmlErrors);
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    if (muteStdout) {
        (void)std::freopen("/dev/null", "w", stdout);  // failing, the lines merely stay on screen
    }
}
