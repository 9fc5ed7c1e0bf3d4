// velquin: a command-line host of the framework. Parses the command line,
// starts the framework and runs one subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "command_docs.h"
#include "commands.h"
#include "config.h"
#include "console.h"
#include "errors.h"
#include "flow_cli.h"
#include "import_runner.h"
#include "interrupt.h"
#include "library_access.h"
#include "listing.h"
#include "serve_command.h"
#include "session.h"
#include "wait.h"

using namespace velquin::tool;

namespace {

// The targets the parser writes into, one instance for all subcommands. The options bind to these
// fields by reference, so the object has to outlive the parse. Some fields serve two commands: key
// is filled by show or update, list by ls or albums, which cannot clash because one run takes
// exactly one subcommand.
struct Arguments {
  GlobalOptions global;
  FlowArguments flow;
  std::string key;
  std::vector<std::string> assignments;
  std::string sql;
  bool json = false;
  bool yes = false;
  ListOptions list;
  ShowOptions show;
  OutputOptions output;
  bool write = false;
  std::string docsForm;
  ServeOptions serve;
};

int generateDocsCommand(CLI::App &app, const std::string &form) {
  std::fputs(generateDocs(app, form).c_str(), stdout);
  return kExitSuccess;
}

// Takes the options by value, so that createLibrary is set for this session alone. Whether the
// database was already there is looked up before the Session is constructed, since opening with
// createLibrary may make the file and the answer would then be lost.
int initCommand(GlobalOptions global) {
  global.createLibrary = true;
  ResolvedConfig config = resolveConfig(global.configPath);
  std::optional<ConfigValue> db = readConfigKey(config.path, "DB_PATH=", kDbPathPiece);
  std::error_code error;
  // False too when the configuration has no DB_PATH= entry; with the error_code a path that cannot
  // be examined also counts as absent instead of throwing.
  bool existed = db && std::filesystem::exists(db->value, error);
  Session session(global);
  return runInit(session, existed);
}

// Dispatches on the name of the parsed subcommand; front() is valid because the parser requires
// one. The order matters: generate-docs returns before the console or a library is touched, and
// the flow commands and init run before the shared Session is opened.
int run(CLI::App &app, Arguments &a) {
  CLI::App *command = app.get_subcommands().front();
  const std::string name = command->get_name();
  if (name == "generate-docs") return generateDocsCommand(app, a.docsForm);
  Console::setUp(a.global.logPath);
  // With both flags given, quiet wins over verbose.
  Console::setVerbosity(a.global.quiet ? Verbosity::Quiet : a.global.verbose ? Verbosity::Verbose : Verbosity::Normal);
  installInterruptHandler();
  // An empty result means the name is not a flow command, and the dispatch goes on.
  if (std::optional<int> exitCode = runFlowCommand(name, a.flow, a.global)) return *exitCode;
  if (name == "init") return initCommand(a.global);
  Session session(a.global);
  if (name == "update" && a.write) return runUpdate(session, a.key, a.assignments, true);
  if (name == "ls") return runList(session, a.list);
  if (name == "show") return runShow(session, a.key, a.show);
  if (name == "albums") return runAlbumList(session, a.list);
  if (name == "stats") return runStats(session, a.output);
  if (name == "update") return runUpdate(session, a.key, a.assignments, false);
  if (name == "sql") return runSql(session, a.sql, a.json);
  if (name == "serve") return runServe(session, a.serve, a.global.verbose);
  // Reached by a subcommand that main registers but no branch above handles.
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  Arguments a;
  CLI::App app{"Imports media files into a metadata library and reads it back."};
  app.name("velquin");
  app.require_subcommand(1);
  // Lets global options stand after the subcommand too, as in "velquin ls --config FILE".
  // Subcommands inherit this setting when they are added, so it must precede them.
  app.fallthrough();
  // Also inherited: the initial values in Arguments are shown as defaults in the help.
  app.option_defaults()->always_capture_default();
  app.add_option("--config", a.global.configPath,
                 "The framework's configuration file (DB_PATH=, THUMBNAIL_PATH=); default: "
                 "$XDG_CONFIG_HOME/velquin/velquin.conf, created on first use");
  app.add_option("--log", a.global.logPath, "Append the framework's diagnostic log to FILE ('-': standard error)");
  addGlobalConventions(app, a.global);
  addFlowCommands(app, a.flow);

  app.add_subcommand("init", "Make a new, empty library where the configuration's DB_PATH= says");

  CLI::App *list = app.add_subcommand("ls", "List the items a query selects (albums with -a)")->alias("list");
  addListOptions(list, a.list, false);

  CLI::App *show = app.add_subcommand("show", "Print what the library holds about a file or an album");
  show->add_option("path", a.key, "Media file, album id, or the start of an id")->required();
  show->add_flag("--all", a.show.all, "Show empty fields and tables too");
  addOutputOptions(show, a.show.output);

  CLI::App *albums = app.add_subcommand("albums", "List the albums a query selects");
  addListOptions(albums, a.list, true);

  CLI::App *stats = app.add_subcommand("stats", "Count what the library holds, with its total duration and size");
  addOutputOptions(stats, a.output);

  CLI::App *update = app.add_subcommand("update", "Change fields of a file or an album");
  update->add_option("key", a.key, "Media file, album id, or the start of an id")->required();
  update->add_option("assignments", a.assignments, "FIELD=VALUE pairs")->required();
  update->add_flag("-w,--write", a.write, "Write the fields into the file itself and import it again");

  // The empty group keeps the command out of the help listing.
  CLI::App *docs = app.add_subcommand("generate-docs", "Print the manual page or a shell completion")->group("");
  docs->add_option("form", a.docsForm, "man, bash, zsh or fish")->required()->check(CLI::IsMember({"man", "bash", "zsh", "fish"}));

  CLI::App *sql = app.add_subcommand("sql", "Run SQL on the library and print the rows");
  sql->add_option("statement", a.sql, "SQL text")->required();
  sql->add_flag("--json", a.json, "Print JSON");

  CLI::App *serve = app.add_subcommand("serve", "Show the library in a web browser (a local HTTP server)");
  addServeOptions(serve, a.serve);

  if (std::optional<int> refused = refuseUnknownCommand(app, argc, argv)) return *refused;
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must come before the general one.
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion &version) {
    return app.exit(version);
  } catch (const CLI::CallForHelp &help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp &help) {
    return app.exit(help);
  } catch (const CLI::ParseError &error) {
    // Prints the parser's message; its own exit code is dropped for kExitUsage.
    app.exit(error);
    return kExitUsage;
  }

  try {
    return run(app, a);
  } catch (const ToolError &error) {
    // Pushes out buffered output first, so that the message comes after it.
    std::fflush(Console::out());
    fmt::print(stderr, "velquin: {}\n", error.what());
    return error.exitCode();
  } catch (const std::exception &error) {
    std::fflush(Console::out());
    fmt::print(stderr, "velquin: {}\n", error.what());
    return kExitFramework;
  }
}
