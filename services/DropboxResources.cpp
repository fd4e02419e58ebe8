/*
 * Answers existence queries, file reads and folder listings from a remote folder over HTTP,
 * keeping downloaded copies in a local cache folder. A request starts on the main thread, runs as
 * a task on an operation queue and posts its answer back to the main thread, where the caches and
 * pending maps are changed without locks. initWithSettings() must succeed first, since nothing is
 * fetched while unlinked, and updatePump() has to be called regularly for the timed work. Posted
 * answers reach the object through a shared block whose cancelled flag drops them after logOut()
 * or destruction.
 */
#include "services/DropboxResources.h"

#include "services/DropboxFileHandler.h"
#include "services/HttpTransfer.h"
#include "services/MainThreadQueue.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

namespace {

char const* const kLogTag = "DROPBOX";
double const kPumpInterval = 0.1;  // the handler's timed pump
// Seconds until the tweak file is looked at again: this one after a listing with no newer date,
// the next one after a new copy has arrived.
double const kTweakerUnchangedDelay = 5.0;
double const kTweakerUpdatedDelay = 10.0;
// More entries than this in one folder listing are not taken.
std::size_t const kMaxListingEntries = 10000;
// Uploads never leave more than this.
uint64_t const kMaxUploadBytes = 64ull * 1024 * 1024;

// Monotonic, so a change of the wall clock moves no timer. mPumpAt and mTweakerPollAt are points
// on this scale, with a negative value meaning off.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string environment(char const* name)
{
    // getenv() gives null for an unset variable, from which a std::string must not be built. Unset
    // and empty therefore look the same to the caller.
    char const* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Compares exact text. The IPv6 address is accepted with and without brackets, so either spelling
// of the host will do.
bool isLoopbackHost(std::string const& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// The extension of the last component without its dot; false for a name without one.
bool lastExtension(std::string const& path, std::string& extension)
{
    // The folders go first, so that a dot in a folder name is not taken for an extension:
    // "v1.2/readme" has none.
    std::string const name = Ostra::StringHelper::removePath(path);
    std::size_t const dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    // "a.tar.gz" gives "gz" and ".hidden" gives "hidden". "name." gives an empty extension but
    // still returns true.
    extension = name.substr(dot + 1);
    return true;
}

// Lets a lambda run on the operation queue. The lambda owns what it captured by value, so the task
// does not depend on the caller's locals.
class TaskOperation : public Services::Operation {
public:
    explicit TaskOperation(std::function<void()> task) : mTask(std::move(task)) {}

protected:
    void main() override { mTask(); }

private:
    std::function<void()> mTask;
};

}  // namespace

// What queued answers reach: the owner, for as long as it lives and stays linked.
struct DropboxResources::Shared {
    // Used on the main thread only, and only after cancelled was found false; the pointer is not
    // cleared when the owner goes.
    DropboxResources* owner = nullptr;
    // Atomic because the main thread raises it while transfers on worker threads read it through a
    // plain pointer.
    std::atomic<bool> cancelled{false};
};

namespace {

struct Fetched {
    // Starts as failed, so a path that sets nothing, such as a timeout or a status of 500, reads
    // as a failure.
    int answer = 2;  // 0 found, 1 missing (404), 2 failed
    std::string body;
};

// One request on a worker thread; nothing here logs (the logger is main-thread only).
Fetched fetch(std::string const& url, std::string const& method, std::string const& body, std::string const& token,
              uint64_t maxBytes, long idleTimeoutSeconds, std::atomic<bool> const* cancelled)
{
    Services::HttpTransfer::Request request;
    request.url = url;
    request.method = method;
    request.body = body;
    request.maxBytes = maxBytes;
    request.idleTimeoutSeconds = idleTimeoutSeconds;
    // Only a pointer is handed over, so the caller must keep the flag alive until the transfer
    // returns. The tasks do that by capturing a shared_ptr to the block.
    request.cancelled = cancelled;
    if (!token.empty()) {
        request.headers.push_back(std::make_pair("Authorization", "Bearer " + token));
    }
    if (method == "POST") {
        request.headers.push_back(std::make_pair("Content-Type", "application/octet-stream"));
    }
    // Stays 0 when no response arrives, which matches neither of the cases tested below.
    long status = 0;
    Fetched fetched;
    Services::HttpTransfer::Result const result = Services::HttpTransfer::perform(
        request, [&status](Services::HttpResponse const& response) { status = response.statusCode; },
        [&fetched](char const* bytes, std::size_t length) {
            fetched.body.append(bytes, length);
            return true;
        });
    // Only a completed transfer can count as found or missing. One cut short after a 200 stays
    // failed, although some bytes may have arrived.
    if (result.outcome == Services::HttpTransfer::Completed) {
        if (status >= 200 && status < 300) {
            fetched.answer = 0;
        } else if (status == 404) {
            fetched.answer = 1;
        }
    }
    // The text of an error page or half a file must not be taken for content by a caller.
    if (fetched.answer != 0) {
        fetched.body.clear();
    }
    return fetched;
}

}  // namespace

// ---------------------------------------------------------------- settings

DropboxSettings DropboxSettings::fromEnvironment(std::string const& appIdentifier)
{
    // Only collects the values; initWithSettings() checks them and fills in a default cache
    // folder.
    DropboxSettings settings;
    settings.baseURL = environment("OSTRA_DEV_SOURCE_URL");
    settings.accessToken = environment("OSTRA_DEV_SOURCE_TOKEN");
    settings.cacheFolder = environment("OSTRA_DEV_SOURCE_CACHE");
    settings.appIdentifier = appIdentifier;
    return settings;
}

// ---------------------------------------------------------------- life cycle

DropboxResources::DropboxResources()
    : mTweakerModifiedDate(-std::numeric_limits<double>::infinity()), mShared(std::make_shared<Shared>())
{
    // Posted answers find the object through this pointer. The date set above is minus infinity,
    // so the first finite date in a listing of the tweak file counts as newer.
    mShared->owner = this;
}

DropboxResources::~DropboxResources()
{
    // Raised before the queue goes, so that running transfers can see it and answers already
    // posted are dropped instead of reaching a destroyed object.
    mShared->cancelled = true;
    mQueue.reset();
    DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
    // The handler may hold another client by now, which must stay attached. Detaching this one
    // answers the handler's outstanding requests as misses.
    if (handler->resources() == this) {
        handler->init(nullptr);
    }
}

// Starts from empty caches and pending maps, then checks the settings one after the other; the
// first failed check logs its reason and skips the rest. The delegate hears the outcome before
// this returns.
bool DropboxResources::initWithSettings(DropboxSettings const& settings, DropboxResourcesDelegate* delegate)
{
    mVerboseLogging = false;
    mDelegate = delegate;
    mTweakerModifiedDate = -std::numeric_limits<double>::infinity();
    // "NONE" means there is no local copy of the tweak file. _downloadFinished() compares against
    // this path, so a finished tweak download does not match it.
    mTweakerDestPath = "NONE";
    mTweakerPollAt = -1.0;
    mPendingExists.clear();
    mPendingFiles.clear();
    mPendingDirectories.clear();
    mMetadataInFlight.clear();
    mFileCache.clear();
    mFailedFiles.clear();
    mSettings = settings;
    // _url() adds its own slash: a base ending in "/dev//" becomes "/dev", and a request then goes
    // to "/dev/metadata?path=...".
    while (!mSettings.baseURL.empty() && mSettings.baseURL.back() == '/') {
        mSettings.baseURL.pop_back();
    }

    bool usable = mSettings.enabled();
    if (usable && !Services::HttpTransfer::isAllowedURL(mSettings.baseURL)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "development source: not an http(s) address\n");
        usable = false;
    }
    // With a token, plain http is accepted only to this machine, since the token travels in a
    // header that others on the way could read. Without a token, plain http passes this check.
    if (usable && !mSettings.accessToken.empty() && mSettings.baseURL.compare(0, 8, "https://") != 0 &&
        !isLoopbackHost(Services::HttpTransfer::hostOf(mSettings.baseURL))) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "development source: the token is only sent over https\n");
        usable = false;
    }
    // The identifier becomes the single folder name under which the cloud paths are built, so it
    // may hold no separator, and ".." would lead out of that folder.
    std::string const& app = mSettings.appIdentifier;
    if (usable && (app.empty() || app == "." || app == ".." || app.find('/') != std::string::npos ||
                   app.find('\\') != std::string::npos || app.find('\0') != std::string::npos)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "development source: bad application identifier\n");
        usable = false;
    }
    // The error_code form does not throw. A failed lookup leaves the folder name empty, which is
    // caught below.
    if (usable && mSettings.cacheFolder.empty()) {
        std::error_code ec;
        std::filesystem::path const temp = std::filesystem::temp_directory_path(ec);
        mSettings.cacheFolder = ec ? std::string() : (temp / "ostra-dev-source").string();
    }
    // _download() finds the part below this folder by skipping its length plus one slash, so a
    // trailing slash here would make it cut one character too many. A lone "/" is kept.
    while (mSettings.cacheFolder.size() > 1 && mSettings.cacheFolder.back() == '/') {
        mSettings.cacheFolder.pop_back();
    }
    if (usable) {
        std::error_code ec;
        // A folder that already exists is no error here, so a cache from an earlier run is used
        // again.
        std::filesystem::create_directories(mSettings.cacheFolder, ec);
        if (ec || mSettings.cacheFolder.empty()) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "development source: no cache folder\n");
            usable = false;
        }
    }

    if (!usable) {
        if (mVerboseLogging) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "UNLINKED!\n");
        }
        // Set before the delegate is called, so that requests it makes from the callback already
        // find the client unlinked.
        mLinked = false;
        if (mDelegate) {
            mDelegate->DropboxResourcesInitFailOrCancel(this);
        }
        return false;
    }
    if (mVerboseLogging) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "LINKED!\n");
    }
    // Must come before startup(), because _requestMetadata() does nothing while unlinked.
    mLinked = true;
    startup();
    // Success means the settings were accepted. The root listing has only been asked for and its
    // answer comes later.
    if (mDelegate) {
        mDelegate->DropboxResourcesInitSuccess(this);
    }
    return true;
}

void DropboxResources::startup()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Startup!\n");
    // The queue outlives logOut() and is used again by a later link. It must exist before the
    // first request below.
    if (!mQueue) {
        mQueue.reset(new Services::OperationQueue("DevelopmentSource", int(DropboxFileHandler::MAX_IN_FLIGHT)));
    }
    // The identifier "game" gives the root "/game". Its listing fills the cache and, when it
    // arrives, starts the polling of the tweak file.
    mRootPath = "/" + mSettings.appIdentifier;
    _requestMetadata(mRootPath);
    mPumpAt = steadySeconds() + kPumpInterval;
}

// Ends the link but keeps the two path caches, so getFilesInDirectory() can still answer from them
// while unlinked. initWithSettings() empties them.
void DropboxResources::logOut()
{
    mLinked = false;
    mTweakerPollAt = -1.0;
    mPumpAt = -1.0;
    // Answers still queued belong to the old link; they are dropped.
    mShared->cancelled = true;
    // A fresh block is needed because the old flag stays raised for good; with it, the requests of
    // a later link would be dropped as well.
    mShared = std::make_shared<Shared>();
    mShared->owner = this;
    if (mQueue) {
        mQueue->cancelAllOperations();
    }
    mPendingExists.clear();
    mPendingFiles.clear();
    mPendingDirectories.clear();
    mMetadataInFlight.clear();
    // The handler's requests for this client would wait for ever otherwise.
    DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
    if (handler->resources() == this) {
        handler->init(nullptr);
    }
}

bool DropboxResources::handleOpenURL(std::string const& url)
{
    (void)url;
    // No address is handled here, so the caller is told so each time.
    return false;
}

// The handler is a singleton and may have been given another client. Each notification is sent
// only after this check, so this client does not answer for another one.
bool DropboxResources::_attached() const
{
    return DropboxFileHandler::getInstancePtr()->resources() == this;
}

// ---------------------------------------------------------------- paths

std::string DropboxResources::cloudPathFor(std::string const& fullPath) const
{
    // Trailing slashes go because the caches and pending maps are keyed by exact text: with the
    // root "/game", both "Levels" and "Levels/" must give "/game/Levels". An empty path, or one of
    // slashes only, means the root itself.
    std::string tail = fullPath;
    while (!tail.empty() && tail.back() == '/') {
        tail.pop_back();
    }
    if (tail.empty() || tail == "/") {
        return mRootPath;
    }
    return Ostra::StringHelper::appendPath(mRootPath, tail);
}

std::string DropboxResources::_folderOf(std::string const& cloudPath)
{
    // "/game/a.png" gives "/game". "/game" gives "/", as does a path without a slash, so the
    // result is not empty.
    std::size_t const slash = cloudPath.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : cloudPath.substr(0, slash);
}

// Turns a relative name into a path in the cache folder. An empty result means the name was
// refused or there is no folder, and callers must test for it before writing.
std::string DropboxResources::getTempFile(std::string const& name) const
{
    std::string out;
    if (mSettings.cacheFolder.empty() || !Services::resolveInside(mSettings.cacheFolder, name, out)) {
        return std::string();
    }
    return out;
}

std::string DropboxResources::_url(char const* operation, std::string const& cloudPath) const
{
    // Only the path is escaped, so that a space or "&" in a file name cannot break the query.
    return mSettings.baseURL + "/" + operation + "?path=" + Services::HttpTransfer::escape(cloudPath);
}

// ---------------------------------------------------------------- listing replies

bool DropboxResources::parseMetadata(std::string const& body, std::string const& requestedPath, Metadata& out)
{
    // Cleared first, so that a false return leaves an empty result and nothing from an earlier
    // call.
    out = Metadata();
    // The last argument turns exceptions off; broken text then gives a discarded value, which is
    // tested next.
    nlohmann::json const reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return false;
    }
    // Required for the path asked about. An entry in the list below that lacks it counts as a file
    // instead.
    auto const isDir = reply.find("is_dir");
    if (isDir == reply.end() || !isDir->is_boolean()) {
        return false;
    }
    out.path = requestedPath;
    out.isDirectory = isDir->get<bool>();
    auto const modified = reply.find("modified");
    if (modified != reply.end() && modified->is_number()) {
        out.modified = modified->get<double>();
    }
    auto const contents = reply.find("contents");
    // A file, or a folder without a list, is still a good reply; it just has no contents.
    if (!out.isDirectory || contents == reply.end() || !contents->is_array()) {
        return true;
    }
    // The slash keeps "/gamer/a" from passing as a child of "/game". For "/" none is added, since
    // "//" would match no child.
    std::string const prefix = requestedPath == "/" ? requestedPath : requestedPath + "/";
    for (nlohmann::json const& element : *contents) {
        // A longer listing is cut off here and still succeeds. Entries skipped below do not count
        // towards the limit.
        if (out.contents.size() >= kMaxListingEntries) {
            break;
        }
        if (!element.is_object()) {
            continue;
        }
        auto const path = element.find("path");
        if (path == element.end() || !path->is_string()) {
            continue;
        }
        std::string const entryPath = path->get<std::string>();
        // Only direct children with plain names: anything else could name a
        // file outside the folder once it is turned into a local path.
        if (entryPath.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string const name = entryPath.substr(prefix.size());
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
            continue;
        }
        Metadata entry;
        entry.path = entryPath;
        auto const entryDir = element.find("is_dir");
        entry.isDirectory = entryDir != element.end() && entryDir->is_boolean() && entryDir->get<bool>();
        auto const entryModified = element.find("modified");
        if (entryModified != element.end() && entryModified->is_number()) {
            entry.modified = entryModified->get<double>();
        }
        out.contents.push_back(entry);
    }
    return true;
}

// ---------------------------------------------------------------- requests

void DropboxResources::_requestMetadata(std::string const& cloudPath)
{
    // The insert stands last, so a path is marked only when a request really goes out; a mark
    // without a request would block that path. A second request for a marked path sends nothing,
    // and the one answer serves those who wait for it.
    if (!mLinked || !mQueue || !mMetadataInFlight.insert(cloudPath).second) {
        return;
    }
    // The worker's task holds the strong pointer, which keeps the cancelled flag alive during the
    // transfer. The posted answer holds only the weak one. The settings are copied below so that
    // the worker does not touch this object.
    std::weak_ptr<Shared> weak = mShared;
    std::shared_ptr<Shared> shared = mShared;
    std::string const url = _url("metadata", cloudPath);
    std::string const token = mSettings.accessToken;
    uint64_t const cap = mSettings.maxListingBytes;
    long const idle = mSettings.idleTimeoutSeconds;
    mQueue->addOperation(std::make_shared<TaskOperation>([weak, shared, url, token, cap, idle, cloudPath]() {
        Fetched fetched = fetch(url, "GET", std::string(), token, cap, idle, &shared->cancelled);
        Services::MainThreadQueue::post([weak, fetched, cloudPath]() {
            std::shared_ptr<Shared> alive = weak.lock();
            // Both tests are needed: the worker's task may still hold the block when the owner is
            // gone, so a successful lock() alone does not prove that the owner lives.
            if (!alive || alive->cancelled) {
                return;
            }
            DropboxResources* self = alive->owner;
            // Removed before the answer is handled, so that a delegate called from there can ask
            // for the same path again.
            self->mMetadataInFlight.erase(cloudPath);
            Metadata metadata;
            Answer answer = fetched.answer == 0 ? Answer::Found : fetched.answer == 1 ? Answer::Missing : Answer::Failed;
            // Parsed here and not on the worker, because a malformed reply is logged and the
            // logger belongs to the main thread. Such a reply then counts as a failed request.
            if (answer == Answer::Found && !parseMetadata(fetched.body, cloudPath, metadata)) {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "malformed listing of %s\n",
                                      cloudPath.c_str());
                answer = Answer::Failed;
            }
            self->_metadataArrived(cloudPath, answer, metadata);
        });
    }));
}

void DropboxResources::_download(std::string const& cloudPath, std::string const& localPath, bool tweak)
{
    if (!mLinked || !mQueue) {
        return;
    }
    std::weak_ptr<Shared> weak = mShared;
    std::shared_ptr<Shared> shared = mShared;
    std::string const url = _url("download", cloudPath);
    std::string const token = mSettings.accessToken;
    std::string const folder = mSettings.cacheFolder;
    uint64_t const cap = mSettings.maxFileBytes;
    long const idle = mSettings.idleTimeoutSeconds;
    // The lambda copies the locals it uses. Naming a member in it would capture this as well,
    // which may be gone by the time the worker runs.
    mQueue->addOperation(std::make_shared<TaskOperation>([=]() {
        Fetched fetched = fetch(url, "GET", std::string(), token, cap, idle, &shared->cancelled);
        if (fetched.answer == 0) {
            // The local path was made inside the cache folder; its folders are
            // made without following links, and the bytes land by rename.
            std::string const relative = localPath.substr(folder.size() + 1);
            // With the folder "/tmp/c" (six characters), "/tmp/c/files/game/a.png" is cut from the
            // seventh index, giving "files/game/a.png" and the directory "files/game". A result
            // equal to its input is taken to mean that there is no directory part.
            std::string const relativeDir = Ostra::StringHelper::removeLastPathComponent(relative);
            int const fd = Services::openDirectoryBelow(folder, relativeDir == relative ? "" : relativeDir, true);
            // The descriptor only shows that the folder could be opened or made. The file itself
            // is written by its path.
            bool const written = fd >= 0 && Services::writeFileAtomically(localPath, fetched.body);
            if (fd >= 0) {
                ::close(fd);
            }
            // A copy that could not be stored is reported like a failed transfer, so the main
            // thread is not sent to a file that is not there.
            if (!written) {
                fetched.answer = 2;
            }
            fetched.body.clear();
        }
        int const answer = fetched.answer;
        Services::MainThreadQueue::post([weak, answer, cloudPath, localPath, tweak]() {
            std::shared_ptr<Shared> alive = weak.lock();
            if (!alive || alive->cancelled) {
                return;
            }
            alive->owner->_downloadFinished(cloudPath, localPath,
                                            answer == 0   ? Answer::Found
                                            : answer == 1 ? Answer::Missing
                                                          : Answer::Failed,
                                            tweak);
        });
    }));
}

// ---------------------------------------------------------------- the handler's requests

void DropboxResources::fileManagerQueryExists(std::string const& fullPath)
{
    std::string const cloudPath = cloudPathFor(fullPath);
    std::string const folder = _folderOf(cloudPath);
    // Answered at once when unlinked, or when a cache holds the folder or the failed list holds
    // the path. With "/game" and "/game/a.png" cached, "a.png" is reported as existing without a
    // request.
    if (!mLinked || mFileCache.count(folder) || mFailedFiles.count(folder) || mFailedFiles.count(cloudPath)) {
        bool const exists = mLinked && mFileCache.count(cloudPath) != 0;
        if (_attached()) {
            DropboxFileHandler::getInstancePtr()->notifyFileExists(fullPath, exists);
        }
        return;
    }
    // The folder's listing fills the cache for later queries of its neighbours. This query is
    // answered by the second request, for the path itself.
    _requestMetadata(folder);
    mPendingExists[cloudPath] = fullPath;
    _requestMetadata(cloudPath);
}

void DropboxResources::fileManagerLoad(std::string const& fullPath)
{
    std::string const cloudPath = cloudPathFor(fullPath);
    std::string const folder = _folderOf(cloudPath);
    DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
    // Here the caches decide whether to try at all. A path in the known set goes on to the
    // download even if an earlier attempt put it in the failed set; a path not in the known set is
    // refused.
    if (!mLinked || mFileCache.count(folder) || mFailedFiles.count(folder) || mFailedFiles.count(cloudPath)) {
        if (!mLinked || mFileCache.count(cloudPath) == 0) {
            if (_attached()) {
                handler->notifyFileReadFail(fullPath);
            }
            return;
        }
    } else {
        // The download below does not wait for this listing, which only serves later requests.
        _requestMetadata(folder);
    }
    // The copy keeps the cloud path below "files", as in "files/game/a.png". Tweak files go below
    // "tweaker", so the two kinds do not overwrite each other.
    std::string const localPath = getTempFile("files" + cloudPath);
    if (localPath.empty()) {
        if (_attached()) {
            handler->notifyFileReadFail(fullPath);
        }
        return;
    }
    // One download per copy: a second request for it waits for the first.
    if (mPendingFiles.count(localPath)) {
        return;
    }
    // Keyed by the local path, which the finished download brings back; the value is the name
    // under which the handler waits.
    mPendingFiles[localPath] = fullPath;
    _download(cloudPath, localPath, false);
}

// ---------------------------------------------------------------- answers

void DropboxResources::_metadataArrived(std::string const& cloudPath, Answer answer, Metadata const& metadata)
{
    DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
    std::string const tweakerPath = mTweakerFilePath.empty() ? std::string() : cloudPathFor(mTweakerFilePath);

    // The caches are filled before the waiting requests are answered below, because those answers
    // can lead straight to new requests. A single file that was found is not added; paths enter
    // the known set through folder listings.
    if (answer == Answer::Found && metadata.isDirectory) {
        mFileCache.insert(cloudPath);
        for (Metadata const& entry : metadata.contents) {
            mFileCache.insert(entry.path);
        }
    }
    if (answer != Answer::Found) {
        mFailedFiles.insert(cloudPath);  // answered from the caches until they are invalidated
    }

    // The first look at the tweak file waits for the root listing. Later arrivals of that listing
    // start a look too.
    if (cloudPath == mRootPath && answer == Answer::Found) {
        if (!mTweakerFilePath.empty()) {
            pollTweakerFile();
        }
    } else if (!tweakerPath.empty() && cloudPath == tweakerPath) {
        // Without an answer the polling stops. It starts again with a call of pollTweakerFile() or
        // the next root listing.
        if (answer != Answer::Found) {
            // An equal date counts as unchanged: after 100, another 100 only sets the next look,
            // while 101 starts a download.
            mTweakerPollAt = -1.0;
        } else if (!(metadata.modified > mTweakerModifiedDate)) {
            _scheduleTweakerPoll(kTweakerUnchangedDelay);
        } else {
            mTweakerModifiedDate = metadata.modified;
            mTweakerDestPath = getTempFile("tweaker/" + Ostra::StringHelper::removePath(tweakerPath));
            if (mTweakerDestPath.empty()) {
                mTweakerDestPath = "NONE";
            } else {
                _download(tweakerPath, mTweakerDestPath, true);
            }
        }
    }

    auto const pending = mPendingExists.find(cloudPath);
    if (pending != mPendingExists.end()) {
        std::string const fullPath = pending->second;
        // The name is copied and the entry erased before the handler is told, because the handler
        // may go on to its next base path at once and so change this map.
        mPendingExists.erase(pending);
        if (_attached()) {
            handler->notifyFileExists(fullPath, answer == Answer::Found);
        }
    }
    // Null tells the listing code to build its answer from the cache.
    _answerPendingListings(cloudPath, answer == Answer::Found ? &metadata : nullptr);
}

void DropboxResources::_downloadFinished(std::string const& cloudPath, std::string const& localPath, Answer answer,
                                         bool tweak)
{
    DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
    if (answer == Answer::Found) {
        if (tweak) {
            // The destination may have changed since the download began, for instance to "NONE"
            // after a new initWithSettings(). Such a copy is ignored.
            if (localPath == mTweakerDestPath) {
                if (mDelegate) {
                    mDelegate->tweakerFileUpdated(localPath);
                }
                _scheduleTweakerPoll(kTweakerUpdatedDelay);
            }
            return;
        }
        auto const pending = mPendingFiles.find(localPath);
        if (pending != mPendingFiles.end()) {
            std::string const fullPath = pending->second;
            // Erased before the handler is told, so that a new read of the same file made from the
            // callback starts its own download.
            mPendingFiles.erase(pending);
            if (_attached()) {
                handler->notifyFileReadSuccess(fullPath, localPath);
            }
        }
        return;
    }

    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "loadFileFailedWithError: %s\n", cloudPath.c_str());
    // Noted before the handler hears of the failure, so that a request made from its callback
    // already sees it. Missing and failed downloads are treated alike here.
    mFailedFiles.insert(cloudPath);
    if (tweak) {
        mTweakerPollAt = -1.0;
        return;
    }
    auto const pending = mPendingFiles.find(localPath);
    if (pending != mPendingFiles.end()) {
        std::string const fullPath = pending->second;
        mPendingFiles.erase(pending);
        if (_attached()) {
            handler->notifyFileReadFail(fullPath);
        }
    }
}

// ---------------------------------------------------------------- folder listings for the host

void DropboxResources::getFilesInDirectory(std::string const& directory, std::string const& extension)
{
    std::string const cloudFolder = cloudPathFor(directory);
    // While linked, the root (an empty name) and names containing "Levels/" are asked for anew
    // each time, so newly added files show up. The test is on the text: "Levels" without the slash
    // can be answered from the cache.
    bool const levels = Ostra::StringHelper::stringContains(directory, "Levels/");
    bool const fromCache = !mLinked || ((mFileCache.count(cloudFolder) || mFailedFiles.count(cloudFolder)) &&
                                        !directory.empty() && !levels);
    if (fromCache) {
        // This answer reaches the delegate before the function returns, whereas one that needs a
        // request comes later.
        _sendListing(cloudFolder, directory, extension, nullptr);
        return;
    }
    mPendingDirectories.insert(std::make_pair(cloudFolder, std::make_pair(directory, extension)));
    _requestMetadata(cloudFolder);
}

// Requests from the cache report the folder as the host wrote it, but these report it relative to
// the root: "/game/Levels" becomes "/Levels", and the root "/game" becomes an empty name.
void DropboxResources::_answerPendingListings(std::string const& cloudFolder, Metadata const* metadata)
{
    auto const range = mPendingDirectories.equal_range(cloudFolder);
    std::vector<std::pair<std::string, std::string>> waiting;
    for (auto it = range.first; it != range.second; ++it) {
        waiting.push_back(it->second);
    }
    // The waiting entries were copied out first, since the delegate may ask for another listing
    // from its callback and so change this map.
    mPendingDirectories.erase(range.first, range.second);
    // The folder is named as the cloud gave it, below the root.
    std::string const folder = cloudFolder.compare(0, mRootPath.size(), mRootPath) == 0
                                   ? cloudFolder.substr(mRootPath.size())
                                   : cloudFolder;
    // A failed listing is answered from the cache too, so the host never waits for ever.
    for (auto const& entry : waiting) {
        _sendListing(cloudFolder, folder, entry.second, metadata);
    }
}

void DropboxResources::_sendListing(std::string const& cloudFolder, std::string const& directory,
                                    std::string const& extension, Metadata const* metadata)
{
    std::vector<std::string> files;
    std::string extensionOf;
    if (metadata) {
        for (Metadata const& entry : metadata->contents) {
            // Folders are listed whatever their name. Files need exactly the wanted extension,
            // written without its dot and in the same case.
            if (entry.isDirectory || (lastExtension(entry.path, extensionOf) && extensionOf == extension)) {
                files.push_back(entry.path);
            }
        }
    } else {
        // Cached paths directly inside the folder (a path that merely starts
        // with the folder's text, like "LevelsOld" for "Levels", is not inside it).
        std::string const prefix = cloudFolder + "/";
        // The set is sorted, so the paths with this prefix stand side by side: the walk starts at
        // the first one and can stop at the first that differs.
        for (auto it = mFileCache.lower_bound(prefix); it != mFileCache.end(); ++it) {
            std::string const& cached = *it;
            if (cached.compare(0, prefix.size(), prefix) != 0) {
                break;
            }
            // Paths further down, such as "a/b.png", belong to a subfolder and are left out.
            std::string const rest = cached.substr(prefix.size());
            if (rest.empty() || rest.find('/') != std::string::npos) {
                continue;
            }
            // The cache does not record which paths are folders, so a name without an extension is
            // listed as a possible folder.
            if (!lastExtension(cached, extensionOf) || extensionOf == extension) {
                files.push_back(cached);
            }
        }
    }
    if (mDelegate) {
        mDelegate->DropboxResourcesGotFiles(files, directory, extension);
    }
}

// ---------------------------------------------------------------- uploads, caches, tweaks

void DropboxResources::saveFile(std::string const& localFile, std::string const& path)
{
    if (!mLinked || !mQueue) {
        return;
    }
    std::string normalised;
    // The check below wants a relative path, so one leading slash is dropped: "/a/b.txt" becomes
    // "a/b.txt".
    std::string const relative = !path.empty() && path[0] == '/' ? path.substr(1) : path;
    std::string bytes;
    // Two dots in a row are refused wherever they stand, so "a..b" fails as well. The file is read
    // whole, here on the main thread, so changes made to it afterwards do not reach this upload.
    if (!Services::normaliseRelativePath(relative, normalised) || relative.find("..") != std::string::npos ||
        !Services::readFileLimited(localFile, std::min<uint64_t>(mSettings.maxFileBytes, kMaxUploadBytes), bytes)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Dropbox upload failed: %s\n", path.c_str());
        return;
    }
    std::weak_ptr<Shared> weak = mShared;
    std::shared_ptr<Shared> shared = mShared;
    std::string const cloudPath = cloudPathFor(normalised);
    std::string const url = _url("upload", cloudPath);
    std::string const token = mSettings.accessToken;
    long const idle = mSettings.idleTimeoutSeconds;
    mQueue->addOperation(std::make_shared<TaskOperation>([=]() {
        // Only the status of the reply matters, so 64 KiB is enough for its body. The outcome is
        // just logged; the caches are not changed by an upload.
        Fetched const fetched = fetch(url, "POST", bytes, token, 64 * 1024, idle, &shared->cancelled);
        bool const stored = fetched.answer == 0;
        Services::MainThreadQueue::post([weak, stored, cloudPath, localFile]() {
            std::shared_ptr<Shared> alive = weak.lock();
            if (!alive || alive->cancelled) {
                return;
            }
            if (stored) {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Dropbox uploadedFile: %s from %s\n",
                                      cloudPath.c_str(), localFile.c_str());
            } else {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Dropbox upload failed: %s\n",
                                      cloudPath.c_str());
            }
        });
    }));
}

// Later requests go to the network again. Requests already in flight go on, and their answers fill
// the caches anew.
void DropboxResources::invalidateCache()
{
    mFileCache.clear();
    mFailedFiles.clear();
}

void DropboxResources::pollTweakerFile()
{
    if (mTweakerFilePath.empty()) {
        return;
    }
    // Switched off while the listing is under way, or updatePump() would come back here on each
    // call. _metadataArrived() or _downloadFinished() sets the next time.
    mTweakerPollAt = -1.0;
    _requestMetadata(cloudPathFor(mTweakerFilePath));
}

void DropboxResources::_scheduleTweakerPoll(double seconds)
{
    // Replaces an earlier appointment, so at most one is waiting.
    mTweakerPollAt = mLinked ? steadySeconds() + seconds : -1.0;
}

double DropboxResources::secondsUntilTweakerPoll() const
{
    // -1 means no look is planned and 0 that one is due; an overdue time is not reported as
    // negative.
    return mTweakerPollAt < 0.0 ? -1.0 : std::max(0.0, mTweakerPollAt - steadySeconds());
}

void DropboxResources::updatePump()
{
    if (mVerboseLogging) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Update Pump!\n");
    }
    double const now = steadySeconds();
    if (mPumpAt >= 0.0 && now >= mPumpAt) {
        // Counted from now and not from the missed time, so a late call causes no burst: due at
        // 10.0 but called at 10.35, the next pump is at 10.45.
        mPumpAt = now + kPumpInterval;
        if (_attached()) {
            DropboxFileHandler::getInstancePtr()->_pumpQueue();
        }
    }
    // The clock is read again because pumping the queue may have taken time, and a look may have
    // fallen due meanwhile.
    if (mTweakerPollAt >= 0.0 && steadySeconds() >= mTweakerPollAt) {
        pollTweakerFile();
    }
}

void DropboxResources::logCaches() const
{
    std::string cached;
    for (std::string const& path : mFileCache) {
        cached += path + "\n";
    }
    std::string failed;
    for (std::string const& path : mFailedFiles) {
        failed += path + "\n";
    }
    // The sizes are cast because %d expects an int, and a size_t in its place would be undefined
    // behaviour.
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "CACHE CONTENTS [%d]:\n%s", int(mFileCache.size()),
                          cached.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "FAILED LIST CONTENTS [%d]\n%s", int(mFailedFiles.size()),
                          failed.c_str());
}
