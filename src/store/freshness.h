// Whether a file is already stored with its current modification time.
#ifndef VELQUIN_STORE_FRESHNESS_H
#define VELQUIN_STORE_FRESHNESS_H

#include <optional>
#include <string>

#include "media/file_facts.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// 1 stored and unchanged (or the file's time cannot be read); 0 not stored,
// the query failed, or the stored entry was stale and has been deleted.
// Stale means another modification time, or another size than the stored
// fileSize text (when one is stored), or, under the extended contract, a
// video or image without its thumbnail file (missing_thumbnail.h). Without `removeStale` a stale entry
// is left in place: the answer only foretells what the import will find.
// `storedRow`, when given, is cleared only when the lookup found for
// certain that nothing is stored for the path.
// `keptStale`, when given, asks for the extended contract's re-read in
// place (store/reread_in_place.h): under it a stale entry with an id is not
// deleted but left for the import, and its id is set here.
[[nodiscard]] int checkFreshness(MetadataDb &db, MediaKind kind, const char *path, bool removeStale = true,
                                 bool *storedRow = nullptr, std::optional<std::string> *keptStale = nullptr);
// The same with the file's facts already collected (collectFileFacts): the
// import's selection reads the status once for its size and this check.
// Under the extended contract the facts are not used (the exact comparison
// reads the full status itself).
[[nodiscard]] int checkFreshness(MetadataDb &db, MediaKind kind, const char *path,
                                 const std::optional<FileFacts> &facts, bool removeStale, bool *storedRow,
                                 std::optional<std::string> *keptStale);

}  // namespace velquin

#endif  // VELQUIN_STORE_FRESHNESS_H
