// The engine file source over the developer's cloud folder. The shell
// registers it ahead of the shipped content (at priority 25; the folders are
// at 50) when a development build attached a cloud client; without one it
// refuses every request, so the file manager goes straight on to the next source.
//
// A request is filtered (allowed extensions, blocked files, for reads blocked
// folders, and names that could climb out of a folder), queued, and
// dispatched to the client while at most five are in flight. Each request is
// tried under every base path in turn ("Content" + name, ...); a miss under the
// last one is reported to the file manager as a miss, so the next source
// answers. Two reads of the same name in flight share one download and each
// caller gets its own buffer.
//
// Ownership: one instance, made on first use and never destroyed; the client
// is not owned (it detaches itself when it goes). The sets are filled by the
// host before the handler is registered.
// Thread: main thread only. Answers arrive later, through the client's
// completions (MainThreadQueue::pump()), or at once for refused requests.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/PropertyList.h"

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

class DropboxResources;

class DropboxFileHandler : public Ostra::FileHandler {
public:
    // One request, copied by value between the queue and the pending maps.
    struct RequestInfo {
        unsigned kind = 0;      // 0 existence query, 1 read
        std::string path;       // the name the file manager asked for
        std::string fullPath;   // mBasePaths[basePathIndex] + path
        Ostra::SharedPtr<Ostra::Callback> existsCallback;
        Ostra::SharedPtr<Ostra::Callback> readCallback;
        Ostra::PropertyList userData;
        unsigned basePathIndex = 0;
    };

    static constexpr unsigned KIND_EXISTS = 0;
    static constexpr unsigned KIND_READ = 1;
    // Requests handed to the client at once; more wait in the queue.
    static constexpr std::size_t MAX_IN_FLIGHT = 5;

    // The singleton.
    static DropboxFileHandler* getInstancePtr();
    // Tests only: forgets the client, every request (without answering it) and the sets.
    static void resetForTests();

    // Attaches the cloud client (not owned). Detaching (null) or replacing it
    // answers every queued and pending request as a miss.
    void init(DropboxResources* resources);
    DropboxResources* resources() const { return mResources; }

    void fileExists(std::string const& path, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override;
    void readFile(std::string const& path, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override;
    // Refusals come at once; with a client and a folder to look in, answers come later.
    bool answersAtOnce() const override { return mResources == nullptr || mBasePaths.empty(); }
    std::string getName() override { return "DROPBOX"; }

    // The extension of `path` (from its last dot, dot included) is served.
    bool _extensionAllowed(std::string const& path) const;
    // Hands queued requests to the client while fewer than MAX_IN_FLIGHT are pending.
    void _pumpQueue();

    // Completions from the client, by full path.
    void notifyFileExists(std::string const& fullPath, bool exists);
    // `localPath` is the downloaded copy; one that cannot be read counts as a miss.
    void notifyFileReadSuccess(std::string const& fullPath, std::string const& localPath);
    void notifyFileReadFail(std::string const& fullPath);

    // Requests waiting to be dispatched, and dispatched ones.
    std::size_t queuedCount() const { return mQueue.size(); }
    std::size_t pendingCount() const { return mPendingExists.size() + mPendingReads.size(); }

    // Filled by the host before use; mBasePaths needs at least one entry.
    std::vector<std::string> mBasePaths;
    std::set<std::string> mAllowedExtensions;
    std::set<std::string> mBlockedFiles;
    std::set<std::string> mBlockedFolders;  // substrings of read paths never served
    bool mVerbose = false;

private:
    typedef std::multimap<std::string, RequestInfo> PendingMap;

    DropboxFileHandler() {}
    ~DropboxFileHandler() override {}

    // True when the request is refused (and already answered as a miss).
    bool _refuse(unsigned kind, std::string const& path, Ostra::SharedPtr<Ostra::Callback> const& callback,
                 Ostra::PropertyList const& userData);
    void _intake(RequestInfo request);
    // Next base path, or the file manager's miss when none is left.
    void _retryOrFail(RequestInfo request);
    void _reportMiss(RequestInfo const& request);
    static std::vector<RequestInfo> _takePending(PendingMap& pending, std::string const& fullPath);

    DropboxResources* mResources = nullptr;
    PendingMap mPendingExists;
    PendingMap mPendingReads;
    std::deque<RequestInfo> mQueue;
    bool mPumping = false;
    int mPumpsWaiting = 0;  // pumps asked for while one ran
};
