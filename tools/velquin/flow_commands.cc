/*
 * Carries out delete, clear, sweep and quarantine by sending commands to the framework and turning
 * its result codes into messages and exit codes. Whatever removes entries in bulk passes a guard
 * first: a question for delete and clear, a dry run measured against the library's size for sweep.
 * The paths a sweep touches arrive only as events, so the inbox is emptied before the command and
 * read after it, while the totals come from counting the tables before and after. VELQUIN_NO_ROW
 * mostly means that there was nothing to act on and is kept apart from failures, which are thrown.
 */
#include "flow_commands.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "commands.h"
#include "console.h"
#include "errors.h"
#include "item_key.h"
#include "result_table.h"
#include "wait.h"
#include "walk.h"

namespace velquin::tool {

namespace {

// Counted around a sweep; the keys are the summary's.
constexpr const char *kSweepCountsSql =
    "SELECT (SELECT count(*) FROM AudioExtraInfo) AS audioFiles,"
    " (SELECT count(*) FROM VideoExtraInfo) AS videos,"
    " (SELECT count(*) FROM ImageExtraInfo) AS images,"
    " (SELECT count(*) FROM Texts) AS textDocuments,"
    " (SELECT count(*) FROM Albums) AS albums;";

// `column` must equal an AS name in kSweepCountsSql, as countOf looks it up by that name; `label`
// is what a person reads.
struct SweepCount {
  const char *column;
  const char *label;
};
// The order here is the order of the summary, in JSON as in plain text.
constexpr SweepCount kSweepCounts[] = {{"audioFiles", "audio files"},
                                       {"videos", "videos"},
                                       {"images", "images"},
                                       {"textDocuments", "text documents"},
                                       {"albums", "albums"}};

// The log mark is taken before the query, so it stands ahead of anything the query logs when it is
// handed to frameworkFailure.
Table sweepCounts() {
  long mark = Console::logMark();
  ReadResult counts = queryTable(kSweepCountsSql);
  if (counts.result != 0) frameworkFailure("cannot count the library", counts.result, mark);
  return counts.table;
}

// Reads the first row, the only one this query yields; an empty cell counts as 0. std::stoll
// throws on text that is no number, which a count(*) does not produce.
long long countOf(const Table &table, const char *column) {
  Cell value = table.value(0, column);
  return value ? std::stoll(*value) : 0;
}

// A database failure ends with the framework's exit code, any other result with the one for
// partial failure. It never returns, so callers need no branch after it.
[[noreturn]] void failed(const std::string &what, ResultCode result) {
  fail(result == VELQUIN_DB_FAILURE ? kExitFramework : kExitPartialFailure, "{}: {}", what, failureWords(result));
}

// The base for the quarter rule, without albums: 100 audio files, 20 images and 12 albums make 120
// entries. The string_view makes the comparison one of text; two plain pointers would compare
// addresses.
long long storedEntries(const Table &counts) {
  long long entries = 0;
  for (const SweepCount &count : kSweepCounts)
    if (std::string_view(count.column) != "albums") entries += countOf(counts, count.column);
  return entries;
}

// A sweep that would take more than a quarter of the library is as a rule a
// drive unplugged in a way the framework cannot tell, or a folder renamed:
// the dry run says first what would go, and the sweep needs --force for it.
// On a terminal the user may say yes instead.
bool tooMuchToSweep(const SweepOptions &options, long long entries) {
  // A dry run removes nothing, --force waives the guard, and an empty library has nothing to lose.
  if (options.dryRun || options.force || entries == 0) return false;
  // Older events would otherwise be counted as entries this sweep is about to remove.
  EventInbox::take(std::chrono::milliseconds(0));
  // The same dry run serves both kinds of sweep; the loop below adds the offline entries only when
  // --drop-offline would remove them too.
  ResultCode result = VelquinAPI(VELQUIN_CMD_SWEEP_DRY_RUN, nullptr);
  if (result != 0 && result != VELQUIN_NO_ROW) failed("the sweep's dry run failed", result);
  std::vector<std::string> wouldGo;
  for (const FrameworkEvent &event : EventInbox::take(std::chrono::milliseconds(0))) {
    if (event.code == VELQUIN_EVENT_SWEEP_REMOVED || (options.dropOffline && event.code == VELQUIN_EVENT_SWEEP_OFFLINE))
      wouldGo.push_back(event.path);
  }
  auto going = static_cast<long long>(wouldGo.size());
  // Multiplying avoids the rounding of entries / 4. Of 100 entries, 25 may go (100 <= 100) and 26
  // may not (104 > 100); of 10, 2 may go and 3 may not.
  if (going * 4 <= entries) return false;
  // Goes to standard error, so that a JSON or CSV report on standard output is not mixed with it.
  for (const std::string &path : wouldGo) fmt::print(stderr, "would remove {}\n", path);
  std::string question =
      fmt::format("The sweep would remove {} of the {} entries of the library. Remove them?", going, entries);
  // The terminal is tested first because confirmed throws a usage error without one; here that
  // case has to reach the message that names --force.
  if (::isatty(STDIN_FILENO) == 1 && confirmed(question, false, "sweep")) return false;
  fmt::print(stderr,
             "velquin: nothing removed: the sweep would remove {} of the {} entries (more than a quarter); check "
             "that every drive and folder is there, then run 'velquin sweep --force'\n",
             going, entries);
  // The caller stops on true, before the real sweep is sent.
  return true;
}

}  // namespace

// --yes is looked at before the terminal, so scripts get through without one.
bool confirmed(const std::string &question, bool yes, const std::string &command) {
  if (yes) return true;
  if (::isatty(STDIN_FILENO) != 1)
    fail(kExitUsage, "{} asks for confirmation, and standard input is not a terminal: add --yes to go ahead", command);
  // Brings out earlier buffered output, so that it does not appear after the question.
  std::fflush(Console::out());
  fmt::print(stderr, "{} [y/N] ", question);
  std::fflush(stderr);
  std::string answer;
  // At end of input the answer stays empty, which counts as no, like any word other than the three
  // accepted ones.
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Works in two passes: every argument is resolved to a key first, and only then is anything
// deleted. An argument whose resolution throws thus ends the command with the library untouched.
int runDelete(Session &session, const std::vector<std::string> &arguments, bool yes) {
  struct Target {
    std::string argument, key;
    bool album;
  };
  std::vector<Target> targets;
  for (const std::string &argument : arguments) {
    std::string key = keyFor(session, argument);
    MediaKind kind = session.mediaTypes().classify(key);
    // An album id has no supported file type, so it classifies as unsupported; its form tells it
    // from a key that still has to be resolved.
    bool album = kind == VELQUIN_KIND_UNSUPPORTED && looksLikeAlbumId(session.mediaTypes(), key);
    if (kind == VELQUIN_KIND_UNSUPPORTED && !album) {
      // The prefix of an id, as a listing shows it (or a query of one item).
      ItemKey item = resolveItem(session, argument);
      key = item.key;
      album = item.kind == VELQUIN_KIND_ALBUM;
    }
    targets.push_back({argument, key, album});
  }
  // Counts arguments, not distinct keys, so the same file given twice already asks.
  if (targets.size() > 1 &&
      !confirmed(fmt::format("Delete the metadata of {} entries from the library of {}?", targets.size(),
                             session.configPath()),
                 yes, "delete of more than one entry")) {
    fmt::print(stderr, "nothing deleted\n");
    // Saying no is a valid end of the command, not a failure.
    return kExitSuccess;
  }
  int exitCode = kExitSuccess;
  // One target's failure does not stop the others; it is told on standard error and kept in the
  // exit code.
  for (const Target &target : targets) {
    // The delete answers 0 for a key that is not stored; say so instead.
    if (readTable(target.album ? VELQUIN_READ_ALBUM : VELQUIN_READ_MAIN, target.key, "").result == VELQUIN_NO_ROW) {
      fmt::print(stderr, "velquin: {} is not in the library\n", target.key);
      exitCode = kExitPartialFailure;
      continue;
    }
    ArgumentVector vector({target.key});
    ResultCode result = VelquinAPI(VELQUIN_CMD_DELETE, vector.get());
    if (result != 0) {
      fmt::print(stderr, "velquin: cannot delete {}: {}\n", target.key, failureWords(result));
      exitCode = result == VELQUIN_DB_FAILURE ? kExitFramework : kExitPartialFailure;
      continue;
    }
    print("deleted {}\n", target.key);
  }
  return exitCode;
}

// Always asks unless --yes is given, even for an empty library; without a terminal and without
// --yes, confirmed throws before anything is cleared.
int runClear(Session &session, bool yes) {
  if (!confirmed(fmt::format("Delete every entry of the library of {}?", session.configPath()), yes, "clear")) {
    fmt::print(stderr, "nothing deleted\n");
    return kExitSuccess;
  }
  ResultCode result = VelquinAPI(VELQUIN_CMD_CLEAR, nullptr);
  // The clear suspends the result writer until command 8, whatever its result.
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
  // Judged only after the command above was sent: failed throws, and throwing earlier would leave
  // the result writer suspended.
  if (result != 0) failed("the clear failed", result);
  print("cleared the library\n");
  return kExitSuccess;
}

// Counts, passes the guard, sweeps, counts again, and then reports the paths from the events. The
// session is not used by name; it has to be open for the framework calls.
int runSweep(Session &, const SweepOptions &options) {
  // The dry run comes first, so it wins over --drop-offline.
  int command = options.dryRun        ? VELQUIN_CMD_SWEEP_DRY_RUN
                : options.dropOffline ? VELQUIN_CMD_SWEEP_DROP_OFFLINE
                                      : VELQUIN_CMD_SWEEP;
  RunReport report(options.format, {"removed", "offline"});
  // Serves twice: as the library's size for the guard and as the starting point of the differences
  // in the summary.
  Table before = sweepCounts();
  if (tooMuchToSweep(options, storedEntries(before))) return kExitPartialFailure;
  EventInbox::take(std::chrono::milliseconds(0));  // nothing earlier belongs to the sweep
  ResultCode result = VelquinAPI(command, nullptr);
  // For the two special sweeps this result is read as a framework that does not know the command;
  // for the plain sweep it goes on to the general failure below.
  if (result == VELQUIN_NOT_INITIALISED && command != VELQUIN_CMD_SWEEP)
    fail(kExitFramework, "this framework has no sweep {}", options.dryRun ? "dry run" : "that drops offline entries");
  // 10: the library holds no album; the files were swept all the same.
  if (result != 0 && result != VELQUIN_NO_ROW) failed("the sweep failed", result);
  Table after = sweepCounts();

  // The sweep's events are sent on this thread during the call.
  std::vector<std::string> removed, offline;
  for (const FrameworkEvent &event : EventInbox::take(std::chrono::milliseconds(0))) {
    if (event.code == VELQUIN_EVENT_SWEEP_REMOVED) removed.push_back(event.path);
    else if (event.code == VELQUIN_EVENT_SWEEP_OFFLINE) offline.push_back(event.path);
  }
  const char *removedWord = options.dryRun ? "would remove" : "removed";
  for (const std::string &path : removed) {
    // Every path is recorded, whatever the format; the plain line is printed only when the report
    // is not a typed one.
    report.record({"removed", path, "", options.dryRun ? "wouldRemove" : "removed", std::nullopt, ""});
    if (!report.typed()) print("{} {}\n", removedWord, path);
  }
  for (const std::string &path : offline) {
    report.record({"offline", path, "", "kept", std::nullopt, "its drive or folder is not there"});
    if (!report.typed()) print("offline {}\n", path);
  }

  nlohmann::ordered_json summary;
  summary["dryRun"] = options.dryRun;
  summary["dropOffline"] = options.dropOffline;
  summary["removed"] = removed.size();
  summary["offline"] = offline.size();
  // Builds the key from the column by raising its first letter: "audioFiles" becomes
  // "removedAudioFiles", and 100 before with 97 after gives 3.
  for (const SweepCount &count : kSweepCounts)
    summary[std::string("removed") + char(std::toupper(count.column[0])) + (count.column + 1)] =
        countOf(before, count.column) - countOf(after, count.column);
  if (report.typed()) {
    report.summary(summary);
    return kExitSuccess;
  }
  for (const SweepCount &count : kSweepCounts)
    print("{} {}: {}\n", removedWord, count.label, countOf(before, count.column) - countOf(after, count.column));
  // The hint that follows goes to standard error and fits its ending to the number: "1 entry was
  // kept", "2 entries were kept".
  print("kept offline: {}\n", offline.size());
  if (!offline.empty() && !options.dropOffline)
    fmt::print(stderr,
               "velquin: {} entr{} kept: their drive or folder is not there; 'velquin sweep --drop-offline' "
               "removes them\n",
               offline.size(), offline.size() == 1 ? "y was" : "ies were");
  return kExitSuccess;
}

// With `retry` it lifts the quarantine and ignores `json`; otherwise it lists the quarantine and
// ignores `files`.
int runQuarantine(Session &, bool retry, const std::vector<std::string> &files, bool json) {
  if (retry) {
    std::vector<std::string> paths;
    // Absolute paths no longer depend on the directory the tool was started in.
    for (const std::string &file : files) paths.push_back(absolutePath(file));
    ArgumentVector vector(paths);
    ResultCode result = VelquinAPI(VELQUIN_CMD_LIFT_QUARANTINE, vector.get());
    if (result == VELQUIN_NOT_INITIALISED) fail(kExitFramework, "this framework keeps no quarantine");
    // 10: none of the files was quarantined; for a retry of everything that
    // is an empty quarantine, not a failure.
    if (result == VELQUIN_NO_ROW && paths.empty()) {
      print("no quarantined files\n");
      return kExitSuccess;
    }
    // Reached only when files were named, since the empty list has returned above.
    if (result == VELQUIN_NO_ROW) fail(kExitPartialFailure, "none of these files is quarantined");
    if (result != 0) failed("cannot lift the quarantine", result);
    if (paths.empty()) print("every quarantined file is read again at its next import\n");
    for (const std::string &path : paths) print("{} is read again at its next import\n", path);
    return kExitSuccess;
  }
  // No row is let through the checks below: an empty quarantine is a normal answer in both output
  // forms.
  ReadResult listed = readTable(VELQUIN_READ_QUARANTINE, "", "quarantine");
  // 12: a framework whose reads have no quarantine selector.
  if (listed.result == VELQUIN_NOT_SUPPORTED || listed.result == VELQUIN_NOT_INITIALISED)
    fail(kExitFramework, "this framework keeps no quarantine");
  if (listed.result != 0 && listed.result != VELQUIN_NO_ROW) failed("cannot list the quarantine", listed.result);
  if (json) {
    // Made an array explicitly, because a default JSON value would print as null, not [], when no
    // row is added.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (std::size_t row = 0; row < listed.table.rows.size(); ++row) {
      nlohmann::ordered_json entry;
      entry["path"] = listed.table.value(row, "filePath").value_or("");
      Cell size = listed.table.value(row, "fileSize");
      // An empty size or date cell leaves its key out of the entry. strtoll, unlike std::stoll,
      // does not throw on text that is no number; it gives 0.
      if (size) entry["size"] = std::strtoll(size->c_str(), nullptr, 10);
      if (Cell date = listed.table.value(row, "modificationDate")) entry["modificationDate"] = *date;
      out.push_back(entry);
    }
    print("{}\n", dumpJson(out));
    return kExitSuccess;
  }
  // Comes after the JSON branch, so that JSON readers get an empty array and not this sentence.
  if (listed.result == VELQUIN_NO_ROW) {
    print("no quarantined files\n");
    return kExitSuccess;
  }
  for (std::size_t row = 0; row < listed.table.rows.size(); ++row)
    print("{}  {} bytes  {}\n", listed.table.value(row, "filePath").value_or(""),
          listed.table.value(row, "fileSize").value_or("?"), listed.table.value(row, "modificationDate").value_or(""));
  // On standard error, so that a piped list holds only the files.
  fmt::print(stderr, "velquin: 'velquin quarantine --retry [FILE...]' reads them again at their next import\n");
  return kExitSuccess;
}

}  // namespace velquin::tool
