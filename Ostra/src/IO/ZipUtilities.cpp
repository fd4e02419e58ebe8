/*
 * Reads an XML archive description and carries out what it lists: refreshing sounds, textures,
 * atlases and streamed tracks, running SQL scripts, and deleting files. Parsing only fills a plain
 * description; applying it is a separate step that causes the side effects. File reads and scripts
 * report back through callbacks, and the property list sent with a read carries what its callback
 * needs. Deletions, whether listed in the description or done to clean up after it, end in
 * deleteInsideStore, which keeps them within the user store. Scripts run only for database keys
 * that were allowed beforehand.
 */
#include "Ostra/IO/ZipUtilities.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostra {

// The store given to the latest LoadArchiveDescription call. _sqlScriptRead works from it, and
// _xmlFileRead falls back on it when the request carries no store.
std::string ZipUtilities::mUserStoreBasePath;
// Starts empty, so a script is refused until its key has been passed to allowScriptDatabaseKey.
std::set<int> ZipUtilities::sScriptDatabaseKeys;

namespace {

char const* const kDeleteFileKey = "delete_file";
char const* const kFilePathKey = "file_path";
char const* const kVersionKey = "version";
char const* const kStorePathKey = "store_path";

// The first element named `name` below `root`, depth first in document order.
// Only element children are walked: the children of entity references belong to
// the DTD, and "Files" written as a processing instruction is not an element.
xmlNode* firstElementBelow(xmlNode* root, char const* name)
{
    if (!root) {
        return nullptr;
    }
    xmlNode* node = root->children;
    while (node) {
        if (XML::isElement(node, name)) {
            return node;
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        // Without a next sibling, the walk climbs until an ancestor has one, and reaching the root
        // ends the search. For a root holding a and c, with b inside a, it goes from b up to a and
        // on to c. The root itself is never tested for a match.
        while (node && !node->next) {
            node = node->parent;
            if (node == root) {
                return nullptr;
            }
        }
        if (node) {
            node = node->next;
        }
    }
    return nullptr;
}

// In libxml2 only elements carry attributes, so the node type is tested before the attribute is
// looked up. A processing instruction with the wanted name therefore gives false.
bool readAttribute(XMLDocument::Iterator const& it, char const* name, Property& out)
{
    return it.getNode()->type == XML_ELEMENT_NODE && it.getAttribute(name, out);
}

// Both "/store" and "/store/" joined with "a.ogg" give "/store/a.ogg". An empty store would give
// "/a.ogg", a path from the root of the file system, so callers rule that out first.
std::string joinStore(std::string const& storePath, std::string const& relative)
{
    if (!storePath.empty() && storePath.back() == '/') {
        return storePath + relative;
    }
    return storePath + "/" + relative;
}

void printDeleteFailed(std::string const& path)
{
    Logger::printf("Ostra", Logger::SV_ERROR, "Delete failed for file at path: %s\n", path.c_str());
}

void refuse(char const* what, std::string const& path, char const* reason)
{
    Logger::printf("Ostra", Logger::SV_ERROR, "Archive description: refused %s [%s]: %s\n", what, path.c_str(),
                   reason);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd;
    explicit Fd(int value) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    // A copy would close the same descriptor a second time, by which point the number could belong
    // to another file.
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    void reset(int value)
    {
        if (fd >= 0) {
            close(fd);
        }
        fd = value;
    }
};

}  // namespace

// Only starts the read; the parsing, the actions and the optional removal of the description
// happen in _xmlFileRead.
void ZipUtilities::LoadArchiveDescription(std::string const& path, std::string const& userStoreBasePath,
                                          bool deleteFile)
{
    mUserStoreBasePath = userStoreBasePath;
    PropertyList userData;
    userData.setValueForKey(kDeleteFileKey, Property(deleteFile ? 1 : 0));
    // The store travels with the request: an answer that comes later must not
    // act on the store of a later description.
    userData.setValueForKey(kStorePathKey, Property(userStoreBasePath));
    FileManager::getInstancePtr()->readFile(path, makeCallback(&ZipUtilities::_xmlFileRead), userData,
                                            FileManager::PP_USE_TAGS);
}

void ZipUtilities::_xmlFileRead(void* data)
{
    auto* record = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    // Ownership of the buffer moves here, and the record's pointer is cleared so that the same
    // memory is not freed twice.
    std::unique_ptr<char[]> buffer(record->buffer);
    record->buffer = nullptr;
    if (!buffer) {
        return;
    }
    PropertyList const& userData = record->userData;
    std::string const storePath = userData.stringForKey(kStorePathKey, mUserStoreBasePath);

    ArchiveDescription description;
    // A description that does not parse applies nothing, but the delete request below is still
    // honoured.
    if (parseArchiveDescription(buffer.get(), record->length, description)) {
        _apply(description, storePath);
    }
    buffer.reset();

    if (userData.keyExists(kDeleteFileKey) && userData[kDeleteFileKey].asInt() != 0) {
        if (record->handlerName == "ZIP") {
            refuse("to delete the description", record->actualPath, "it is an archive entry");
        } else {
            _deleteFoundFile(record->actualPath, storePath, "to delete the description");
        }
    }
}

// Clears the output first and returns false only when the XML does not load. A document without
// "Files" or "DeleteFiles" is still a success, with the matching list empty.
bool ZipUtilities::parseArchiveDescription(char const* data, unsigned long length, ArchiveDescription& out)
{
    out = ArchiveDescription();
    XMLDocument document(data, length, "ArchiveDescription");
    if (!document.isLoaded()) {
        return false;
    }
    // The section may sit at any depth below the root, but only the first one found is used. The
    // same goes for "DeleteFiles".
    xmlNode* files = firstElementBelow(document.getRootNode(), "Files");
    XMLDocument::Iterator child = files ? XMLDocument::Iterator(files).getChildIterator() : XMLDocument::Iterator();
    for (; child.isValid(); ++child) {
        if (child.getNode()->type != XML_ELEMENT_NODE) {
            continue;  // comments and processing instructions
        }
        std::string const name = child.getNodeName();
        if (name == "Sounds") {
            _handleSounds(child.getChildNamedIterator("Sound"), out);
        } else if (name == "Textures") {
            _handleTextures(child.getChildNamedIterator("Texture"), out);
        } else if (name == "Atlases") {
            _handleAtlases(child.getChildNamedIterator("Atlas"), out);
        } else if (name == "StreamedTracks") {
            _handleStreamedTracks(child.getChildNamedIterator("Track"), out);
        } else if (name == "SQLScripts") {
            _handleSQLFile(child.getChildNamedIterator("Script"), out);
        }
    }
    xmlNode* deletions = firstElementBelow(document.getRootNode(), "DeleteFiles");
    if (deletions) {
        _handleDeleteFiles(XMLDocument::Iterator(deletions).getChildNamedIterator("DeleteFile"), out);
    }
    return true;
}

// A sound with a path is always kept; "reload" only sets the flag that is passed on to the sound
// manager, and counts as off when absent.
void ZipUtilities::_handleSounds(XMLDocument::NamedIterator it, ArchiveDescription& out)
{
    for (; it.isValid(); ++it) {
        Property path, reload;
        if (readAttribute(it, "path", path)) {
            bool const loadNow = readAttribute(it, "reload", reload) && reload.asInt() != 0;
            out.items.push_back({ArchiveDescriptionItem::SOUND, path.asString(), loadNow, 0});
        }
    }
}

// A texture is kept only when "reload" is present and not zero. Leaving the attribute out skips
// the texture.
void ZipUtilities::_handleTextures(XMLDocument::NamedIterator it, ArchiveDescription& out)
{
    for (; it.isValid(); ++it) {
        Property path, reload;
        if (readAttribute(it, "reload", reload) && reload.asInt() != 0 && readAttribute(it, "path", path)) {
            out.items.push_back({ArchiveDescriptionItem::TEXTURE, path.asString(), true, 0});
        }
    }
}

// The default is the reverse of the one for textures: without "reload" the atlas is kept, and only
// a value of 0 skips it.
void ZipUtilities::_handleAtlases(XMLDocument::NamedIterator it, ArchiveDescription& out)
{
    for (; it.isValid(); ++it) {
        Property path, reload;
        bool const skip = readAttribute(it, "reload", reload) && reload.asInt() == 0;
        if (!skip && readAttribute(it, "path", path)) {
            out.items.push_back({ArchiveDescriptionItem::ATLAS, path.asString(), true, 0});
        }
    }
}

void ZipUtilities::_handleStreamedTracks(XMLDocument::NamedIterator it, ArchiveDescription& out)
{
    for (; it.isValid(); ++it) {
        Property path;
        if (readAttribute(it, "path", path)) {
            out.items.push_back({ArchiveDescriptionItem::STREAMED_TRACK, path.asString(), false, 0});
        }
    }
}

// Both attributes are required. Whether the key is allowed is not decided here but in _applyItem,
// so a parsed description can still hold scripts that will be refused.
void ZipUtilities::_handleSQLFile(XMLDocument::NamedIterator it, ArchiveDescription& out)
{
    for (; it.isValid(); ++it) {
        Property key, path;
        if (!readAttribute(it, "databaseKey", key) || !readAttribute(it, "path", path)) {
            continue;
        }
        out.items.push_back({ArchiveDescriptionItem::SQL_SCRIPT, path.asString(), false, key.asInt()});
    }
}

void ZipUtilities::_handleDeleteFiles(XMLDocument::NamedIterator it, ArchiveDescription& out)
{
    for (; it.isValid(); ++it) {
        Property path, version;
        if (!readAttribute(it, "path", path)) {
            continue;
        }
        // hasVersion keeps an explicit version of 0 apart from no version at all. Without a
        // version the file is deleted with no comparison.
        ArchiveDeletion deletion = {path.asString(), false, 0};
        if (readAttribute(it, "version", version)) {
            deletion.version = version.asInt();
            deletion.hasVersion = true;
        }
        out.deletions.push_back(deletion);
    }
}

// Items go first, in document order within "Files", so refreshes and scripts are requested before
// the listed deletions start.
void ZipUtilities::_apply(ArchiveDescription const& description, std::string const& storePath)
{
    for (ArchiveDescriptionItem const& item : description.items) {
        _applyItem(item, storePath);
    }
    for (ArchiveDeletion const& deletion : description.deletions) {
        _applyDeletion(deletion, storePath);
    }
}

void ZipUtilities::_applyItem(ArchiveDescriptionItem const& item, std::string const& storePath)
{
    switch (item.kind) {
    case ArchiveDescriptionItem::SOUND:
        SoundManager::getInstancePtr()->refreshSound(item.path, item.reload, -1);
        break;
    case ArchiveDescriptionItem::TEXTURE:
        // Logs and does nothing for a texture that is not cached.
        TextureManager::getManager()->reloadTextureFromDisk(item.path, SharedPtr<Callback>());
        break;
    case ArchiveDescriptionItem::ATLAS:
        TextureManager::getManager()->reloadTextureAtlas(item.path, SharedPtr<Callback>());
        break;
    case ArchiveDescriptionItem::STREAMED_TRACK: {
        std::string relative;
        if (storePath.empty()) {
            refuse("the track", item.path, "no user store is set");
        } else if (!normaliseStorePath(item.path, relative)) {
            refuse("the track", item.path, "it is not a relative path inside the user store");
        } else {
            // The manager gets the cleaned path: with the store "/store", the entry "a/../b.ogg"
            // becomes "/store/b.ogg".
            SoundManager::getInstancePtr()->refreshStreamedTrack(joinStore(storePath, relative), -1);
        }
        break;
    }
    case ArchiveDescriptionItem::SQL_SCRIPT:
        if (!isScriptDatabaseKeyAllowed(item.databaseKey)) {
            Logger::printf("Ostra", Logger::SV_ERROR,
                           "Archive description: refused the script [%s]: database key %d is not open to scripts\n",
                           item.path.c_str(), item.databaseKey);
            break;
        }
        // _sqlScriptRead runs with the outcome and removes the script file if no error was left
        // unhandled.
        DatabaseManager::runSQL(item.databaseKey, item.path, makeCallback(&ZipUtilities::_sqlScriptRead),
                                SharedPtr<Callback>());
        break;
    }
}

// Without a version the file is deleted at once. With one, the version file beside it is read
// first and _fileReadCallback decides.
void ZipUtilities::_applyDeletion(ArchiveDeletion const& deletion, std::string const& storePath)
{
    std::string relative;
    if (storePath.empty()) {
        refuse("to delete", deletion.path, "no user store is set");
        return;
    }
    if (!normaliseStorePath(deletion.path, relative)) {
        refuse("to delete", deletion.path, "it is not a relative path inside the user store");
        return;
    }
    if (!deletion.hasVersion) {
        deleteInsideStore(storePath, relative);
        return;
    }
    PropertyList userData;
    // The cleaned relative path is stored rather than the text of the description, so the callback
    // deletes the same file whose version was looked up.
    userData.setValueForKey(kFilePathKey, Property(relative));
    userData.setValueForKey(kStorePathKey, Property(storePath));
    userData.setValueForKey(kVersionKey, Property(deletion.version));
    userData.setValueForKey(kDeleteFileKey, Property(1));
    // Only the file name's extension changes: a dot in a folder name (the store's own included) is no extension.
    std::string const versionName =
        StringHelper::getPath(relative) + StringHelper::changeExtension(StringHelper::removePath(relative), ".ver");
    std::string const versionPath = joinStore(storePath, versionName);
    FileManager::getInstancePtr()->readFile(versionPath, makeCallback(&ZipUtilities::_fileReadCallback), userData,
                                            FileManager::PP_NO_TAGS);
}

void ZipUtilities::_fileReadCallback(void* data)
{
    auto* record = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::unique_ptr<char[]> buffer(record->buffer);
    record->buffer = nullptr;
    PropertyList const& userData = record->userData;
    if (!userData.keyExists(kDeleteFileKey) || !userData.keyExists(kFilePathKey) ||
        !userData.keyExists(kStorePathKey)) {
        return;
    }
    // Deleting is the default: a version file that is missing, does not parse or has no number
    // cannot keep the file.
    bool decide = true;
    int number = 0;
    if (buffer && parseVersionFile(buffer.get(), record->length, number) && userData.keyExists(kVersionKey)) {
        // Only an older file goes. With version 5 in the description, a file numbered 3 is
        // deleted, while 5 or 6 is kept.
        decide = number < userData[kVersionKey].asInt();
    }
    buffer.reset();
    if (decide) {
        deleteInsideStore(userData[kStorePathKey].asString(), userData[kFilePathKey].asString());
    }
}

void ZipUtilities::_sqlScriptRead(void* data)
{
    auto* result = static_cast<SqlScriptCallbackParameters*>(data);
    // A script that left errors unhandled stays on disk.
    if (result->unhandledErrors != 0) {
        return;
    }
    // actualPath may name an archive entry or a shipped script: only a real
    // file inside the user store is removed.
    _deleteFoundFile(result->actualPath, mUserStoreBasePath, "to delete the script");
}

// The output number is written only on success, so a caller keeps its own value when this returns
// false.
bool ZipUtilities::parseVersionFile(char const* data, unsigned long length, int& number)
{
    XMLDocument document(data, length, "Version");
    if (!document.isLoaded()) {
        return false;
    }
    Property value;
    if (!document.getRootIterator().getAttribute("number", value)) {
        return false;
    }
    number = value.asInt();
    return true;
}

// Turns a path into plain segments joined by single slashes: "a/./b//../c" becomes "a/c". The
// output is changed only on success.
bool ZipUtilities::normaliseStorePath(std::string const& path, std::string& out)
{
    // A null character would cut the path short once it is passed on as a C string, so the path
    // that was checked and the path that is used would differ.
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) {
        return false;
    }
    std::vector<std::string> kept;
    for (std::string const& segment : StringHelper::split(path, '/')) {
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            // The depth is tested at each step, not just at the end. "a/../../a/b" is refused
            // because it leaves the store on the way, even though it appears to come back.
            if (kept.empty()) {
                return false;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    // Paths such as "." or "a/.." name the store itself, not something inside it.
    if (kept.empty()) {
        return false;
    }
    std::string joined;
    for (size_t i = 0; i < kept.size(); ++i) {
        joined += (i ? "/" : "") + kept[i];
    }
    out = joined;
    return true;
}

void ZipUtilities::allowScriptDatabaseKey(int key)
{
    sScriptDatabaseKeys.insert(key);
}

void ZipUtilities::disallowAllScriptDatabaseKeys()
{
    sScriptDatabaseKeys.clear();
}

bool ZipUtilities::isScriptDatabaseKeyAllowed(int key)
{
    return sScriptDatabaseKeys.count(key) != 0;
}

// Returns true only once the file is gone. The path is cleaned again here whatever the caller did,
// so the walk below meets no ".." and can only go downwards.
bool ZipUtilities::deleteInsideStore(std::string const& storePath, std::string const& relativePath)
{
    std::string relative;
    if (storePath.empty() || !normaliseStorePath(relativePath, relative)) {
        refuse("to delete", relativePath, "it is not a relative path inside the user store");
        return false;
    }
    std::string const fullPath = joinStore(storePath, relative);
    std::vector<std::string> const segments = StringHelper::split(relative, '/');

    // Each folder is opened relative to the one before without following a
    // link, so no step of the walk can be redirected out of the store, and the
    // file is removed relative to the folder that was checked.
    Fd folder(open(storePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The store path is opened without O_NOFOLLOW, so the store itself may be reached through a
    // link; the folders below it may not.
    if (folder.fd < 0) {
        printDeleteFailed(fullPath);
        return false;
    }
    // Opens every segment but the last: for "a/b/c.txt" that is a, then b. A file directly in the
    // store skips the loop.
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        int const next = openat(folder.fd, segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // With these flags a link or a plain file in place of a folder gives ELOOP or ENOTDIR.
            // Other errors, such as a missing folder, are reported as failed deletions.
            if (errno == ELOOP || errno == ENOTDIR) {
                refuse("to delete", fullPath, "a folder on its way is a link or not a folder");
            } else {
                printDeleteFailed(fullPath);
            }
            return false;
        }
        // The parent folder is closed only now, because openat needed it to find the next one.
        folder.reset(next);
    }
    std::string const& name = segments.back();
    struct stat info;
    // The name itself is examined, not what it points to, so a link fails the regular file test
    // below.
    if (fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        printDeleteFailed(fullPath);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse("to delete", fullPath, "it is not a regular file");
        return false;
    }
    if (unlinkat(folder.fd, name.c_str(), 0) != 0) {
        printDeleteFailed(fullPath);
        return false;
    }
    return true;
}

// Turns the absolute path a reader reported into one relative to the store, so that the removal
// goes through the same walk as the other deletions.
void ZipUtilities::_deleteFoundFile(std::string const& actualPath, std::string const& storePath, char const* what)
{
    std::string relative;
    if (storePath.empty() || !_relativeToStore(storePath, actualPath, relative)) {
        refuse(what, actualPath, "it is not a file of the user store");
        return;
    }
    deleteInsideStore(storePath, relative);
}

// Resolves the links in the file's folder but not in its last name. A link in that place therefore
// still shows up as one in deleteInsideStore, instead of being swapped for its target.
bool ZipUtilities::_relativeToStore(std::string const& storePath, std::string const& absolutePath,
                                    std::string& out)
{
    if (absolutePath.empty() || absolutePath[0] != '/' || absolutePath.find('\0') != std::string::npos) {
        return false;
    }
    size_t const slash = absolutePath.rfind('/');
    // For "/a.sql" the text before the slash is empty, which realpath would reject, so the root
    // folder is named outright.
    std::string const folder = slash == 0 ? "/" : absolutePath.substr(0, slash);
    std::string const name = absolutePath.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    char storeReal[PATH_MAX];
    char folderReal[PATH_MAX];
    // Both sides are resolved, so a store reached through a link still compares equal to its real
    // location. realpath fails if either folder does not exist, and the path is then rejected.
    if (!realpath(storePath.c_str(), storeReal) || !realpath(folder.c_str(), folderReal)) {
        return false;
    }
    std::string const store(storeReal);
    std::string const where(folderReal);
    if (where == store) {
        out = name;
        return true;
    }
    // The closing slash keeps "/data/store2" from passing as part of "/data/store". The root
    // already ends in one.
    std::string const prefix = store == "/" ? store : store + "/";
    if (where.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // With the store "/data/store" and the folder "/data/store/a", the file "b.sql" becomes
    // "a/b.sql".
    out = where.substr(prefix.size()) + "/" + name;
    return true;
}

}  // namespace Ostra
