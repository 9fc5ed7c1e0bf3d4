/*
 * Applies one batch of moved, new and vanished paths to the database inside a single framework
 * transaction. applyBatch opens the transaction, sends the moves, then the imports, then the
 * removals through one BatchRun, commits, and prints last. BatchRun adds to the counts in the
 * caller's outcome as it goes, but holds its lines until the commit has answered. The queries at
 * the end tell what is stored below a folder, whether a video's sidecar has something to add, and
 * which media files a companion belongs to.
 */
#include "watch_changes.h"

#include <sqlite3.h>

#include <filesystem>

#include "console.h"
#include "import_runner.h"
#include "interrupt.h"
#include "result_table.h"
#include "session.h"
#include "sidecar_place.h"
#include "walk.h"

namespace velquin::tool {

namespace fs = std::filesystem;

namespace {

// Links are followed, and a directory, a missing path or a failed status call all answer false.
bool exists(const std::string &path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Lines are held until the batch's commit: only then is a change true.
struct PendingLines {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
};

// Writes into the caller's outcome by reference, so that outcome must outlive it. flush() has to
// come after the commit, since it needs the commit's answer.
class BatchRun {
 public:
  BatchRun(const MediaTypes &types, BatchOutcome &outcome) : types_(types), outcome_(outcome) {}

  // Tries to carry the stored entry over to the new path. When that cannot be done for a reason
  // other than a database failure, it falls back to remove() and import(); a guessed move leaves
  // the old entry where it is.
  void move(const Move &change) {
    const std::string &from = change.from, &to = change.to;
    ArgumentVector vector({from, to});
    ResultCode result = VelquinAPI(VELQUIN_CMD_MOVE_PATH, vector.get());
    if (result == 0) {
      ++outcome_.moved;
      lines_.add(fmt::format("moved {} -> {}", from, to));
      return;
    }
    if (result == VELQUIN_DB_FAILURE) {
      failed(from, result);
      return;
    }
    // 10 nothing stored for the old path; 13 another file by now; 12 not
    // the same kind: the new file is imported as any new file, and the old
    // entry, if any, goes.
    if (result != VELQUIN_NO_ROW && !change.guessed) remove(from);
    // A target that has gone again, or is no media file, is passed over without a line or a count.
    if (types_.classify(to) != VELQUIN_KIND_UNSUPPORTED && exists(to)) import(to, false);
  }

  void import(const std::string &path, bool renewed) {
    MediaKind kind = types_.classify(path);
    // A video is deleted and made anew only if its sidecar would add segments; other renewed files
    // need only be stored. The delete must come before the import, which would otherwise find the
    // file unchanged.
    if (renewed && isStored(path) && (kind != VELQUIN_KIND_VIDEO || videoNeedsSidecar(path))) {
      // An unchanged file is not read again, and its companion only counts
      // at a reading: the entry is made anew with it.
      ArgumentVector key({path});
      VelquinAPI(VELQUIN_CMD_DELETE, key.get());
    }
    std::vector<std::string> paths = companionsOf(path, kind);
    paths.push_back(path);  // companions first, as every import gives them
    ArgumentVector vector(paths);
    ResultCode result = VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, vector.get());
    switch (outcomeOf(result, kind)) {
      case ImportOutcome::Imported:
        ++outcome_.imported;
        lines_.add(fmt::format("imported {}", path));
        break;
      case ImportOutcome::Unchanged:
        ++outcome_.unchanged;
        verboseLines_.add(fmt::format("unchanged {}", path));
        break;
      // These two raise no count, so they are missing from the batch's summary and show only as
      // verbose lines.
      case ImportOutcome::Unsupported:
      case ImportOutcome::TooSmall:
        verboseLines_.add(fmt::format("{} {}", outcomeName(outcomeOf(result, kind)), path));
        break;
      default: failed(path, result); break;
    }
  }

  void remove(const std::string &path) {
    // A path that was never stored is no failure and is not counted as removed.
    if (!isStored(path)) return;
    ArgumentVector key({path});
    ResultCode result = VelquinAPI(VELQUIN_CMD_DELETE, key.get());
    if (result != 0) {
      failed(path, result);
      return;
    }
    ++outcome_.removed;
    lines_.add(fmt::format("removed {}", path));
  }

  void failed(const std::string &path, ResultCode result) {
    ++outcome_.failed;
    failures_.push_back(fmt::format("velquin: cannot bring {} in step: {}", path, failureWords(result, true)));
  }

  // Without a commit the held lines are dropped, but failures are printed either way.
  void flush(bool committed) {
    if (committed) {
      for (const std::string &line : lines_.lines) logLine(LogLevel::Normal, line);
      for (const std::string &line : verboseLines_.lines) logLine(LogLevel::Verbose, line);
    }
    // Buffered output goes out first, so that on a shared terminal the failures follow the lines.
    std::fflush(Console::out());
    for (const std::string &line : failures_) fmt::print(stderr, "{}\n", line);
  }

 private:
  const MediaTypes &types_;
  BatchOutcome &outcome_;
  PendingLines lines_, verboseLines_;
  std::vector<std::string> failures_;
};

std::string prefixCondition(const std::string &directory) {
  // The closing slash keeps siblings out: for "/m/a" the prefix is "/m/a/", 5 characters, which
  // "/m/a/x.mp3" begins with and "/m/ab/x.mp3" does not.
  std::string prefix = directory + "/";
  // %Q adds the quotes and doubles any inside, so an apostrophe in a folder's name cannot end the
  // literal.
  char *quoted = sqlite3_mprintf("substr(filePath, 1, %d) = %Q", static_cast<int>(prefix.size()), prefix.c_str());
  // sqlite3_mprintf gives null when memory runs out; the condition "0" then selects no row.
  std::string condition = quoted != nullptr ? quoted : "0";
  sqlite3_free(quoted);
  return condition;
}

}  // namespace

void logLine(LogLevel level, const std::string &text) {
  Verbosity verbosity = Console::verbosity();
  if (verbosity == Verbosity::Quiet) return;
  if (level == LogLevel::Verbose && verbosity != Verbosity::Verbose) return;
  print("{}\n", text);
  std::fflush(Console::out());
}

BatchOutcome applyBatch(const ChangeBatch &batch, const MediaTypes &types, std::size_t number) {
  BatchOutcome outcome;
  BatchRun run(types, outcome);
  // An import of nothing opens the batch's transaction, so that moves and
  // deletions before the first import are part of it too.
  ArgumentVector nothing(std::vector<std::string>{});
  ResultCode opened = VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nothing.get());
  if (opened == VELQUIN_DB_FAILURE) {
    VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
    outcome.committed = false;
    fmt::print(stderr, "velquin: cannot begin batch {}: {}\n", number, failureWords(opened));
    return outcome;
  }
  // Asked between paths, never within one. Stopping only leaves the loops: the commit below still
  // runs and keeps what was finished. An interrupt during the last path leaves the flag false, as
  // nothing was skipped.
  auto stopped = [&] { return outcome.interrupted = interrupted(); };
  for (const Move &change : batch.moves) {
    if (stopped()) break;
    run.move(change);
  }
  for (const std::string &path : batch.imports) {
    if (stopped()) break;
    run.import(path, batch.renewed.count(path) > 0);
  }
  for (const std::string &path : batch.removals) {
    if (stopped()) break;
    run.remove(path);
  }
  ResultCode committed = VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
  outcome.committed = committed == VELQUIN_NOT_INITIALISED || committed == 0;
  run.flush(outcome.committed);
  if (!outcome.committed) {
    fmt::print(stderr, "velquin: batch {} was not stored: {}\n", number, failureWords(committed));
    return outcome;
  }
  // Failures count as a change: 3 unchanged and 1 failed is a normal line, while 3 unchanged alone
  // shows only when verbose.
  bool changed = outcome.imported + outcome.moved + outcome.removed + outcome.failed > 0;
  logLine(changed ? LogLevel::Normal : LogLevel::Verbose,
          fmt::format("batch {}: {} imported, {} moved, {} removed, {} unchanged, {} failed", number, outcome.imported,
                      outcome.moved, outcome.removed, outcome.unchanged, outcome.failed));
  return outcome;
}

std::vector<std::string> storedPathsUnder(const std::string &directory) {
  std::string condition = prefixCondition(directory);
  std::string sql;
  for (const char *table : {"AudioExtraInfo", "VideoExtraInfo", "ImageExtraInfo", "Texts"})
    sql += fmt::format("{}SELECT filePath FROM {} WHERE {}", sql.empty() ? "" : " UNION ALL ", table, condition);
  ReadResult listed = queryTable(sql + ";");
  std::vector<std::string> paths;
  for (std::size_t row = 0; row < listed.table.rows.size(); ++row)
    if (Cell path = listed.table.value(row, "filePath")) paths.push_back(*path);
  return paths;
}

// Any answer other than 0 counts as not stored, and remove() and import() then send no delete.
bool isStored(const std::string &path) { return readTable(VELQUIN_READ_MAIN, path, "").result == 0; }

bool videoNeedsSidecar(const std::string &videoPath) {
  std::string sidecar = sidecarOf(videoPath);
  // The sidecar is compared with the video only when it is there as a regular file.
  return exists(sidecar) && sidecarAddsSegments(videoPath, sidecar);
}

// Goes by the name alone, so a companion that has just been deleted is recognised too.
bool isCompanionName(const std::string &path) { return path.ends_with(".mta") || path.ends_with(".xml"); }

std::vector<std::string> ownersOfCompanion(const std::string &path, const MediaTypes &types) {
  std::vector<std::string> owners;
  if (path.ends_with(".mta")) {
    // "clip.mp4.mta" leads to "clip.mp4", so a sidecar has at most one owner here.
    std::string video = path.substr(0, path.size() - 4);
    if (types.classify(video) == VELQUIN_KIND_VIDEO && exists(video)) owners.push_back(video);
    return owners;
  }
  if (!path.ends_with(".xml")) return owners;
  // "song.mp3.xml" or "song.xml"; the walk gives the first one found.
  std::string whole = path.substr(0, path.size() - 4);
  if (types.classify(whole) == VELQUIN_KIND_AUDIO && exists(whole)) owners.push_back(whole);
  std::error_code error;
  fs::path directory = fs::path(path).parent_path();
  // "song.xml" does not tell the audio file's extension, so the folder is searched and several
  // files may own it. An error ends the search and keeps the owners found so far.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string candidate = it->path().string();
    if (candidate == whole || types.classify(candidate) != VELQUIN_KIND_AUDIO) continue;
    // Only the last extension is replaced: "song.live.mp3" matches "song.live.xml", not
    // "song.xml".
    if (fs::path(candidate).replace_extension(".xml").string() == path) owners.push_back(candidate);
  }
  return owners;
}

}  // namespace velquin::tool
