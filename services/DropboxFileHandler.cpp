/*
 * Serves the engine's file manager from a cloud client, trying each base path in turn before
 * reporting a miss. A request passes _refuse, waits in mQueue, and moves to a pending map keyed by
 * its full path when _pumpQueue hands it to the client. The client answers through the notify
 * methods, which take the matching entries out, answer or requeue them, and pump again. A request
 * must end in a success or a reported miss, because the file manager waits for one.
 */
#include "services/DropboxFileHandler.h"

#include "services/DropboxResources.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

char const* const kLogTag = "DROPBOX";

// A downloaded content file larger than this is not handed to the engine.
uint64_t const kMaxServedBytes = 64ull * 1024 * 1024;

// Names from the file manager are joined to base paths and then to the cloud
// root, so any ".." segment, backslash or NUL could point the request at
// another folder; such names are never served by this source.
bool isHostileName(std::string const& path)
{
    if (path.empty() || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
        return true;
    }
    std::string normalised;
    // One leading slash is normal for engine paths and is removed before the path is checked as a
    // relative one.
    std::string const relative = path[0] == '/' ? path.substr(1) : path;
    if (!Services::normaliseRelativePath(relative, normalised)) {
        return true;
    }
    // Looks at the path as given, not at the normalised form, because the given text is what gets
    // joined to the base path.
    for (std::string const& part : Ostra::StringHelper::split(relative, '/')) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

DropboxFileHandler* DropboxFileHandler::getInstancePtr()
{
    // Never deleted, so the pointer stays usable while other static objects are destroyed at exit.
    static DropboxFileHandler* instance = new DropboxFileHandler();
    return instance;
}

void DropboxFileHandler::resetForTests()
{
    DropboxFileHandler* handler = getInstancePtr();
    // Pending requests are dropped here without an answer, unlike in init.
    handler->mResources = nullptr;
    handler->mPendingExists.clear();
    handler->mPendingReads.clear();
    handler->mQueue.clear();
    handler->mBasePaths.clear();
    handler->mAllowedExtensions.clear();
    handler->mBlockedFiles.clear();
    handler->mBlockedFolders.clear();
    handler->mVerbose = false;
    handler->mPumping = false;
    handler->mPumpsWaiting = 0;
}

void DropboxFileHandler::init(DropboxResources* resources)
{
    if (resources == mResources) {
        return;
    }
    mResources = resources;
    // Requests handed to the old client would otherwise never be answered and
    // the file manager would wait for them for ever.
    std::vector<RequestInfo> orphans;
    // All requests are copied out and the containers emptied before the first miss is reported, so
    // a new request made in response goes to the new client and is neither cleared nor mixed into
    // these loops.
    for (auto& entry : mPendingExists) {
        orphans.push_back(entry.second);
    }
    for (auto& entry : mPendingReads) {
        orphans.push_back(entry.second);
    }
    orphans.insert(orphans.end(), mQueue.begin(), mQueue.end());
    mPendingExists.clear();
    mPendingReads.clear();
    mQueue.clear();
    for (RequestInfo const& request : orphans) {
        _reportMiss(request);
    }
}

bool DropboxFileHandler::_extensionAllowed(std::string const& path) const
{
    // An exact lookup in the set, stricter than the substring test used for listings.
    return mAllowedExtensions.count(Ostra::StringHelper::getExtension(path)) != 0;
}

bool DropboxFileHandler::_refuse(unsigned kind, std::string const& path,
                                 Ostra::SharedPtr<Ostra::Callback> const& callback,
                                 Ostra::PropertyList const& userData)
{
    // Also guarantees a client and at least one base path, on which _intake relies when it takes
    // mBasePaths[0].
    bool refused = mResources == nullptr || mBasePaths.empty() || !_extensionAllowed(path) ||
                   mBlockedFiles.count(path) != 0 || isHostileName(path);
    // Folders are blocked for reads only. An existence query for "/Tarrow/Textures/a.png" may go
    // to the cloud, while reading it is refused.
    if (!refused && kind == KIND_READ) {
        for (std::string const& folder : mBlockedFolders) {
            if (Ostra::StringHelper::stringContains(path, folder)) {
                refused = true;
                break;
            }
        }
    }
    if (!refused) {
        return false;
    }
    // A refused request is answered right here, so on true the caller must return without queueing
    // it.
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    if (kind == KIND_READ) {
        manager->_readFail(path, this, callback, userData);
    } else {
        manager->_existFail(path, this, callback, userData);
    }
    return true;
}

void DropboxFileHandler::fileExists(std::string const& path, Ostra::SharedPtr<Ostra::Callback> callback,
                                    Ostra::PropertyList const& userData)
{
    if (_refuse(KIND_EXISTS, path, callback, userData)) {
        return;
    }
    RequestInfo request;
    request.kind = KIND_EXISTS;
    request.path = path;
    request.existsCallback = callback;
    request.userData = userData;
    _intake(request);
}

void DropboxFileHandler::readFile(std::string const& path, Ostra::SharedPtr<Ostra::Callback> callback,
                                  Ostra::PropertyList const& userData)
{
    if (_refuse(KIND_READ, path, callback, userData)) {
        return;
    }
    RequestInfo request;
    request.kind = KIND_READ;
    request.path = path;
    request.readCallback = callback;
    request.userData = userData;
    _intake(request);
}

void DropboxFileHandler::_intake(RequestInfo request)
{
    PendingMap& pending = request.kind == KIND_READ ? mPendingReads : mPendingExists;
    // Only requests already handed to the client are joined; one still in mQueue is not looked at.
    for (auto const& entry : pending) {
        if (entry.second.path == request.path) {
            // Joins the request in flight: both callers are answered together.
            RequestInfo joined = entry.second;
            // Copying the entry in flight gives the newcomer its full path and base path index, so
            // both take the same next step if this path misses. Only the callbacks and user data
            // are its own.
            joined.existsCallback = request.existsCallback;
            joined.readCallback = request.readCallback;
            joined.userData = request.userData;
            pending.insert(std::make_pair(joined.fullPath, joined));
            return;
        }
    }
    request.basePathIndex = 0;
    request.fullPath = mBasePaths[0] + request.path;
    mQueue.push_back(request);
    _pumpQueue();
}

void DropboxFileHandler::_pumpQueue()
{
    // One request per call. A dispatch can complete at once (from the client's
    // caches) and pump again from inside; that pump is counted and run here
    // after it, so a long queue answered from the caches never nests deeply.
    if (mPumping) {
        ++mPumpsWaiting;
        return;
    }
    mPumping = true;
    // Stands for this call itself; pumps from inside a dispatch add to it and keep the loop going.
    mPumpsWaiting = 1;
    while (mPumpsWaiting > 0) {
        --mPumpsWaiting;
        // Uses up this pump without a dispatch. Nothing is lost when the limit is reached, as each
        // answer from the client pumps again.
        if (mResources == nullptr || mQueue.empty() || pendingCount() >= MAX_IN_FLIGHT) {
            continue;
        }
        // Copied and removed before the dispatch, because an immediate answer can change the queue
        // and erase the pending entry while the client still uses the path.
        RequestInfo request = mQueue.front();
        mQueue.pop_front();
        if (mVerbose) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "DROPBOX dispatch %s\n", request.fullPath.c_str());
        }
        if (request.kind == KIND_READ) {
            // Recorded before the client is called, since an immediate answer looks for the
            // request in this map.
            mPendingReads.insert(std::make_pair(request.fullPath, request));
            mResources->fileManagerLoad(request.fullPath);
        } else {
            mPendingExists.insert(std::make_pair(request.fullPath, request));
            mResources->fileManagerQueryExists(request.fullPath);
        }
    }
    mPumping = false;
}

std::vector<DropboxFileHandler::RequestInfo> DropboxFileHandler::_takePending(PendingMap& pending,
                                                                              std::string const& fullPath)
{
    std::vector<RequestInfo> taken;
    auto const range = pending.equal_range(fullPath);
    for (auto it = range.first; it != range.second; ++it) {
        taken.push_back(it->second);
    }
    // Erased before any caller is answered, so a callback that asks for the same file again starts
    // a fresh request instead of joining one already finished.
    pending.erase(range.first, range.second);
    return taken;
}

void DropboxFileHandler::_reportMiss(RequestInfo const& request)
{
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    if (request.kind == KIND_READ) {
        // Reports the path the engine asked for, not the full path with its base.
        manager->_readFail(request.path, this, request.readCallback, request.userData);
    } else {
        manager->_existFail(request.path, this, request.existsCallback, request.userData);
    }
}

void DropboxFileHandler::_retryOrFail(RequestInfo request)
{
    ++request.basePathIndex;
    // With two base paths, a miss at index 0 queues the request again with the second path; a miss
    // at index 1 raises the index to 2 and is reported. This only queues, so the notify methods
    // pump afterwards.
    if (request.basePathIndex < mBasePaths.size()) {
        request.fullPath = mBasePaths[request.basePathIndex] + request.path;
        mQueue.push_back(request);
        return;
    }
    _reportMiss(request);
}

void DropboxFileHandler::notifyFileExists(std::string const& fullPath, bool exists)
{
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    for (RequestInfo& request : _takePending(mPendingExists, fullPath)) {
        if (!exists) {
            _retryOrFail(request);
            continue;
        }
        manager->_existSuccess(request.path, this);
        Ostra::FileManager::FileExistsCallbackParameters parameters{request.path, true, fullPath, getName(),
                                                                     request.userData};
        // The parameters live on this stack frame, so a callback must copy whatever it wants to
        // keep.
        if (request.existsCallback.get()) {
            request.existsCallback->invoke(&parameters);
        }
    }
    // Needed even when nobody was answered, as a slot may be free and retried requests are waiting
    // in the queue.
    _pumpQueue();
}

void DropboxFileHandler::notifyFileReadFail(std::string const& fullPath)
{
    for (RequestInfo& request : _takePending(mPendingReads, fullPath)) {
        _retryOrFail(request);
    }
    _pumpQueue();
}

void DropboxFileHandler::notifyFileReadSuccess(std::string const& fullPath, std::string const& localPath)
{
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    for (RequestInfo& request : _takePending(mPendingReads, fullPath)) {
        // Each caller owns its buffer, so each gets its own copy of the file.
        std::string bytes;
        char* buffer = nullptr;
        if (Services::readFileLimited(localPath, kMaxServedBytes, bytes)) {
            // At least one byte is allocated, so an empty file still gets a non-null buffer with
            // length 0 and is not taken for a failure. Running out of memory leaves null and
            // counts as a miss.
            buffer = new (std::nothrow) char[bytes.size() ? bytes.size() : 1];
        }
        if (!buffer) {
            // A copy that vanished or cannot be read is a miss, so the caller
            // still hears back (from the next base path or the next source).
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "cannot read the downloaded copy of %s\n",
                                  fullPath.c_str());
            _retryOrFail(request);
            continue;
        }
        if (!bytes.empty()) {
            std::memcpy(buffer, bytes.data(), bytes.size());
        }
        manager->_readSuccess(request.path, this);
        Ostra::FileManager::ReadFileCallbackParameters parameters{
            request.path, buffer, static_cast<unsigned long>(bytes.size()), localPath, getName(), request.userData};
        if (request.readCallback.get()) {
            // From here the callback owns the buffer and must release it with delete[]; without a
            // callback it is released below.
            request.readCallback->invoke(&parameters);
        } else {
            delete[] buffer;
        }
    }
    _pumpQueue();
}
