/*
 * Answers path and id questions with read-only queries chosen by media kind. Each lookup first
 * asks a small switch for its SQL, and a null text means that the kind is not served. The id
 * lookup runs on the connection its caller picks, while both listings stay on the lookup
 * connection; the paged one carries its position from call to call as a rowid.
 */
#include "store/lookups.h"

#include "common/log.h"

namespace velquin {
namespace {

const char *idQueryOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_VIDEO: return "SELECT video_id FROM VideoExtraInfo WHERE filePath='%q';";
    case VELQUIN_KIND_AUDIO: return "SELECT audio_id FROM AudioExtraInfo WHERE filePath='%q';";
    case VELQUIN_KIND_IMAGE: return "SELECT image_id FROM ImageExtraInfo WHERE filePath='%q';";
    // For a path that is not stored the inner SELECT yields NULL, which equals nothing, so the
    // answer is no row rather than an error.
    case VELQUIN_KIND_ALBUM:
      return "SELECT album_id FROM Audio_Album WHERE audio_id=(SELECT audio_id from AudioExtraInfo "
             "WHERE filePath='%q');";
    default: return nullptr;
  }
}

const char *listQueryOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_VIDEO: return "SELECT filePath FROM VideoExtraInfo;";
    case VELQUIN_KIND_AUDIO: return "SELECT filePath FROM AudioExtraInfo;";
    case VELQUIN_KIND_IMAGE: return "SELECT filePath FROM ImageExtraInfo;";
    case VELQUIN_KIND_ALBUM: return "SELECT id FROM Albums;";
    default: return nullptr;
  }
}

// Paging by rowid instead of an offset keeps rows from being skipped when earlier ones are deleted
// between calls. With rowids 3, 7 and 9 and a limit of 2, starting after 0 gives 3 and 7, and
// starting after 7 gives 9.
const char *pageQueryOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_VIDEO: return "SELECT rowid, filePath FROM VideoExtraInfo WHERE rowid > ?1 ORDER BY rowid LIMIT ?2;";
    case VELQUIN_KIND_AUDIO: return "SELECT rowid, filePath FROM AudioExtraInfo WHERE rowid > ?1 ORDER BY rowid LIMIT ?2;";
    case VELQUIN_KIND_IMAGE: return "SELECT rowid, filePath FROM ImageExtraInfo WHERE rowid > ?1 ORDER BY rowid LIMIT ?2;";
    case VELQUIN_KIND_TEXT: return "SELECT rowid, filePath FROM Texts WHERE rowid > ?1 ORDER BY rowid LIMIT ?2;";
    default: return nullptr;
  }
}

}  // namespace

std::optional<std::string> lookupIdByPath(MetadataDb &db, const char *path, MediaKind kind, ReadOn readOn) {
  const char *query = idQueryOf(kind);
  if (path == nullptr || query == nullptr) return std::nullopt;
  SqliteText sql = formatSql(query, path);
  sqlite3 *connection = readOn == ReadOn::LookupConnection ? db.lookupConnection : db.mainConnection;
  TableOwner table;
  SqliteText error;
  if (!sql || table.query(connection, sql.get(), error) != SQLITE_OK) {
    logLine("@# SQLite Read Error(UUID) : %s\n", error ? error.get() : "out of memory");
    // The marker comes back like an ordinary id, so test for it before using the value.
    return std::string(kDbLockedMarker);
  }
  if (table.rows() > 0 && table.cell(0, 0) != nullptr) return std::string(table.cell(0, 0));
  return std::nullopt;
}

ResultCode listStoredPaths(MetadataDb &db, MediaKind kind, TableOwner &table, int32_t &count) {
  count = 0;
  const char *query = listQueryOf(kind);
  if (query == nullptr) return VELQUIN_NO_TARGET;
  SqliteText error;
  if (table.query(db.lookupConnection, query, error) != SQLITE_OK) {
    logLine("@# SQLite Read Error(FilePath) : %s\n", error ? error.get() : "");
    table.reset();
    return VELQUIN_DB_FAILURE;
  }
  count = table.rows();
  if (count > 0) return VELQUIN_OK;
  table.reset();
  return VELQUIN_NO_ROW;
}

ResultCode listStoredPathPage(MetadataDb &db, MediaKind kind, int64_t afterRowid, int32_t limit,
                              StoredPathPage &page) {
  page.paths.clear();
  const char *query = pageQueryOf(kind);
  if (query == nullptr) return VELQUIN_NO_TARGET;
  Statement statement;
  // A failed prepare skips the loop and is reported by the same check as a failed step.
  int rc = sqlite3_prepare_v2(db.lookupConnection, query, -1, statement.out(), nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(statement.get(), 1, afterRowid);
    sqlite3_bind_int(statement.get(), 2, limit);
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      page.lastRowid = sqlite3_column_int64(statement.get(), 0);
      const unsigned char *path = sqlite3_column_text(statement.get(), 1);
      // A NULL path still takes a place in the page, so a page of nothing but NULLs answers
      // VELQUIN_OK and the paging goes on.
      if (path == nullptr) {
        page.paths.emplace_back();
      } else {
        page.paths.emplace_back(std::string(reinterpret_cast<const char *>(path),
                                            static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 1))));
      }
    }
  }
  // Stepping can fail after some rows were read; those are dropped, so a caller gets a complete
  // page or none.
  if (rc != SQLITE_DONE) {
    logLine("@# SQLite Read Error(FilePath) : %s\n", sqlite3_errmsg(db.lookupConnection));
    page.paths.clear();
    return VELQUIN_DB_FAILURE;
  }
  return page.paths.empty() ? VELQUIN_NO_ROW : VELQUIN_OK;
}

}  // namespace velquin
