/*
 * Loads curves from single XML files or from binary collections and caches them by name. getCurve
 * and loadCurveCollection put the request on a pending list and start a read; the matching _init
 * callback takes the requests off the list, parses the bytes, fills the cache and answers. Each
 * cache entry holds the index of the collection that brought it, or -1 for a curve that stays when
 * collections are unloaded. These indices point into mCollections, so removing a record means
 * renumbering the entries behind it. Single files may also be parsed ahead of time, in which case
 * the file callback picks up the finished curve.
 */
#include "Ostra/Math/CurveManager.h"

#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/BezierCurve.h"
#include "Ostra/Math/HermiteCurve.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/TweenedLinearCurve.h"
#include "Ostra/Utilities/DecodeAhead.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace Ostra {

CurveManager* CurveManager::sInstance = nullptr;

namespace {

// The name a read answers for: the name tried, without its platform tag.
std::string requestedPath(FileManager::ReadFileCallbackParameters const* params)
{
    // The pending lists are keyed by the name that was asked for, so a path still carrying its tag
    // would find no requests there.
    return PlatformManager::getInstancePtr()->stripPlatformSpecificFilename(params->path);
}

// Only the internal subset is examined, as the parse does not ask for an external DTD to be
// loaded.
bool declaresEntities(xmlDoc const* document)
{
    xmlDtd const* dtd = document->intSubset;
    return dtd != nullptr && dtd->entities != nullptr &&
           xmlHashSize(static_cast<xmlHashTablePtr>(dtd->entities)) > 0;
}

// A curve of `kind` read from a version 1 body (uncompressed, older tweened layout).
Curve* readV1Body(int kind, CurveBinaryReader& in)
{
    // Null means an unknown kind. A body that is cut short still gives a curve, but leaves the
    // reader failed, which the caller has to check.
    switch (kind) {
    case Curve::Kind_Hermite: return new HermiteCurve(in);
    case Curve::Kind_Bezier: return new BezierCurve(in);
    case Curve::Kind_Linear: return new LinearCurve(in);
    case Curve::Kind_TweenedLinear: return new TweenedLinearCurve(in, true);
    default: return nullptr;
    }
}

// A curve of `kind` read from a version 2 body in the layout `flags` gives.
Curve* readV2Body(int kind, CurveBinaryReader& in, unsigned flags, CompressionRecord const& positions,
                  CompressionRecord const& values)
{
    // Flags of 0 mean uncompressed bodies. They need the plain constructors, because Curve's
    // compressed reader fails when no layout bit is set.
    if (flags == 0) {
        switch (kind) {
        case Curve::Kind_Hermite: return new HermiteCurve(in);
        case Curve::Kind_Bezier: return new BezierCurve(in);
        case Curve::Kind_Linear: return new LinearCurve(in);
        case Curve::Kind_TweenedLinear: return new TweenedLinearCurve(in);
        default: return nullptr;
        }
    }
    switch (kind) {
    case Curve::Kind_Hermite: return new HermiteCurve(in, flags, positions, values);
    case Curve::Kind_Bezier: return new BezierCurve(in, flags, positions, values);
    case Curve::Kind_Linear: return new LinearCurve(in, flags, positions, values);
    case Curve::Kind_TweenedLinear: return new TweenedLinearCurve(in, flags, positions, values);
    default: return nullptr;
    }
}

void logMalformed(std::string const& path, char const* what, size_t offset)
{
    Logger::printf("Ostra", Logger::SV_ERROR, "ERROR: curve collection [%s] is malformed (%s at byte %zu)\n",
                   path.c_str(), what, offset);
}

}  // namespace

CurveManager* CurveManager::getManager()
{
    if (sInstance == nullptr) {
        sInstance = new CurveManager();
    }
    return sInstance;
}

// Forgets cached curves, collection records and waiting requests, but does not stop a file read
// already under way. When such a read arrives, it finds no requester to answer.
void CurveManager::resetForTests()
{
    CurveManager* manager = getManager();
    manager->mCurves.clear();
    manager->mCollections.clear();
    manager->mPendingCurves.clear();
    manager->mPendingCollections.clear();
    manager->dropParsedAhead();
}

// The default curve is what requesters hold while their file loads, and what they keep if it
// cannot be read or parsed.
CurveManager::CurveManager() : mDefaultCurve(new LinearCurve()), mFileManager(FileManager::getInstancePtr()) {}

DecodeAhead<Curve>& CurveManager::_parsingAhead()
{
    // libxml2 sets its globals up once, on this thread, before a worker parses.
    static bool const parserReady = (xmlInitParser(), true);
    (void)parserReady;
    // The parse works from the given bytes alone and touches no member of the manager, which lets
    // it run on a worker thread.
    static DecodeAhead<Curve> parsing([](std::vector<unsigned char> const& bytes) {
        return std::unique_ptr<Curve>(
            _parseCurveFile(reinterpret_cast<char const*>(bytes.data()), static_cast<unsigned long>(bytes.size())));
    });
    return parsing;
}

// The name must be the one later passed to getCurve, without a platform tag, since the file
// callback looks the result up by the stripped path.
void CurveManager::parseAhead(std::string const& name, unsigned char const* bytes, size_t size)
{
    _parsingAhead().start(name, bytes, size);
}

bool CurveManager::holdsParsedAhead(std::string const& name)
{
    return _parsingAhead().holds(name);
}

void CurveManager::dropParsedAhead()
{
    _parsingAhead().clear();
}

// Looks in the cache only: it starts no read and returns an empty pointer for a name that is not
// there.
SharedPtr<Curve> CurveManager::findCachedCurve(std::string const& name) const
{
    auto it = mCurves.find(name);
    return it != mCurves.end() ? it->second.curve : SharedPtr<Curve>();
}

std::vector<std::string> CurveManager::getCachedNames() const
{
    std::vector<std::string> names;
    for (auto const& entry : mCurves) {
        names.push_back(entry.first);
    }
    return names;
}

// A cached curve is stored and its callback invoked before this returns. Otherwise the target
// receives the default curve now and the loaded one later, so the pointer must stay valid until
// the read has been answered.
void CurveManager::getCurve(SharedPtr<Curve>* target, std::string const& name, SharedPtr<Callback> callback)
{
    auto cached = mCurves.find(name);
    if (cached != mCurves.end()) {
        *target = cached->second.curve;
        if (callback.get() != nullptr) {
            CurveLoadedCallbackParameters params = {name, cached->second.curve};
            callback->invoke(&params);
        }
        return;
    }

    // This has to be tested before the insert below; afterwards the name would always be found and
    // no read would ever start.
    bool const readUnderWay = mPendingCurves.count(name) > 0;
    mPendingCurves.insert(std::make_pair(name, PtrCurvePtrCallback{target, callback}));
    *target = mDefaultCurve;
    // The request is listed and the default stored before the read begins, so even a read that
    // answers at once finds its requester and its result is not overwritten. Further requests for
    // the same name wait for the read under way.
    if (!readUnderWay) {
        mFileManager->readFile(name, makeCallback(this, &CurveManager::_initCurveFileLoaded), PropertyList(),
                               FileManager::PP_USE_TAGS);
    }
}

// The caller owns the result, which is null if the bytes do not parse, declare entities or do not
// describe a known curve.
Curve* CurveManager::_parseCurveFile(char const* buffer, unsigned long length)
{
    xmlDoc* document = nullptr;
    // xmlReadMemory takes its length as an int, so a longer buffer is not parsed at all.
    if (length <= static_cast<unsigned long>(INT_MAX)) {
        // No network, no DTD loading, no entity substitution: files may come from downloads.
        document = xmlReadMemory(buffer, static_cast<int>(length), nullptr, nullptr, XML_PARSE_NONET);
    }
    // A document that declares any entity is refused as a whole and then treated like one that
    // failed to parse.
    if (document != nullptr && declaresEntities(document)) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    if (root == nullptr) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR! no root element in XML\n");
    }
    // A null root is passed on deliberately: loadFromXml answers it with null. The document is
    // freed right after this, so the curve must not keep pointers into its nodes.
    Curve* curve = Curve::loadFromXml(root);
    if (document != nullptr) {
        xmlFreeDoc(document);
    }
    return curve;
}

// Runs when the read of a single curve file ends. With a buffer, each requester gets a curve and
// its callback, if it has one; without a buffer, no callback is invoked.
void CurveManager::_initCurveFileLoaded(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::string const path = requestedPath(params);

    // Take the requests off the list first: callbacks may ask for this path again.
    std::vector<PtrCurvePtrCallback> requests;
    auto range = mPendingCurves.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
        requests.push_back(it->second);
    }
    mPendingCurves.erase(range.first, range.second);

    if (params->buffer == nullptr) {
        // The requesters keep the default curve; a later request reads again.
        Logger::missingContent("Ostra", "curve", path.c_str());
        return;
    }

    SharedPtr<Curve> curve;
    auto cached = mCurves.find(path);
    if (cached != mCurves.end()) {
        // A collection brought it meanwhile. Answering the request makes it
        // this path's curve: unloading that collection leaves it cached.
        curve = cached->second.curve;
        if (!requests.empty()) {
            cached->second.collection = -1;
        }
    } else {
        // A curve parsed ahead for this name is used if there is one; otherwise the file is parsed
        // here. Either way the raw pointer is handed to a SharedPtr below, which then owns it.
        std::unique_ptr<Curve> ahead =
            _parsingAhead().take(path, reinterpret_cast<unsigned char const*>(params->buffer), params->length);
        Curve* parsed = ahead ? ahead.release() : _parseCurveFile(params->buffer, params->length);
        // Here, on the engine thread, and not in the parse itself, which may run
        // on the parse-ahead worker: two threads must not clean up at once.
        xmlCleanupMemory();
        if (parsed != nullptr) {
            curve = SharedPtr<Curve>(parsed);
            mCurves[path] = CurveMapEntry{curve, -1};
        } else {
            Logger::printf("Ostra", Logger::SV_ERROR, "ERROR: [%s] is not a curve file\n", path.c_str());
            // The default curve is handed out but not cached under this path, so a later request
            // reads the file again.
            curve = mDefaultCurve;
        }
    }
    // The buffer is this callback's to free. Clearing the pointer keeps the parameters from
    // referring to freed memory.
    delete[] params->buffer;
    params->buffer = nullptr;

    // This loops over the local copy, so a callback may call getCurve and change the pending list
    // without disturbing the iteration. Each target is written before its callback runs.
    for (PtrCurvePtrCallback const& request : requests) {
        *request.target = curve;
        if (request.callback.get() != nullptr) {
            CurveLoadedCallbackParameters loaded = {path, curve};
            request.callback->invoke(&loaded);
        }
    }
}

// Requests made during a read share it. Once that read has been answered, a new request for the
// same path reads the file again and adds another collection record.
void CurveManager::loadCurveCollection(std::string const& path, SharedPtr<Callback> callback)
{
    bool const readUnderWay = mPendingCollections.count(path) > 0;
    mPendingCollections.insert(std::make_pair(path, callback));
    if (!readUnderWay) {
        mFileManager->readFile(path, makeCallback(this, &CurveManager::_initCurveCollectionLoaded), PropertyList(),
                               FileManager::PP_USE_TAGS);
    }
}

// Chooses the loader by the magic number and then answers every waiting callback with the outcome.
// Unlike a single curve, a missing collection file also invokes the callbacks, with loaded set to
// false.
void CurveManager::_initCurveCollectionLoaded(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::string const path = requestedPath(params);

    bool loaded = false;
    if (params->buffer != nullptr) {
        // Four bytes are needed for the magic number, and the upper limit keeps the cast to
        // unsigned below from cutting the length.
        if (params->length < 4 || params->length > UINT_MAX) {
            logMalformed(path, "size", 0);
        } else {
            uint32_t magic = 0;
            // This reader serves only for the magic number; each loader creates its own and starts
            // after it.
            CurveBinaryReader(params->buffer, params->length).readU32(magic);
            unsigned const size = static_cast<unsigned>(params->length);
            if (magic == kMagicV1) {
                loaded = _loadV1Collection(path, params->buffer, size);
            } else if (magic == kMagicV2) {
                loaded = _loadV2Collection(path, params->buffer, size);
            }
        }
        delete[] params->buffer;
        params->buffer = nullptr;
    } else {
        Logger::missingContent("Ostra", "curve collection", path.c_str());
    }

    std::vector<SharedPtr<Callback>> callbacks;
    auto range = mPendingCollections.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
        callbacks.push_back(it->second);
    }
    // The requests leave the list before any callback runs, so a callback that loads the same path
    // again starts a new read.
    mPendingCollections.erase(range.first, range.second);
    for (SharedPtr<Callback> const& callback : callbacks) {
        if (callback.get() != nullptr) {
            CurveCollectionLoadedCallbackParameters answer = {path, loaded};
            callback->invoke(&answer);
        }
    }
}

// The stored length includes a terminating zero: "ab" has length 3. The name ends at the first
// zero, and any bytes after it within the length are skipped. A field without a zero, including
// one of length 0, fails the reader.
bool CurveManager::_readName(CurveBinaryReader& in, std::string& name)
{
    uint32_t length = 0;
    in.readU32(length);
    if (!in.require(length, 1)) {
        return false;
    }
    void const* zero = std::memchr(in.current(), 0, length);
    if (zero == nullptr) {
        in.fail();
        return false;
    }
    name.assign(in.current(), static_cast<char const*>(zero));
    return in.skip(length);
}

// Makes a collection visible as a whole or not at all: the cache is untouched unless every record
// was read and no bytes are left over. The loader must have appended its record to mCollections
// just before, because the last index is taken as the owner.
bool CurveManager::_commitCollection(std::string const& path, CurveBinaryReader const& in, CurveList const& curves)
{
    if (in.failed() || !in.atEnd()) {
        logMalformed(path, in.failed() ? "record past the end" : "bytes after the last curve", in.offset());
        return false;
    }
    int const index = static_cast<int>(mCollections.size()) - 1;
    // A name that is already cached, or that occurs twice in the list, ends up with the later
    // curve and belongs to this collection. Holders of the earlier curve keep it through their own
    // SharedPtr.
    for (auto const& named : curves) {
        mCurves[named.first] = CurveMapEntry{named.second, index};
    }
    mCollections.back().loaded = true;
    return true;
}

// After the magic number come a count and, for each curve, its name, a 32-bit kind and its body.
// The record added first stays with loaded set to false if reading fails, and
// unloadCurveCollection passes over such records.
bool CurveManager::_loadV1Collection(std::string const& path, char const* buffer, unsigned size)
{
    mCollections.push_back(CurveCollection{path, false});
    CurveBinaryReader in(buffer, size, 4);
    uint32_t count = 0;
    in.readU32(count);
    CurveList curves;
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        std::string name;
        uint32_t kind = 0;
        _readName(in, name);
        in.readU32(kind);
        if (in.failed()) {
            break;
        }
        // The kind is compared while still unsigned, so a large value becomes -1 and is reported
        // as unknown instead of being converted to some other int.
        Curve* curve = readV1Body(kind <= 3 ? static_cast<int>(kind) : -1, in);
        if (curve == nullptr) {
            logMalformed(path, "unknown curve kind", in.offset());
            return false;
        }
        curves.push_back(std::make_pair(name, SharedPtr<Curve>(curve)));
    }
    return _commitCollection(path, in, curves);
}

// Curves are gathered in a local list and reach the cache only through _commitCollection, so an
// early return leaves the cache as it was.
bool CurveManager::_loadV2Collection(std::string const& path, char const* buffer, unsigned size)
{
    mCollections.push_back(CurveCollection{path, false});
    // Reading starts at byte 8, after the magic number and four further bytes that this loader
    // does not examine.
    CurveBinaryReader in(buffer, size, 8);
    uint32_t count = 0;
    uint32_t flags = 0;
    in.readU32(count);
    in.readU32(flags);

    std::map<int, CompressionRecord> ranges;
    CompressionRecord sharedValues = {0.0f, 0.0f};
    CompressionRecord sharedPositions = {0.0f, 0.0f};
    // The range table is present whenever this flag is set, even if no code size is given and the
    // keys are plain floats.
    if (flags & CCF_POSITION_AND_VALUE) {
        uint32_t rangeCount = 0;
        in.readU32(rangeCount);
        // Each table entry takes 9 bytes: a one-byte id and two floats.
        if (in.require(rangeCount, 9)) {
            for (uint32_t i = 0; i < rangeCount; ++i) {
                uint8_t id = 0;
                CompressionRecord range;
                in.readU8(id);
                in.readFloat(range.min);
                in.readFloat(range.max);
                if (!ranges.insert(std::make_pair(static_cast<int>(id), range)).second) {
                    Logger::printf("Ostra", Logger::SV_ERROR,
                                   "ERROR: Two compression records have the same id: [%d]\n", id);
                    return false;
                }
            }
        }
    } else if (CurveBinary::codeBits(flags) != 0) {
        // Without the table, one pair of ranges serves all curves. The value range comes first in
        // the file, then the position range.
        in.readFloat(sharedValues.min);
        in.readFloat(sharedValues.max);
        in.readFloat(sharedPositions.min);
        in.readFloat(sharedPositions.max);
    }
    // An id missing from the table gives the range 0 to 0, in which every code decodes to 0.
    auto rangeOf = [&ranges](int id) {
        auto it = ranges.find(id);
        return it != ranges.end() ? it->second : CompressionRecord{0.0f, 0.0f};
    };

    CurveList curves;
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        std::string name;
        uint8_t kind = 0;
        uint8_t selector = 0;
        _readName(in, name);
        in.readU8(kind);
        CompressionRecord positions = sharedPositions;
        CompressionRecord values = sharedValues;
        if (flags & CCF_POSITION_AND_VALUE) {
            in.readU8(selector);
            if (!in.failed() && (selector < 1 || selector > 3)) {
                logMalformed(path, "value range selector outside 1..3", in.offset());
                return false;
            }
            // Range 3 holds the positions of all curves. The selector picks one of ranges 0 to 2
            // for the values, counted from 1: selector 2 means range 1.
            positions = rangeOf(3);
            values = rangeOf(selector - 1);
        }
        if (in.failed()) {
            break;
        }
        Curve* curve = readV2Body(kind, in, flags, positions, values);
        if (curve == nullptr) {
            logMalformed(path, "unknown curve kind", in.offset());
            return false;
        }
        curves.push_back(std::make_pair(name, SharedPtr<Curve>(curve)));
    }
    return _commitCollection(path, in, curves);
}

// Removes the first loaded record with this path and the cached curves that still belong to it.
// Curves marked -1 stay, and curves already handed out live on through their SharedPtr. An unknown
// path does nothing.
void CurveManager::unloadCurveCollection(std::string const& path)
{
    int index = -1;
    for (size_t i = 0; i < mCollections.size(); ++i) {
        if (mCollections[i].loaded && mCollections[i].path == path) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) {
        return;
    }
    // If record 1 goes, a curve of record 3 has to be renumbered to 2, or a later unload would
    // drop the wrong curves.
    for (auto it = mCurves.begin(); it != mCurves.end();) {
        if (it->second.collection == index) {
            it = mCurves.erase(it);
        } else {
            // Later records move down one place; their curves follow them.
            if (it->second.collection > index) {
                --it->second.collection;
            }
            ++it;
        }
    }
    mCollections.erase(mCollections.begin() + index);
}

}  // namespace Ostra
