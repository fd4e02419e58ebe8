// Ostra::CurveManager — the process-wide cache of curves by name.
//
// A name is either the path of a curve file, read through the FileManager on
// first request, or the name of a curve inside a binary curve collection (one
// file holding many named curves, loaded and unloaded as a whole).
//
// Requests answer through callbacks, and with the built-in file sources the
// callback runs before the requesting call returns: be ready for it before you
// call. The manager keeps one reference to every curve it caches; requesters hold
// theirs, so an unloaded curve lives on while someone holds it.
//
// Failure: an unreadable curve file leaves the requester with the default curve
// (no keys, evaluates to 0) and its callback is not invoked; the next request of
// that path reads the file again. A file read that yields no curve hands out the
// default curve and invokes the callbacks with it. A collection that cannot be
// read, has an unknown magic number or is malformed in any way (every count,
// length and record is checked against the buffer) caches nothing and answers
// loaded = false.
//
// Collection layout (little-endian, unaligned, IEEE-754 floats):
//  version 1: u32 magic 0xC081EC54, u32 curve count, then per curve: u32 name
//    length L, L bytes of name with a zero byte among them, u32 kind, the
//    uncompressed body (see Curve, TweenedLinearCurve).
//  version 2: u32 magic 0xC081EC55, 4 reserved bytes, u32 curve count, u32
//    compression flags (CurveCompressionFlags), then
//    - with CCF_POSITION_AND_VALUE: u32 range count R, R × {u8 id, f32 min,
//      f32 max}; each curve's positions use id 3 and its values the id picked by
//      its selector byte (1, 2, 3 → id 0, 1, 2); an id no entry defines is 0..0;
//    - else with 8/16-bit codes: value range {min, max}, position range {min, max};
//    then per curve: u32 name length L, L bytes of name, u8 kind, u8 selector
//    (only with CCF_POSITION_AND_VALUE), the body in the layout the flags give.
//  Kinds: 0 Hermite, 1 Bézier, 2 linear, 3 tweened. The last curve must end
//  exactly at the end of the file.
//
// Engine thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Curve.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Ostra {

class FileManager;
template <class Result>
class DecodeAhead;

// Passed (as the void* of Callback::invoke) when a requested curve is in place.
struct CurveLoadedCallbackParameters {
    std::string path;        // the requested name
    SharedPtr<Curve> curve;
};

// Passed when a collection request is answered.
struct CurveCollectionLoadedCallbackParameters {
    std::string path;
    bool loaded;  // true when the whole collection was read and its curves cached
};

class CurveManager {
public:
    static const uint32_t kMagicV1 = 0xC081EC54u;
    static const uint32_t kMagicV2 = 0xC081EC55u;

    struct CurveMapEntry {
        SharedPtr<Curve> curve;
        int collection;  // index in the collection records, or -1 for a curve file
    };

    struct CurveCollection {
        std::string path;
        bool loaded;
    };

    struct PtrCurvePtrCallback {
        SharedPtr<Curve>* target;  // not owned
        SharedPtr<Callback> callback;
    };

    // The instance, created on first call and never destroyed.
    static CurveManager* getManager();

    // For tests only: forgets every cached curve, collection record and pending
    // request (file reads still in flight must not answer afterwards).
    static void resetForTests();

    // Fills *target with the named curve: at once when cached (the callback, if
    // set, is invoked before returning), else with the default curve until the
    // file has been read. `target` must stay valid until the callback has run.
    // The callback receives a CurveLoadedCallbackParameters*.
    void getCurve(SharedPtr<Curve>* target, std::string const& name, SharedPtr<Callback> callback);

    // Reads a collection file and caches its curves (replacing cached entries of
    // the same names). The callback (may be empty) receives a
    // CurveCollectionLoadedCallbackParameters*.
    void loadCurveCollection(std::string const& path, SharedPtr<Callback> callback);

    // Removes the curves that the first loaded collection of that path
    // contributed, and its record. No effect when none is loaded.
    void unloadCurveCollection(std::string const& path);

    // The cached curve of that name, or an empty handle. Starts no read.
    SharedPtr<Curve> findCachedCurve(std::string const& name) const;
    // Every cached name, in ascending order. For tools and diagnostics.
    std::vector<std::string> getCachedNames() const;
    // The curve handed out while a file is on its way.
    SharedPtr<Curve> getDefaultCurve() const { return mDefaultCurve; }
    // The collection records, in load order.
    std::vector<CurveCollection> const& getCollections() const { return mCollections; }

    // Starts parsing a curve file's `bytes` on a worker thread, for a later
    // request of `name`: that request still reads the file, and uses the curve
    // parsed ahead only when the bytes it read are these, byte for byte (a file
    // changed since is parsed afresh). Empty input is ignored.
    // Static, so that it can run before the file sources exist (the manager
    // takes the FileManager at its creation). Engine thread.
    static void parseAhead(std::string const& name, unsigned char const* bytes, size_t size);
    // True while a curve parsed ahead for `name` waits to be taken.
    static bool holdsParsedAhead(std::string const& name);
    // Drops every curve parsed ahead and not yet taken (waits for the one the
    // worker is on).
    static void dropParsedAhead();

private:
    CurveManager();
    CurveManager(CurveManager const&) = delete;
    CurveManager& operator=(CurveManager const&) = delete;

    void _initCurveFileLoaded(void* data);
    void _initCurveCollectionLoaded(void* data);
    static Curve* _parseCurveFile(char const* buffer, unsigned long length);
    static DecodeAhead<Curve>& _parsingAhead();

    // Both read a whole collection and cache its curves only when all of it is
    // well formed. False (nothing cached) otherwise.
    bool _loadV1Collection(std::string const& path, char const* buffer, unsigned size);
    bool _loadV2Collection(std::string const& path, char const* buffer, unsigned size);

    typedef std::vector<std::pair<std::string, SharedPtr<Curve>>> CurveList;
    // Reads "u32 length, name with its zero byte" into `name`; false when malformed.
    static bool _readName(CurveBinaryReader& in, std::string& name);
    // After the last record: a reader that failed or stopped short of the end
    // leaves the collection malformed (logged, false); otherwise the curves are
    // cached under the newest record, which is marked loaded.
    bool _commitCollection(std::string const& path, CurveBinaryReader const& in, CurveList const& curves);

    SharedPtr<Curve> mDefaultCurve;
    std::map<std::string, CurveMapEntry> mCurves;
    std::vector<CurveCollection> mCollections;
    FileManager* mFileManager;
    std::multimap<std::string, PtrCurvePtrCallback> mPendingCurves;
    std::multimap<std::string, SharedPtr<Callback>> mPendingCollections;

    static CurveManager* sInstance;
};

}  // namespace Ostra
