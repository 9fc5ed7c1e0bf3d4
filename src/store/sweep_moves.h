// The sweep's search for a vanished file that moved (under the extended
// contract): a file that is not stored, of the same kind, near the vanished
// one (below the parent of the nearest existing folder of its path), with
// the same inode and device or the same size and
// content fingerprint as noted at its import. Each searched tree is listed
// once per sweep, up to a bound of entries, so an album folder that moved
// costs one walk of its parent.
#ifndef VELQUIN_STORE_SWEEP_MOVES_H
#define VELQUIN_STORE_SWEEP_MOVES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/file_state.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

class SweepMoves {
 public:
  explicit SweepMoves(MetadataDb &db) : db_(db) {}

  // For the stored, vanished `path` of `kind`: its noted facts and the path
  // it moved to, or nothing.
  std::optional<std::pair<NotedFile, std::string>> movedTo(const std::string &path, MediaKind kind);

 private:
  struct Tree {
    std::map<std::pair<uint64_t, uint64_t>, std::string> byInode;  // (device, inode)
    std::multimap<uint64_t, std::string> bySize;
  };
  // The tree below `root`, its paths joined with `separator` (the one the
  // stored paths under it use).
  const Tree &treeAt(const std::string &root, char separator);
  bool takenOrStored(const std::string &candidate, MediaKind kind);

  MetadataDb &db_;
  std::map<std::string, Tree> trees_;
  std::vector<std::string> taken_;  // new paths this sweep gave an entry
};

}  // namespace velquin

#endif  // VELQUIN_STORE_SWEEP_MOVES_H
