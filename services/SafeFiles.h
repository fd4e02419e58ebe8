// Services file helpers for names that come from outside the program (server
// catalogues, archive entries): every such name is a path relative to a
// folder that must stay inside it.
//
// - resolveInside normalises the name (empty and "." parts dropped, ".."
//   resolved) and refuses absolute names, names that climb out of the folder,
//   names holding a NUL byte or a backslash, and the folder itself.
// - The open/create helpers walk from the folder down one component at a time
//   and never follow a symbolic link on the way or at the end, so a link planted
//   inside the folder cannot redirect a write outside it.
// - writeFileAtomically is the platform's file writer (Platform/FileWriter.h):
//   a new temporary file renamed over the target, so a reader sees the old
//   file or the new one, never half of one; a link at the target is refused.
//
// Thread: any. Failures return false / -1 and leave errno set; nothing logs.
#pragma once

#include <cstdint>
#include <string>

namespace Services {

// `relative` normalised (see above) into `normalised`; false when refused.
bool normaliseRelativePath(std::string const& relative, std::string& normalised);
// folder + "/" + the normalised name; false when refused.
bool resolveInside(std::string const& folder, std::string const& relative, std::string& out);

// Opens the directory `relativeDir` (normalised; "" = the folder itself) below
// `folder`, creating missing components when `create`; -1 on failure or when
// any component is a symbolic link or not a directory. The caller closes it.
int openDirectoryBelow(std::string const& folder, std::string const& relativeDir, bool create);

// Size of a regular file or folder entry without following a final symlink;
// false when it is missing.
bool entrySize(std::string const& path, uint64_t& size, bool* isDirectory = nullptr, bool* isSymlink = nullptr);

// Replaces `path` with `bytes` via a new temporary sibling and rename; false
// when `path` is a link or not a regular file, or any step fails.
bool writeFileAtomically(std::string const& path, std::string const& bytes);

// The whole file into `out`, refusing files above `maxBytes`.
bool readFileLimited(std::string const& path, uint64_t maxBytes, std::string& out);

// Whether `name` is the name of one of our own unfinished writes: the
// platform file writer's temporary ("." + target + "." + 8 letters or digits)
// when `writerTemporaries`, the zip extractor's (".unzip-<pid>-<n>.part") always.
bool isOwnTemporaryName(std::string const& name, bool writerTemporaries);
// Removes, inside `folder` only (links are neither followed nor removed),
// the temporaries of our own naming that an earlier run left: last changed
// before this process started. Writer temporaries are looked for in `folder`
// itself, the extractor's in every folder below it. Returns how many went.
int removeStaleTemporaries(std::string const& folder);

// The bytes an unprivileged writer may still put on the file system that
// holds `path` (statvfs); false when it cannot be asked.
bool freeBytesAt(std::string const& path, uint64_t& freeBytes);

// Removes a file or an empty-or-not folder tree at `path` without following
// symbolic links (a link is removed, not its target). Inside the user's folder
// (the platform's trusted write root) the folders on the way are reached from
// it down and a link among them is refused, so a planted link can never make
// a removal reach outside. True when nothing is left; the reason in `error`
// (when given) otherwise.
bool removeTree(std::string const& path, std::string* error = nullptr);

}  // namespace Services
