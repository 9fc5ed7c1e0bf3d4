#include "import/import_command.h"

#include <mutex>

#include "analysis/control.h"
#include "common/chapter_sidecars.h"
#include "common/contract_level.h"
#include "common/file_helpers.h"
#include "common/host_events.h"
#include "common/text.h"
#include "extractors/argument_vector.h"
#include "extractors/sibling_entry_points.h"
#include "import/split_siblings.h"
#include "media/classification.h"
#include "media/file_facts.h"
#include "quarantine/quarantine.h"
#include "store/database.h"
#include "store/freshness.h"
#include "store/moved_entries.h"
#include "store/noted_entries.h"
#include "store/reread_in_place.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {

bool parsesFile(int32_t outcome) {
  return outcome == kImportAudio || outcome == kImportVideo || outcome == kImportImage || outcome == kImportText;
}

namespace {

// Size thresholds (the header's): strictly more than this many bytes is needed.
constexpr uint64_t kMinimumAudioOrImageBytes = VELQUIN_MIN_AUDIO_BYTES - 1;
constexpr uint64_t kMinimumVideoBytes = VELQUIN_MIN_VIDEO_BYTES - 1;
static_assert(VELQUIN_MIN_IMAGE_BYTES == VELQUIN_MIN_AUDIO_BYTES);

bool meetsSizeThreshold(int32_t outcome, uint64_t size) {
  switch (outcome) {
    case kImportAudio:
    case kImportImage: return size > kMinimumAudioOrImageBytes;
    case kImportVideo: return size > kMinimumVideoBytes;
    default: return true;  // text documents (at least 1 byte) and unchanged files
  }
}

bool isWmvPath(const std::string &path) {
  return containsText(path.c_str(), ".WMV") || containsText(path.c_str(), ".wmv");
}

// Runs `import` (the extractor call of the chosen path) unless the path is
// quarantined, with the path in the crash journal meanwhile.
template <typename Import>
ResultCode importUnlessQuarantined(int32_t outcome, const std::string &path, Import import) {
  Quarantine *quarantine = activeQuarantine();
  if (quarantine == nullptr || !parsesFile(outcome)) return import();
  if (quarantine->holds(path, kQuarantineImport)) return VELQUIN_QUARANTINED;
  return importRecorded(*quarantine, path, false, import);
}

bool importedFine(ResultCode result) { return result == 0 || result == VELQUIN_IMPORTED_PARTLY; }

}  // namespace

ResultCode runImportFunction(int32_t outcome, CommandArguments *arguments, const std::string &chosen, sqlite3 *main,
                             const char *thumbnails) {
  // The host's vector goes to the extractor as the host made it: a sibling
  // may choose its path by a rule of its own. One that takes the chosen
  // slot is told which path the selection chose.
  if (VelquinImportAtFunction importAt = loadedSplitSiblings().importAtFor(outcome))
    return importAt(arguments, slotOfPath(arguments, chosen.c_str()), main, thumbnails);
  switch (outcome) {
    case kImportImage:
      return ImageImport(arguments, main, thumbnails);
    case kImportVideo:
      return VideoImport(arguments, main, thumbnails);
    case kImportAudio:
      return AudioImport(arguments, main, thumbnails);
    case kImportText:
      return TextImport(arguments, main);
    case kUnchangedWithoutSidecar:
      return VELQUIN_UNCHANGED;
    default:
      return VELQUIN_NOT_SUPPORTED;
  }
}

// Apart from the extractor call, so that a worker that starts on the path at
// once is never taken for part of its parse by the crash journal.
void queueImportedForAnalysis(AnalysisQueues &queues, AnalysisControl &control, int32_t outcome, ResultCode result,
                              CommandArguments *arguments, const std::string &path) {
  auto queueFor = [&](WorkerKind kind, const std::string &chosen) {
    queuePathForAnalysis(queues, control, kind, chosen.c_str());
  };
  switch (outcome) {
    case kImportImage:
      if (importedFine(result)) queueFor(WorkerKind::Image, path);
      return;
    case kImportVideo:
      if (importedFine(result) && !isWmvPath(path) && !anyArgumentContains(arguments, kSidecarSuffix))
        queueFor(WorkerKind::Video, path);
      return;
    case kImportAudio:
      if (importedFine(result) && !anyArgumentContains(arguments, ".xml")) queueFor(WorkerKind::Audio, path);
      return;
    case kUnchangedWithoutSidecar:
      // Only a video has a chapter result to make again; other kinds stay
      // unqueued rather than reaching the chapter analyser as non-videos.
      if (classifyPath(path.c_str()) == VELQUIN_KIND_VIDEO && !isWmvPath(path) &&
          !anyArgumentContains(arguments, kSidecarSuffix))
        queueFor(WorkerKind::Video, path);
      return;
    default:
      return;  // text documents get no analysis
  }
}

void finishImportedFile(MetadataDb &db, AnalysisQueues &queues, AnalysisControl &control,
                        const ImportSelection &selection, ResultCode result) {
  if (!selection.chosen || !parsesFile(selection.outcome)) return;
  const std::string &path = *selection.chosen;
  if (selection.keptId) {
    // A failed statement is printed; a lost transaction makes the import
    // answer VELQUIN_DB_FAILURE through its transaction check.
    (void)finishRereadInPlace(db, selection.outcome, path, *selection.keptId, importedFine(result));
    if (importedFine(result)) dropQueuedResultsFor(queues, control, path);
    return;
  }
  if (importedFine(result)) noteImportedFile(db, selection.outcome, path);
}

bool anyArgumentContains(CommandArguments *arguments, std::string_view text) {
  int32_t count = argumentCount(arguments);
  for (int32_t i = 1; i <= count; ++i) {
    if (containsText(argumentPath(arguments, i), text)) return true;
  }
  return false;
}

ImportSelection selectImport(MetadataDb &db, CommandArguments *arguments, bool removeStale) {
  int32_t outcome = kNothingToImport;
  int32_t count = argumentCount(arguments);
  const char *chosen = nullptr;
  uint64_t chosenSize = 0;
  bool dependsOnRows = false;
  std::optional<std::string> keptId;
  for (int32_t i = 1; i <= count && chosen == nullptr; ++i) {
    const char *path = argumentPath(arguments, i);
    // One status call for the size and the freshness check's time.
    std::optional<FileFacts> facts = collectFileFacts(path);
    uint64_t size = facts && facts->complete() ? facts->size : 0;
    if (size == 0) continue;
    chosenSize = size;
    MediaKind kind = classifyPath(path);
    if (kind == VELQUIN_KIND_UNSUPPORTED) {
      outcome = kNothingToImport;
      continue;
    }
    bool storedRow = true;
    keptId.reset();
    int fresh = checkFreshness(db, kind, path, facts, removeStale, &storedRow, &keptId);
    if (!storedRow && extendedContract()) {
      // A new path may be a stored file that moved: its entry follows it.
      if (auto from = movedFrom(db, kind, path)) {
        dependsOnRows = true;  // a selection ahead of time cannot take it for new
        if (removeStale && moveEntry(db, kind, *from, path) == VELQUIN_OK) {
          notifyHostOfExtension(VELQUIN_EVENT_MOVED, path);
          fresh = checkFreshness(db, kind, path, facts, removeStale, &storedRow, &keptId);
        }
      }
    }
    dependsOnRows = dependsOnRows || storedRow;
    if (fresh == 0) {  // new or changed
      outcome = kind;
      chosen = path;
    } else if (count == 1 && kind != VELQUIN_KIND_VIDEO) {
      // Alone in its vector, a file other than a video answers 19 with or
      // without a chapter sidecar, chosen or not (no other path follows,
      // and the event names this one path either way): no test for it.
      outcome = kUnchangedWithoutSidecar;
      chosen = path;
    } else {
      auto sidecar = chapterSidecarPathOf(path);
      if (sidecar && fileExists(sidecar->c_str())) {
        outcome = kUnchangedWithSidecar;
      } else {
        outcome = kUnchangedWithoutSidecar;
        chosen = path;
      }
    }
  }
  if (chosen == nullptr) return {outcome, std::nullopt, dependsOnRows, std::nullopt};
  // A changed file now too small keeps its entry, as a failed re-read does.
  if (!meetsSizeThreshold(outcome, chosenSize)) return {kNothingToImport, std::nullopt, dependsOnRows, std::nullopt};
  return {outcome, std::string(chosen), dependsOnRows, parsesFile(outcome) ? keptId : std::nullopt};
}

int32_t selectImportPath(MetadataDb &db, std::optional<std::string> &chosenPath, CommandArguments *arguments) {
  ImportSelection selection = selectImport(db, arguments, true);
  chosenPath = std::move(selection.chosen);
  return selection.outcome;
}

namespace {

// The import proper: selection, extractor, queueing.
ResultCode importChosenPath(ImportContext &context, CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;  // the import's transaction still ends
  ImportSelection selection = selectImport(context.db, arguments, true);
  context.currentPath = selection.chosen;
  int32_t outcome = selection.outcome;
  if (outcome == kUnchangedWithSidecar) return VELQUIN_UNCHANGED;
  if (!context.currentPath) return VELQUIN_NOT_SUPPORTED;
  const std::string path = *context.currentPath;
  const char *thumbnails = context.db.thumbnailDir ? context.db.thumbnailDir->c_str() : nullptr;
  ResultCode result = importUnlessQuarantined(outcome, path, [&] {
    return runImportFunction(outcome, arguments, path, context.db.mainConnection, thumbnails);
  });
  finishImportedFile(context.db, context.queues, context.control, selection, result);
  queueImportedForAnalysis(context.queues, context.control, outcome, result, arguments, path);
  return result;
}

// The end of a command-0 import: its own transaction committed, or the
// whole import answered VELQUIN_DB_FAILURE when that transaction was lost or its COMMIT
// failed (nothing of it is stored then; the host imports the file again).
ResultCode endImportTransaction(AnalysisControl &control, MetadataDb &db, ResultCode result) {
  if (rollbackCount(db) != control.importRollbacks || !transactionOpen(db)) {
    // SQLite rolled the transaction back under the extractor; whatever
    // began after that is not this import's. The failed statement's code is
    // still the connection's latest: VELQUIN_CMD_LAST_SQLITE_ERROR's reason.
    noteConnectionFailure(db.mainConnection);
    (void)rollbackIfOpen(db);  // a failure is printed; the answer is 15 already
    return VELQUIN_DB_FAILURE;
  }
  if (commitOrAbandon(db) != VELQUIN_OK) return VELQUIN_DB_FAILURE;
  return result;
}

}  // namespace

ResultCode importCommand(ImportContext &context, CommandArguments *arguments, ResultCode transactionReady) {
  AnalysisControl &control = context.control;
  MetadataDb &db = context.db;
  // No result of the writer may land inside the extractor's savepoint.
  MutexLock record(control.writer.recordLock);
  const bool inHostTransaction = control.hostTransactionOpen;
  ResultCode ready = transactionReady;
  if (ready == VELQUIN_OK && inHostTransaction) ready = checkHostTransaction(control, db);
  // Without its transaction an extractor's savepoint would begin and commit
  // one of its own: the file would be stored while the batch it belongs to
  // is not, and the host could not tell which.
  ResultCode result = ready == VELQUIN_OK ? importChosenPath(context, arguments) : VELQUIN_DB_FAILURE;
  context.currentPath.reset();
  if (inHostTransaction) {
    // A transaction lost under this import took the file's rows with it.
    if (ready == VELQUIN_OK && checkHostTransaction(control, db) != VELQUIN_OK) result = VELQUIN_DB_FAILURE;
    return result;
  }
  // Commit first, then let the writer in: a writer pass that started in
  // between would look the file up on the lookup connection, which cannot
  // see uncommitted rows, and drop its analysis result.
  MutexLock transaction(control.writer.transactionLock);
  if (ready == VELQUIN_OK) result = endImportTransaction(control, db, result);
  control.writerPaused = false;
  return result;
}

}  // namespace velquin
