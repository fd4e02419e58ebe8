/*
 * Passes read and existence requests along the registered handlers, trying the platform tags on
 * each, until one succeeds or none is left. Each request keeps a record in a pending map under the
 * name being tried. Handlers report back by that name: success drops the record, failure uses it
 * to work out the next name and handler. The next try starts inside the fail call, so handlers
 * that answer at once nest on the call stack.
 */
#include "Ostra/IO/FileManager.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Ostra {

FileManager* FileManager::sInstance = nullptr;

// Builds the manager on first use. sInstance is set only after the constructor returns, so nothing
// the constructor runs may call this, or it would start building a second manager.
FileManager* FileManager::getInstancePtr()
{
    if (!sInstance) {
        sInstance = new FileManager();
    }
    return sInstance;
}

// Deletes only the default handler, after the map has let go of it; other handlers are just
// forgotten. Requests still pending lose their records.
void FileManager::resetForTests()
{
    FileManager* manager = getInstancePtr();
    manager->mHandlers.clear();
    manager->mPendingReads.clear();
    manager->mPendingExists.clear();
    delete manager->mDefaultHandler;
    manager->mDefaultHandler = nullptr;
    manager->_initDefaultHandler();
    manager->updatePlatformTags();
}

FileManager::FileManager() : mDefaultHandler(nullptr)
{
    _initDefaultHandler();
    updatePlatformTags();
}

void FileManager::_initDefaultHandler()
{
    mDefaultHandler = new FH_StandardFileSystem();
    addFileHandler(DEFAULT_HANDLER_PRIORITY, mDefaultHandler);
}

// Also true with no handlers, which fits: readFile and fileExists then answer "not found"
// themselves, at once.
bool FileManager::everySourceAnswersAtOnce() const
{
    for (auto const& entry : mHandlers) {
        if (!entry.second->answersAtOnce()) {
            return false;
        }
    }
    return true;
}

// Pending records hold an index into these tags, so changing the list during a request changes
// which tag it tries next.
void FileManager::updatePlatformTags()
{
    mPlatformTags = PlatformManager::getInstancePtr()->getPrioritizedPlatformTags();
}

// Only the pointer is stored, so the handler must outlive its registration.
void FileManager::addFileHandler(int priority, FileHandler* handler)
{
    // A multimap inserts equal keys after the existing ones, which keeps the
    // registration order among handlers of one priority.
    mHandlers.insert(std::make_pair(priority, handler));
}

// The map is keyed by priority, so finding a handler takes a walk over its values.
FileManager::HandlerMap::iterator FileManager::_findHandler(FileHandler* handler)
{
    for (auto it = mHandlers.begin(); it != mHandlers.end(); ++it) {
        if (it->second == handler) {
            return it;
        }
    }
    return mHandlers.end();
}

// Drops the first registration and does not delete the handler; one that is not registered is
// ignored.
void FileManager::removeFileHandler(FileHandler* handler)
{
    auto it = _findHandler(handler);
    if (it != mHandlers.end()) {
        mHandlers.erase(it);
    }
}

// Puts the tag after index between stem and extension. With the tags "-hd" and "", index -1 gives
// the "-hd" name, index 0 the plain name, and index 1 returns false with outIndex -1.
bool FileManager::_appendNextPlatformTag(std::string const& path, std::string& out, int index, int& outIndex) const
{
    // Set before the range check, so callers that ignore the result still get the plain path when
    // there are no tags.
    out = path;
    int next = index + 1;
    if (next < 0) {
        next = 0;
    }
    outIndex = next;
    if (next >= static_cast<int>(mPlatformTags.size())) {
        outIndex = -1;
        return false;
    }
    out = StringHelper::removeExtension(path) + mPlatformTags[next] + StringHelper::getExtension(path);
    return true;
}

std::string FileManager::_fileNewRequest(PendingMap& pending, std::string const& path, PlatformPolicy policy)
{
    FileRecord record;
    record.requestedPath = path;
    record.policy = policy;

    std::string tried;
    // Pointing at the last tag makes the first failure find no tag left: with three tags the index
    // is 2, the next would be 3, and _advance turns to the next handler.
    if (policy == PP_NO_TAGS || PlatformManager::getInstancePtr()->extensionShouldBeIgnored(path)) {
        tried = path;
        record.tagIndex = static_cast<int>(mPlatformTags.size()) - 1;
        if (record.tagIndex < 0) {
            record.tagIndex = 0;
        }
    } else {
        _appendNextPlatformTag(path, tried, -1, record.tagIndex);
    }
    // Filed under the tried name, not the requested path, because that is the name the handler
    // will report.
    pending.emplace(tried, record);
    return tried;
}

// Works out the next try and files its record, or returns null when nothing is left. Tags run out
// before handlers do: two tags and handlers A and B give A with the first tag, A with the second,
// then B with both in turn. The caller must have erased the old record.
FileHandler* FileManager::_advance(PendingMap& pending, FileRecord record, FileHandler* handler, std::string& next,
                                   bool& movedOn)
{
    movedOn = false;
    // The index is passed by value and also as the output, so the record moves forward in place.
    if (record.policy == PP_USE_TAGS &&
        _appendNextPlatformTag(record.requestedPath, next, record.tagIndex, record.tagIndex)) {
        pending.emplace(next, record);
        return handler;
    }
    // A handler no longer registered counts as the last one.
    auto current = _findHandler(handler);
    // The end test comes first, because an end iterator must not be incremented.
    if (current == mHandlers.end() || ++current == mHandlers.end()) {
        return nullptr;
    }
    movedOn = true;
    if (record.policy == PP_NO_TAGS) {
        next = record.requestedPath;
    } else {
        // Index -1 starts the new handler at the first tag again.
        _appendNextPlatformTag(record.requestedPath, next, -1, record.tagIndex);
    }
    // Must be filed before the handler is called, since the handler may report back within that
    // call.
    pending.emplace(next, record);
    return current->second;
}

// Null data with the handler name "NOT_FOUND" marks the failure. After a failed search, name is
// the last name tried, not the path first requested.
void FileManager::_answerReadNotFound(std::string const& name, SharedPtr<Callback> const& callback,
                                      PropertyList const& userData)
{
    if (!callback.get()) {
        return;
    }
    ReadFileCallbackParameters params = {name, nullptr, 0, name, "NOT_FOUND", userData};
    callback->invoke(&params);
}

void FileManager::_answerExistsNotFound(std::string const& name, SharedPtr<Callback> const& callback,
                                        PropertyList const& userData)
{
    if (!callback.get()) {
        return;
    }
    FileExistsCallbackParameters params = {name, false, name, "NOT_FOUND", userData};
    callback->invoke(&params);
}

void FileManager::readFile(std::string const& path, SharedPtr<Callback> callback, PropertyList const& userData,
                           PlatformPolicy policy)
{
    // Without a handler nobody would ever clear a record, so none is filed.
    if (mHandlers.empty()) {
        _answerReadNotFound(path, callback, userData);
        return;
    }
    std::string const tried = _fileNewRequest(mPendingReads, path, policy);
    // The callback may already have run when this returns.
    mHandlers.begin()->second->readFile(tried, callback, userData);
}

void FileManager::fileExists(std::string const& path, SharedPtr<Callback> callback, PropertyList const& userData,
                             PlatformPolicy policy)
{
    if (mHandlers.empty()) {
        _answerExistsNotFound(path, callback, userData);
        return;
    }
    std::string const tried = _fileNewRequest(mPendingExists, path, policy);
    mHandlers.begin()->second->fileExists(tried, callback, userData);
}

void FileManager::_readSuccess(std::string const& name, FileHandler* /*handler*/)
{
    auto const pending = mPendingReads.find(name);
    // Erasing by iterator removes a single record; a name without one is only logged.
    if (pending != mPendingReads.end()) {
        mPendingReads.erase(pending);
    }
    Logger::printf("Ostra", Logger::SV_INFO, "_readSuccess('%s')\n", name.c_str());
}

void FileManager::_existSuccess(std::string const& name, FileHandler* /*handler*/)
{
    auto const pending = mPendingExists.find(name);
    if (pending != mPendingExists.end()) {
        mPendingExists.erase(pending);
    }
}

void FileManager::_readFail(std::string const& name, FileHandler* handler, SharedPtr<Callback> callback,
                            PropertyList const& userData)
{
    auto pending = mPendingReads.find(name);
    // Without a record there is no policy or tag index to continue from, so the search ends here.
    if (pending == mPendingReads.end()) {
        _answerReadNotFound(name, callback, userData);
        return;
    }
    // Copied because the erase invalidates the iterator, and _advance needs the contents
    // afterwards.
    FileRecord const record = pending->second;
    mPendingReads.erase(pending);

    std::string next;
    bool movedOn = false;
    FileHandler* nextHandler = _advance(mPendingReads, record, handler, next, movedOn);
    if (!nextHandler) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "FileManager::_readFail - complete fail [%s]\n", name.c_str());
        _answerReadNotFound(name, callback, userData);
        return;
    }
    if (movedOn) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "FileManager::_readFail - trying next handler\n");
    }
    nextHandler->readFile(next, callback, userData);
}

void FileManager::_existFail(std::string const& name, FileHandler* handler, SharedPtr<Callback> callback,
                             PropertyList const& userData)
{
    auto pending = mPendingExists.find(name);
    // Stricter than _readFail: a handler may report a failed check only for a name that has a
    // record, as the iterator is dereferenced next.
    OSTRA_ASSERT_AT(pending != mPendingExists.end(), "r_it != mPendingExists.end()", "Ostra/src/IO/FileManager");
    FileRecord const record = pending->second;
    mPendingExists.erase(pending);

    std::string next;
    bool movedOn = false;
    FileHandler* nextHandler = _advance(mPendingExists, record, handler, next, movedOn);
    if (!nextHandler) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "FileManager::_existFail - total failure...\n");
        _answerExistsNotFound(name, callback, userData);
        return;
    }
    if (movedOn) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "FileManager::_existFail - trying next handler...\n");
    }
    // Callback and user data travel through the handlers' arguments; the record holds only path,
    // policy and tag index.
    nextHandler->fileExists(next, callback, userData);
}

}  // namespace Ostra
