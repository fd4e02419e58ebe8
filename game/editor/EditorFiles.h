// Tarrow::EditorFiles — where the level editor may write and how.
//
// The editor writes only into the user's folder (GameSettings::UserStoreBasePath):
// levels into "<user>/Tarrow/Levels", object definitions into
// "<user>/Tarrow/Objects". Every file name that comes from a level name, a
// screen parameter or a typed text goes through safeRelativeName first, so a
// name can never climb out of those folders or name an absolute path, and the
// read-only content tree is never a target.
//
// Saving replaces a file only when the new text was written completely: the
// document goes through the platform's file writer (a new temporary file in
// the target's folder, renamed over the target), so a failed write leaves the
// old file as it was, and a link planted under the target's name is refused.
//
// Failures are logged and reported through the return value. Main thread only.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace Tarrow {
namespace EditorFiles {

// The two folders below the user's folder the editor writes into.
extern char const* const kLevelsFolder;   // "Tarrow/Levels"
extern char const* const kObjectsFolder;  // "Tarrow/Objects"

// Makes "<userBase>/Tarrow/Levels" and "<userBase>/Tarrow/Objects" (and the
// folders above them) when missing; false when one cannot be made or
// `userBase` is empty.
bool makeUserFolders(std::string const& userBase);

// Makes the folders of `relative` (a name that passed safeRelativeName, each
// '/'-separated part one folder) below `userBase`, which must exist; a part
// that is a link or not a folder is refused, never followed. False when one
// cannot be made.
bool makeFoldersBelow(std::string const& userBase, std::string const& relative);

// Normalises a relative file name ("a//b", "./a" become "a/b", "a"); false,
// with `out` untouched, for an empty name, an absolute one ('/' or '\\' first,
// or a drive letter), one with a ".." component, a backslash or a control
// character, or one that normalises to nothing.
bool safeRelativeName(std::string const& name, std::string& out);

// True for a name that can stand as one folder component (safe, no '/').
bool isSafeFolderName(std::string const& name);

// "<userBase>/<folder>/<name>" for a name that passes safeRelativeName; false
// (and `out` untouched) otherwise or with an empty base.
bool userPath(std::string const& userBase, std::string const& folder, std::string const& name, std::string& out);

// Saves `document` formatted (indented) to `path` as described above. False,
// with `path` unchanged and no temporary file left, when `path` is a link or
// not a regular file or writing or renaming fails. The document stays the caller's.
bool saveDocument(xmlDoc* document, std::string const& path);

// As saveDocument, for `relative` (a name that passed safeRelativeName) below
// `userBase`: no folder between them is followed when it is a link.
bool saveDocumentBelow(xmlDoc* document, std::string const& userBase, std::string const& relative);

}  // namespace EditorFiles
}  // namespace Tarrow
