/*
 * Times a track lookup by path made straight through SQLite, as a baseline for the framework's own
 * read. One read-only connection and one prepared statement serve all the reads, so opening and
 * preparing are not timed. Each read binds a path, steps through its rows, fetches every column as
 * text and resets the statement. The result is the mean seconds per read, or -1 on failure.
 */
#include "bare_read.h"

#include <sqlite3.h>

#include <chrono>
#include <vector>

namespace velquin::bench {
namespace {

constexpr const char *kTrackRead =
    "SELECT * FROM Audios WHERE id=(SELECT audio_id from AudioExtraInfo WHERE filePath=?1);";

struct Connection {
  sqlite3 *handle = nullptr;
  ~Connection() { sqlite3_close(handle); }
};

struct Prepared {
  sqlite3_stmt *handle = nullptr;
  ~Prepared() { sqlite3_finalize(handle); }
};

}  // namespace

double bareReadSeconds(const std::filesystem::path &database, int reads,
                       const std::function<std::string(int)> &pathOf) {
  // The order matters: locals are destroyed in reverse, so the statement is finalized before
  // sqlite3_close, which refuses to close a connection with live statements.
  Connection connection;
  Prepared statement;
  if (sqlite3_open_v2(database.c_str(), &connection.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(connection.handle, kTrackRead, -1, &statement.handle, nullptr) != SQLITE_OK) {
    return -1;
  }
  // The paths are made before the clock starts: the framework's figure
  // includes no path making either, its caller's string aside.
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(reads));
  for (int i = 0; i < reads; ++i) paths.push_back(pathOf(i));
  std::size_t characters = 0;
  auto start = std::chrono::steady_clock::now();
  for (const std::string &path : paths) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because paths
    // outlives every step.
    sqlite3_bind_text(statement.handle, 1, path.c_str(), -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(statement.handle); ++column) {
        // The text is fetched first so that the byte count below is that of the converted text; a
        // NULL column gives nullptr and adds nothing.
        const unsigned char *text = sqlite3_column_text(statement.handle, column);
        if (text != nullptr) characters += static_cast<std::size_t>(sqlite3_column_bytes(statement.handle, column));
      }
    }
    sqlite3_reset(statement.handle);
    if (rc != SQLITE_DONE || characters == 0) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reads;
}

}  // namespace velquin::bench
