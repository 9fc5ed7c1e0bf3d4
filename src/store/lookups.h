// The id of a stored file (or of an audio file's album) by its path, and the
// list of every stored path of one kind. A failed id query yields the marker
// text "DB_LOCKED", which the callers test.
#ifndef VELQUIN_STORE_LOOKUPS_H
#define VELQUIN_STORE_LOOKUPS_H

#include <optional>
#include <string>

#include "common/sqlite_owners.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

inline constexpr const char kDbLockedMarker[] = "DB_LOCKED";

inline bool isDbLockedMarker(const std::optional<std::string> &outcome) {
  return outcome && *outcome == kDbLockedMarker;
}

// An id (the first value of the first row), the marker "DB_LOCKED" (the
// query failed, whatever SQLite's reason), or nothing. Kinds 1, 2, 4 and 5
// (5: the album of the audio file at that path). Runs on the lookup
// connection when `onLookupConnection` is set, else on the main connection.
[[nodiscard]] std::optional<std::string> lookupIdByPath(MetadataDb &db, const char *path, MediaKind kind,
                                          bool onLookupConnection);

// Every stored filePath of kind 1, 2 or 4, or every album id for kind 5, on
// the lookup connection: 0 rows found; 10 none (table empty); 15 the query
// failed; 1 another kind (table untouched). `count` is set to 0 first.
[[nodiscard]] ResultCode listStoredPaths(MetadataDb &db, MediaKind kind, TableOwner &table, int32_t &count);

}  // namespace velquin

#endif  // VELQUIN_STORE_LOOKUPS_H
