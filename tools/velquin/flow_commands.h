// The subcommands that change the library as a whole or many files at once:
// `delete`, `clear`, `sweep` and `quarantine`. Each runs in an initialised
// session and answers the process's exit code; failures are thrown as
// ToolError.
#ifndef VELQUIN_TOOL_FLOW_COMMANDS_H
#define VELQUIN_TOOL_FLOW_COMMANDS_H

#include <string>
#include <vector>

#include "run_report.h"
#include "session.h"

// Built beside this tool: the numbers are given here until the header has them.
#ifndef VELQUIN_CMD_LIFT_QUARANTINE
#define VELQUIN_CMD_LIFT_QUARANTINE 12
#endif
#ifndef VELQUIN_CMD_SWEEP_DROP_OFFLINE
#define VELQUIN_CMD_SWEEP_DROP_OFFLINE 14
#endif
#ifndef VELQUIN_CMD_SWEEP_DRY_RUN
#define VELQUIN_CMD_SWEEP_DRY_RUN 15
#endif
#ifndef VELQUIN_READ_QUARANTINE
#define VELQUIN_READ_QUARANTINE 80
#endif

namespace velquin::tool {

// A question for the person at the terminal. Off a terminal (standard input
// is not one) the answer is no unless --yes was given, and the command
// refuses with exit code 2; on a terminal --yes skips the question.
bool confirmed(const std::string &question, bool yes, const std::string &command);

int runDelete(Session &session, const std::vector<std::string> &keys, bool yes);
int runClear(Session &session, bool yes);

struct SweepOptions {
  bool dryRun = false;      // command 15: show what would happen
  bool dropOffline = false; // command 14: remove offline entries too
  bool force = false;       // remove even when the sweep would take more than a quarter of the library
  OutputFormat format = OutputFormat::Human;
};
int runSweep(Session &session, const SweepOptions &options);

// Lists the quarantined files, or with `retry` lifts the quarantine of the
// given files (all of them when none is given).
int runQuarantine(Session &session, bool retry, const std::vector<std::string> &files, bool json);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_FLOW_COMMANDS_H
