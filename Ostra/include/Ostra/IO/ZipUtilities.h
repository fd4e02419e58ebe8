// Ostra::ZipUtilities — applies an archive description: the XML file that comes
// with downloaded content and says what to refresh, which SQL scripts to run and
// which files to delete.
//
// Description format (root "ArchiveDescription"):
//  - the first "Files" element anywhere below the root; its children, in
//    document order:
//      "Sounds"/"Sound" path [reload]    -> SoundManager::refreshSound(path, reload != 0, all groups)
//      "Textures"/"Texture" path reload  -> TextureManager::reloadTextureFromDisk, only when reload != 0
//      "Atlases"/"Atlas" path [reload]   -> TextureManager::reloadTextureAtlas, unless reload == 0
//      "StreamedTracks"/"Track" path     -> SoundManager::refreshStreamedTrack(user store + path, all groups)
//      "SQLScripts"/"Script" databaseKey path -> DatabaseManager::runSQL on that key
//    other children are ignored; elements lacking an attribute they need are skipped;
//  - the first "DeleteFiles" element below the root; each "DeleteFile" path
//    [version] deletes a file of the user store, when "version" is given only
//    if the file's version file (same name, extension ".ver", root "Version",
//    attribute "number") is missing, unreadable, lacks a number or holds a
//    lower number. Numbers (databaseKey, version, number) are read as
//    Property::asInt reads them: leading digits, 0 when there are none.
// Sound, texture, atlas and script paths are content names, read through the
// FileManager like any other.
//
// Descriptions arrive with downloads, so they are outside input:
//  - a deletion or track path must be a relative path that stays inside the user
//    store once "." and ".." are resolved; absolute paths and paths that climb
//    out are refused and logged (the "relative" attribute of older descriptions
//    is accepted and changes nothing: every such path is store-relative);
//  - only regular files inside the user store are ever deleted, reached without
//    following a symbolic link; a symlink, a folder, an archive entry or a file
//    of the read-only content tree is never deleted. This holds for the
//    description itself and for scripts deleted after a successful run too;
//  - a script runs only on a database key the program allowed with
//    allowScriptDatabaseKey; the DatabaseManager runs it in one transaction that a
//    failure rolls back.
// Deletion failures print "Delete failed for file at path: %s" to standard
// output; refusals are logged under "Ostra" at ERROR. Nothing throws.
//
// Everything is static; main thread only. With the built-in file sources the
// whole description is applied before LoadArchiveDescription returns.
#pragma once

#include "Ostra/IO/XML.h"

#include <set>
#include <string>
#include <vector>

namespace Ostra {

// One refresh or script of a description, in document order.
struct ArchiveDescriptionItem {
    enum Kind { SOUND, TEXTURE, ATLAS, STREAMED_TRACK, SQL_SCRIPT };
    Kind kind;
    std::string path;  // as written
    bool reload;       // SOUND: load the sound now
    int databaseKey;   // SQL_SCRIPT only
};

// One "DeleteFile" entry.
struct ArchiveDeletion {
    std::string path;  // as written; resolved against the user store when applied
    bool hasVersion;   // delete only when the file's version file is older than `version`
    int version;
};

// What a description asks for, read without acting on anything.
struct ArchiveDescription {
    std::vector<ArchiveDescriptionItem> items;
    std::vector<ArchiveDeletion> deletions;
};

class ZipUtilities {
public:
    // Reads the description at `path` (platform tags tried) and applies it with
    // `userStoreBasePath` as the user store; when `deleteFile`, the description
    // is deleted afterwards if it is a real file inside the user store. A
    // missing description does nothing.
    static void LoadArchiveDescription(std::string const& path, std::string const& userStoreBasePath,
                                       bool deleteFile);

    // Parses a description buffer (kept by the caller) into `out` (cleared
    // first). False, with `out` empty, when it does not parse or has another root.
    static bool parseArchiveDescription(char const* data, unsigned long length, ArchiveDescription& out);

    // The "number" of a version file buffer; false when the buffer does not
    // parse, has another root, or has no number.
    static bool parseVersionFile(char const* data, unsigned long length, int& number);

    // `path` with empty and "." segments dropped and ".." resolved, joined with
    // '/'. False for an empty or absolute path, one that climbs above its start
    // or names its start itself ("a/..") and one holding a NUL byte.
    static bool normaliseStorePath(std::string const& path, std::string& out);

    // Script keys: descriptions may run scripts only on these database keys.
    static void allowScriptDatabaseKey(int key);
    static void disallowAllScriptDatabaseKeys();
    static bool isScriptDatabaseKeyAllowed(int key);

    // Deletes the regular file `relativePath` (normalised as above) of the store
    // folder `storePath` without following symbolic links on the way. False
    // when refused (logged) or when the file cannot be deleted (printed).
    static bool deleteInsideStore(std::string const& storePath, std::string const& relativePath);

    // The user store of the description being applied (set by LoadArchiveDescription).
    static std::string mUserStoreBasePath;

    // File manager and script answers; public only so callbacks can reach them.
    static void _xmlFileRead(void* data);
    static void _fileReadCallback(void* data);
    static void _sqlScriptRead(void* data);

private:
    static void _handleSounds(XMLDocument::NamedIterator it, ArchiveDescription& out);
    static void _handleTextures(XMLDocument::NamedIterator it, ArchiveDescription& out);
    static void _handleAtlases(XMLDocument::NamedIterator it, ArchiveDescription& out);
    static void _handleStreamedTracks(XMLDocument::NamedIterator it, ArchiveDescription& out);
    static void _handleSQLFile(XMLDocument::NamedIterator it, ArchiveDescription& out);
    static void _handleDeleteFiles(XMLDocument::NamedIterator it, ArchiveDescription& out);

    static void _apply(ArchiveDescription const& description, std::string const& storePath);
    static void _applyItem(ArchiveDescriptionItem const& item, std::string const& storePath);
    static void _applyDeletion(ArchiveDeletion const& deletion, std::string const& storePath);
    // Deletes the file a read found at `actualPath` when it is a real file inside
    // the store (a relative path, such as an archive entry's name, never is).
    static void _deleteFoundFile(std::string const& actualPath, std::string const& storePath, char const* what);
    // `absolutePath` as a path relative to the store, through the real folders
    // both stand in; false when it lies outside or is not absolute.
    static bool _relativeToStore(std::string const& storePath, std::string const& absolutePath, std::string& out);

    static std::set<int> sScriptDatabaseKeys;
};

}  // namespace Ostra
