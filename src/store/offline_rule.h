// Telling a file that vanished from a file that is out of reach. A drive
// that is not mounted leaves its mount point as an empty directory, and a
// drive or share that is gone altogether leaves no directory at all; in both
// cases every stored file under it fails to open, although nothing was
// deleted. So a file that no longer opens counts as vanished only when the
// directory that held it still exists and holds at least one entry; a file
// whose directory is missing, empty or cannot be listed counts as offline.
#ifndef VELQUIN_STORE_OFFLINE_RULE_H
#define VELQUIN_STORE_OFFLINE_RULE_H

#include <string>
#include <unordered_map>

namespace velquin {

// One sweep's judge. The verdict of each directory is kept for the sweep,
// since the files of one album or one folder share it, and a whole tree
// that is offline then costs one status call per directory.
class OfflineRule {
 public:
  // For a stored path whose file does not open: true when its directory is
  // missing, empty or unreadable.
  bool looksOffline(const std::string &path);

 private:
  std::unordered_map<std::string, bool> offlineByDirectory_;
};

// The directory part of a path ("/" for a file in the root, "." for a bare
// name); a separator is '/' and, on Windows, also '\\'.
std::string directoryOf(const std::string &path);

}  // namespace velquin

#endif  // VELQUIN_STORE_OFFLINE_RULE_H
