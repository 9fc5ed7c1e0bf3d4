#include "store/freshness.h"

#include <string>

#include "common/contract_level.h"
#include "common/file_helpers.h"
#include "common/file_identity.h"
#include "common/log.h"
#include "common/sqlite_owners.h"
#include "media/file_facts.h"
#include "store/deletion.h"
#include "store/missing_thumbnail.h"
#include "store/noted_entries.h"

namespace velquin {
namespace {

// Kept compiled on the main connection (one lookup per imported file: the
// compilation cost more than the lookup).
const char *freshnessQueryOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_VIDEO:
      return "SELECT video_id, modificationDate, fileSize FROM VideoExtraInfo WHERE filePath=?1;";
    case VELQUIN_KIND_AUDIO:
      return "SELECT audio_id, modificationDate, fileSize FROM AudioExtraInfo WHERE filePath=?1;";
    case VELQUIN_KIND_IMAGE:
      return "SELECT image_id, modificationDate, fileSize FROM ImageExtraInfo WHERE filePath=?1;";
    case VELQUIN_KIND_TEXT: return "SELECT id, modificationDate, fileSize FROM Texts WHERE filePath=?1;";
    default: return nullptr;
  }
}

// The first stored row of a path: only it is looked at.
struct StoredRow {
  std::optional<std::string> id, time, size;
};

std::optional<std::string> textOf(sqlite3_stmt *statement, int column) {
  const unsigned char *text = sqlite3_column_text(statement, column);
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(text));
}

const char *orNull(const std::optional<std::string> &text) { return text ? text->c_str() : nullptr; }

// The extractors store the size as decimal text (sibling_support's file
// record); a row without a size (the host's own) is compared by time alone.
bool sameStoredSize(const char *storedSize, uint64_t size) {
  if (storedSize == nullptr) return true;
  return std::to_string(size) == storedSize;
}

enum class Comparison { Unchanged, Changed };

// The extended contract's comparison: unchanged only when the file's size,
// modification and change times at full resolution, inode and device all
// agree with what was noted for the stored entry. An entry noted by nobody
// (imported under the original contract, or its state lost) is compared as
// the original contract compares it, and noted once found unchanged, when
// the caller writes (`mayNote`), so that the next check is exact.
Comparison exactComparison(MetadataDb &db, MediaKind kind, const char *path, const char *storedId,
                           const char *storedTime, const char *storedSize, bool mayNote) {
  auto current = identityOf(path);
  if (!current) return Comparison::Unchanged;  // as when the time cannot be read
  if (auto noted = notedIdentityOf(db, path, storedId))
    return noted->sameState(*current) ? Comparison::Unchanged : Comparison::Changed;
  auto time = utcTimeText(static_cast<std::time_t>(current->modificationNs / 1000000000 -
                                                   (current->modificationNs % 1000000000 < 0 ? 1 : 0)));
  if (!time) return Comparison::Unchanged;
  if (*time != storedTime || (storedSize != nullptr && std::to_string(current->size) != storedSize))
    return Comparison::Changed;
  if (mayNote && storedId != nullptr) noteImportedFile(db, kind, path);
  return Comparison::Unchanged;
}

}  // namespace

int checkFreshness(MetadataDb &db, MediaKind kind, const char *path, bool removeStale, bool *storedRow,
                   std::optional<std::string> *keptStale) {
  std::optional<FileFacts> facts;
  if (path != nullptr && !extendedContract()) facts = collectFileFacts(path);
  return checkFreshness(db, kind, path, facts, removeStale, storedRow, keptStale);
}

int checkFreshness(MetadataDb &db, MediaKind kind, const char *path, const std::optional<FileFacts> &facts,
                   bool removeStale, bool *storedRow, std::optional<std::string> *keptStale) {
  if (storedRow != nullptr) *storedRow = true;
  const char *query = freshnessQueryOf(kind);
  if (path == nullptr || query == nullptr) return 0;
  bool found = false;
  StoredRow row;
  int rc = db.readStatements.run(db.mainConnection, query, [&](sqlite3_stmt *statement) {
    sqlite3_bind_text(statement, 1, path, -1, SQLITE_STATIC);
    int stepped = sqlite3_step(statement);
    if (stepped == SQLITE_ROW) {
      found = true;
      row = {textOf(statement, 0), textOf(statement, 1), textOf(statement, 2)};
      return SQLITE_OK;
    }
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
  });
  if (rc != SQLITE_OK) {
    logLine("@# SQLite Read Error(Check Metadata) : %d, %s\n", rc, sqlite3_errmsg(db.mainConnection));
    return 0;  // the import goes ahead
  }
  if (!found) {
    if (storedRow != nullptr) *storedRow = false;
    return 0;
  }
  if (row.time) {
    if (extendedContract()) {
      switch (exactComparison(db, kind, path, orNull(row.id), row.time->c_str(), orNull(row.size), removeStale)) {
        case Comparison::Unchanged:
          if (!thumbnailMissing(db, kind, orNull(row.id))) return 1;
          break;
        case Comparison::Changed: break;
      }
    } else {
      // Whole-second texts: a change within the same second goes unnoticed,
      // unless the size changed too (an editor that restores the time, or a
      // copy with kept times). Facts without a time: unchanged, as ever.
      bool complete = facts && facts->complete();
      if (!complete || !facts->modificationTime) return 1;
      if (*facts->modificationTime == *row.time && sameStoredSize(orNull(row.size), facts->size)) return 1;
    }
  }
  // Stale, or stored without a date: the import writes the file anew. Inside
  // the import's transaction, so the deletion commits or rolls back with it;
  // its files go before that commit, which the import makes later, after
  // its extractor, where no list of this check's files reaches.
  // A failed deletion has been printed. One that lost the transaction makes
  // the import answer VELQUIN_DB_FAILURE through its transaction check.
  if (removeStale && keptStale != nullptr && extendedContract() && row.id) {
    *keptStale = row.id;  // read again in place by the import
    return 0;
  }
  if (removeStale) (void)deleteFileMetadataInTransaction(path, kind, db);
  return 0;
}

}  // namespace velquin
