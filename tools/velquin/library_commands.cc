// `velquin stats`, `delete`, `sweep`, `clear` and `sql`: the library as a
// whole, through VelquinAPI and the framework's own SQL entry.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "commands.h"
#include "console.h"
#include "errors.h"
#include "result_table.h"
#include "walk.h"

namespace velquin::tool {

namespace {

// Counted for `stats` and around a sweep; the column names are the labels.
constexpr const char *kCountsSql =
    "SELECT (SELECT count(*) FROM AudioExtraInfo) AS \"audio files\","
    " (SELECT count(*) FROM Albums) AS \"albums\","
    " (SELECT count(*) FROM VideoExtraInfo) AS \"videos\","
    " (SELECT count(*) FROM Chapters) AS \"chapters\","
    " (SELECT count(*) FROM ImageExtraInfo) AS \"images\","
    " (SELECT count(*) FROM Faces) AS \"faces\","
    " (SELECT count(*) FROM Texts) AS \"text documents\","
    " (SELECT count(*) FROM Thumbnails) AS \"thumbnails\","
    " (SELECT count(*) FROM Audios WHERE mood IS NOT NULL) AS \"tracks with a mood\","
    " (SELECT count(*) FROM Images WHERE color IS NOT NULL) AS \"images analysed\";";

Table libraryCounts() {
  long mark = Console::logMark();
  ReadResult counts = queryTable(kCountsSql);
  if (counts.result != 0) frameworkFailure("cannot count the library", counts.result, mark);
  return counts.table;
}

long long countOf(const Table &table, const char *column) {
  Cell value = table.value(0, column);
  return value ? std::stoll(*value) : 0;
}

}  // namespace

std::string keyFor(const Session &session, const std::string &argument) {
  std::error_code error;
  if (looksLikeAlbumId(session.mediaTypes(), argument) && !std::filesystem::exists(argument, error)) return argument;
  return absolutePath(argument);
}

void frameworkFailure(const std::string &what, ResultCode result, long logMark) {
  std::string messages = logMessagesSince(logMark);
  fail(kExitFramework, "{}{} (result {})", what, messages.empty() ? "" : ": " + messages, result);
}

int runDelete(Session &session, const std::string &argument) {
  std::string key = keyFor(session, argument);
  MediaKind kind = session.mediaTypes().classify(key);
  bool album = kind == VELQUIN_KIND_UNSUPPORTED && looksLikeAlbumId(session.mediaTypes(), key);
  if (kind == VELQUIN_KIND_UNSUPPORTED && !album)
    fail(kExitUsage, "{} is neither a supported media file nor an album id", argument);
  // The delete answers 0 for a key that is not stored; say so instead.
  if (readTable(album ? VELQUIN_READ_ALBUM : VELQUIN_READ_MAIN, key, "").result == VELQUIN_NO_ROW)
    fail(kExitPartialFailure, "{} is not in the library", key);

  ArgumentVector arguments({key});
  long mark = Console::logMark();
  ResultCode result = VelquinAPI(VELQUIN_CMD_DELETE, arguments.get());
  if (result == VELQUIN_NOT_SUPPORTED) fail(kExitUsage, "{} is neither a supported media file nor an album id", argument);
  if (result != 0) frameworkFailure(fmt::format("cannot delete {}", key), result, mark);
  print("deleted {}\n", key);
  return kExitSuccess;
}

int runSweep(Session &) {
  Table before = libraryCounts();
  long mark = Console::logMark();
  ResultCode result = VelquinAPI(VELQUIN_CMD_SWEEP, nullptr);
  // 10: the library holds no album; the files were swept all the same.
  if (result != 0 && result != VELQUIN_NO_ROW) frameworkFailure("the sweep failed", result, mark);
  Table after = libraryCounts();
  for (const char *column : {"audio files", "videos", "images", "albums"})
    print("removed {}: {}\n", column, countOf(before, column) - countOf(after, column));
  return kExitSuccess;
}

int runClear(Session &session, bool confirmed) {
  if (!confirmed && ::isatty(STDIN_FILENO) == 1) {
    fmt::print(stderr, "Delete every entry of the library of {}? [y/N] ", session.configPath());
    std::string answer;
    std::getline(std::cin, answer);
    if (answer != "y" && answer != "Y" && answer != "yes") {
      fmt::print(stderr, "nothing deleted\n");
      return kExitSuccess;
    }
  }
  long mark = Console::logMark();
  ResultCode result = VelquinAPI(VELQUIN_CMD_CLEAR, nullptr);
  // The clear suspends the result writer until command 8, whatever its result.
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
  if (result != 0) frameworkFailure("the clear failed", result, mark);
  print("cleared the library\n");
  return kExitSuccess;
}

int runSql(Session &, const std::string &sql, bool json) {
  long mark = Console::logMark();
  ReadResult query = queryTable(sql);
  if (query.result != 0 && query.result != VELQUIN_NO_ROW) frameworkFailure("the SQL failed", query.result, mark);
  if (json) print("{}\n", dumpJson(tableToJson(query.table)));
  else if (!query.table.rows.empty()) printTable(query.table, false, Layout::Grid);
  return kExitSuccess;
}

}  // namespace velquin::tool
