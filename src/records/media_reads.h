// The four media reads: the query of each (media, selector) pair and the
// messages each read prints. The updates fetch their current rows with the
// same queries.
#ifndef VELQUIN_RECORDS_MEDIA_READS_H
#define VELQUIN_RECORDS_MEDIA_READS_H

#include "common/sqlite_owners.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The media families that own a set of tables; albums belong to audio.
enum class MediaFamily { Video, Audio, Image, Text };

// The query text of `selector` for the family, with parameter 1 for the path
// or id; null when the family has no table for that selector.
const char *readQueryOf(MediaFamily family, ReadSelector selector);

// Runs a query of readQueryOf for `path` on the main connection through its
// kept compiled statement, into `rows` (sqlite3_get_table's form). Answers
// SQLite's code; on a failure `error` holds SQLite's message.
int runReadQuery(MetadataDb &db, const char *query, const char *path, TableOwner &rows, SqliteText &error);

// The read-error message of the family ("...%s\n"), or null for text
// documents, whose read prints nothing.
const char *readErrorMessageOf(MediaFamily family);

// Each sets *rows and *columns to 0, runs the selector's query on the main
// connection and answers VELQUIN_OK with *table handed to the host,
// VELQUIN_NO_ROW with *table null when nothing matched, VELQUIN_DB_FAILURE
// when the selector has no table (*table left as it was: hosts may rely on
// it) or SQLite failed (*table null). All arguments are present.
[[nodiscard]] ResultCode readVideoMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table,
                                           int32_t *rows, int32_t *columns);
[[nodiscard]] ResultCode readAudioMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table,
                                           int32_t *rows, int32_t *columns);
[[nodiscard]] ResultCode readImageMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table,
                                           int32_t *rows, int32_t *columns);
[[nodiscard]] ResultCode readTextMetadata(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table,
                                          int32_t *rows, int32_t *columns);

}  // namespace velquin

#endif  // VELQUIN_RECORDS_MEDIA_READS_H
