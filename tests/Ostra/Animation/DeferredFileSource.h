// A file source that answers later: requests queue up until pump(), which
// answers them in order (also those made while pumping) from a folder. It
// stands in for a source that reads on another thread and answers on the
// engine thread next frame.
#pragma once

#include "Ostra/IO/FileManager.h"

#include <deque>
#include <fstream>
#include <sstream>
#include <string>

namespace OstraTest {

class DeferredFileSource : public Ostra::FileHandler {
public:
    explicit DeferredFileSource(std::string folder) : mFolder(std::move(folder)) {}

    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }

    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override
    {
        mQueue.push_back(Request{name, callback, userData});
    }

    std::string getName() override { return "DEFERRED"; }

    size_t pending() const { return mQueue.size(); }

    // Answers every queued request, and those they cause; returns how many.
    int pump()
    {
        int answered = 0;
        while (!mQueue.empty()) {
            Request request = mQueue.front();
            mQueue.pop_front();
            ++answered;
            std::ifstream in(mFolder + request.name, std::ios::binary);
            if (!in) {
                Ostra::FileManager::getInstancePtr()->_readFail(request.name, this, request.callback,
                                                                request.userData);
                continue;
            }
            std::stringstream bytes;
            bytes << in.rdbuf();
            std::string const text = bytes.str();
            char* buffer = new char[text.size() + 1];
            text.copy(buffer, text.size());
            Ostra::FileManager::getInstancePtr()->_readSuccess(request.name, this);
            Ostra::FileManager::ReadFileCallbackParameters params{request.name, buffer, text.size(),
                                                                  mFolder + request.name, getName(),
                                                                  request.userData};
            if (request.callback.get() != nullptr) {
                request.callback->invoke(&params);
            } else {
                delete[] buffer;
            }
        }
        return answered;
    }

private:
    struct Request {
        std::string name;
        Ostra::SharedPtr<Ostra::Callback> callback;
        Ostra::PropertyList userData;
    };

    std::string mFolder;
    std::deque<Request> mQueue;
};

}  // namespace OstraTest
