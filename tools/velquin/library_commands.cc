// `velquin sql` and the helpers of the commands that name one item: the
// library through the framework's own SQL entry.
#include <filesystem>

#include "commands.h"
#include "console.h"
#include "errors.h"
#include "result_table.h"
#include "walk.h"

namespace velquin::tool {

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
