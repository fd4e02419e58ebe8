// A file source for fuzz targets: answers at once from a table of names and
// texts, and misses everything else. The fuzz input is served as one of the
// names, so content readers run through the real file manager.
#pragma once

#include "Ostra/IO/FileManager.h"

#include <cstring>
#include <map>
#include <string>

class MemoryFileSource : public Ostra::FileHandler {
public:
    std::map<std::string, std::string> files;

    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }

    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override
    {
        auto it = files.find(name);
        if (it == files.end()) {
            Ostra::FileManager::getInstancePtr()->_readFail(name, this, callback, userData);
            return;
        }
        char* buffer = new char[it->second.size() + 1];
        std::memcpy(buffer, it->second.data(), it->second.size());
        Ostra::FileManager::getInstancePtr()->_readSuccess(name, this);
        Ostra::FileManager::ReadFileCallbackParameters params{name, buffer, it->second.size(), name, getName(),
                                                              userData};
        if (callback.get() != nullptr) {
            callback->invoke(&params);
        } else {
            delete[] buffer;
        }
    }

    std::string getName() override { return "MEMORY"; }
};
