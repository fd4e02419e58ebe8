/*
 * Keeps three views of the assets in memory: a local catalogue keyed by name, the listings the
 * server has sent, and the highest version seen for a name. A list request runs on its own queue;
 * its reply is handed to the main thread and merged there. The local catalogue can also be filled
 * from, and saved to, property lists. A download takes the sizes and digest listed for its
 * version, is refused if it leaves the home folder or does not fit, and is otherwise queued. The
 * catalogues have no lock here, so calls that touch them belong on the main thread.
 */
#include "services/AssetManager.h"

#include "services/HttpTransfer.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/SafeFiles.h"

#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/DeviceInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// useStagingServer assigns these two bases without the isSecureURL test that setServerURLPreamble
// applies, so an edit here has to keep them https; with an address that test refuses,
// downloadAssetCatalogFromServer returns false before it queues anything.
char const* const JXOAssetManager::kProductionServerURL = "https://assets.tarrow.example/valt/api/";
char const* const JXOAssetManager::kStagingServerURL = "https://staging.tarrow.example:8443/valt/api/";
char const* const JXOAssetManager::kUndefinedAssetType = "JXO_undefined";

namespace {

char const* const kTag = "AssetMgr";
// Bounds how much of a property list is read into memory, 16 * 1024 * 1024 = 16777216 bytes, for
// both the saved catalogue and the default one.
uint64_t const kMaxCatalogueFileBytes = 16ull * 1024 * 1024;

// The list request on the manager's connection queue.
class ListOperation : public Services::Operation {
public:
    // The body gets the flag by reference and may pass its address on: the flag is a member of the
    // operation, so it lives as long as the body runs.
    typedef std::function<void(std::atomic<bool> const& cancelled)> Body;
    explicit ListOperation(Body body) : mBody(std::move(body)), mCancelFlag(false) {}
    void cancel() override
    {
        // The flag is what a transfer already under way polls; it is set before the base class
        // does its own part of the cancelling.
        mCancelFlag.store(true);
        Services::Operation::cancel();
    }

protected:
    void main() override { mBody(mCancelFlag); }

private:
    Body mBody;
    std::atomic<bool> mCancelFlag;
};

// The text a reply member stands for: strings as they are, numbers as written.
std::string memberText(nlohmann::json const& value)
{
    if (value.is_string()) {
        return value.get_ref<std::string const&>();
    }
    if (value.is_number()) {
        return value.dump();
    }
    return std::string();
}

// A size as the service lists it: a whole, non-negative JSON number that fits
// in 64 bits. Anything else (negative, fractional, larger, not a number) reads
// as kUnreadableSize, which no device holds, so its download is refused
// rather than let through unchecked.
uint64_t memberSize(nlohmann::json const& value)
{
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>();
    }
    // Non-negative integers were taken by the unsigned branch, so a parsed number that gets here
    // is normally negative; the sign test keeps it from being cast to a huge positive size.
    if (value.is_number_integer()) {
        int64_t const number = value.get<int64_t>();
        return number >= 0 ? static_cast<uint64_t>(number) : JXOAsset::kUnreadableSize;
    }
    // A whole number may also arrive in floating form: 1e3 is accepted as 1000, while 12.5 is
    // unreadable. An integer too large for 64 bits is parsed as a double as well and falls to the
    // range test.
    if (value.is_number_float()) {
        double const number = value.get<double>();
        // 2^64 is the first double above every 64-bit size.
        if (std::isfinite(number) && number >= 0.0 && number < 18446744073709551616.0 &&
            std::floor(number) == number) {
            return static_cast<uint64_t>(number);
        }
    }
    return JXOAsset::kUnreadableSize;
}

bool lessIgnoringCase(std::string const& a, std::string const& b)
{
    int const order = ::strcasecmp(a.c_str(), b.c_str());
    // Names that differ only in case are ordered by their bytes, so "Map" comes before "map" and
    // the saved catalogue has the same order each time.
    return order != 0 ? order < 0 : a < b;
}

std::string stringValue(Services::PlistValue const& record, char const* key)
{
    Services::PlistValue const* value = record.valueForKey(key);
    return value ? value->asString() : std::string();
}

int64_t integerValue(Services::PlistValue const& record, char const* key)
{
    Services::PlistValue const* value = record.valueForKey(key);
    return value ? value->asInteger() : 0;
}

bool booleanValue(Services::PlistValue const& record, char const* key)
{
    Services::PlistValue const* value = record.valueForKey(key);
    return value && value->asBoolean();
}

uint64_t sizeValue(Services::PlistValue const& record, char const* key)
{
    int64_t const value = integerValue(record, key);
    // A negative size in a file becomes 0, which the rest of the code takes as "size not known".
    return value >= 0 ? static_cast<uint64_t>(value) : 0;
}

// Property-list integers are signed: a size beyond them is kept as the largest.
Services::PlistValue sizeInteger(uint64_t size)
{
    // The comparison is made unsigned, before the cast: a size above INT64_MAX cast directly would
    // turn negative and be read back by sizeValue as 0, an unknown size.
    return Services::PlistValue::integer(size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                                   : static_cast<int64_t>(size));
}

// Accepts the 32 bytes of a digest as 64 hex digits in either case. Callers convert an accepted
// text to lower case before storing it and store nothing for a rejected one.
bool isSHA256Text(std::string const& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Reports a request refused before any operation exists for it. An item is made just to be the
// notification's object, so observers get the same type and the same three error keys as for a
// download that failed later; the caller's userInfo travels inside the item.
void postFailure(std::string const& source, std::string const& destination, Ostra::PropertyList const& userInfo,
                 JXOError const& error)
{
    Services::Notification notification;
    notification.name = DownloadFailedNotification;
    // The object has to be wrapped as a JXOAssetDownloadItemPtr, pointer to const included, since
    // that is the type the observers are told to expect.
    notification.object = JXOAssetDownloadItemPtr(
        std::make_shared<JXOAssetDownloadItem const>(source, destination, false, false, userInfo));
    notification.userInfo.setValueForKey(kDownloadErrorMsgKey, Ostra::Property(error.localizedDescription));
    notification.userInfo.setValueForKey(kDownloadErrorDomainKey, Ostra::Property(error.domain));
    notification.userInfo.setValueForKey(kDownloadErrorCodeKey, Ostra::Property(error.code));
    Services::NotificationCenter::postOnMainThread(notification);
}

}  // namespace

// ---- JXOAsset

std::string JXOAsset::deploymentTypeLabel(int type)
{
    switch (type) {
        case AssetTypeEmbedded: return "AssetTypeEmbedded";
        case AssetTypeRequired: return "AssetTypeRequired";
        case AssetTypeOptional: return "AssetTypeOptional";
        case AssetTypePremium: return "AssetTypePremium";
        // Imported records may hold any 32-bit type, so unknown values get a text instead of an
        // assertion. The longest one is 32 characters of text plus 11 for the number, well within
        // the 64 bytes.
        default: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "Invalid JXOAssetDeploymentType: %i", type);
            return buffer;
        }
    }
}

std::string JXOAsset::description() const
{
    // Two 20-digit numbers with their labels and line ends take 84 characters, 85 with the
    // terminator, so the largest 64-bit sizes fit.
    char sizes[96];
    std::snprintf(sizes, sizeof sizes, "fileSizeCompressed: %llu\nfileSizeUncompressed: %llu\n",
                  static_cast<unsigned long long>(fileSizeCompressed),
                  static_cast<unsigned long long>(fileSizeUncompressed));
    return "assetName: " + assetName + "\nassetFileName: " + assetFileName +
           "\ndeploymentType: " + deploymentTypeLabel(deploymentType) + "\nuserAssetType: " + userAssetType +
           "\nassetVersion: " + assetVersion + "\nassetLocale: " + assetLocale + "\nassetQuality: " + assetQuality +
           "\nisArchive: " + (isArchive ? "YES" : "NO") + "\nisCompoundAsset: " + (isCompoundAsset ? "YES" : "NO") +
           "\nisInstalled: " + (isInstalled ? "YES" : "NO") + "\nisVerified: " + (isVerified ? "YES" : "NO") + "\n" +
           sizes;
}

// ---- creation

JXOAssetManager::JXOAssetManager(std::string const& homePath, std::string const& appName, std::string const& locale,
                                 std::string const& quality, std::string const& version)
{
    // _init must come first: it sets the screen size to 0, which would wipe out the values
    // computed below.
    _init(homePath, appName, locale, quality, version);
    Platform::DeviceInfo const& device = Platform::DeviceInfo::current();
    mDeviceString = device.idiom == Platform::UserInterfaceIdiom::Tablet ? "ipad" : "iphone";
    // The server is asked in pixels, not in points: a 1024 by 768 screen at scale 2 gives
    // "2048x1536". The size is read once, here, so the global screen size must be set before a
    // manager is made.
    mScreenWidth = Ostra::ScreenCoord::sScreenSize.X * device.screenScale;
    mScreenHeight = Ostra::ScreenCoord::sScreenSize.Y * device.screenScale;
    mSizeString = makeSizeString(static_cast<int>(mScreenWidth), static_cast<int>(mScreenHeight));
}

// Takes the device and size texts as given, without asking the platform; the numeric screen width
// and height stay 0.
JXOAssetManager::JXOAssetManager(std::string const& homePath, std::string const& appName, std::string const& locale,
                                 std::string const& quality, std::string const& version, std::string const& device,
                                 std::string const& sizeString)
{
    _init(homePath, appName, locale, quality, version);
    mDeviceString = device;
    mSizeString = sizeString;
}

void JXOAssetManager::_init(std::string const& homePath, std::string const& appName, std::string const& locale,
                            std::string const& quality, std::string const& version)
{
    mDocsDirectory = homePath;
    mAppName = appName;
    mLocale = locale;
    mQuality = quality;
    mAppVersion = version;
    mMaxParallelDownloads = 2;
    // Mode 1 lets downloads run only while the reachability status is 2 (WiFi). The mode is passed
    // by value to an operation when it is queued, so a later change does not reach downloads
    // already waiting.
    mNetworkReachabilityMode = 1;
    // The reserve of 10485760 bytes that must remain free after an asset is stored;
    // isSufficientFileSpaceForAssetNamed applies it.
    mMinFileSpace = 10 * 1024 * 1024;
    mAssetCatalogDownloaded = false;
    mScreenWidth = 0.0f;
    mScreenHeight = 0.0f;
    mListDelegate = nullptr;
    mBuildAssetCatalogAfterParsing = false;
    mServerURLPreamble = kProductionServerURL;
    // Only the existence of this object matters, not its value: list requests hold a weak pointer
    // to it and drop their reply once it is gone.
    mLifetime = std::make_shared<int>(0);
    // With a width of 1, list requests run one after another, so their replies are also posted in
    // the order the requests were made.
    mListQueue.reset(new Services::OperationQueue("AssetList", 1));
    mDownloadQueue.reset(new Services::OperationQueue("AssetDownload", 1));
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "downloadQ: max concurrent ops was = %i\n",
                          mDownloadQueue->maxConcurrentOperationCount());
    mDownloadQueue->setMaxConcurrentOperationCount(mMaxParallelDownloads);
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "downloadQ: max concurrent ops is now = %i\n",
                          mDownloadQueue->maxConcurrentOperationCount());
    // A download or unpacking cut short by the end of an earlier run left its
    // temporary behind; nothing will ever finish it.
    int const removed = Services::removeStaleTemporaries(mDocsDirectory);
    if (removed > 0) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Removed %i unfinished download files of an earlier run\n",
                              removed);
    }
}

// Must run on the main thread, where the list replies test mLifetime: on another thread the
// manager could go away between that test and the use of it. Both queues are told to cancel before
// either is waited for, so the list request is already stopping while the downloads end.
JXOAssetManager::~JXOAssetManager()
{
    mLifetime.reset();  // list replies still queued for the main thread are dropped
    mListQueue->cancelAllOperations();
    mDownloadQueue->cancelAllOperations();
    mDownloadQueue.reset();  // waits for running downloads to end
    mListQueue.reset();
}

std::string JXOAssetManager::makeSizeString(int width, int height)
{
    char buffer[64];
    // The sides are padded to four digits, so 640 by 1136 gives "0640x1136"; a longer side is
    // written in full, not cut.
    std::snprintf(buffer, sizeof buffer, "%04ix%04i", width, height);
    return buffer;
}

bool JXOAssetManager::setServerURLPreamble(std::string const& base)
{
    // A refused address leaves the previous one in force. Requests already queued keep the URL
    // they were built with, since the address is read when the URL is made.
    if (!Services::HttpTransfer::isSecureURL(base)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Refused server address %s: not https\n", base.c_str());
        return false;
    }
    mServerURLPreamble = base;
    return true;
}

void JXOAssetManager::useStagingServer(bool staging)
{
    // Replaces an address given to setServerURLPreamble too: passing false selects the production
    // server, not whatever was set before.
    mServerURLPreamble = staging ? kStagingServerURL : kProductionServerURL;
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "useStagingServer - server set to: %s\n",
                          mServerURLPreamble.c_str());
}

// ---- files

bool JXOAssetManager::_pathFor(std::string const& fileName, std::string& path) const
{
    // The one gate between names from the server or a file and the disk: the methods here that
    // reach an asset's file by name resolve it through this call first. `path` may be used only
    // after a true result.
    if (Services::resolveInside(mDocsDirectory, fileName, path)) {
        return true;
    }
    // An asset may have no file name at all, which is no attempt to leave the folder, so that case
    // returns without a log entry.
    if (!fileName.empty()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Refused file name '%s': it leaves the home folder\n",
                              fileName.c_str());
    }
    return false;
}

bool JXOAssetManager::isAssetFileDownloadedNamed(std::string const& fileName) const
{
    return assetFileIsNonZero(fileName);
}

bool JXOAssetManager::assetFileIsNonZero(std::string const& fileName) const
{
    std::string path;
    uint64_t size = 0;
    bool isLink = false;
    // A symbolic link is not accepted as the asset's file, whatever it points to, and an empty
    // file counts as not downloaded.
    return _pathFor(fileName, path) && Services::entrySize(path, size, nullptr, &isLink) && !isLink && size > 0;
}

// Touches only the disk. The catalogue entry keeps its isInstalled and isVerified values, so a
// caller that keeps the asset has to follow up with markAssetNamed.
bool JXOAssetManager::removeDownloadedAssetFileNamed(std::string const& fileName)
{
    std::string path;
    if (!_pathFor(fileName, path)) {
        return false;
    }
    if (!Services::removeTree(path)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Error removing file %s  err=%s\n", fileName.c_str(),
                              std::strerror(errno));
        return false;
    }
    return true;
}

bool JXOAssetManager::isAssetFileNamedCorrectSizeForAssetNamed(std::string const& fileName,
                                                              std::string const& assetName)
{
    JXOAssetPtr asset = assetNamed(assetName);
    std::string path;
    uint64_t size = 0;
    bool isLink = false;
    // A listed size of 0 means unknown, and an unknown size verifies nothing, so the answer is
    // false even if the file exists. The order matters as well: the asset is tested before it is
    // dereferenced, and the path is resolved before it is looked up.
    if (!asset || asset->fileSizeCompressed == 0 || !_pathFor(fileName, path) ||
        !Services::entrySize(path, size, nullptr, &isLink) || isLink || size != asset->fileSizeCompressed) {
        return false;
    }
    // A match is remembered on the shared catalogue object. A mismatch leaves isVerified as it
    // was, so the return value is the answer for the file as it is now.
    asset->isVerified = true;
    return true;
}

bool JXOAssetManager::isAssetValidNamed(std::string const& name)
{
    JXOAssetPtr asset = assetNamed(name);
    return asset && isAssetFileNamedCorrectSizeForAssetNamed(asset->assetFileName, name) &&
           assetFileIsNonZero(asset->assetFileName);
}

bool JXOAssetManager::isSufficientSpace(uint64_t freeBytes, uint64_t uncompressedSize, uint32_t minFileSpace)
{
    // A large asset must not wrap around to "fits".
    return uncompressedSize < freeBytes && freeBytes - uncompressedSize > minFileSpace;
}

uint64_t JXOAssetManager::_freeBytes() const
{
    uint64_t freeBytes = 0;
    if (!Services::freeBytesAt(mDocsDirectory, freeBytes)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Error checking for file space: %s\n",
                              std::strerror(errno));
        // Failing to ask counts as a full disk: isSufficientSpace is false for 0 free bytes, and
        // downloadAssetNamed refuses an asset whose size is known. A download of unknown size
        // needs 0 bytes and still passes its test.
        return 0;
    }
    return freeBytes;
}

bool JXOAssetManager::isSufficientFileSpaceForAssetNamed(std::string const& name) const
{
    JXOAssetPtr asset = assetNamed(name);
    // A name that is not catalogued counts as 0 bytes, so the result then says only whether more
    // than the reserve is free.
    return isSufficientSpace(_freeBytes(), asset ? asset->fileSizeUncompressed : 0, mMinFileSpace);
}

// ---- local catalogue

JXOAssetPtr JXOAssetManager::addAssetNamed(std::string const& name, std::string const& fileName, int type,
                                           bool isArchive, bool isDirectory)
{
    // A new object is made even when the name is already catalogued. The entry is replaced, while
    // code still holding the earlier pointer keeps the old object and sees no later change.
    JXOAssetPtr asset = std::make_shared<JXOAsset>();
    asset->assetName = name;
    asset->assetFileName = fileName;
    asset->deploymentType = type;
    asset->assetLocale = mLocale;
    asset->assetQuality = mQuality;
    asset->isArchive = isArchive;
    asset->isCompoundAsset = isDirectory;
    asset->userAssetType = kUndefinedAssetType;
    // The installed state comes from the disk, not from the caller, so adding an asset whose file
    // is already in place marks it installed at once.
    asset->isInstalled = isAssetFileDownloadedNamed(fileName);
    mLocalCatalog[name] = asset;
    return asset;
}

// The file goes first because its name is known only from the entry. The entry is erased even if
// the file could not be removed. A version already in mVersionCatalog stays there, so a later list
// reply catalogues the asset again only when it lists a higher one.
void JXOAssetManager::removeCatalogAssetNamed(std::string const& name, bool removeFile)
{
    JXOAssetPtr asset = assetNamed(name);
    if (asset && removeFile) {
        removeDownloadedAssetFileNamed(asset->assetFileName);
    }
    mLocalCatalog.erase(name);
}

JXOAssetPtr JXOAssetManager::assetNamed(std::string const& name) const
{
    auto const found = mLocalCatalog.find(name);
    // Hands out the catalogue's own object, not a copy: what a caller changes on it is changed in
    // the catalogue. An unknown name gives a null pointer.
    return found == mLocalCatalog.end() ? JXOAssetPtr() : found->second;
}

void JXOAssetManager::markAssetNamed(std::string const& name, bool isDownloaded)
{
    JXOAssetPtr asset = assetNamed(name);
    if (!asset) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "AssetMgr:MarkAssetDownloaded: Asset %s not found\n",
                              name.c_str());
        return;
    }
    asset->isInstalled = isDownloaded;
}

bool JXOAssetManager::isAssetListedInCatalogNamed(std::string const& name) const
{
    return mLocalCatalog.count(name) != 0;
}

// Builds the text that restoreLocalAssetCatalogStateFromData reads back. It is not purely a
// reader: an asset without a userAssetType gets kUndefinedAssetType here, in the catalogue itself,
// so that this member never ends a record early.
std::string JXOAssetManager::localAssetCatalogPropertyList()
{
    std::vector<JXOAssetPtr> assets;
    for (auto const& entry : mLocalCatalog) {
        assets.push_back(entry.second);
    }
    std::stable_sort(assets.begin(), assets.end(), [](JXOAssetPtr const& a, JXOAssetPtr const& b) {
        return lessIgnoringCase(a->assetName, b->assetName);
    });
    Services::PlistValue array = Services::PlistValue::array();
    for (JXOAssetPtr const& asset : assets) {
        if (asset->userAssetType.empty()) {
            asset->userAssetType = kUndefinedAssetType;
        }
        // A record ends before its first absent text, as the reader expects.
        Services::PlistValue record = Services::PlistValue::dictionary();
        // A lambda, so that an absent text can end the record with a plain return while the array
        // still receives what was written so far. An asset without a version, for instance, keeps
        // its name, file name and types; on import the members after those read as empty, 0 or
        // false.
        auto write = [&]() {
            if (asset->assetName.empty()) {
                return;
            }
            record.setValueForKey("assetName", Services::PlistValue::string(asset->assetName));
            if (asset->assetFileName.empty()) {
                return;
            }
            record.setValueForKey("fileName", Services::PlistValue::string(asset->assetFileName));
            record.setValueForKey("deploymentType", Services::PlistValue::integer(asset->deploymentType));
            record.setValueForKey("userAssetType", Services::PlistValue::string(asset->userAssetType));
            if (asset->assetVersion.empty()) {
                return;
            }
            record.setValueForKey("assetVersion", Services::PlistValue::string(asset->assetVersion));
            if (asset->assetLocale.empty()) {
                return;
            }
            record.setValueForKey("assetLocale", Services::PlistValue::string(asset->assetLocale));
            if (asset->assetQuality.empty()) {
                return;
            }
            record.setValueForKey("assetQuality", Services::PlistValue::string(asset->assetQuality));
            record.setValueForKey("isArchive", Services::PlistValue::boolean(asset->isArchive));
            record.setValueForKey("isDirectory", Services::PlistValue::boolean(asset->isCompoundAsset));
            record.setValueForKey("isInstalled", Services::PlistValue::boolean(asset->isInstalled));
            record.setValueForKey("isVerified", Services::PlistValue::boolean(asset->isVerified));
            record.setValueForKey("fileSizeCompressed", sizeInteger(asset->fileSizeCompressed));
            record.setValueForKey("fileSizeUncompressed", sizeInteger(asset->fileSizeUncompressed));
            // The digest comes last and is optional, so its absence costs no other member. Without
            // it a restored asset has nothing to check a download against, unless the server lists
            // that version again.
            if (!asset->fileSHA256.empty()) {
                record.setValueForKey("fileSHA256", Services::PlistValue::string(asset->fileSHA256));
            }
        };
        write();
        array.append(record);
    }
    return Services::writeXMLPropertyList(array);
}

bool JXOAssetManager::saveLocalAssetCatalogStateToFileAtPath(std::string const& path, JXOError* error)
{
    // The file is replaced in one step, so a failed save leaves the earlier catalogue file
    // readable instead of a half-written one.
    if (Services::writeFileAtomically(path, localAssetCatalogPropertyList())) {
        return true;
    }
    if (error) {
        *error = JXOError(kJXOCocoaErrorDomain, JXOErrorCannotWriteSaveFile, "Unable to write save file");
    }
    return false;
}

bool JXOAssetManager::restoreLocalAssetCatalogStateFromFileAtPath(std::string const& path, JXOError* error)
{
    std::string bytes;
    if (!Services::readFileLimited(path, kMaxCatalogueFileBytes, bytes)) {
        if (error) {
            *error = JXOError(kJXOCocoaErrorDomain, JXOErrorRestoreFailed, "Asset restore from file failed: nil array");
        }
        return false;
    }
    return restoreLocalAssetCatalogStateFromData(bytes.data(), bytes.size(), error);
}

// Adds to the catalogue instead of replacing it: entries whose names are not in the data stay, and
// those with the same name are overwritten. The whole text is parsed before the first entry is
// touched, so a false result means that the catalogue is unchanged.
bool JXOAssetManager::restoreLocalAssetCatalogStateFromData(char const* data, std::size_t length, JXOError* error)
{
    Services::PlistValue root;
    if (!Services::parseXMLPropertyList(data, length, root) || root.type() != Services::PlistValue::Array) {
        if (error) {
            *error = JXOError(kJXOCocoaErrorDomain, JXOErrorRestoreFailed, "Asset restore from file failed: nil array");
        }
        return false;
    }
    // An empty array is an error of its own, though well formed: restoring from it would report
    // success with nothing restored.
    if (root.items().empty()) {
        if (error) {
            *error = JXOError(kJXOCocoaErrorDomain, JXOErrorRestoreFailed, "No assets found in restore file.");
        }
        return false;
    }
    importAssetsFromArray(root);
    return true;
}

// Gives no error: a missing, oversized or malformed defaults file leaves the catalogue as it is.
// Defaults overwrite entries of the same name, so they must be loaded before a saved state that is
// meant to prevail.
void JXOAssetManager::loadAssetCatalogDefaultPlist(std::string const& resourcesFolder)
{
    std::string bytes;
    if (!Services::readFileLimited(resourcesFolder + "/asset_defaults.plist", kMaxCatalogueFileBytes, bytes)) {
        return;
    }
    Services::PlistValue root;
    if (Services::parseXMLPropertyList(bytes.data(), bytes.size(), root)) {
        importAssetsFromArray(root);
    }
}

void JXOAssetManager::importAssetsFromArray(Services::PlistValue const& records)
{
    for (Services::PlistValue const& record : records.items()) {
        // One bad record does not spoil the others; it is skipped and the import goes on.
        if (record.type() != Services::PlistValue::Dictionary) {
            continue;
        }
        JXOAssetPtr asset = std::make_shared<JXOAsset>();
        asset->assetName = stringValue(record, "assetName");
        asset->assetFileName = stringValue(record, "fileName");
        int64_t const type = integerValue(record, "deploymentType");
        // Property-list integers have 64 bits and the field is an int, so a value that does not
        // fit becomes 0 instead of being cut to some other, possibly valid type.
        asset->deploymentType = type >= INT32_MIN && type <= INT32_MAX ? static_cast<int>(type) : 0;
        asset->userAssetType = stringValue(record, "userAssetType");
        asset->assetVersion = stringValue(record, "assetVersion");
        asset->assetLocale = stringValue(record, "assetLocale");
        asset->assetQuality = stringValue(record, "assetQuality");
        asset->isArchive = booleanValue(record, "isArchive");
        asset->isCompoundAsset = booleanValue(record, "isDirectory");
        asset->isInstalled = booleanValue(record, "isInstalled");
        asset->isVerified = booleanValue(record, "isVerified");
        asset->fileSizeCompressed = sizeValue(record, "fileSizeCompressed");
        asset->fileSizeUncompressed = sizeValue(record, "fileSizeUncompressed");
        std::string const digest = stringValue(record, "fileSHA256");
        if (isSHA256Text(digest)) {
            asset->fileSHA256 = Ostra::StringHelper::toLower(digest);
        }
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "AssetMgr:Importing Asset %s (filename%s)\n",
                              asset->assetName.c_str(), asset->assetFileName.c_str());
        // The disk can only add to what the record says: a file that is present turns isInstalled
        // on, but one that is missing does not turn it off.
        if (isAssetFileDownloadedNamed(asset->assetFileName)) {
            asset->isInstalled = true;
        }
        mLocalCatalog[asset->assetName] = asset;
    }
}

// ---- the list

bool JXOAssetManager::ListedAsset::has(std::string const& key) const
{
    for (auto const& entry : record) {
        if (entry.first == key) {
            return true;
        }
    }
    return false;
}

std::string JXOAssetManager::ListedAsset::get(std::string const& key) const
{
    for (auto const& entry : record) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return std::string();
}

// Returns -1, 0 or 1. Reading stops at the first character that does not belong to the number, so
// "1.2.7" counts as 1.2, and "1.30" equals "1.3". Infinite, overflowing and not-a-number values
// also count as 0, which keeps the comparison well defined.
int JXOAssetManager::compareVersions(std::string const& a, std::string const& b)
{
    // Versions are numbers with one decimal: "1.27" sorts below "1.3". Text
    // that is no number, or nothing, counts as 0.
    auto value = [](std::string const& text) {
        char* end = nullptr;
        double const v = std::strtod(text.c_str(), &end);
        return std::isfinite(v) ? v : 0.0;
    };
    double const x = value(a);
    double const y = value(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns true for any well-formed reply, an empty list included, and false when the frame of
// "result" and "data" is not there. `out` is cleared first, so after a failure it holds nothing of
// an earlier reply.
bool JXOAssetManager::parseAssetListReply(char const* data, std::size_t length, std::vector<ListedAsset>& out)
{
    out.clear();
    if (!data || length == 0) {
        return false;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches, instead of a throw out of the main thread's queue.
    nlohmann::json const reply = nlohmann::json::parse(data, data + length, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return false;
    }
    auto const result = reply.find("result");
    if (result == reply.end() || !result->is_object()) {
        return false;
    }
    auto const list = result->find("data");
    if (list == result->end() || !list->is_array()) {
        return false;
    }
    // Pairs of the record's key and the key in the reply. The order is part of the behaviour,
    // because reading stops at the first missing member: an element without "language" still has
    // its name, file name and sizes, but loses both assetLocale and screenSize.
    static char const* const members[][2] = {
        {"assetName", "asset"},
        {"assetVersion", "assetVersion"},
        {"assetQuality", "assetQuality"},
        {"assetType", "assetType"},
        {"deviceModel", "deviceModel"},
        {"fileName", "fileName"},
        {"fileSizeCompressed", "fileSize"},
        {"fileSizeUncompressed", "fileSizeUncompressed"},
        {"assetLocale", "language"},
        {"screenSize", "screenSize"},
    };
    for (nlohmann::json const& element : *list) {
        if (!element.is_object()) {
            continue;
        }
        ListedAsset listed;
        for (auto const& member : members) {
            auto const value = element.find(member[1]);
            if (value == element.end()) {
                break;  // the record stops at the first member the element lacks
            }
            listed.record.emplace_back(member[0], memberText(*value));
            // Sizes are kept twice, as text in the record and as checked numbers here; the assets
            // are built from the numbers.
            if (std::strcmp(member[0], "fileSizeCompressed") == 0) {
                listed.fileSizeCompressed = memberSize(*value);
            } else if (std::strcmp(member[0], "fileSizeUncompressed") == 0) {
                listed.fileSizeUncompressed = memberSize(*value);
            }
        }
        // Read apart from the table, so a member missing there does not cost the digest. A
        // malformed digest is left out, and the asset is then treated as one without a digest,
        // which the downloader does not fetch.
        auto const digest = element.find("sha256");
        if (digest != element.end() && digest->is_string() && isSHA256Text(digest->get_ref<std::string const&>())) {
            listed.sha256 = Ostra::StringHelper::toLower(digest->get_ref<std::string const&>());
        }
        out.push_back(listed);
    }
    return true;
}

// Leaves isArchive, isInstalled and isVerified at their defaults; processAssetListReply works them
// out for the entries it puts in the local catalogue. A listed asset is always given the type
// AssetTypeRequired, since the reply's members hold no deployment type.
JXOAssetPtr JXOAssetManager::_assetFromRecord(ListedAsset const& listed) const
{
    JXOAssetPtr asset = std::make_shared<JXOAsset>();
    asset->assetName = listed.get("assetName");
    asset->assetFileName = listed.get("fileName");
    asset->assetVersion = listed.get("assetVersion");
    asset->assetLocale = listed.get("assetLocale");
    asset->assetQuality = listed.get("assetQuality");
    asset->deploymentType = AssetTypeRequired;
    std::string const type = listed.get("assetType");
    asset->userAssetType = type.empty() ? kUndefinedAssetType : type;
    // A record that stopped before its sizes gives 0, an unknown size, whereas one that was sent
    // but unreadable keeps kUnreadableSize and is refused at download time.
    asset->fileSizeCompressed = listed.has("fileSizeCompressed") ? listed.fileSizeCompressed : 0;
    asset->fileSizeUncompressed = listed.has("fileSizeUncompressed") ? listed.fileSizeUncompressed : 0;
    asset->fileSHA256 = listed.sha256;
    return asset;
}

std::string JXOAssetManager::assetListURL() const
{
    using Services::HttpTransfer;
    return mServerURLPreamble + "/listassets/" + HttpTransfer::escape(mAppName) +
           "?deviceModel=" + HttpTransfer::escape(mDeviceString) + "&language=" + HttpTransfer::escape(mLocale) +
           "&pageSize=300&screenSize=" + HttpTransfer::escape(mSizeString);
}

bool JXOAssetManager::downloadAssetCatalogFromServer(bool buildAssetCatalog, JXOAssetManagerDelegateProtocol* delegate,
                                                     JXOError* error)
{
    (void)error;  // the connection's failure arrives through the delegate
    // Kept as a plain pointer and called later from the main thread, so the delegate must outlive
    // the request. It and the flag below belong to the manager, not to the request: a second call
    // made before the first reply arrives changes how that first reply is handled too.
    mListDelegate = delegate;
    mBuildAssetCatalogAfterParsing = buildAssetCatalog;
    std::string const url = assetListURL();
    if (!Services::HttpTransfer::isSecureURL(url)) {
        // A false result is the whole report here: nothing was queued and the delegate is not
        // called.
        return false;
    }
    std::weak_ptr<int> alive = mLifetime;
    // The body runs on the list queue's thread and leaves the manager's catalogues alone. It works
    // on its own copy of the URL and collects the reply in locals; `this` is passed on only for
    // the closure posted to the main thread.
    mListQueue->addOperation(std::make_shared<ListOperation>([this, url, alive](std::atomic<bool> const& cancelled) {
        Services::HttpTransfer::Request request;
        request.url = url;
        request.idleTimeoutSeconds = 60;
        request.maxBytes = kMaxListReplyBytes;
        request.secureOnly = true;
        request.cancelled = &cancelled;
        std::string body;
        long status = 0;
        Services::HttpTransfer::Result const result = Services::HttpTransfer::perform(
            request,
            [&body, &status](Services::HttpResponse const& response) {
                // Starting a response drops what an earlier one delivered, so the body and the
                // status that are judged below belong to the same response.
                body.clear();
                status = response.statusCode;
            },
            [&body](char const* bytes, std::size_t length) {
                body.append(bytes, length);
                return true;
            });
        if (result.outcome == Services::HttpTransfer::Cancelled) {
            // A cancelled request ends silently, without a call to the delegate.
            return;
        }
        bool ok = result.outcome == Services::HttpTransfer::Completed;
        JXOError failure(kEasyURLErrorDomain, result.errorCode, result.errorText);
        // A completed transfer only means that bytes arrived. A 404, for example, becomes an error
        // in the HTTP domain with code 404, and its body is not parsed.
        if (ok && (status < 200 || status >= 300)) {
            // An error page is no catalogue, whatever its body holds.
            char text[64];
            std::snprintf(text, sizeof text, "The server answered with status %ld", status);
            failure = JXOError(kEasyHTTPErrorDomain, static_cast<int>(status), text);
            ok = false;
        }
        Services::MainThreadQueue::post([this, alive, ok, body, failure]() {
            // Runs on the main thread, as the destructor must, so the manager cannot disappear
            // between this test and the call. The locked pointer does not itself keep the manager
            // alive.
            if (alive.lock()) {
                _listFinished(ok, body, failure);
            }
        });
    }));
    return true;
}

void JXOAssetManager::_listFinished(bool ok, std::string const& body, JXOError const& error)
{
    if (ok) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Received assetlist server data\n");
        // On success processAssetListReply has already told the delegate, hence the early return;
        // below this point the delegate hears only of failures.
        if (processAssetListReply(body.data(), body.size())) {
            return;
        }
    }
    // Two failures meet here: a transfer that worked but whose body is no list gets the
    // malformed-reply error, and any other keeps the error it came with.
    JXOError const failure =
        ok ? JXOError(kJXOCocoaErrorDomain, JXOErrorMalformedReply, "The asset list reply is not a list") : error;
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Unable to get assetlist. Error=%s\n",
                          failure.description().c_str());
    mAssetCatalogDownloaded = false;
    if (mListDelegate) {
        mListDelegate->assetManagerServerListDidFailWithError(failure);
    }
}

// Merges one reply into the catalogues, element by element. A listing always goes to
// mServerCatalog, a named one may raise the version catalogue, and only a new or higher version
// goes on to the local catalogue, provided that building it was asked for. The delegate is called
// once, after the whole list.
bool JXOAssetManager::processAssetListReply(char const* data, std::size_t length)
{
    std::vector<ListedAsset> listed;
    if (!parseAssetListReply(data, length, listed)) {
        return false;  // the catalogue stays as the last good reply left it
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "ListedAssets: count = %i\n", static_cast<int>(listed.size()));
    // Both lists only grow: a version listed again is not new, and what one
    // reply leaves out stays known.
    for (ListedAsset const& element : listed) {
        JXOAssetPtr const listing = _assetFromRecord(element);
        // A version listed again may come with a corrected digest: every
        // listing of it checks downloads by the one the server gives now.
        for (JXOAssetPtr const& known : mServerCatalog) {
            if (known->assetName == listing->assetName && known->assetVersion == listing->assetVersion) {
                known->fileSHA256 = listing->fileSHA256;
            }
        }
        mServerCatalog.push_back(listing);

        // The version catalogue is keyed by name: an element without one adds nothing more.
        std::string const name = element.get("assetName");
        if (!element.has("assetName") || name.empty()) {
            continue;
        }
        std::string const version = element.get("assetVersion");
        bool isNewOrNewer = false;
        auto const known = mVersionCatalog.find(name);
        if (known == mVersionCatalog.end()) {
            mVersionCatalog[name] = version;
            isNewOrNewer = true;
        } else if (compareVersions(version, known->second) > 0) {
            known->second = version;  // the server's own text: the one it can serve
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "assetversioncatalog Update for %s: %s\n",
                                  name.c_str(), known->second.c_str());
            isNewOrNewer = true;
        }
        if (!mBuildAssetCatalogAfterParsing || !isNewOrNewer) {
            continue;
        }
        JXOAssetPtr asset = _assetFromRecord(element);
        std::string path;
        // Only the verdict is of use here, the path itself is not. An asset without a file name
        // passes and is catalogued without a file.
        if (!asset->assetFileName.empty() && !_pathFor(asset->assetFileName, path)) {
            continue;  // never catalogue a file outside the home folder
        }
        // The name ends up as text in the XML written by localAssetCatalogPropertyList, so one
        // that XML cannot carry is kept out of the local catalogue.
        if (!Services::isXMLText(name)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Refused an asset name the catalogue file cannot hold\n");
            continue;
        }
        // Whether a file is an archive is told from its two sizes. Sizes of 500 and 0 mean a plain
        // file that takes 500 bytes on disk, so the second is filled in; 500 and 2000 mean an
        // archive. Equal sizes, or a compressed size of 0, leave isArchive at its default.
        if (asset->fileSizeCompressed != 0 && asset->fileSizeUncompressed == 0) {
            asset->fileSizeUncompressed = asset->fileSizeCompressed;
            asset->isArchive = false;
        } else if (asset->fileSizeCompressed != 0 && asset->fileSizeUncompressed != 0 &&
                   asset->fileSizeCompressed != asset->fileSizeUncompressed) {
            asset->isArchive = true;
        }
        asset->isInstalled = isAssetFileDownloadedNamed(asset->assetFileName);
        mLocalCatalog[name] = asset;
        // Called for its effect on isVerified. It finds the asset by name, so it has to come after
        // the entry is stored; before that it would check the sizes of the previous entry, or find
        // none.
        isAssetFileNamedCorrectSizeForAssetNamed(asset->assetFileName, name);
    }
    if (mListDelegate) {
        mListDelegate->assetManagerServerListDidFinishLoading();
    }
    mAssetCatalogDownloaded = true;
    return true;
}

std::string JXOAssetManager::latestVersionForAssetNamed(std::string const& name) const
{
    auto const found = mVersionCatalog.find(name);
    return found == mVersionCatalog.end() ? std::string() : found->second;
}

bool JXOAssetManager::serverHasNewerVersionForAssetNamed(std::string const& name) const
{
    JXOAssetPtr local = assetNamed(name);
    // A missing side counts as version 0: an asset the server lists as "1.2" is newer than one not
    // in the local catalogue, while a name unknown to both gives 0 against 0 and so false.
    return compareVersions(local ? local->assetVersion : std::string(), latestVersionForAssetNamed(name)) < 0;
}

JXOAssetPtr JXOAssetManager::versionOfAssetNamed(std::string const& version, std::string const& name) const
{
    for (JXOAssetPtr const& asset : mServerCatalog) {
        // Versions are matched here as exact text, unlike in compareVersions: "1.30" does not find
        // a listing of "1.3".
        if (asset->assetName == name && asset->assetVersion == version) {
            return asset;
        }
    }
    return JXOAssetPtr();
}

// ---- downloads

std::string JXOAssetManager::assetDownloadURL(std::string const& name, std::string const& version) const
{
    using Services::HttpTransfer;
    // The names and texts put into the address are escaped one by one, so a name containing "/",
    // "?" or "&" stays a single part and cannot add a parameter.
    return mServerURLPreamble + "/downloadasset/" + HttpTransfer::escape(mAppName) + "/" +
           HttpTransfer::escape(name) + "?language=" + HttpTransfer::escape(mLocale) +
           "&deviceModel=" + HttpTransfer::escape(mDeviceString) + "&assetQuality=" + HttpTransfer::escape(mQuality) +
           "&assetVersion=" + HttpTransfer::escape(version) + "&screenSize=" + HttpTransfer::escape(mSizeString);
}

bool JXOAssetManager::downloadAssetNamed(std::string const& name, Ostra::PropertyList const& userInfo)
{
    JXOAssetPtr asset = assetNamed(name);
    if (!asset) {
        // The unknown name is passed on deliberately: the longer overload looks it up again and
        // posts the failure, so the notification is sent from one place.
        return downloadAssetNamed(name, std::string(), false, false, userInfo);
    }
    return downloadAssetNamed(name, asset->assetVersion, asset->isArchive, asset->isCompoundAsset, userInfo);
}

// True means only that the download was queued; how it ends arrives by notification. A refusal is
// reported twice, by the false result and by a DownloadFailedNotification, so a caller that
// handles both must not count it as two failures.
bool JXOAssetManager::downloadAssetNamed(std::string const& name, std::string const& version, bool isArchive,
                                         bool isDirectory, Ostra::PropertyList const& userInfo)
{
    JXOAssetPtr asset = assetNamed(name);
    std::string const source = assetDownloadURL(name, version);
    if (!asset) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "AssetMgr: downloadAssetNamed: Asset %s not found\n",
                              name.c_str());
        postFailure(source, std::string(), userInfo,
                    JXOError(kJXODownloadErrorDomain, JXOErrorBadDestination, "The asset is not in the catalogue"));
        return false;
    }
    // The caller's view replaces what the catalogue held, and it stays there even if one of the
    // checks below refuses the download.
    asset->isArchive = isArchive;
    asset->isCompoundAsset = isDirectory;
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "AssetMgr: downloadingAsset:%s version:%s\n", name.c_str(),
                          version.c_str());
    std::string destination;
    if (!_pathFor(asset->assetFileName, destination)) {
        postFailure(source, std::string(), userInfo,
                    JXOError(kJXODownloadErrorDomain, JXOErrorBadDestination,
                             "The asset's file name leaves the home folder"));
        return false;
    }
    // The sizes and digest to check are those listed for exactly this version.
    uint64_t expectedSize = 0;
    uint64_t unpackedSize = 0;
    std::string expectedDigest;
    JXOAssetPtr listed = versionOfAssetNamed(version, name);
    // A version the server has not listed in this run may still be described by the catalogue, for
    // instance after a restore, but only if it is the very version asked for. Otherwise size and
    // digest stay empty, and the downloader does not fetch an item without a digest.
    if (!listed && asset->assetVersion == version) {
        listed = asset;
    }
    if (listed) {
        expectedSize = listed->fileSizeCompressed;
        expectedDigest = listed->fileSHA256;
        // Equal sizes list a file that is no archive: they say nothing of what it unpacks to.
        if (listed->fileSizeUncompressed != listed->fileSizeCompressed) {
            unpackedSize = listed->fileSizeUncompressed;
        }
    }
    // What the device cannot hold is never fetched (an unreadable size included).
    uint64_t const needed = isArchive && unpackedSize > expectedSize ? unpackedSize : expectedSize;
    if (needed > _freeBytes()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "AssetMgr: %s (%llu bytes) is larger than the free space of the home folder\n",
                              name.c_str(), static_cast<unsigned long long>(needed));
        postFailure(source, destination, userInfo,
                    JXOError(kJXOCocoaErrorDomain, JXOErrorNoSpace, "The download does not fit on the device"));
        return false;
    }
    // The item cannot change once made, so the operation's thread can read it without a lock, and
    // later changes to the catalogue do not affect a queued download.
    JXOAssetDownloadItemPtr item = std::make_shared<JXOAssetDownloadItem const>(
        source, destination, isArchive, isDirectory, userInfo, expectedSize, expectedDigest, unpackedSize);
    mDownloadQueue->addOperation(std::make_shared<JXOAssetDownloadOperation>(item, mNetworkReachabilityMode));
    return true;
}

void JXOAssetManager::suspendDownloadQueue()
{
    if (!mDownloadQueue->isSuspended()) {
        mDownloadQueue->setSuspended(true);
    }
}

void JXOAssetManager::resumeDownloadQueue()
{
    if (mDownloadQueue->isSuspended()) {
        mDownloadQueue->setSuspended(false);
    }
}

bool JXOAssetManager::isDownloadQueueSuspended() const
{
    return mDownloadQueue->isSuspended();
}

int JXOAssetManager::pendingDownloads() const
{
    return static_cast<int>(mDownloadQueue->operationCount());
}

// Downloads that had started report DownloadCancelledNotification, while those still waiting end
// without any notification. A caller that tracks its requests must therefore clear the waiting
// ones itself.
void JXOAssetManager::stopAllDownloads()
{
    mDownloadQueue->cancelAllOperations();
}

void JXOAssetManager::setMaxConcurrentDownloads(int count)
{
    // The member and the queue's own limit are kept equal; changing only one would make the
    // manager report a width the queue does not use.
    mMaxParallelDownloads = count;
    mDownloadQueue->setMaxConcurrentOperationCount(count);
}
