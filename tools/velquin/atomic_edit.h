// Changing a media file so that it is either wholly the old file or wholly
// the new one: the edit is made on a copy beside the file, which then takes
// its place with one rename. TagLib rewrites a file in place, so a crash or
// a full disk during its save would otherwise leave half a file.
#ifndef VELQUIN_TOOL_ATOMIC_EDIT_H
#define VELQUIN_TOOL_ATOMIC_EDIT_H

#include <functional>
#include <string>

namespace velquin::tool {

// Copies `path` (a link is followed: its target is edited) to a temporary
// file in the same directory whose name ends in the file's own name (so
// that libraries that go by the extension see the same kind), calls
// `edit` with the copy's path, and renames the copy over the file when
// `edit` answers true. The copy keeps the file's permissions. On false or
// an exception the copy is removed and the file is untouched. Throws
// ToolError (exit 1) when the copy or the rename fails.
bool editAtomically(const std::string &path, const std::function<bool(const std::string &copy)> &edit);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_ATOMIC_EDIT_H
