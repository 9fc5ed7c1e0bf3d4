// velquin: a command-line host of the framework. Parses the command line,
// starts the framework and runs one subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "commands.h"
#include "console.h"
#include "errors.h"
#include "flow_cli.h"
#include "import_runner.h"
#include "interrupt.h"
#include "session.h"
#include "wait.h"

using namespace velquin::tool;

namespace {

struct Arguments {
  GlobalOptions global;
  FlowArguments flow;
  std::string key;
  std::vector<std::string> assignments;
  std::string sql;
  bool json = false;
  bool yes = false;
};

int run(CLI::App &app, Arguments &a) {
  Console::setUp(a.global.logPath);
  Console::setVerbosity(a.global.quiet ? Verbosity::Quiet : a.global.verbose ? Verbosity::Verbose : Verbosity::Normal);
  installInterruptHandler();
  CLI::App *command = app.get_subcommands().front();
  const std::string name = command->get_name();
  if (std::optional<int> exitCode = runFlowCommand(name, a.flow, a.global)) return *exitCode;
  Session session(a.global);
  if (name == "show") return runShow(session, a.key, a.json);
  if (name == "albums") return runAlbums(session, a.json);
  if (name == "stats") return runStats(session, a.json);
  if (name == "update") return runUpdate(session, a.key, a.assignments);
  if (name == "sql") return runSql(session, a.sql, a.json);
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  Arguments a;
  CLI::App app{"Imports media files into a metadata library and reads it back."};
  app.name("velquin");
  app.require_subcommand(1);
  app.fallthrough();
  app.option_defaults()->always_capture_default();
  app.add_option("--config", a.global.configPath,
                 "The framework's configuration file (DB_PATH=, THUMBNAIL_PATH=); default: "
                 "$XDG_CONFIG_HOME/velquin/velquin.conf, created on first use");
  app.add_option("--log", a.global.logPath, "Append the framework's diagnostic log to FILE ('-': standard error)");
  addGlobalConventions(app, a.global);
  addFlowCommands(app, a.flow);

  CLI::App *show = app.add_subcommand("show", "Print every stored table of a file (or an album id)");
  show->add_option("path", a.key, "Media file or album id")->required();
  show->add_flag("--json", a.json, "Print JSON");

  CLI::App *albums = app.add_subcommand("albums", "List the albums");
  albums->add_flag("--json", a.json, "Print JSON");

  CLI::App *stats = app.add_subcommand("stats", "Count what the library holds");
  stats->add_flag("--json", a.json, "Print JSON");

  CLI::App *update = app.add_subcommand("update", "Change editable fields of a file or an album");
  update->add_option("key", a.key, "Media file or album id")->required();
  update->add_option("assignments", a.assignments, "FIELD=VALUE pairs")->required();

  CLI::App *sql = app.add_subcommand("sql", "Run SQL on the library and print the rows");
  sql->add_option("statement", a.sql, "SQL text")->required();
  sql->add_flag("--json", a.json, "Print JSON");

  if (std::optional<int> refused = refuseUnknownCommand(app, argc, argv)) return *refused;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion &version) {
    return app.exit(version);
  } catch (const CLI::CallForHelp &help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp &help) {
    return app.exit(help);
  } catch (const CLI::ParseError &error) {
    app.exit(error);
    return kExitUsage;
  }

  try {
    return run(app, a);
  } catch (const ToolError &error) {
    std::fflush(Console::out());
    fmt::print(stderr, "velquin: {}\n", error.what());
    return error.exitCode();
  } catch (const std::exception &error) {
    std::fflush(Console::out());
    fmt::print(stderr, "velquin: {}\n", error.what());
    return kExitFramework;
  }
}
