// `velquin stats` and `sql`: the library as a whole, through VelquinAPI and
// the framework's own SQL entry.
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
  fail(kExitFramework, "{}: {}{}", what, failureWords(result), messages.empty() ? "" : " (" + messages + ")");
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
