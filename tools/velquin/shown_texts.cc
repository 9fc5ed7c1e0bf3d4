/*
 * Bounds the text that SQL statements return, in two halves that depend on each other.
 * withShownTexts rewrites column references in a statement into calls of velquin_head, and
 * registerShownTexts makes that function known to a connection, which must happen before the
 * rewritten statement is prepared there. The function reads the start of a value through a blob
 * handle and falls back to an ordinary SELECT where no handle can be opened.
 */
#include "shown_texts.h"

#include <sqlite3.h>

#include <algorithm>
#include <regex>

namespace velquin::tool {
namespace {

// Three bytes in UTF-8, added after the cut, so a shortened text can reach 4096 + 3 = 4099 bytes.
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// A value that is no text or blob (null, a number), or a row gone: small,
// so read as it is.
void plainValue(sqlite3_context *context, sqlite3 *db, const char *table, const char *column, sqlite3_int64 rowid) {
  // Identifiers cannot be bound as parameters, so %w doubles any quote inside them; the rowid is
  // bound.
  char *sql = sqlite3_mprintf(R"(SELECT "%w" FROM "%w" WHERE rowid = ?1;)", column, table);
  sqlite3_stmt *statement = nullptr;
  if (sql != nullptr && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_bind_int64(statement, 1, rowid) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    sqlite3_result_value(context, sqlite3_column_value(statement, 0));
  else
    sqlite3_result_null(context);
  // Only after the result is set, since the column's value belongs to the statement. Both calls
  // accept null, so a failed step needs no path of its own.
  sqlite3_finalize(statement);
  sqlite3_free(sql);
}

// The bound is applied to the read itself: sqlite3_blob_bytes gives the full length without
// loading the value.
void headFunction(sqlite3_context *context, int, sqlite3_value **arguments) {
  const auto *table = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
  const auto *column = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
  if (table == nullptr || column == nullptr || sqlite3_value_type(arguments[2]) == SQLITE_NULL)
    return sqlite3_result_null(context);
  sqlite3_int64 rowid = sqlite3_value_int64(arguments[2]);
  sqlite3 *db = sqlite3_context_db_handle(context);
  sqlite3_blob *blob = nullptr;
  // Opening fails for a null, a number or a missing row, which is why failure leads to plainValue
  // and not to an error.
  if (sqlite3_blob_open(db, "main", table, column, rowid, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return plainValue(context, db, table, column, rowid);
  }
  auto bytes = static_cast<std::size_t>(std::max(sqlite3_blob_bytes(blob), 0));
  std::string head(std::min(bytes, kShownTextBytes), '\0');
  bool read = sqlite3_blob_read(blob, head.data(), static_cast<int>(head.size()), 0) == SQLITE_OK;
  sqlite3_blob_close(blob);
  if (!read) return sqlite3_result_error(context, "velquin_head: the value cannot be read", -1);
  if (bytes > head.size()) {
    // Without the character the bound falls in: its lead byte and how many
    // bytes it needs tell whether it is whole.
    std::size_t lead = head.size();
    while (lead > 0 && (static_cast<unsigned char>(head[lead - 1]) & 0xC0) == 0x80) --lead;
    // If a three-byte character starts at byte 4095, 4095 + 3 exceeds 4096 and the head shrinks to
    // 4095 bytes; starting at 4093 it ends exactly at 4096 and stays. A head of continuation bytes
    // alone leaves `lead` at 0 and is kept as it is.
    if (lead > 0) {
      auto first = static_cast<unsigned char>(head[lead - 1]);
      std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
      if (lead - 1 + length > head.size()) head.resize(lead - 1);
    }
    head += kEllipsis;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because `head` ends with this call.
  sqlite3_result_text(context, head.data(), static_cast<int>(head.size()), SQLITE_TRANSIENT);
}

}  // namespace

int registerShownTexts(sqlite3 *db) {
  // Not deterministic: it reads the database.
  return sqlite3_create_function(db, "velquin_head", 3, SQLITE_UTF8, nullptr, headFunction, nullptr, nullptr);
}

std::string withShownTexts(const std::string &sql) {
  struct Columns {
    const char *alias, *table, *columns;
  };
  // `columns` goes into the pattern as its alternatives. An alias must stand for the table named
  // here, or the call would read another table's rowid.
  static const Columns kColumns[] = {
      {"al", "Albums", "title|artistName|date|genres"},
      {"a", "Audios", "title|performer|originalYear|date|description|composer|playLength"},
      {"x", "AudioExtraInfo", "filePath|fileName|fileSize|fileMediaType|modificationDate"},
  };
  std::string out = sql;
  for (const Columns &c : kColumns) {
    // "al.title" becomes velquin_head('Albums', 'title', al.rowid). The first group keeps a longer
    // name ending in the alias from matching and is put back as $1.
    std::regex reference(std::string(R"((^|[^\w.]))") + c.alias + R"(\.()" + c.columns + R"()\b)");
    out = std::regex_replace(out, reference,
                             std::string("$1velquin_head('") + c.table + "', '$2', " + c.alias + ".rowid)");
  }
  static const std::regex genres(R"(group_concat\(genres,)");
  return std::regex_replace(out, genres, "group_concat(velquin_head('Audio_Genres', 'genres', Audio_Genres.rowid),");
}

}  // namespace velquin::tool
