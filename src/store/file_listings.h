// The disk files that stored metadata names (thumbnails, chapter key frames,
// album artwork), listed from the main connection, and their removal.
#ifndef VELQUIN_STORE_FILE_LISTINGS_H
#define VELQUIN_STORE_FILE_LISTINGS_H

#include <cstdint>

#include "common/sqlite_owners.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// Each lists one column for one owner id, or for every row when `ownerId`
// is null. 0 rows found (in `table`, one column, NULL cells as null); 10 no
// row; 15 the query failed (printed). In both failures the table is empty.
// `count` is set to 0 first.
[[nodiscard]] ResultCode listThumbnailFiles(const char *ownerId, TableOwner &table, int32_t &count, MetadataDb &db);
[[nodiscard]] ResultCode listKeyFrameFiles(const char *videoId, TableOwner &table, int32_t &count, MetadataDb &db);
[[nodiscard]] ResultCode listArtworkFiles(const char *albumId, TableOwner &table, int32_t &count, MetadataDb &db);

// Removes the file named by each of the first `count` rows, skipping NULL
// cells, but only when it lies inside the database's thumbnail directory:
// the columns are data that any SQL can set, and a path elsewhere may be a
// user's own file. Failures are not reported.
void removeListedFiles(const TableOwner &table, int32_t count, const MetadataDb &db);

}  // namespace velquin

#endif  // VELQUIN_STORE_FILE_LISTINGS_H
