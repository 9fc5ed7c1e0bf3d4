#include "store/freshness.h"

#include <string>

#include "common/contract_level.h"
#include "common/log.h"
#include "common/sqlite_owners.h"
#include "media/file_facts.h"
#include "store/deletion.h"
#include "store/missing_thumbnail.h"

namespace velquin {
namespace {

const char *freshnessQueryOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_VIDEO:
      return "SELECT video_id, modificationDate, fileSize FROM VideoExtraInfo WHERE filePath='%q';";
    case VELQUIN_KIND_AUDIO:
      return "SELECT audio_id, modificationDate, fileSize FROM AudioExtraInfo WHERE filePath='%q';";
    case VELQUIN_KIND_IMAGE:
      return "SELECT image_id, modificationDate, fileSize FROM ImageExtraInfo WHERE filePath='%q';";
    case VELQUIN_KIND_TEXT:
      return "SELECT id, modificationDate, fileSize FROM Texts WHERE filePath='%q';";
    default: return nullptr;
  }
}

// The extractors store the size as decimal text (sibling_support's file
// record); a row without a size (the host's own) is compared by time alone.
bool sameStoredSize(const char *storedSize, const char *path) {
  if (storedSize == nullptr) return true;
  return std::to_string(fileSizeOf(path)) == storedSize;
}

}  // namespace

int checkFreshness(MetadataDb &db, MediaKind kind, const char *path, bool removeStale, bool *storedRow) {
  if (storedRow != nullptr) *storedRow = true;
  const char *query = freshnessQueryOf(kind);
  if (path == nullptr || query == nullptr) return 0;
  SqliteText sql = formatSql(query, path);
  if (!sql) return 0;
  TableOwner table;
  SqliteText error;
  int rc = table.query(db.mainConnection, sql.get(), error);
  if (rc != SQLITE_OK) {
    logLine("@# SQLite Read Error(Check Metadata) : %d, %s\n", rc, error ? error.get() : "");
    return 0;  // the import goes ahead
  }
  if (table.rows() == 0) {
    if (storedRow != nullptr) *storedRow = false;
    return 0;
  }
  const char *stored = table.cell(0, 1);  // only the first row is looked at
  if (stored != nullptr) {
    auto current = modificationTimeOf(path);
    // Whole-second texts: a change within the same second goes unnoticed,
    // unless the size changed too (an editor that restores the time, or a
    // copy with kept times).
    if (!current) return 1;
    if (*current == stored && sameStoredSize(table.cell(0, 2), path) &&
        !(extendedContract() && thumbnailMissing(db, kind, table.cell(0, 0))))
      return 1;
  }
  // Stale, or stored without a date: the import writes the file anew. Inside
  // the import's transaction, so the deletion commits or rolls back with it;
  // its files go before that commit, which the import makes later, after
  // its extractor, where no list of this check's files reaches.
  // A failed deletion has been printed. One that lost the transaction makes
  // the import answer VELQUIN_DB_FAILURE through its transaction check.
  if (removeStale) (void)deleteFileMetadataInTransaction(path, kind, db);
  return 0;
}

}  // namespace velquin
