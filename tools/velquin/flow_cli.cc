/*
 * Builds the command line of the library-wide subcommands with CLI11, turns away a mistyped
 * command name, and runs the command that was chosen. The two halves meet in one FlowArguments:
 * addFlowCommands binds each option to a field of it, parsing fills the fields, and runFlowCommand
 * hands them to the run functions. The order is therefore register, check the name, parse, run:
 * refuseUnknownCommand reads the raw argv but compares it with the subcommands already registered
 * on the application. An empty optional means that the caller goes on, a number is the process's
 * exit code.
 */
#include "flow_cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "console.h"
#include "errors.h"
#include "interrupt.h"

namespace velquin::tool {

namespace {

#ifndef VELQUIN_TOOL_VERSION
// Stands in when the build defines no version; a build that does must give a string, since it is
// appended to one.
#define VELQUIN_TOOL_VERSION "unknown"
#endif

// The flags do not exclude one another here: runFlowCommand passes all three to outputFormatOf,
// which answers a single format.
void addFormatFlags(CLI::App *command, FlowArguments &a) {
  command->add_flag("--json", a.json, "Print one JSON document: a record per file and a summary");
  command->add_flag("--jsonl", a.jsonl, "Print a JSON object per line: a record per file, then the summary");
  command->add_flag("--csv", a.csv, "Print CSV (RFC 4180): a row per file, then the summary's rows");
}

// Global options that take a value, so their value is not taken for the
// subcommand's name.
constexpr const char *kValueOptions[] = {"--config", "--log"};

}  // namespace

// CLI11 keeps references to the fields of `global` and writes them while parsing, so the object
// must stay in place until the parse is over.
void addGlobalConventions(CLI::App &app, GlobalOptions &global) {
  app.set_version_flag("--version", std::string("velquin ") + VELQUIN_TOOL_VERSION);
  app.add_flag("-v,--verbose", global.verbose, "Print a line per file, also on a terminal");
  app.add_flag("-q,--quiet", global.quiet, "Print only the summary and errors");
}

// The options hold references into `a`, which must neither move nor go away before parsing ends;
// an option that is not given leaves its field at the initial value. Some fields serve two
// commands: `keys` belongs to delete and quarantine, `yes` to delete and clear.
void addFlowCommands(CLI::App &app, FlowArguments &a) {
  // The ranges are checked during parsing, before any session is opened. runImport takes a batch
  // size of 0 or less as "not given" and picks its own, so the range begins at 1.
  CLI::App *import = app.add_subcommand("import", "Import files and directories (walked recursively), then "
                                                  "wait until their analysis is stored");
  import->add_option("paths", a.import.paths, "Files and directories")->required();
  import
      ->add_option("--batch-size", a.import.batchSize,
                   "Files per committed transaction (default: 2000 read on several threads, 200 with -j 1)")
      ->check(CLI::Range(1, 1000000));
  import->add_flag("--per-file", a.import.perFile, "Commit every file on its own (one file after the other)");
  import
      ->add_option("-j,--jobs", a.import.threads,
                   "Threads that read files (default: IMPORT_THREADS= of the configuration, or the cores); "
                   "1 reads one file after the other")
      ->check(CLI::Range(1, 64));
  import->add_flag("--no-wait", a.import.noWait, "Leave the analysis for later ('velquin analyse')");
  // Waiting is the default; the flag stays for scripts that give it.
  import->add_flag("--wait", a.waitFlag, "Wait for the analysis (the default)")->group("");
  import->add_option("--wait-timeout", a.import.waitTimeoutSeconds,
                     "Stop waiting after this many seconds without an analysis result (default: no limit)")
      ->check(CLI::Range(1, 86400));
  addFormatFlags(import, a);

  // runFlowCommand knows this command as "analyse" alone, so its caller has to pass the command's
  // own name, not the typed word, which may be the alias.
  CLI::App *analyse = app.add_subcommand("analyse", "Analyse every stored file that lacks its analysis result");
  analyse->alias("analyze");
  analyse->add_option("--wait-timeout", a.analyse.waitTimeoutSeconds,
                      "Stop waiting after this many seconds without an analysis result (default: no limit)")
      ->check(CLI::Range(1, 86400));
  addFormatFlags(analyse, a);

  CLI::App *remove = app.add_subcommand("delete", "Delete the metadata of files or albums");
  remove->add_option("keys", a.keys, "Media files or album ids")->required();
  remove->add_flag("-y,--yes", a.yes, "Delete more than one without asking (needed off a terminal)");

  // With both --dry-run and --drop-offline, runSweep picks the dry run, so nothing is removed.
  CLI::App *sweep = app.add_subcommand("sweep", "Delete the entries of files that are gone from disk");
  sweep->add_flag("-n,--dry-run", a.sweep.dryRun, "Show what would be removed and kept, and remove nothing");
  sweep->add_flag("--drop-offline", a.sweep.dropOffline,
                  "Also remove entries whose drive or folder is not there (kept by default)");
  sweep->add_flag("--force", a.sweep.force,
                  "Remove the entries even when they are more than a quarter of the library (otherwise the "
                  "sweep stops and lists them)");
  addFormatFlags(sweep, a);

  CLI::App *clear = app.add_subcommand("clear", "Delete every entry of the library");
  clear->add_flag("-y,--yes", a.yes, "Do not ask (needed when standard input is not a terminal)");

  // The files are optional because an empty list means the whole quarantine. They count only
  // together with --retry; the listing does not look at them.
  CLI::App *quarantine = app.add_subcommand("quarantine", "List the files that crashed a parser, or retry them");
  quarantine->add_flag("--retry", a.retry, "Read the given files (or all) again at their next import");
  quarantine->add_option("files", a.keys, "Quarantined files to retry");
  quarantine->add_flag("--json", a.json, "Print JSON");

  CLI::App *watch = app.add_subcommand("watch",
                                       "Keep the library in step with folders: import, move and remove "
                                       "entries as their files change, until stopped");
  watch->add_option("directories", a.watch.paths, "Folders to follow, with every folder below them")->required();
  watch->add_flag("--once", a.watch.once,
                  "Bring the library in step with the folders, wait for the analysis, and exit");
  // The bounds are floating-point numbers, so a fraction such as 0.5 passes the check.
  watch
      ->add_option("--settle", a.watch.settleSeconds,
                   "Seconds a file that appeared without being written must stay unchanged before its import")
      ->check(CLI::Range(0.0, 3600.0));
  watch
      ->add_option("--scan-interval", a.watch.scanIntervalSeconds,
                   "Seconds between scans of the folders that no watch covers (beyond the watch limit)")
      ->check(CLI::Range(1, 86400));
  watch
      ->add_option("--poll-interval", a.watch.pollIntervalSeconds,
                   "Seconds between rescans of the folders on network and FUSE file systems (NFS, SMB/CIFS, FUSE), "
                   "whose changes made elsewhere inotify does not report")
      ->check(CLI::Range(1, 86400));
  watch->add_flag("--poll", a.watch.poll, "Poll every folder by rescanning it, as for a network file system");
  watch->add_option("--batch-size", a.watch.batchSize, "Changes per committed transaction")
      ->check(CLI::Range(1, 1000000));
  watch->add_option("--max-watches", a.watch.maxWatches,
                    "Use at most this many inotify watches, scanning the folders beyond them (0: the system's limit)");
}

// Levenshtein distance with a single row instead of a full table: before round i, row[j] is the
// distance between the first i - 1 characters of `a` and the first j of `b`. It compares bytes, so
// upper and lower case differ.
std::size_t editDistance(const std::string &a, const std::string &b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The upper left neighbour, saved before row[0] is overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      // The cheapest of deleting, inserting, and substituting or keeping. For "ab" and "b" the row
      // starts as 0 1, becomes 1 1 after 'a', and 'b' then gives min(2, 3, 1 + 0) = 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old value of this column is the next column's diagonal; row[j] itself already holds
      // the new one.
      diagonal = above;
    }
  }
  // When one name is empty, this is the length of the other.
  return row[b.size()];
}

// Only the first word that is not an option is judged, and the loop returns there. Without such a
// word, or after "--", the decision is left to the parser.
std::optional<int> refuseUnknownCommand(CLI::App &app, int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--") return std::nullopt;
    if (!word.empty() && word[0] == '-') {
      // Only the separate form needs the skip: in "--config=x" the value is part of the same word,
      // which equals no entry of the list.
      bool takesValue = std::find(std::begin(kValueOptions), std::end(kValueOptions), word) != std::end(kValueOptions);
      if (takesValue) ++i;
      continue;
    }
    std::vector<std::string> names;
    std::vector<std::string> suggestible;  // hidden commands (no group, as generate-docs) are never offered
    // Without a filter CLI11 returns the subcommands that were parsed, which are none yet; the
    // filter that accepts everything returns all registered ones.
    for (const CLI::App *command : app.get_subcommands([](CLI::App *) { return true; })) {
      names.push_back(command->get_name());
      for (const std::string &alias : command->get_aliases()) names.push_back(alias);
      if (command->get_group().empty()) continue;
      suggestible.push_back(command->get_name());
      for (const std::string &alias : command->get_aliases()) suggestible.push_back(alias);
    }
    if (std::find(names.begin(), names.end(), word) != names.end()) return std::nullopt;
    // The comparison is strict, so on a tie the name registered first stays. For "swep" the limit
    // below is max(2, 4 / 2) = 2 edits, and "sweep" is 1 away, so it can be offered.
    std::string closest;
    std::size_t best = std::string::npos;
    for (const std::string &name : suggestible) {
      std::size_t distance = editDistance(word, name);
      if (distance < best) best = distance, closest = name;
    }
    fmt::print(stderr, "velquin: unknown command '{}'", word);
    // A suggestion only when it is near: at most half the word changed.
    if (!closest.empty() && best <= std::max<std::size_t>(2, word.size() / 2))
      fmt::print(stderr, "; did you mean '{}'?", closest);
    fmt::print(stderr, "\nRun 'velquin --help' for the commands.\n");
    return kExitUsage;
  }
  return std::nullopt;
}

// `name` is compared with the main names only. Each branch opens its own Session, so a name that
// belongs elsewhere opens none here.
std::optional<int> runFlowCommand(const std::string &name, FlowArguments &a, const GlobalOptions &global) {
  OutputFormat format = outputFormatOf(a.json, a.jsonl, a.csv);
  if (name == "import") {
    // Declared before the Session and so destroyed after it: the stop object is in place while the
    // session opens, works and closes.
    CleanStop stop;
    a.import.format = format;
    Session session(global);
    return runImport(a.import, session);
  }
  if (name == "analyse") {
    CleanStop stop;
    a.analyse.format = format;
    Session session(global);
    return runAnalyse(a.analyse, session);
  }
  if (name == "sweep") {
    CleanStop stop;
    a.sweep.format = format;
    Session session(global);
    return runSweep(session, a.sweep);
  }
  if (name == "watch") {
    CleanStop stop;
    Session session(global);
    return runWatch(a.watch, session);
  }
  if (name == "delete") {
    Session session(global);
    return runDelete(session, a.keys, a.yes);
  }
  if (name == "clear") {
    Session session(global);
    return runClear(session, a.yes);
  }
  if (name == "quarantine") {
    Session session(global);
    return runQuarantine(session, a.retry, a.keys, a.json);
  }
  // Not one of these commands: the caller looks further.
  return std::nullopt;
}

}  // namespace velquin::tool
