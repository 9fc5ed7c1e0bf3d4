// The id of a stored file (or of an audio file's album) by its path, and the
// list of every stored path of one kind. A failed id query yields the marker
// text "DB_LOCKED", which the callers test.
#ifndef VELQUIN_STORE_LOOKUPS_H
#define VELQUIN_STORE_LOOKUPS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite_owners.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

inline constexpr const char kDbLockedMarker[] = "DB_LOCKED";

inline bool isDbLockedMarker(const std::optional<std::string> &outcome) {
  return outcome && *outcome == kDbLockedMarker;
}

// The connection a read runs on: the main one also sees the rows that a
// transaction open there has not committed yet; the lookup one sees only
// committed rows and never waits for the main connection's transaction.
enum class ReadOn { MainConnection, LookupConnection };

// An id (the first value of the first row), the marker "DB_LOCKED" (the
// query failed, whatever SQLite's reason), or nothing. Kinds 1, 2, 4 and 5
// (5: the album of the audio file at that path).
[[nodiscard]] std::optional<std::string> lookupIdByPath(MetadataDb &db, const char *path, MediaKind kind,
                                                        ReadOn connection);

// Every stored filePath of kind 1, 2 or 4, or every album id for kind 5, on
// the lookup connection: 0 rows found; 10 none (table empty); 15 the query
// failed; 1 another kind (table untouched). `count` is set to 0 first.
[[nodiscard]] ResultCode listStoredPaths(MetadataDb &db, MediaKind kind, TableOwner &table, int32_t &count);

// One page of the stored filePaths of kind 1, 2, 4 or 6 (Texts), in rowid
// order after `afterRowid`, on the lookup connection. The statement is done
// with before this returns, so the lookup connection holds no read lock
// while the caller works on the page: a whole library listed at once costs
// memory in proportion to the library, and a read lock held across the
// caller's commits would make every one of them wait for it.
struct StoredPathPage {
  std::vector<std::optional<std::string>> paths;  // NULL cells as nothing
  int64_t lastRowid = 0;                          // where the next page starts
};
// 0 rows found; 10 none after `afterRowid`; 15 the query failed (printed as
// the listing's read error); 1 another kind. The page is emptied first.
ResultCode listStoredPathPage(MetadataDb &db, MediaKind kind, int64_t afterRowid, int32_t limit,
                              StoredPathPage &page);

}  // namespace velquin

#endif  // VELQUIN_STORE_LOOKUPS_H
