/*
 * Looks up the title and author stored for a document, either through a SQL function for queries
 * on a given connection or as a ready-made table for one id. Both derive the state file's path
 * from the database's own file name and read it through a separate read-only connection. The
 * function keeps that connection until SQLite drops its registration, while the table opens and
 * closes one per call. A missing file, table or row gives NULL or no rows rather than an error.
 */
#include "document_facts.h"

#include <cstring>

#include "velquin.h"

namespace velquin::tool {
namespace {

// Read-only, and never created: a library the framework never started on
// has no state file.
sqlite3 *openStateOf(sqlite3 *db) {
  const char *database = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
  if (database == nullptr || *database == '\0') return nullptr;
  std::string file = std::string(database) + ".velquin-state";
  sqlite3 *state = nullptr;
  if (sqlite3_open_v2(file.c_str(), &state, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, so it has to be closed here
    // too.
    sqlite3_close(state);
    return nullptr;
  }
  // Waits up to two seconds for a writer's lock before a read gives up as busy.
  sqlite3_busy_timeout(state, 2000);
  return state;
}

void closeState(void *state) { sqlite3_close(static_cast<sqlite3 *>(state)); }

constexpr char kTitle[] = "SELECT title FROM DocumentFacts WHERE mediaId = ?1;";
constexpr char kAuthor[] = "SELECT author FROM DocumentFacts WHERE mediaId = ?1;";

void finalizeStatement(void *statement) { sqlite3_finalize(static_cast<sqlite3_stmt *>(statement)); }

// The statement is kept on the constant second argument, so a listing of
// many documents prepares it once.
void documentFunction(sqlite3_context *context, int, sqlite3_value **arguments) {
  const auto *id = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
  const auto *field = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
  if (id == nullptr || field == nullptr) return sqlite3_result_null(context);
  const char *sql = std::strcmp(field, "title") == 0 ? kTitle : std::strcmp(field, "author") == 0 ? kAuthor : nullptr;
  if (sql == nullptr) return sqlite3_result_null(context);
  auto *state = static_cast<sqlite3 *>(sqlite3_user_data(context));
  if (state == nullptr) return sqlite3_result_null(context);
  auto *statement = static_cast<sqlite3_stmt *>(sqlite3_get_auxdata(context, 1));
  if (statement == nullptr) {
    if (sqlite3_prepare_v2(state, sql, -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return sqlite3_result_null(context);  // a state without the table
    }
    // SQLite owns the statement from here on and may finalize it at once, so the pointer has to be
    // fetched again before use.
    sqlite3_set_auxdata(context, 1, statement, finalizeStatement);
    statement = static_cast<sqlite3_stmt *>(sqlite3_get_auxdata(context, 1));
    if (statement == nullptr) return sqlite3_result_null(context);  // SQLite could not keep it: finalized
  }
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, id, -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
    // The text is copied, since the reset below ends the life of the column's pointer.
    sqlite3_result_text(context, reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                        sqlite3_column_bytes(statement, 0), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_null(context);
  }
  // Ends the read now: a kept statement left on its row would hold a read lock on the state file
  // between calls.
  sqlite3_reset(statement);
}

}  // namespace

// The state file is looked for once, here; without it the function still registers and answers
// NULL.
int registerDocumentFunctions(sqlite3 *db) {
  if (db == nullptr) return SQLITE_MISUSE;
  // Not deterministic: an import may change the facts between two statements.
  // SQLite closes the state connection when the function goes (with `db`),
  // also when the registration fails.
  return sqlite3_create_function_v2(db, "velquin_document", 2, SQLITE_UTF8, openStateOf(db), documentFunction, nullptr,
                                    nullptr, closeState);
}

Table documentFactsTable(const std::string &id) {
  Table table;
  table.name = "Document";
  table.columns = {"title", "author"};
  sqlite3 *state = openStateOf(VelquinGetDBInst());
  if (state == nullptr) return table;
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(state, "SELECT title, author FROM DocumentFacts WHERE mediaId = ?1;", -1, &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    sqlite3_close(state);
    return table;
  }
  sqlite3_bind_text(raw, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(raw) == SQLITE_ROW) {
    std::vector<Cell> row;
    for (int column = 0; column < 2; ++column) {
      const unsigned char *text = sqlite3_column_text(raw, column);
      row.push_back(text == nullptr ? Cell{} : Cell{reinterpret_cast<const char *>(text)});
    }
    table.rows.push_back(std::move(row));
  }
  // The statement goes first: sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(raw);
  sqlite3_close(state);
  return table;
}

}  // namespace velquin::tool
