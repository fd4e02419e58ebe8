// A file source that answers later, as one that reads on another thread or
// downloads would: every read is held until the test pumps, then answered in
// order from a folder (a name missing there passes on to the next source).
// Existence questions pass straight on. It records the names it was asked to
// read. Answers carry an exact-size buffer, so a reader that runs past the end
// is caught by AddressSanitizer.
#pragma once

#include "Ostra/IO/FileManager.h"

#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace OstraTest {

class DeferredFileSource : public Ostra::FileHandler {
public:
    // Answers from `folder` + name.
    explicit DeferredFileSource(std::string folder) : mFolder(std::move(folder)) {}

    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }

    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override
    {
        reads.push_back(name);
        mHeld.push_back(Request{name, callback, userData});
    }

    std::string getName() override { return "DEFERRED"; }

    // Reads held and not answered yet.
    size_t pending() const { return mHeld.size(); }

    // How often `name` was asked for.
    int readCount(std::string const& name) const { return int(std::count(reads.begin(), reads.end(), name)); }

    // Answers the reads held now; reads made while answering wait for the next
    // pump. Returns how many were answered.
    int pump()
    {
        std::vector<Request> batch;
        batch.swap(mHeld);
        for (Request const& request : batch) {
            _answer(request);
        }
        return int(batch.size());
    }

    // Pumps until nothing is held, the reads made while answering included;
    // returns how many were answered.
    int pumpAll()
    {
        int answered = 0;
        while (!mHeld.empty()) {
            answered += pump();
        }
        return answered;
    }

    std::vector<std::string> reads;  // every name asked for, in order

private:
    struct Request {
        std::string name;
        Ostra::SharedPtr<Ostra::Callback> callback;
        Ostra::PropertyList userData;  // a copy: the caller's may be gone by the answer
    };

    void _answer(Request const& request)
    {
        Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
        std::string const path = mFolder + request.name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            manager->_readFail(request.name, this, request.callback, request.userData);
            return;
        }
        std::fclose(file);
        std::string const bytes = readWholeFile(path);
        char* buffer = new char[bytes.empty() ? 1 : bytes.size()];
        bytes.copy(buffer, bytes.size());
        manager->_readSuccess(request.name, this);
        Ostra::FileManager::ReadFileCallbackParameters params{request.name, buffer, bytes.size(), path, getName(),
                                                              request.userData};
        if (request.callback.get() != nullptr) {
            request.callback->invoke(&params);
        } else {
            delete[] buffer;
        }
    }

    std::string mFolder;
    std::vector<Request> mHeld;
};

}  // namespace OstraTest
