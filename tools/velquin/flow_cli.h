// The command line of the subcommands that import, analyse and change the
// library as a whole (import, analyse, delete, clear, sweep, quarantine),
// and the conventions every subcommand shares: --version, -v/--verbose,
// -q/--quiet, and "unknown command" with the closest one suggested.
#ifndef VELQUIN_TOOL_FLOW_CLI_H
#define VELQUIN_TOOL_FLOW_CLI_H

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "flow_commands.h"
#include "import_runner.h"
#include "session.h"
#include "watch_loop.h"

namespace velquin::tool {

struct FlowArguments {
  ImportOptions import;
  AnalyseOptions analyse;
  SweepOptions sweep;
  WatchOptions watch;
  std::vector<std::string> keys;  // delete, quarantine --retry
  bool yes = false;
  bool retry = false;
  bool waitFlag = false;  // --wait, the default anyway
  bool json = false, jsonl = false, csv = false;
};

// -v, -q and --version on the application.
void addGlobalConventions(CLI::App &app, GlobalOptions &global);
void addFlowCommands(CLI::App &app, FlowArguments &arguments);

// Before parsing: when the first word that is not an option names no
// subcommand, says so on standard error with the closest subcommand and
// answers the exit code (2); nothing otherwise.
std::optional<int> refuseUnknownCommand(CLI::App &app, int argc, char **argv);

// How many single-character edits (insert, delete, substitute) turn one
// name into the other: the nearest subcommand is suggested.
std::size_t editDistance(const std::string &a, const std::string &b);

// Runs the subcommand when it is one of these; nothing otherwise.
std::optional<int> runFlowCommand(const std::string &name, FlowArguments &arguments, const GlobalOptions &global);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_FLOW_CLI_H
