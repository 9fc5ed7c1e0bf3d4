// The files an import gives to the framework: the paths on the command line,
// directories walked recursively in name order, each media file with its
// companions (an ".xml" beside an audio file, the video's ".mta" sidecar).
// Companions are not imported on their own. Links to directories are not
// followed, so a link cycle cannot trap the walk.
#ifndef VELQUIN_TOOL_WALK_H
#define VELQUIN_TOOL_WALK_H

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

// `own`, when given, names folders that are passed over with all they hold
// (own_folders.h), also a file named on the command line inside one.
WalkResult walkPaths(const std::vector<std::string> &paths, const MediaTypes &types, const OwnFolders *own = nullptr);

// The companions of one media file that exist on disk.
std::vector<std::string> companionsOf(const std::string &path, MediaKind kind);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WALK_H
