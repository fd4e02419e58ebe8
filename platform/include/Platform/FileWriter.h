// Platform::FileWriter — the one way the program writes a file.
//
// A file is never written in place. open() makes a new temporary file in the
// target's folder, exclusively and without following links
// (O_CREAT | O_EXCL | O_NOFOLLOW, a random hidden name beside the target), so
// neither a file already there nor a link planted under any name can be
// opened for writing. commit() flushes the bytes to disk and renames the
// temporary over the target: a reader sees the old file or the new one, never
// part of one, and a write that fails anywhere leaves the old file as it was
// and no temporary behind.
//
// A target that is a symbolic link, or anything but a regular file (a folder,
// a device, a pipe), is refused rather than replaced, so a link left in a
// folder the program writes into never makes it write, or replace anything,
// elsewhere. The target's folder must exist; it is not made here.
//
// writeFileBelow() also guards the folders between a trusted base folder (the
// user's folder, say) and the file: each of them is opened without following
// a link, so a folder replaced by a link to somewhere else is refused too.
//
// Every failure returns false and sets a one-line reason (the path and the
// system's message) for the caller to log; nothing logs here. A FileWriter
// destroyed without a successful commit() removes its temporary.
//
// Thread: any; one FileWriter is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(FileWriter const&) = delete;
    FileWriter& operator=(FileWriter const&) = delete;

    // Starts replacing `path` (mode of the new file: `mode`, e.g. 0600 for a
    // private one). False when the target is refused or no temporary can be made.
    bool open(std::string const& path, unsigned mode = 0644);
    // As open(), for `relative` (one or more '/'-separated names, none of them
    // "." or "..") below `base`: the folders between are never links.
    bool openBelow(std::string const& base, std::string const& relative, unsigned mode = 0644);

    // Appends bytes to the temporary; false (and the writer abandoned) on any error.
    bool write(void const* bytes, size_t size);
    bool write(std::string const& bytes) { return write(bytes.data(), bytes.size()); }
    // Empties the temporary to write it again from the start.
    bool rewind();

    // Flushes the temporary to disk and renames it over the target; false, with
    // the target untouched and the temporary removed, on any error.
    bool commit();
    // As commit(), but gives the file the name `name` in the target's folder
    // only while nothing there has that name (a file or a link alike): for a
    // file that must never replace another. False with `taken` set when the
    // name is in use; the writer then stays open for another name.
    bool commitAsNew(std::string const& name, bool& taken);
    // Drops the temporary; the target stays as it was.
    void abandon();

    bool isOpen() const { return mFd >= 0; }
    // The target being written (as given to open()).
    std::string const& path() const { return mPath; }
    // Where the temporary is while open, for reading back what was written.
    std::string temporaryPath() const;
    // Why the last call failed: "<path>: <reason>".
    std::string const& error() const { return mError; }

private:
    bool openIn(int folderFd, std::string const& name, unsigned mode);
    bool fail(std::string const& reason);

    int mFolderFd = -1;
    int mFd = -1;
    std::string mPath;
    std::string mFolder;     // the target's folder as a path
    std::string mName;       // the target's name within its folder
    std::string mTemporary;  // the temporary's name within the same folder
    std::string mError;
};

// The folder the program keeps its own files in (the user's folder). Once set,
// open() of any path inside it goes through openBelow() from it, so a folder
// inside it that was replaced by a link is refused for every writer, not only
// for those that name the base themselves. Empty (the default) sets none.
void setTrustedWriteRoot(std::string const& folder);
std::string trustedWriteRoot();

// Replaces `path` with `size` bytes at `bytes` through a FileWriter; false with
// the reason in `error` (when given).
bool writeFile(std::string const& path, void const* bytes, size_t size, std::string* error = nullptr,
               unsigned mode = 0644);
inline bool writeFile(std::string const& path, std::string const& bytes, std::string* error = nullptr,
                      unsigned mode = 0644)
{
    return writeFile(path, bytes.data(), bytes.size(), error, mode);
}

// As writeFile, for `relative` below the trusted folder `base` (see openBelow).
bool writeFileBelow(std::string const& base, std::string const& relative, std::string const& bytes,
                    std::string* error = nullptr, unsigned mode = 0644);

// Renames the regular file `from` over `to` (one file system), refusing a `to`
// that is a link or not a regular file as open() does: for a file the program
// wrote in full first under another name (a finished download, say).
bool replaceFile(std::string const& from, std::string const& to, std::string* error = nullptr);

// Folders, removals and renames go the way writes go. A path inside the
// trusted root is reached from the root down, one folder at a time, each
// opened without following a link: a folder below the root that is a link is
// refused (false, "... is a link ...") and nothing is made, removed or renamed
// where it points. A path elsewhere is used as given. Each returns false with
// "<path>: <reason>" in `error` (when given); nothing logs here.

// Opens the folder `relative` (plain names joined by '/'; "" = `base` itself)
// below `base`, making the missing ones (with `mode`) when `create`. A name
// that is a link, not a folder, "." or ".." is refused. The caller closes the
// descriptor; -1 on failure.
int openFolderBelow(std::string const& base, std::string const& relative, bool create, std::string* error = nullptr,
                    unsigned mode = 0755);
// Makes the folder `path` and the missing folders above it.
bool makeFolders(std::string const& path, std::string* error = nullptr, unsigned mode = 0755);
// Removes the file or link (never its target) at `path`; true when it was
// not there either. A folder is refused.
bool removeFile(std::string const& path, std::string* error = nullptr);
// Removes the file, link or whole folder tree at `path`: the links inside it
// are removed, never followed. True when nothing is left at `path`.
bool removeTree(std::string const& path, std::string* error = nullptr);
// Renames the entry `from` (a file, or a link as a link) to `to`, replacing a
// regular file there but never a link or a folder.
bool renameEntry(std::string const& from, std::string const& to, std::string* error = nullptr);

}  // namespace Platform
