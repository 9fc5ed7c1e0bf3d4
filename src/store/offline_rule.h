// Telling a file that vanished from a file that is out of reach, by its
// volume. A stored file that no longer opens is offline only when the volume
// it was imported from is not mounted now (an unplugged drive, an unmounted
// share), or another file system sits at that volume's mount point, or when
// the file system answers with an error that means "unreachable" rather than
// "absent" (an I/O error, a timed-out or disconnected share: see
// meansUnreachable). Everything else that no longer opens, on a volume that
// is there, has vanished: a deleted file, the last file of a folder, a
// folder removed with everything in it. Entries the framework never imported
// (rows of a host's own SQL) have no noted volume; theirs is the volume of
// the nearest folder of their path that exists.
#ifndef VELQUIN_STORE_OFFLINE_RULE_H
#define VELQUIN_STORE_OFFLINE_RULE_H

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/volumes.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// One sweep's judge. The answers for a volume and for a folder are kept for
// the sweep, since the files of one album or one drive share them.
class OfflineRule {
 public:
  explicit OfflineRule(MetadataDb &db) : db_(db) {}

  // For a stored path of `kind` whose file did not open, `openError` being
  // the error number of that open (0 when it opened but is no regular file):
  // true when the file is out of reach, false when it has vanished.
  bool looksOffline(const std::string &path, MediaKind kind, int openError);

 private:
  bool volumeAway(const Volume &volume);
  // The volume of the nearest existing folder of the path; nothing when no
  // volume can be told. `unreachable` is set when a folder's status failed
  // with an error that means so.
  std::optional<Volume> volumeOfNearestFolder(const std::string &path, bool &unreachable);

  MetadataDb &db_;
  std::map<std::string, bool> awayByMountPoint_;
  struct FolderVerdict {
    std::optional<Volume> volume;
    bool unreachable = false;
  };
  std::unordered_map<std::string, FolderVerdict> folders_;
};

// The directory part of a path ("/" for a file in the root, "." for a bare
// name); a separator is '/' and, on Windows, also '\\'.
std::string directoryOf(const std::string &path);

}  // namespace velquin

#endif  // VELQUIN_STORE_OFFLINE_RULE_H
