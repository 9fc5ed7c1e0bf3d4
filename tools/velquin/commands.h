// The subcommands other than import. Each runs in an initialised session
// and answers the process's exit code; failures are thrown as ToolError.
#ifndef VELQUIN_TOOL_COMMANDS_H
#define VELQUIN_TOOL_COMMANDS_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "item_key.h"
#include "output_options.h"
#include "result_table.h"
#include "session.h"

namespace velquin::tool {

struct ShowOptions {
  bool all = false;  // empty fields and tables too
  OutputOptions output;
};
int runShow(Session &session, const std::string &key, const ShowOptions &options);
// Every table the framework's reads give for the item (a track's album
// too); throws ToolError when it is not in the library or a read fails.
std::vector<Table> readItemTables(const ItemKey &item);
// Those tables as `show --json` prints them.
nlohmann::ordered_json showDocument(const ItemKey &item, const std::vector<Table> &tables, bool nulls);
int runStats(Session &session, const OutputOptions &output);
// `writeFile`: into the file itself, then import it again.
int runUpdate(Session &session, const std::string &key, const std::vector<std::string> &assignments,
              bool writeFile);
int runSql(Session &session, const std::string &sql, bool json);

// A path as the database stores it, or an album id left as it is.
std::string keyFor(const Session &session, const std::string &argument);

// Throws the framework's failure with its log messages, exit code 3.
[[noreturn]] void frameworkFailure(const std::string &what, ResultCode result, long logMark);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_COMMANDS_H
