#include "import_runner.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>

#include "config.h"
#include "console.h"
#include "errors.h"
#include "import_shortfall.h"
#include "interrupt.h"
#include "library_access.h"
#include "progress.h"
#include "rescan_walk.h"
#include "result_table.h"
#include "sidecar_place.h"
#include "wait.h"
#include "walk.h"

namespace velquin::tool {

namespace {

// A partly imported file counts as stored, so it is neither reported as a failure nor does it
// count as a failed re-import.
bool importedResult(ResultCode result) { return result == 0 || result == VELQUIN_IMPORTED_PARTLY; }

const char *kindWord(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return "audio";
    case VELQUIN_KIND_VIDEO: return "video";
    case VELQUIN_KIND_IMAGE: return "image";
    case VELQUIN_KIND_TEXT: return "text";
    default: return "unsupported";
  }
}

// What a sidecar holds: the chapter analyser's result file has a line per
// segment that starts with its kind ("chapter" or "summary") and a tab.
bool sidecarHas(const std::string &sidecar, const std::string &kind) {
  // A sidecar that cannot be opened yields no line and so answers false, like an empty one.
  std::ifstream in(sidecar);
  std::string line;
  // The tab is part of the prefix: a line starting "chapter" and a tab matches, one starting
  // "chapters" does not.
  while (std::getline(in, line))
    if (line.rfind(kind + "\t", 0) == 0) return true;
  return false;
}

}  // namespace

bool sidecarAddsSegments(const std::string &videoPath, const std::string &sidecar) {
  const std::pair<ReadSelector, const char *> segments[] = {{VELQUIN_READ_LIST_A, "chapter"},
                                                            {VELQUIN_READ_LIST_B, "summary"}};
  // Only the answer VELQUIN_NO_ROW means the library lacks the kind. Any other failed read counts
  // as present, so a read error does not lead to the delete and re-import that a true answer sets
  // off.
  for (auto [selector, kind] : segments)
    if (readTable(selector, videoPath, kind).result == VELQUIN_NO_ROW && sidecarHas(sidecar, kind)) return true;
  return false;
}

namespace {

// An unchanged video whose sidecar appeared after its import (the analysis
// finished after an earlier run had stopped waiting) has the analysis only
// in the sidecar; it is imported again with it. Chapters may come from the
// container as well, so each segment kind is checked on its own.
bool analysisOnlyInSidecar(const MediaFile &file, ResultCode result) {
  // The test for an empty list must come before front(), which is undefined on an empty vector.
  // Only the first companion is looked at as the sidecar.
  if (file.kind != VELQUIN_KIND_VIDEO || result != VELQUIN_UNCHANGED || file.companions.empty()) return false;
  return sidecarAddsSegments(file.path, file.companions.front());
}

// One answered file waiting for its batch to be committed and reported. The file pointer leads
// into the walk's list, which must not change while a batch holds it.
struct FileState {
  const MediaFile *file;
  ImportOutcome outcome;
  ResultCode result;
  std::string reason;
  bool chaptersFromSidecar = false;
};

// The analysis half, shared by import and analyse.
struct AnalysisRun {
  RunReport &report;
  AnalysisCounts counts;
  // Stays false when the wait was skipped. The end field starts as Complete, so it means nothing
  // until this is true; addTo tests both for that reason.
  bool waited = false;
  WaitEnd end = WaitEnd::Complete;

  // Static, so that it can be handed over as a plain function pointer. The run comes back through
  // the context, so whoever registers this must pass an AnalysisRun as the context.
  static void listen(void *context, const std::string &outcome, const std::string &path, const std::string &reason) {
    auto *run = static_cast<AnalysisRun *>(context);
    run->report.record({"analysis", path, "", outcome, std::nullopt, reason});
  }

  void run(int waitTimeoutSeconds) {
    // A failure to queue is only a warning: the wait still runs for analysis that is already
    // pending.
    ResultCode queued = VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr);
    if (queued != 0 && queued != VELQUIN_NO_ROW)
      warn("cannot queue the files that lack their analysis: {}", failureWords(queued));
    WaitOptions options{std::chrono::seconds(waitTimeoutSeconds),
                        report.typed() ? Progress::Style::Quiet : Progress::currentStyle()};
    end = waitForAnalysis(counts, options, &AnalysisRun::listen, this);
    waited = true;
  }

  void printHuman() const {
    print("moods stored: {}\nimages analysed: {}\nvideos with chapters: {}\nwithout analysis result: {}\n", counts.moods,
          counts.images, counts.chapters, counts.failed.size());
  }

  void addTo(nlohmann::ordered_json &summary) const {
    summary["moodsStored"] = counts.moods;
    summary["imagesAnalysed"] = counts.images;
    summary["videosWithChapters"] = counts.chapters;
    summary["analysisFailed"] = counts.failed.size();
    summary["analysisComplete"] = waited && end == WaitEnd::Complete;
  }

  // Named on standard error, whatever the output format.
  void warnings(int waitTimeoutSeconds, const MediaTypes &types) const {
    for (const std::string &path : counts.failed) {
      std::optional<std::string> problem = sidecarFolderProblem(path);
      if (problem && types.classify(path) == VELQUIN_KIND_VIDEO)
        warn("no analysis result for {}: {}", path, *problem);
      else
        warn("no analysis result for {}", path);
    }
    if (end == WaitEnd::IdleTimeout)
      warn("stopped waiting: no analysis result came for {} s; the rest is analysed by 'velquin analyse'",
           waitTimeoutSeconds);
    if (end == WaitEnd::Unsupported) warn("this framework cannot tell how much analysis is pending");
  }
};

// The reason of result 20, with the thumbnail directory looked at once a
// batch at most.
class ShortfallReasons {
 public:
  explicit ShortfallReasons(const std::string &configPath) {
    std::optional<ConfigValue> value = readConfigKey(configPath, "THUMBNAIL_PATH=", kThumbnailPathPiece);
    directory_ = value ? value->value : "";
  }
  std::string wordsFor(MediaKind kind) {
    if (kind != VELQUIN_KIND_VIDEO && kind != VELQUIN_KIND_IMAGE) return {};
    if (!looked_) problem_ = thumbnailDirectoryProblem(directory_);
    looked_ = true;
    return shortfallWords(kind, directory_, problem_);
  }

 private:
  std::string directory_;
  bool looked_ = false;
  std::optional<std::string> problem_;
};

}  // namespace

ImportOutcome outcomeOf(ResultCode result, MediaKind kind) {
  if (importedResult(result)) return ImportOutcome::Imported;
  if (result == VELQUIN_UNCHANGED) return ImportOutcome::Unchanged;
  if (result == VELQUIN_NOT_SUPPORTED)
    return kind == VELQUIN_KIND_UNSUPPORTED ? ImportOutcome::Unsupported : ImportOutcome::TooSmall;
  // Takes every other code, VELQUIN_CANCELLED included, which is why the batch loop skips
  // cancelled files before it asks for an outcome.
  return ImportOutcome::Failed;
}

// The reason a report gives: a failure's words, the size a too small file's
// kind needs.
static std::string outcomeReason(ImportOutcome outcome, ResultCode result, MediaKind kind) {
  if (outcome == ImportOutcome::Failed) return failureWords(result, true);
  if (outcome == ImportOutcome::TooSmall) return tooSmallReason(kind);
  return "";
}

const char *outcomeName(ImportOutcome outcome) {
  switch (outcome) {
    case ImportOutcome::Imported: return "imported";
    case ImportOutcome::Unchanged: return "unchanged";
    case ImportOutcome::Unsupported: return "unsupported";
    case ImportOutcome::TooSmall: return "too small";
    case ImportOutcome::Failed: return "failed";
    case ImportOutcome::Unreadable: return "unreadable";
  }
  // Reached only by a value outside the enumeration. Without a default label a compiler can warn
  // when a new outcome is left out of the switch.
  return "failed";
}

const char *outcomeKey(ImportOutcome outcome) {
  // Only this name has a space in it; the other names serve as record keys unchanged.
  return outcome == ImportOutcome::TooSmall ? "tooSmall" : outcomeName(outcome);
}

// Keeps files equal to the sum of the other counters. A new outcome needs a case both here and in
// remove.
void ImportCounts::add(ImportOutcome outcome) {
  ++files;
  switch (outcome) {
    case ImportOutcome::Imported: ++imported; break;
    case ImportOutcome::Unchanged: ++unchanged; break;
    case ImportOutcome::Unsupported: ++unsupported; break;
    case ImportOutcome::TooSmall: ++tooSmall; break;
    case ImportOutcome::Failed: ++failed; break;
    case ImportOutcome::Unreadable: ++unreadable; break;
  }
}

// The exact reverse of add, for an outcome that was added before: the counters are unsigned and
// would wrap around below zero. Followed by an add it moves a file from one outcome to another and
// leaves the total as it was.
void ImportCounts::remove(ImportOutcome outcome) {
  --files;
  switch (outcome) {
    case ImportOutcome::Imported: --imported; break;
    case ImportOutcome::Unchanged: --unchanged; break;
    case ImportOutcome::Unsupported: --unsupported; break;
    case ImportOutcome::TooSmall: --tooSmall; break;
    case ImportOutcome::Failed: --failed; break;
    case ImportOutcome::Unreadable: --unreadable; break;
  }
}

int runImport(const ImportOptions &options, Session &session) {
  auto started = std::chrono::steady_clock::now();
  requireWritableLibrary("nothing can be imported");
  RunReport report(options.format, {"file", "analysis"});
  OwnFolders own = OwnFolders::of(session);
  // The stored, unchanged files are known before anything is imported:
  // they cost a status call each and are counted as they come.
  RescanWalk rescan = walkForRescan(options.paths, session.mediaTypes(), options.threads, &own);
  const WalkResult &walk = rescan.walk;
  const std::vector<char> &unchanged = rescan.unchanged;
  for (const std::string &missing : walk.missing) fmt::print(stderr, "velquin: no such file or directory: {}\n", missing);
  for (const std::string &folder : walk.ownFolders)
    fmt::print(stderr, "velquin: not importing {}: it is the library's own folder ({})\n", folder, *own.which(folder));
  ImportCounts counts;
  for (const Unreadable &item : walk.unreadable) {
    fmt::print(stderr, "velquin: cannot read {}: {}\n", item.path, item.reason);
    counts.add(ImportOutcome::Unreadable);
    report.record({"file", item.path, "", "unreadable", std::nullopt, item.reason});
  }

  Progress::Style style = report.typed() ? Progress::Style::Quiet : Progress::currentStyle();
  Progress progress("files", walk.files.size(), style);
  // Analysis events that come while importing count for the wait's bar.
  Progress quietly("analysed", 0, Progress::Style::Quiet);

  int command = options.perFile ? VELQUIN_CMD_IMPORT : VELQUIN_CMD_IMPORT_IN_TRANSACTION;
  ShortfallReasons shortfall(session.configPath());
  std::vector<FileState> batch;
  AnalysisRun analysis{report, {}};
  AnalysisSink duringImport{analysis.counts, quietly, &AnalysisRun::listen, &analysis};

  // A file's outcome is known only once its batch is committed: a failed
  // COMMIT (or a transaction lost inside the batch) leaves none of the
  // batch's new rows, so those files are failed, not imported.
  auto commitBatch = [&](bool inHostTransaction) {
    if (inHostTransaction && !batch.empty()) {
      ResultCode committed = VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
      // 2 is the answer of a framework whose command 10 has no result.
      if (committed != 0 && committed != VELQUIN_NOT_INITIALISED) {
        std::string reason = "the batch was not stored: " + failureWords(committed);
        for (FileState &state : batch) {
          if (state.outcome != ImportOutcome::Imported) continue;
          counts.remove(state.outcome);
          counts.add(ImportOutcome::Failed);
          state.outcome = ImportOutcome::Failed;
          state.result = committed;
          state.reason = reason;
        }
      }
    }
    for (FileState &state : batch) {
      if (state.outcome == ImportOutcome::Failed)
        progress.message(fmt::format("velquin: cannot import {}: {}", state.file->path, state.reason));
      if (state.outcome == ImportOutcome::Imported && state.result == VELQUIN_IMPORTED_PARTLY)
        state.reason = shortfall.wordsFor(state.file->kind);
      if (!state.reason.empty() && state.outcome == ImportOutcome::Imported)
        progress.message(fmt::format("velquin: warning: {} {}", state.file->path, state.reason));
      progress.note(outcomeName(state.outcome), state.file->path);
      if (state.chaptersFromSidecar) progress.note("chapters", state.file->path);
      report.record({"file", state.file->path, kindWord(state.file->kind), outcomeKey(state.outcome), state.result,
                     state.reason});
    }
    batch.clear();
    // Only now are the batch's rows committed; a video re-import may follow.
    handleAnalysisEvents(duringImport, std::chrono::milliseconds(0));
  };

  // The batch import: a batch of files per command 20, read on the
  // framework's threads and committed by the command itself.
  bool parallel = !options.perFile && options.threads != 1;
  const int parallelBatch = options.batchSize > 0 ? options.batchSize : kParallelBatchFiles;
  const int serialBatch = options.batchSize > 0 ? options.batchSize : kSerialBatchFiles;
  std::size_t next = 0;
  bool batchAnswered = false;
  // A run of files holds up to a batch of files to import and a bounded
  // number of unchanged ones, so that the report keeps up with a rescan;
  // bounded loosely, since each batch ends with a commit: a rescan that
  // finds a file changed in a thousand would otherwise commit a few files
  // at a time.
  const std::size_t mostInRun = static_cast<std::size_t>(parallelBatch) * 64;
  while (parallel && next < walk.files.size() && !interrupted()) {
    std::deque<ArgumentVector> vectors;
    std::vector<CommandArguments *> files;
    std::size_t end = next;
    for (; end < walk.files.size() && files.size() < static_cast<std::size_t>(parallelBatch) && end - next < mostInRun;
         ++end) {
      if (unchanged[end]) continue;
      std::vector<std::string> paths = walk.files[end].companions;
      paths.push_back(walk.files[end].path);
      files.push_back(vectors.emplace_back(std::move(paths)).get());
    }
    std::vector<ResultCode> results(files.size(), VELQUIN_CANCELLED);
    VelquinImportBatch request{static_cast<int32_t>(files.size()), files.data(), results.data(), options.threads};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), &request};
    EventInbox::onBatchFile([](void *bar, const std::string &) { static_cast<Progress *>(bar)->advance(1); },
                            &progress);
    setInterruptAction([] { (void)VelquinAPI(VELQUIN_CMD_CANCEL_BATCH, nullptr); });
    // A signal that came just before the action was set finds no batch to stop.
    ResultCode answer = interrupted() ? VELQUIN_CANCELLED : VELQUIN_OK;
    if (answer == VELQUIN_OK && !files.empty()) answer = VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots);
    setInterruptAction(nullptr);
    EventInbox::onBatchFile(nullptr, nullptr);
    if (answer == VELQUIN_NOT_INITIALISED && !batchAnswered) {
      parallel = false;  // a framework without the batch import: the serial path, from this run on
      break;
    }
    batchAnswered = batchAnswered || !files.empty();
    if (answer != 0 && answer != VELQUIN_CANCELLED) {
      for (ResultCode &result : results) result = answer;
    }
    std::size_t imported = 0;
    for (std::size_t i = next; i < end; ++i) {
      const MediaFile &file = walk.files[i];
      if (unchanged[i]) {
        if (answer == VELQUIN_CANCELLED) continue;  // not reached, as the files around it
        counts.add(ImportOutcome::Unchanged);
        batch.push_back({&file, ImportOutcome::Unchanged, VELQUIN_UNCHANGED, "", false});
        progress.advance(1);
        continue;
      }
      ResultCode result = results[imported++];
      if (result == VELQUIN_CANCELLED) continue;  // not reached: not counted, as an interrupted serial run
      bool fromSidecar = false;
      if (analysisOnlyInSidecar(file, result)) {
        std::vector<std::string> paths = file.companions;
        paths.push_back(file.path);
        ArgumentVector arguments(paths), key({file.path});
        VelquinAPI(VELQUIN_CMD_DELETE, key.get());
        ResultCode again = VelquinAPI(VELQUIN_CMD_IMPORT, arguments.get());
        if (importedResult(again))
          fromSidecar = true;
        else
          result = again;
      }
      ImportOutcome outcome = outcomeOf(result, file.kind);
      counts.add(outcome);
      std::string reason = outcomeReason(outcome, result, file.kind);
      batch.push_back({&file, outcome, result, reason, fromSidecar});
    }
    commitBatch(false);  // committed by command 20 itself: only the report is left
    next = end;
  }

  for (std::size_t index = next; index < walk.files.size(); ++index) {
    if (parallel || interrupted()) break;
    const MediaFile &file = walk.files[index];
    if (unchanged[index]) {
      counts.add(ImportOutcome::Unchanged);
      batch.push_back({&file, ImportOutcome::Unchanged, VELQUIN_UNCHANGED, "", false});
      progress.advance(1);
      continue;
    }
    // Companions go first: the framework's selection lets an unsupported
    // path after an unchanged file turn the answer into 12 (nothing to
    // import) instead of 19 (unchanged).
    std::vector<std::string> paths = file.companions;
    paths.push_back(file.path);
    ArgumentVector arguments(paths);
    ResultCode result = VelquinAPI(command, arguments.get());
    bool fromSidecar = false;
    if (analysisOnlyInSidecar(file, result)) {
      // The file itself is unchanged and counted so; only its analysis is
      // brought in, unless that fails.
      ArgumentVector key({file.path});
      VelquinAPI(VELQUIN_CMD_DELETE, key.get());
      ResultCode again = VelquinAPI(command, arguments.get());
      if (importedResult(again)) fromSidecar = true;
      else result = again;
    }
    ImportOutcome outcome = outcomeOf(result, file.kind);
    counts.add(outcome);
    std::string reason = outcomeReason(outcome, result, file.kind);
    batch.push_back({&file, outcome, result, reason, fromSidecar});
    progress.advance(1);
    if (static_cast<int>(batch.size()) >= serialBatch || options.perFile) commitBatch(!options.perFile);
  }
  commitBatch(!options.perFile);
  progress.finish();

  if (!options.noWait && !interrupted()) analysis.run(options.waitTimeoutSeconds);
  else handleAnalysisEvents(duringImport, std::chrono::milliseconds(0));

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (report.typed()) {
    nlohmann::ordered_json summary;
    summary["files"] = counts.files;
    summary["imported"] = counts.imported;
    summary["unchanged"] = counts.unchanged;
    summary["unsupported"] = counts.unsupported;
    summary["tooSmall"] = counts.tooSmall;
    summary["failed"] = counts.failed;
    summary["unreadable"] = counts.unreadable;
    summary["missing"] = walk.missing.size();
    summary["seconds"] = seconds;
    summary["interrupted"] = interrupted();
    analysis.addTo(summary);
    report.summary(summary);
  } else {
    print("files: {}\nimported: {}\nunchanged: {}\nunsupported: {}\ntoo small: {}\nfailed: {}\nunreadable: {}\n",
          counts.files, counts.imported, counts.unchanged, counts.unsupported, counts.tooSmall, counts.failed,
          counts.unreadable);
    if (counts.tooSmall > 0)
      print(
          "too small means: audio files and images need at least {} bytes, videos {}, text documents 1 (the "
          "original contract's thresholds)\n",
          VELQUIN_MIN_AUDIO_BYTES, VELQUIN_MIN_VIDEO_BYTES);
    if (analysis.waited) analysis.printHuman();
    print("time: {:.1f} s\n", seconds);
  }
  std::fflush(Console::out());
  analysis.warnings(options.waitTimeoutSeconds, session.mediaTypes());
  if (!analysis.waited && !interrupted() && Console::verbosity() != Verbosity::Quiet && !report.typed())
    fmt::print(stderr, "velquin: analysis left for later: run 'velquin analyse'\n");

  if (interrupted()) {
    warn("interrupted; what was imported so far is committed");
    return interruptExitCode();
  }
  bool failures = counts.failed > 0 || counts.unreadable > 0 || !walk.missing.empty();
  return failures ? kExitPartialFailure : kExitSuccess;
}

int runAnalyse(const AnalyseOptions &options, Session &session) {
  auto started = std::chrono::steady_clock::now();
  requireWritableLibrary("no analysis result could be stored");
  RunReport report(options.format, {"file", "analysis"});
  AnalysisRun analysis{report, {}};
  analysis.run(options.waitTimeoutSeconds);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (report.typed()) {
    nlohmann::ordered_json summary;
    analysis.addTo(summary);
    summary["seconds"] = seconds;
    summary["interrupted"] = interrupted();
    report.summary(summary);
  } else {
    analysis.printHuman();
    print("time: {:.1f} s\n", seconds);
  }
  std::fflush(Console::out());
  analysis.warnings(options.waitTimeoutSeconds, session.mediaTypes());
  if (interrupted()) {
    warn("interrupted; the results stored so far are kept");
    return interruptExitCode();
  }
  bool incomplete = !analysis.counts.failed.empty() || analysis.end != WaitEnd::Complete;
  return incomplete ? kExitPartialFailure : kExitSuccess;
}

}  // namespace velquin::tool
