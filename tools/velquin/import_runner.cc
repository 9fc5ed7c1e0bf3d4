#include "import_runner.h"

#include <chrono>
#include <fstream>

#include "console.h"
#include "errors.h"
#include "interrupt.h"
#include "progress.h"
#include "result_table.h"
#include "wait.h"
#include "walk.h"

namespace velquin::tool {

namespace {

bool importedResult(ResultCode result) { return result == 0 || result == VELQUIN_IMPORTED_PARTLY; }

// Whether the framework queued the file for analysis after this result, by
// its rules: imported audio without an ".xml", imported images, and videos
// without an ".mta" (imported, or unchanged but still without their
// sidecar) unless they are WMV files, which the chapter analyser skips.
bool queuedForAnalysis(const MediaFile &file, ResultCode result) {
  bool companion = !file.companions.empty();
  switch (file.kind) {
    case VELQUIN_KIND_AUDIO: return importedResult(result) && !companion;
    case VELQUIN_KIND_IMAGE: return importedResult(result);
    case VELQUIN_KIND_VIDEO:
      if (file.path.find(".wmv") != std::string::npos || file.path.find(".WMV") != std::string::npos) return false;
      return (importedResult(result) || result == VELQUIN_UNCHANGED) && !companion;
    default: return false;
  }
}

// What a sidecar holds: the chapter analyser's result file has a line per
// segment that starts with its kind ("chapter" or "summary") and a tab.
bool sidecarHas(const std::string &sidecar, const std::string &kind) {
  std::ifstream in(sidecar);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(kind + "\t", 0) == 0) return true;
  return false;
}

// An unchanged video whose sidecar appeared after its import (the analysis
// finished after an earlier run had stopped waiting) has the analysis only
// in the sidecar; it is imported again with it. Chapters may come from the
// container as well, so each segment kind is checked on its own.
bool analysisOnlyInSidecar(const MediaFile &file, ResultCode result) {
  if (file.kind != VELQUIN_KIND_VIDEO || result != VELQUIN_UNCHANGED || file.companions.empty()) return false;
  const std::string &sidecar = file.companions.front();
  const std::pair<ReadSelector, const char *> segments[] = {{VELQUIN_READ_LIST_A, "chapter"},
                                                            {VELQUIN_READ_LIST_B, "summary"}};
  for (auto [selector, kind] : segments)
    if (readTable(selector, file.path, kind).result == VELQUIN_NO_ROW && sidecarHas(sidecar, kind)) return true;
  return false;
}

}  // namespace

ImportOutcome outcomeOf(ResultCode result, MediaKind kind) {
  if (importedResult(result)) return ImportOutcome::Imported;
  if (result == VELQUIN_UNCHANGED) return ImportOutcome::Unchanged;
  if (result == VELQUIN_NOT_SUPPORTED)
    return kind == VELQUIN_KIND_UNSUPPORTED ? ImportOutcome::Unsupported : ImportOutcome::TooSmall;
  return ImportOutcome::Failed;
}

const char *outcomeName(ImportOutcome outcome) {
  switch (outcome) {
    case ImportOutcome::Imported: return "imported";
    case ImportOutcome::Unchanged: return "unchanged";
    case ImportOutcome::Unsupported: return "unsupported";
    case ImportOutcome::TooSmall: return "too small";
    case ImportOutcome::Failed: return "failed";
  }
  return "failed";
}

void ImportCounts::add(ImportOutcome outcome) {
  ++files;
  switch (outcome) {
    case ImportOutcome::Imported: ++imported; break;
    case ImportOutcome::Unchanged: ++unchanged; break;
    case ImportOutcome::Unsupported: ++unsupported; break;
    case ImportOutcome::TooSmall: ++tooSmall; break;
    case ImportOutcome::Failed: ++failed; break;
  }
}

int runImport(const ImportOptions &options, Session &session) {
  auto started = std::chrono::steady_clock::now();
  WalkResult walk = walkPaths(options.paths, session.mediaTypes());
  for (const std::string &missing : walk.missing) fmt::print(stderr, "velquin: no such file or directory: {}\n", missing);

  Progress::Style style = Progress::styleFor(options.quiet);
  Progress progress("files", walk.files.size(), style);
  // Events that arrive while importing are reported as lines, never into
  // the bar, whose count is the files'.
  Progress eventLines("events", 0, style == Progress::Style::Lines ? style : Progress::Style::Quiet);
  ImportCounts counts;
  AnalysisTracker tracker;
  AnalysisCounts analysis;

  int command = options.perFile ? VELQUIN_CMD_IMPORT : VELQUIN_CMD_IMPORT_IN_TRANSACTION;
  int inBatch = 0;
  auto commitBatch = [&] {
    if (!options.perFile && inBatch > 0) VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
    inBatch = 0;
    // Only now are the batch's rows committed; a video re-import may follow.
    handleEvents(tracker, analysis, eventLines, std::chrono::milliseconds(0));
  };

  for (const MediaFile &file : walk.files) {
    if (interrupted()) break;
    // Companions go first: the framework's selection lets an unsupported
    // path after an unchanged file turn the answer into 12 (nothing to
    // import) instead of 19 (unchanged).
    std::vector<std::string> paths = file.companions;
    paths.push_back(file.path);
    ArgumentVector arguments(paths);
    ResultCode result = VelquinAPI(command, arguments.get());
    bool analysisStored = false;
    if (analysisOnlyInSidecar(file, result)) {
      // The file itself is unchanged and counted so; only its analysis is
      // brought in, unless that fails.
      ArgumentVector key({file.path});
      VelquinAPI(VELQUIN_CMD_DELETE, key.get());
      ResultCode again = VelquinAPI(command, arguments.get());
      if (importedResult(again)) analysisStored = true;
      else result = again;
    }
    ImportOutcome outcome = outcomeOf(result, file.kind);
    counts.add(outcome);
    if (outcome == ImportOutcome::Failed)
      progress.message(fmt::format("velquin: cannot import {} (result {})", file.path, result));
    progress.step(outcomeName(outcome), file.path);
    if (analysisStored) eventLines.step("chapters", file.path);
    if (queuedForAnalysis(file, result)) tracker.expect(file.kind, file.path);
    if (++inBatch >= options.batchSize) commitBatch();
  }
  commitBatch();
  progress.finish();

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  print("files: {}\nimported: {}\nunchanged: {}\nunsupported: {}\ntoo small: {}\nfailed: {}\ntime: {:.1f} s\n",
        counts.files, counts.imported, counts.unchanged, counts.unsupported, counts.tooSmall, counts.failed, seconds);

  if (options.wait && !interrupted()) {
    WaitOptions waitOptions{std::chrono::seconds(options.waitTimeoutSeconds), style};
    bool complete = waitForAnalysis(tracker, analysis, waitOptions);
    std::vector<std::string> outstanding = tracker.outstanding();
    print("moods stored: {}\nimages analysed: {}\nvideos with chapters: {}\nwithout analysis result: {}\n",
          analysis.moods, analysis.images, analysis.chapters, tracker.expected() - tracker.withResult());
    if (!complete && !interrupted())
      warn("stopped waiting: no analysis result came for {} s; {} file(s) still outstanding",
           options.waitTimeoutSeconds, outstanding.size());
    counts.failed += analysis.reimportFailed;
  } else {
    // Without --wait, results that already came in are still handled.
    handleEvents(tracker, analysis, eventLines, std::chrono::milliseconds(0));
  }
  std::fflush(Console::out());

  if (interrupted()) {
    warn("interrupted; what was imported so far is committed");
    return kExitPartialFailure;
  }
  return counts.failed > 0 || !walk.missing.empty() ? kExitPartialFailure : kExitSuccess;
}

}  // namespace velquin::tool
