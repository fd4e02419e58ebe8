// Ostra::FileManager — the one road by which the engine reads content.
//
// A request names a path and a callback. The manager asks its file sources
// (FileHandler) in ascending priority; each source is asked for every
// platform-tagged variant of the name (PlatformManager) and then the plain name
// before the next source is asked. Exactly one answer reaches the callback for
// every request (if a callback is set):
//  - a hit: a record whose `buffer` holds the whole file, allocated with new[];
//    the RECEIVER owns it and frees it with delete[];
//  - nothing found anywhere: buffer null, length 0, actualPath = the last name
//    tried, handlerName "NOT_FOUND".
// With synchronous handlers (the built-in ones) the callback runs inside the
// call; asynchronous handlers answer later. Callers must be ready for both; a
// callback may start new requests.
//
// The manager is a process-wide singleton that is never destroyed. It never owns
// the handlers that are added to it, except mDefaultHandler, which it creates.
// Main thread only; no locks.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Utilities/PropertyList.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class FileHandler;
class FH_StandardFileSystem;

class FileManager {
public:
    enum PlatformPolicy {
        PP_USE_TAGS = 0,  // try the platform-tagged names first, then the plain one
        PP_NO_TAGS = 1,   // try only the name the caller wrote
    };

    // What a read callback receives (as the void* of Callback::invoke); valid
    // only during the call, except `buffer`, which the receiver owns.
    struct ReadFileCallbackParameters {
        std::string path;         // the name tried, with its tag if a tagged variant was found
        char* buffer;             // the whole file (new[]), or null when not found
        unsigned long length;     // byte count; 0 when not found
        std::string actualPath;   // the file-system path or archive entry; the tried name on failure
        std::string handlerName;  // the answering handler's getName(), or "NOT_FOUND"
        PropertyList const& userData;  // the caller's, unchanged
    };

    // What an existence callback receives; valid only during the call.
    struct FileExistsCallbackParameters {
        std::string path;
        bool exists;
        std::string actualPath;
        std::string handlerName;
        PropertyList const& userData;
    };

    // A request in flight, filed under the name its current handler was asked for.
    struct FileRecord {
        std::string requestedPath;
        int tagIndex;  // index in mPlatformTags of the tag last tried; -1 none
        PlatformPolicy policy;
    };

    static const int DEFAULT_HANDLER_PRIORITY = 50;

    // The singleton, created on first use with the default handler registered.
    static FileManager* getInstancePtr();

    // For tests only: forgets every handler and pending request, replaces the
    // default handler by a fresh one (no base paths) and reloads the tags. Any
    // handler still holding a request must not answer it afterwards.
    static void resetForTests();

    // Registers `handler` (not owned); lower priorities are asked first, equal
    // priorities in order of registration. Register a handler once: a miss is
    // passed on from its first registration.
    void addFileHandler(int priority, FileHandler* handler);
    // Removes the first registration of `handler`; no effect if absent. A request
    // it still holds goes on through its remaining tags with it, then ends with
    // "NOT_FOUND" instead of moving to another handler.
    void removeFileHandler(FileHandler* handler);

    // Reads `path`; the callback receives a ReadFileCallbackParameters*. A request
    // must carry a callback: a miss without one is silent, a hit asserts.
    void readFile(std::string const& path, SharedPtr<Callback> callback, PropertyList const& userData,
                  PlatformPolicy policy = PP_USE_TAGS);
    // Asks whether `path` exists; the callback receives a FileExistsCallbackParameters*.
    void fileExists(std::string const& path, SharedPtr<Callback> callback, PropertyList const& userData,
                    PlatformPolicy policy = PP_USE_TAGS);

    // Reloads the tag list from the PlatformManager (call after setting its flags).
    void updatePlatformTags();
    // True when every registered source answers from inside the call, so that
    // a request's callback has run by the time readFile or fileExists returns.
    bool everySourceAnswersAtOnce() const;

    // Reports from handlers; `name` is always the name the handler was asked for.
    // A handler calls _readSuccess/_existSuccess before it invokes the callback on
    // a hit, and _readFail/_existFail (and nothing else) on a miss. _readFail for
    // a name not pending answers "NOT_FOUND"; _existFail for one asserts.
    void _readSuccess(std::string const& name, FileHandler* handler);
    void _readFail(std::string const& name, FileHandler* handler, SharedPtr<Callback> callback,
                   PropertyList const& userData);
    void _existSuccess(std::string const& name, FileHandler* handler);
    void _existFail(std::string const& name, FileHandler* handler, SharedPtr<Callback> callback,
                    PropertyList const& userData);

    // The folder source created with the manager, at DEFAULT_HANDLER_PRIORITY;
    // the shell adds its base paths to it.
    FH_StandardFileSystem* mDefaultHandler;

private:
    typedef std::multimap<int, FileHandler*> HandlerMap;
    // Requests in flight by the name last tried; two requests for the same
    // name are two entries, each taken once by its own answer.
    typedef std::multimap<std::string, FileRecord> PendingMap;

    FileManager();
    FileManager(FileManager const&) = delete;
    FileManager& operator=(FileManager const&) = delete;

    void _initDefaultHandler();
    // out = path with the tag after `index` (index + 1, at least 0) before its
    // extension, outIndex = that index; false (outIndex -1) past the last tag.
    bool _appendNextPlatformTag(std::string const& path, std::string& out, int index, int& outIndex) const;
    HandlerMap::iterator _findHandler(FileHandler* handler);
    // Files the request under its first name and returns that name.
    std::string _fileNewRequest(PendingMap& pending, std::string const& path, PlatformPolicy policy);
    // Files a failed request under its next name; returns the handler to ask, or
    // null when the request has nowhere left to go. `movedOn` tells whether that
    // is the next registration rather than the same handler with the next tag.
    FileHandler* _advance(PendingMap& pending, FileRecord record, FileHandler* handler, std::string& next,
                          bool& movedOn);

    static void _answerReadNotFound(std::string const& name, SharedPtr<Callback> const& callback,
                                    PropertyList const& userData);
    static void _answerExistsNotFound(std::string const& name, SharedPtr<Callback> const& callback,
                                      PropertyList const& userData);

    static FileManager* sInstance;

    HandlerMap mHandlers;
    PendingMap mPendingExists;
    PendingMap mPendingReads;
    std::vector<std::string> mPlatformTags;
};

// A file source. Implementations answer every request they are given exactly
// once, keeping this contract (from inside the call or later, on the main thread):
//  1. readFile hit: allocate the whole content with new[], call
//     FileManager::_readSuccess(name, this), then invoke the callback with
//     {name, buffer, length, where found, getName(), userData}.
//  2. fileExists hit: call _existSuccess(name, this), then invoke the callback
//     with {name, true, where found, getName(), userData}.
//  3. miss (or any read error): call _readFail / _existFail with the name, itself,
//     the callback and the user data, and nothing else; the manager goes on.
class FileHandler {
public:
    virtual ~FileHandler() {}
    // Answers whether `name` exists, by rule 2 or 3 above. An asynchronous
    // handler must copy `userData`: the reference lives only for this call.
    virtual void fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) = 0;
    // Reads `name` whole, by rule 1 or 3 above (same note on `userData`).
    virtual void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) = 0;
    // Shown to callbacks as handlerName.
    virtual std::string getName() = 0;
    // Whether every answer comes from inside the call; a source that may answer
    // later (a download) says false while it can.
    virtual bool answersAtOnce() const { return true; }
};

}  // namespace Ostra
