// The walk of a rescan, shared by `import`, `watch` at start-up and its
// scans: the folders listed on several threads, then the framework asked
// which of the files are stored and unchanged (command 22: one status call
// each, many in flight, and a folder's stored facts read at once), and
// only the others opened to see that they can be read and handed to the
// import. An unchanged file costs its listing and one status call: no
// argument vector, no import, no open.
#ifndef VELQUIN_TOOL_RESCAN_WALK_H
#define VELQUIN_TOOL_RESCAN_WALK_H

#include <string>
#include <vector>

#include "walk.h"

namespace velquin::tool {

struct RescanWalk {
  WalkResult walk;
  // One flag per walk.files entry: the framework found it stored and
  // unchanged. Such a file was not opened: it was readable when it was
  // imported, and a change of its rights changes its status (the change
  // time) and so makes it changed.
  std::vector<char> unchanged;
};

// `threads` (0: the cores, at most 16) lists folders and reads statuses at once.
// `own`: the library's own folders, passed over (walk.h).
RescanWalk walkForRescan(const std::vector<std::string> &paths, const MediaTypes &types, int threads,
                         const OwnFolders *own = nullptr);

// The framework's answer for each file (command 22), asked in chunks; all
// false for a framework without the command.
std::vector<char> storedUnchanged(const std::vector<MediaFile> &files, int threads);

// The number of threads a rescan uses for `threads` as -j gives it.
int rescanThreads(int threads);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_RESCAN_WALK_H
