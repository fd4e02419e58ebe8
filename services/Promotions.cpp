/*
 * Asks a backend for promotional content and routes each answer to a cached sponsor image or to
 * HTML callbacks. A request gathers the client facts, goes out through the promoter's connection
 * and comes back as a PromoReply, which is sorted by status code, then by kind: kind 0 feeds the
 * sponsor, other kinds feed the delegate. The sponsor object reads its image path and info from
 * the caches folder once, when constructed; a later download changes only files, so the object
 * keeps the path it found. Splashes hold their own copy of the picture and end by the clock in
 * advanceTime. The view controller keeps the last navigation between two page callbacks to tell
 * link clicks from ordinary loads.
 */
#include "services/Promotions.h"

#include "services/BackendConnection.h"
#include "services/BackendEncoding.h"
#include "services/HttpTransfer.h"
#include "services/Reachability.h"
#include "services/SafeFiles.h"

#include "Platform/DeviceInfo.h"
#include "Platform/FileWriter.h"
#include "Platform/LinkOpener.h"

#include "Ostra/Utilities/Logger.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <vector>

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file and users elsewhere would not link.
char const* const kJXOPromoterErrorDomain = "com.lumoramobile.JXOPromoter.ErrorDomain";

namespace {

char const* const kTag = "JXOPromoter";
char const* const kSponsorBaseName = "jxosponsorimg";
// Outer key of the info file; the source URL and UUID keys below sit in the dictionary under it.
// The constructor and persistSponsorInfo share these names, so changing one makes info files
// already stored unreadable.
char const* const kSponsorDefaultsKey = "JXOSponsorDefaultsKey";
char const* const kSponsorSourceURLKey = "JXOSponsorInfoKey_SourceURL";
char const* const kSponsorUUIDKey = "JXOSponsorInfoKey_UUID";

std::string lower(std::string text)
{
    for (char& c : text) {
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char can hold for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Facts the program supplies; these defaults are sent until the setters of JXOClientInfo replace
// them.
struct ClientFacts {
    std::string appVersion = "1.0";
    std::string language = "en";
};

ClientFacts& clientFacts()
{
    // Built on first use, so a setter called early in start-up never meets an unconstructed
    // object.
    static ClientFacts sFacts;
    return sFacts;
}

// Lets lookups be chained without checks: a missing key and a value that is not a string both give
// an empty string.
std::string textOf(Services::PlistValue const* value)
{
    return value ? value->asString() : std::string();
}

}  // namespace

// ---------------------------------------------------------------- settings

PromotionSettings& PromotionSettings::shared()
{
    static PromotionSettings sSettings;
    return sSettings;
}

void PromotionSettings::resetForTests()
{
    // Assigns over the one instance instead of replacing it, so references already taken from
    // shared() stay valid and see the defaults.
    shared() = PromotionSettings();
}

std::string PromotionSettings::interstitialEndpoint() const
{
    // A host given with its scheme (a local development server) is taken as it stands.
    std::string const base = promotionHost.find("://") != std::string::npos ? promotionHost : "https://" + promotionHost;
    return base + "/ads/get";
}

std::string PromotionSettings::resolvedCachesFolder() const
{
    // An explicit folder wins, then a non-empty XDG_CACHE_HOME taken as it stands, then HOME with
    // "/.cache" added. The suffix belongs only to the last choice; without HOME the result is
    // "/tmp/.cache".
    std::string folder = cachesFolder;
    if (folder.empty()) {
        char const* xdg = std::getenv("XDG_CACHE_HOME");
        char const* home = std::getenv("HOME");
        folder = (xdg && *xdg) ? std::string(xdg) : std::string(home ? home : "/tmp") + "/.cache";
    }
    // Runs on each call, so a folder deleted while the program runs is asked for again before the
    // next use.
    Platform::makeFolders(folder);
    return folder;
}

// -------------------------------------------------------------- connection


JXOPromoHttpConnection::JXOPromoHttpConnection(std::string const& url, std::string const& key, std::string const& secret)
    : mBackend(JXOBackendConnection::initWithURL(url, key, secret))
{
}

JXOPromoHttpConnection::~JXOPromoHttpConnection()
{
    for (std::shared_ptr<JXOBackendResponse> const& call : mCalls) {
        call->cancel();
    }
}

std::string JXOPromoHttpConnection::url() const
{
    return mBackend->URL();
}

// Starts the call and turns its answer into a PromoReply, the only form the promoter knows. The
// call object is kept in mCalls so that the destructor can cancel it.
void JXOPromoHttpConnection::call(std::string const& method, Parameters const& parameters, Completion done)
{
    std::shared_ptr<JXOBackendResponse> const call =
        mBackend->_callRemoteMethod(method, JXOParams(parameters.begin(), parameters.end()));
    // Finished calls are dropped here, when a new one starts, which keeps the list from growing
    // with every request. Those still loading must stay, since the destructor cancels only what is
    // listed.
    mCalls.remove_if([](std::shared_ptr<JXOBackendResponse> const& earlier) { return !earlier->loading(); });
    mCalls.push_back(call);
    // Captures the completion alone and not this connection, so the answer needs no member of it.
    call->returnTarget([done](std::shared_ptr<JXOBackendResponse> const& answered, std::any const*) {
        PromoReply reply;
        Services::PlistValue const* parsed = answered->response();
        reply.hasReply = parsed != nullptr;
        // A missing reply becomes an empty dictionary so the lookups below need no special case;
        // hasReply is what tells it from a reply that was really empty.
        reply.reply = parsed ? *parsed : Services::PlistValue::dictionary();
        reply.statusCode = static_cast<int>(answered->statusCode());
        Services::PlistValue const* status = reply.reply.valueForKey("status");
        // The reason is read only from a dictionary status; with any other shape statusReason
        // stays empty and the rest of the reply is still delivered.
        if (status && status->type() == Services::PlistValue::Dictionary) {
            reply.statusReason = textOf(status->valueForKey("reason"));
        }
        if (done) {
            done(reply);
        }
    });
}

// ------------------------------------------------------------- client info

std::map<std::string, std::string> JXOClientInfo::clientInfo()
{
    std::map<std::string, std::string> info;
    info["machine_type"] = Platform::DeviceInfo::current().hardwareModel;
    info["language"] = clientFacts().language;
    // Zero-filled, so when localtime_r fails the zone is sent as an empty string and not as stray
    // bytes.
    char zone[16] = {0};
    std::time_t const now = std::time(nullptr);
    std::tm local;
    if (localtime_r(&now, &local)) {
        std::strftime(zone, sizeof zone, "%Z", &local);
    }
    info["time_zone"] = zone;
    info["app_version"] = clientFacts().appVersion;
    struct utsname names;
    // The structure is filled only on success, so the result is kept and os_version is left empty
    // on failure. The value sent is the kernel release.
    bool const named = ::uname(&names) == 0;
    info["model"] = Platform::DeviceInfo::current().idiom == Platform::UserInterfaceIdiom::Tablet ? "Tablet" : "Phone";
    info["os_version"] = named ? names.release : "";
    return info;
}

void JXOClientInfo::setAppVersion(std::string const& version)
{
    clientFacts().appVersion = version;
}

void JXOClientInfo::setLanguage(std::string const& language)
{
    clientFacts().language = language;
}

// ----------------------------------------------------------------- sponsor

std::string JXOSponsor::sponsorImageDirectoryPath()
{
    return PromotionSettings::shared().resolvedCachesFolder();
}

std::string JXOSponsor::sponsorInfoPath()
{
    return sponsorImageDirectoryPath() + "/jxosponsorinfo.plist";
}

// Returns the first regular file, in name order, whose name before the last dot is the base name,
// or an empty string. With both present, "jxosponsorimg.jpg" comes before "jxosponsorimg.png".
std::string JXOSponsor::existingSponsorImagePath()
{
    std::string const folder = sponsorImageDirectoryPath();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return std::string();
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string const name = entry->d_name;
        std::size_t const dot = name.rfind('.');
        // For a name without a dot, rfind gives npos and substr returns the whole name, so a bare
        // "jxosponsorimg" matches too. "jxosponsorimg.old.png" does not, because only the last
        // extension is cut.
        if (name.substr(0, dot) == kSponsorBaseName) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // Directory order is arbitrary; sorted names make "the first" the same every launch.
    std::sort(names.begin(), names.end());
    for (std::string const& name : names) {
        uint64_t size = 0;
        bool isDirectory = false, isSymlink = false;
        std::string const path = folder + "/" + name;
        // Folders and symbolic links are passed over, as are entries that cannot be examined, and
        // the search goes on with the next name.
        if (Services::entrySize(path, size, &isDirectory, &isSymlink) && !isDirectory && !isSymlink) {
            return path;
        }
    }
    return std::string();
}

// The image decides whether there is a sponsor; the info file is read only when an image was
// found. If that file is missing, over 64 KiB or malformed, the sponsor still exists, with an
// empty source URL and UUID 0.
JXOSponsor::JXOSponsor()
{
    mCachedImagePath = existingSponsorImagePath();
    mHasSponsor = !mCachedImagePath.empty();
    if (!mHasSponsor) {
        return;
    }
    std::string text;
    Services::PlistValue root;
    if (Services::readFileLimited(sponsorInfoPath(), 64 * 1024, text) &&
        Services::parseXMLPropertyList(text.data(), text.size(), root)) {
        if (Services::PlistValue const* info = root.valueForKey(kSponsorDefaultsKey)) {
            mSourceImageURL = textOf(info->valueForKey(kSponsorSourceURLKey));
            Services::PlistValue const* uuid = info->valueForKey(kSponsorUUIDKey);
            mImageUUID = uuid ? static_cast<unsigned>(uuid->asInteger()) : 0;
        }
    }
}

// Needs both tests because mDownload stays null until the first fetch, and the finished fetch
// object is kept afterwards.
bool JXOSponsor::isDownloading() const
{
    return mDownload && mDownload->isRunning();
}

// Compares the record's id with the known one before looking at its URL, so a repeated id costs no
// download even if its content differs.
void JXOSponsor::setSponsor(Services::PlistValue const& record)
{
    Services::PlistValue const* id = record.valueForKey("id");
    // The id is narrowed to unsigned, which wraps modulo 2^32 where unsigned has 32 bits:
    // 4294967297 becomes 1. A missing or non-numeric id counts as 0, which equals the initial
    // mImageUUID, so such a record changes nothing while no id is known.
    unsigned const uuid = id ? static_cast<unsigned>(id->asInteger()) : 0;
    if (uuid == mImageUUID) {
        return;
    }
    std::string const url = textOf(record.valueForKey("content"));
    // This check comes before the members are set, so a refused URL never becomes the source URL.
    if (!Services::HttpTransfer::isAllowedURL(url)) {
        removeSponsor();
        return;
    }
    mImageUUID = uuid;
    mSourceImageURL = url;
    setSponsorWithURL(url);
}

// Decides the cached file's extension from the URL text alone; the image bytes are not examined.
// For example "pics/Logo.JPEG?v=1.2" is cut to "pics/Logo.JPEG", then "Logo.JPEG", and gives
// "jpg".
std::string JXOSponsor::normalizeImagePathExtension(std::string const& url)
{
    std::string path = url;
    // The query and fragment go first, as they may hold slashes and dots of their own that would
    // mislead the searches below.
    std::size_t const cut = path.find_first_of("?#");
    if (cut != std::string::npos) {
        path = path.substr(0, cut);
    }
    std::size_t const slash = path.rfind('/');
    // Only the last path part is searched, so a dot in a folder or host name is not taken for an
    // extension: "a.png/pic" gives an empty string.
    std::string const last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t const dot = last.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    std::string const extension = lower(last.substr(dot + 1));
    if (extension == "jpg" || extension == "jpeg") {
        return "jpg";
    }
    return extension == "png" ? "png" : std::string();
}

void JXOSponsor::setSponsorWithURL(std::string const& url)
{
    std::string const extension = normalizeImagePathExtension(url);
    // An address without a supported extension starts no download and leaves the files on disk as
    // they are.
    if (extension.empty()) {
        return;
    }
    std::string const folder = sponsorImageDirectoryPath();
    std::string const target = folder + "/" + kSponsorBaseName + "." + extension;
    mDownload.reset(new Services::BackgroundFetch());
    // The callback holds copies of the paths and not this object. The cached path and mHasSponsor
    // therefore stay as they were; the next JXOSponsor built finds the new file.
    JXOFileDownload::downloadImageFromURL(*mDownload, url, target, [folder, target](bool written) {
        // A failed download must leave before the clean-up below, or it would delete the image
        // that is still in use.
        if (!written) {
            return;
        }
        // Only one sponsor file may exist, or the next launch could pick the old one.
        for (char const* other : {"jpg", "png"}) {
            std::string const path = folder + "/" + kSponsorBaseName + "." + other;
            if (path != target) {
                ::unlink(path.c_str());
            }
        }
    });
}

void JXOSponsor::removeSponsor()
{
    if (!mHasSponsor) {
        return;
    }
    ::unlink(mCachedImagePath.c_str());
    // Cleared only after the unlink above, which needs the path. The fields and the info file go
    // together, so no source URL or id outlives the image it described.
    mCachedImagePath.clear();
    mHasSponsor = false;
    mSourceImageURL.clear();
    mImageUUID = 0;
    removeSponsorInfo();
}

void JXOSponsor::persistSponsorInfo() const
{
    Services::PlistValue info = Services::PlistValue::dictionary();
    info.setValueForKey(kSponsorSourceURLKey, Services::PlistValue::string(mSourceImageURL));
    info.setValueForKey(kSponsorUUIDKey, Services::PlistValue::integer(mImageUUID));
    Services::PlistValue root = Services::PlistValue::dictionary();
    root.setValueForKey(kSponsorDefaultsKey, info);
    // Written atomically, so a reader finds either the old info or the new, not half a file. A
    // failure is only logged, since the splash can be shown without the info.
    if (!Services::writeFileAtomically(sponsorInfoPath(), Services::writeXMLPropertyList(root))) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "could not store the sponsor info\n");
    }
}

void JXOSponsor::removeSponsorInfo()
{
    ::unlink(sponsorInfoPath().c_str());
}

// Runs the fetch on the caller's BackgroundFetch object. The callback receives true only if the
// answer was complete, had a status from 200 to 299 and was also stored; a failed write reports
// false as well.
void JXOFileDownload::downloadImageFromURL(Services::BackgroundFetch& fetch, std::string const& url,
                                           std::string const& path, std::function<void(bool written)> done)
{
    Services::HttpTransfer::Request request;
    request.url = url;
    // The same limit bounds the read in presentSponsorInView, so an image accepted here is not too
    // large to show later. Raise both together by changing the constant.
    request.maxBytes = kMaxImageBytes;
    request.secureOnly = true;  // a picture shown at every launch comes over https only
    fetch.start(request, [path, done](Services::BackgroundFetch::Reply const& reply) {
        // An error page is not an image: only a whole success answer replaces the file.
        bool const usable = reply.completed && reply.statusCode >= 200 && reply.statusCode < 300;
        bool const written = usable && Services::writeFileAtomically(path, reply.body);
        if (!usable) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "sponsor image download failed (status %ld)\n",
                                  reply.statusCode);
        }
        if (done) {
            done(written);
        }
    });
}

// ---------------------------------------------------------------- promoter

JXOPromoter::JXOPromoter(std::string const& key, std::string const& secret)
    : JXOPromoter(key, secret, PromotionSettings::shared().interstitialEndpoint())
{
}

JXOPromoter::JXOPromoter(std::string const& key, std::string const& secret, std::string const& endpoint)
    : JXOPromoter(std::unique_ptr<JXOPromoConnection>(new JXOPromoHttpConnection(endpoint, key, secret)))
{
}

// The other constructors end here. The integer in mAlive is never read; only its lifetime counts,
// as it ends with the promoter and tells late replies that nobody is left.
JXOPromoter::JXOPromoter(std::unique_ptr<JXOPromoConnection> connection)
    : mConnection(std::move(connection)), mAlive(std::make_shared<int>(0))
{
}

JXOPromoter::~JXOPromoter() {}

// Sends the client facts plus the kind as form fields. Without a connection it only logs: no
// delegate function is called, so callers must not wait for one.
void JXOPromoter::requestInterstitial(unsigned kind)
{
    if (JXOReachability::sharedReachability()->internetConnectionStatus() == 0) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "reachability failed\n");
        return;
    }
    JXOPromoConnection::Parameters parameters;
    for (auto const& fact : JXOClientInfo::clientInfo()) {
        parameters[fact.first] = fact.second;
    }
    parameters["interstitial_type"] = std::to_string(kind);
    // Only a weak pointer goes into the callback; a shared one would keep the token alive and the
    // test below would always pass.
    std::weak_ptr<int> const alive = mAlive;
    mConnection->call("interstitial", parameters, [this, alive, kind](PromoReply const& reply) {
        // Must come before any use of the captured this, which dangles once the promoter is
        // destroyed.
        if (!alive.expired()) {
            interstitialResponse(reply, kind);
        }
    });
}

// The common path for failures: attaches the connection's URL when there is a connection, logs the
// text, then tells the delegate.
void JXOPromoter::_fail(int code, std::string const& text)
{
    JXOError error(kJXOPromoterErrorDomain, code, text);
    if (mConnection) {
        error.userInfo[kJXOErrorURLKey] = mConnection->url();
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "%s\n", text.c_str());
    handleRequestFailure(error);
}

void JXOPromoter::handleRequestFailure(JXOError const& error)
{
    if (mDelegate.interstitialRequestDidFailWithError) {
        mDelegate.interstitialRequestDidFailWithError(error);
    }
}

// Sorts a reply in a fixed order: no data, error status, unusable body, empty body, then content
// by kind. Each case returns, so a later step can rely on what the earlier ones ruled out.
void JXOPromoter::interstitialResponse(PromoReply const& reply, unsigned kind)
{
    // Must precede the ok() test, which accepts code 1 alone and would report "no data" as a
    // failure.
    if (reply.statusCode == 4) {
        mRequestSucceededWithNoData = true;
        // Only kind 0 concerns the sponsor; an empty answer to an interstitial request must not
        // delete the cached image.
        if (kind == 0) {
            removeSponsor();
        }
        if (mDelegate.interstitialRequestSuceededNoData) {
            mDelegate.interstitialRequestSuceededNoData();
        }
        return;
    }
    if (!reply.ok()) {
        mRequestSucceededWithNoData = false;
        _fail(reply.statusCode, "Server returned an error: " + reply.statusReason);
        return;
    }
    if (!reply.hasReply || reply.reply.type() != Services::PlistValue::Dictionary) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "ERROR: No content in JXOBackendResponse: %s\n",
                              reply.statusReason.c_str());
        _fail(reply.statusCode, "Server returned an error (no response): " + reply.statusReason);
        return;
    }
    if (reply.reply.entries().empty()) {
        mRequestSucceededWithNoData = true;
        return;
    }
    Services::PlistValue const* response = reply.reply.valueForKey("response");
    // The content sits at response, then data. A missing response leaves data null, so both gaps
    // are handled by the one test below.
    Services::PlistValue const* data = response ? response->valueForKey("data") : nullptr;
    if (!data) {
        if (kind == 0) {
            removeSponsor();
        }
        return;
    }
    if (data->type() != Services::PlistValue::Dictionary) {
        return;
    }
    // Lowercased so that "HTML" and "Image" match too. A type that is not recognised is ignored
    // without an error.
    std::string const type = lower(textOf(data->valueForKey("type")));
    std::string const content = textOf(data->valueForKey("content"));
    if (kind != 0) {
        if (type == "html") {
            processInterstitialOfTypeHTML(kind, content);
        } else if (type == "image") {
            processInterstitialOfTypeImage(kind, content);
        }
        return;
    }
    if (type == "image") {
        processSponsor(*data);
    }
}

// A refused address is reported as a failure, yet the record still goes to setSponsor, which
// applies its own URL check and drops the cached sponsor if the id is new.
void JXOPromoter::processSponsor(Services::PlistValue const& data)
{
    if (!Services::HttpTransfer::isAllowedURL(textOf(data.valueForKey("content")))) {
        _fail(0, "Failed to parse sponsor object from server: " + textOf(data.valueForKey("content")));
    }
    mSponsor.setSponsor(data);
}

std::string JXOPromoter::imageHTML(std::string const& imageURL)
{
    // The address goes inside an attribute: characters that could end it are escaped.
    std::string escaped;
    // One pass over the input, so the ampersands that the replacements add are not escaped again.
    // Working by bytes is fine for UTF-8, whose multi-byte characters contain none of these four.
    for (char c : imageURL) {
        switch (c) {
        case '"': escaped += "&quot;"; break;
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c; break;
        }
    }
    return "<html><body><img src=\"" + escaped + "\"/></body></html>";
}

// The delegate function that takes the kind has priority; the plain one is used only when it is
// not set, so a page is delivered once at most.
void JXOPromoter::processInterstitialOfTypeHTML(unsigned kind, std::string const& html)
{
    if (mDelegate.interstitialRequestOfTypeSucceeded) {
        mDelegate.interstitialRequestOfTypeSucceeded(kind, html);
    } else {
        processInterstitialHTML(html);
    }
}

// Wraps the address in a small page so that images take the same delegate path as HTML.
void JXOPromoter::processInterstitialOfTypeImage(unsigned kind, std::string const& imageURL)
{
    processInterstitialOfTypeHTML(kind, imageHTML(imageURL));
}

void JXOPromoter::processInterstitialHTML(std::string const& html)
{
    if (mDelegate.interstitialRequestSucceeded) {
        mDelegate.interstitialRequestSucceeded(html);
    }
}

// Reads the whole picture now, so the splash no longer depends on the file. A missing, unreadable,
// oversized or empty image ends in sponsorComplete(false) before this returns, and no splash is
// added.
void JXOPromoter::presentSponsorInView(void* view, double interval)
{
    std::string picture;
    if (!mSponsor.sponsorImageExists() ||
        !Services::readFileLimited(mSponsor.imagePath(), JXOFileDownload::kMaxImageBytes, picture) ||
        picture.empty()) {
        if (mDelegate.sponsorComplete) {
            mDelegate.sponsorComplete(false);
        }
        return;
    }
    // A second splash lies over the first; each goes with its own clock.
    mSplashes.push_back(Splash{view, interval, std::move(picture)});
}

// Takes the time off every splash first, then ends those that ran out, most overdue first. With
// 1.0 and 0.3 seconds left, a step of 1.5 gives -0.5 and -1.2, so the second splash ends before
// the first.
void JXOPromoter::advanceTime(double seconds)
{
    for (Splash& splash : mSplashes) {
        splash.remaining -= seconds;
    }
    // Each clock that ran out ends its splash, the one due first first.
    for (;;) {
        // Searched afresh each round because a callback may add a splash, which can move the
        // vector's elements. On equal times min_element picks the earliest in the vector, the
        // oldest splash.
        auto due = std::min_element(mSplashes.begin(), mSplashes.end(),
                                    [](Splash const& a, Splash const& b) { return a.remaining < b.remaining; });
        if (due == mSplashes.end() || due->remaining > 0.0) {
            break;
        }
        // Copied and erased before the callbacks, so they see the splash already gone from
        // isSponsorShowing and may present another without harming this loop.
        Splash const done = *due;
        mSplashes.erase(due);
        if (mDelegate.sponsorWillBeRemovedFromView) {
            mDelegate.sponsorWillBeRemovedFromView(done.view);
        }
        if (mDelegate.sponsorComplete) {
            mDelegate.sponsorComplete(true);
        }
    }
}

std::string const& JXOPromoter::splashImage() const
{
    // A static empty string lets the method return a reference when nothing is shown. Otherwise
    // the reference points into mSplashes, so it must not be kept across a call that adds or ends
    // a splash.
    static std::string const none;
    return mSplashes.empty() ? none : mSplashes.back().image;
}

// ---------------------------------------------------------- interstitial UI

void JXOPromoCloseButton::crossLines(PromoRect const& r, Line& first, Line& second)
{
    // For a 26 by 26 rectangle at the origin, mx and my are 13, a and b are 8.5, and c and d are
    // 17.5. The strokes then run corner to corner of a 9 by 9 square centred on 13, 13.
    float const mx = r.x + r.width / 2.0f;
    float const my = r.y + r.height / 2.0f;
    float const a = mx / 2.0f + 2.0f;
    float const b = my / 2.0f + 2.0f;
    float const c = mx + a - 4.0f;
    float const d = my + b - 4.0f;
    first = Line{a, b, c, d};
    second = Line{c, b, a, d};
}

JXOPromoViewController::JXOPromoViewController()
{
    frame = PromoRect{0.0f, 0.0f, 320.0f, 480.0f};
}

JXOPromoViewController::JXOPromoViewController(PromoRect const& viewFrame) : JXOPromoViewController()
{
    frame = viewFrame;
}

// Places the button one unit inside the chosen corner. With a 320 by 480 frame at the origin and a
// 26 by 26 button, BottomRight gives x = 320 - 27 = 293 and y = 480 - 27 = 453.
PromoRect JXOPromoViewController::closeButtonFrame(int statusBarOrientation) const
{
    float const w = buttonWidth;
    float const h = buttonHeight;
    PromoRect r{0.0f, 0.0f, w, h};
    switch (buttonPosition) {
    case TopLeft:
        r.x = frame.x + 1.0f;
        r.y = frame.y + 1.0f;
        break;
    case TopRight:
        if (statusBarOrientation == 1 || statusBarOrientation == 2) {
            r.x = frame.x + frame.width - (w + 1.0f);
            r.y = frame.y + 1.0f;
        } else if (statusBarOrientation == 3 || statusBarOrientation == 4) {
            // In landscape the frame's height serves as the horizontal extent, so the same 320 by
            // 480 frame gives x = 480 - 27 = 453.
            r.x = frame.x + frame.height - (w + 1.0f);
            r.y = frame.y + 1.0f;
        }
        break;
    case BottomLeft:
        r.x = frame.x + 1.0f;
        r.y = frame.y + frame.height - (h + 1.0f);
        break;
    case BottomRight:
        r.x = frame.x + frame.width - (w + 1.0f);
        r.y = frame.y + frame.height - (h + 1.0f);
        break;
    default:
        break;
    }
    return r;
}

// The page view is created once and reused, while the button frame is worked out on each call, so
// calling again after a rotation moves the button and keeps the page.
void JXOPromoViewController::loadView(int statusBarOrientation)
{
    if (!mWebView) {
        mWebView.reset(new Platform::WebView());
        Platform::WebView::Delegate delegate;
        // These callbacks capture this, so they must not run after the controller is gone; dismiss
        // clears them for that reason.
        delegate.shouldStartLoad = [this](std::string const& url, int type) { return _shouldStartLoad(url, type); };
        delegate.didStartLoad = [this]() { _didStartLoad(); };
        delegate.didFinishLoad = [this]() {
            if (mDelegate.htmlDidFinishLoading) {
                mDelegate.htmlDidFinishLoading();
            }
        };
        mWebView->setDelegate(delegate);
    }
    mCloseButtonFrame = closeButtonFrame(statusBarOrientation);
    mShown = true;
}

void JXOPromoViewController::loadInterstitial(std::string const& html)
{
    // A caller may skip loadView; the view is then built for the default orientation, 1.
    if (!mWebView) {
        loadView();
    }
    mWebView->loadHTML(html);
}

// Only notes the navigation and lets it go ahead. What to do with it is decided in _didStartLoad,
// which relies on this having run just before.
bool JXOPromoViewController::_shouldStartLoad(std::string const& url, int navigationType)
{
    mNavigationType = navigationType;
    mInterstitialURL = url;
    return true;
}

void JXOPromoViewController::_didStartLoad()
{
    // Only a clicked link is handed to the delegate or the system. Loads of the interstitial
    // itself carry another navigation type and stay in the page view.
    if (mNavigationType == Platform::WebView::NavigationLinkClicked && !mInterstitialURL.empty()) {
        if (mDelegate.wantsOpenURL) {
            mDelegate.wantsOpenURL(mInterstitialURL);
        } else {
            Platform::LinkOpener::openURL(mInterstitialURL);
        }
    }
    // Forgets the navigation once handled; otherwise a later load start without a new note would
    // open the same link again.
    mNavigationType = -1;
    mInterstitialURL.clear();
}

// Stops the page and detaches its callbacks before reporting, so no page event reaches a
// controller its owner considers closed. The report is made even if no page view was ever built.
void JXOPromoViewController::dismiss()
{
    if (mWebView) {
        mWebView->stopLoading();
        mWebView->clearDelegate();
    }
    mShown = false;
    if (mDelegate.didDismissInterstitial) {
        // Last: the delegate may destroy this controller.
        std::function<void()> const didDismiss = mDelegate.didDismissInterstitial;
        didDismiss();
    }
}
