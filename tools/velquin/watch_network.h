// Folders whose changes inotify cannot report: on a network file system
// (NFS, SMB/CIFS) or a FUSE mount, a file that another machine (or the
// process behind the mount) changes raises no event here. `watch` polls
// such folders instead, told by statfs.
#ifndef VELQUIN_TOOL_WATCH_NETWORK_H
#define VELQUIN_TOOL_WATCH_NETWORK_H

#include <optional>
#include <string>

namespace velquin::tool {

// The name of a file system type (statfs's f_type) whose remote changes
// inotify does not see ("NFS", "SMB", "CIFS", "FUSE"), or nothing.
std::optional<std::string> unwatchableFileSystem(long long type);

// The same for the file system that holds `directory`; nothing when it
// cannot be told (the folder is gone).
std::optional<std::string> unwatchableFileSystemOf(const std::string &directory);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WATCH_NETWORK_H
