// The files an import gives to the framework: the paths on the command line,
// directories walked recursively (on several threads when asked) and
// given in name order, each media file with its
// companions (an ".xml" beside an audio file, the video's ".mta" sidecar).
// Companions are not imported on their own. Links to directories are not
// followed, so a link cycle cannot trap the walk.
#ifndef VELQUIN_TOOL_WALK_H
#define VELQUIN_TOOL_WALK_H

#include <optional>
#include <string>
#include <vector>

#include "classify.h"
#include "own_folders.h"

namespace velquin::tool {

struct MediaFile {
  std::string path;  // absolute, as stored in the database
  MediaKind kind = VELQUIN_KIND_UNSUPPORTED;
  std::vector<std::string> companions;
};

// A directory or media file that cannot be read, and why.
struct Unreadable {
  std::string path;
  std::string reason;
};

struct WalkResult {
  std::vector<MediaFile> files;
  std::vector<std::string> missing;   // command-line paths that do not exist
  std::vector<Unreadable> unreadable; // directories that cannot be listed; media files that cannot be opened,
                                      // are not regular files or are links to nothing
  std::vector<std::string> ownFolders;  // the library's own folders met (and passed over), as reached
};

// The absolute, lexically normal form of a path, as the tool stores it.
std::string absolutePath(const std::string &path);

struct WalkOptions {
  int threads = 1;  // folders listed at once
  // The media files are not opened to see that they can be read: the
  // rescan first asks which are stored and unchanged (rescan_walk.h), and
  // tests only the others.
  bool deferReadability = false;
  // The library's own folders (own_folders.h), passed over with all they
  // hold, also a file named on the command line inside one.
  const OwnFolders *own = nullptr;
};

WalkResult walkPaths(const std::vector<std::string> &paths, const MediaTypes &types, const WalkOptions &options = {});

// Why a media file cannot be read, or nothing when it can: opened the way
// the framework opens media (without blocking on a FIFO).
std::optional<std::string> unreadableReason(const std::string &path);

// The companions of one media file that exist on disk.
std::vector<std::string> companionsOf(const std::string &path, MediaKind kind);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WALK_H
