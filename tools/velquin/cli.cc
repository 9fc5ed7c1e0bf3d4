// velquin: a command-line host of the framework. Parses the command line,
// starts the framework and runs one subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "command_docs.h"
#include "commands.h"
#include "console.h"
#include "errors.h"
#include "import_runner.h"
#include "interrupt.h"
#include "listing.h"
#include "session.h"
#include "wait.h"

using namespace velquin::tool;

namespace {

struct Arguments {
  GlobalOptions global;
  ImportOptions import;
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
};

int generateDocsCommand(CLI::App &app, const std::string &form) {
  std::fputs(generateDocs(app, form).c_str(), stdout);
  return kExitSuccess;
}

int run(CLI::App &app, Arguments &a) {
  CLI::App *command = app.get_subcommands().front();
  const std::string name = command->get_name();
  if (name == "generate-docs") return generateDocsCommand(app, a.docsForm);
  Console::setUp(a.global.logPath);
  installInterruptHandler();
  if (name == "import" || (name == "update" && a.write)) {
    Session session(a.global, &EventInbox::callback);
    if (name == "update") return runUpdate(session, a.key, a.assignments, true);
    return runImport(a.import, session);
  }
  Session session(a.global);
  if (name == "ls") return runList(session, a.list);
  if (name == "show") return runShow(session, a.key, a.show);
  if (name == "albums") return runAlbumList(session, a.list);
  if (name == "stats") return runStats(session, a.output);
  if (name == "update") return runUpdate(session, a.key, a.assignments, false);
  if (name == "delete") return runDelete(session, a.key);
  if (name == "sweep") return runSweep(session);
  if (name == "clear") return runClear(session, a.yes);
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

  CLI::App *import = app.add_subcommand("import", "Import files and directories (walked recursively)");
  import->add_option("paths", a.import.paths, "Files and directories")->required();
  import->add_option("--batch-size", a.import.batchSize, "Files per committed transaction")->check(CLI::Range(1, 1000000));
  import->add_flag("--per-file", a.import.perFile, "Commit every file on its own (one command 0 per file)");
  import->add_flag("--wait", a.import.wait, "Wait until the background analysis of the imported files is stored");
  import->add_option("--wait-timeout", a.import.waitTimeoutSeconds,
                     "Stop waiting after this many seconds without an analysis result")
      ->check(CLI::Range(1, 86400));
  import->add_flag("-q,--quiet", a.import.quiet, "Print only the counts at the end");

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

  CLI::App *docs = app.add_subcommand("generate-docs", "Print the manual page or a shell completion")->group("");
  docs->add_option("form", a.docsForm, "man, bash, zsh or fish")->required()->check(CLI::IsMember({"man", "bash", "zsh", "fish"}));

  CLI::App *remove = app.add_subcommand("delete", "Delete the metadata of one file or one album");
  remove->add_option("key", a.key, "Media file or album id")->required();

  app.add_subcommand("sweep", "Delete the entries of files that are gone from disk");

  CLI::App *clear = app.add_subcommand("clear", "Delete every entry of the library");
  clear->add_flag("-y,--yes", a.yes, "Do not ask for confirmation on a terminal");

  CLI::App *sql = app.add_subcommand("sql", "Run SQL on the library and print the rows");
  sql->add_option("statement", a.sql, "SQL text")->required();
  sql->add_flag("--json", a.json, "Print JSON");

  try {
    app.parse(argc, argv);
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
