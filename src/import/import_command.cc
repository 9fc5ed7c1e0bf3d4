#include "import/import_command.h"

#include <mutex>

#include "analysis/control.h"
#include "common/file_helpers.h"
#include "common/text.h"
#include "extractors/argument_vector.h"
#include "extractors/sibling_entry_points.h"
#include "import/classification.h"
#include "import/file_facts.h"
#include "import/quarantine.h"
#include "store/database.h"
#include "store/freshness.h"

namespace velquin {
namespace {

// Size thresholds: strictly more than this many bytes is needed.
constexpr uint64_t kMinimumAudioOrImageBytes = 1000;
constexpr uint64_t kMinimumVideoBytes = 10000;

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

void queueFor(WorkerKind kind, const std::string &path) {
  Runtime &rt = runtime();
  queuePathForAnalysis(*rt.queues, *rt.control, kind, path.c_str());
}

bool importedFine(ResultCode result) { return result == 0 || result == VELQUIN_IMPORTED_PARTLY; }

// Runs the extractor of the selection's kind and queues the chosen path for
// its analysis. `core.currentPath` is set.
ResultCode runImport(int32_t outcome, CommandArguments *arguments, FrameworkCore &core) {
  sqlite3 *main = database().mainConnection;
  const char *thumbnails = core.thumbnailDir ? core.thumbnailDir->c_str() : nullptr;
  const std::string &path = *core.currentPath;
  switch (outcome) {
    case kImportImage: {
      ResultCode result = ImageImport(arguments, main, thumbnails);
      if (importedFine(result)) queueFor(WorkerKind::Image, path);
      return result;
    }
    case kImportVideo: {
      ResultCode result = VideoImport(arguments, main, thumbnails);
      if (importedFine(result) && !isWmvPath(path) && !anyArgumentContains(arguments, ".mta"))
        queueFor(WorkerKind::Video, path);
      return result;
    }
    case kImportAudio: {
      ResultCode result = AudioImport(arguments, main, thumbnails);
      if (importedFine(result) && !anyArgumentContains(arguments, ".xml")) queueFor(WorkerKind::Audio, path);
      return result;
    }
    case kImportText:
      return TextImport(arguments, main);  // text documents get no analysis
    case kUnchangedWithoutSidecar:
      // Only a video has a chapter result to make again; other kinds stay
      // unqueued rather than reaching the chapter analyser as non-videos.
      if (classifyPath(path.c_str()) == VELQUIN_KIND_VIDEO && !isWmvPath(path) &&
          !anyArgumentContains(arguments, ".mta"))
        queueFor(WorkerKind::Video, path);
      return VELQUIN_UNCHANGED;
    default:
      return VELQUIN_NOT_SUPPORTED;
  }
}

}  // namespace

bool anyArgumentContains(CommandArguments *arguments, std::string_view text) {
  int32_t count = argumentCount(arguments);
  for (int32_t i = 1; i <= count; ++i) {
    if (containsText(argumentPath(arguments, i), text)) return true;
  }
  return false;
}

int32_t selectImportPath(FrameworkCore &core, CommandArguments *arguments) {
  core.currentPath.reset();
  int32_t outcome = kNothingToImport;
  int32_t count = argumentCount(arguments);
  const char *chosen = nullptr;
  uint64_t chosenSize = 0;
  for (int32_t i = 1; i <= count && chosen == nullptr; ++i) {
    const char *path = argumentPath(arguments, i);
    uint64_t size = fileSizeOf(path);
    if (size == 0) continue;
    chosenSize = size;
    MediaKind kind = classifyPath(path);
    if (kind == VELQUIN_KIND_UNSUPPORTED) {
      outcome = kNothingToImport;
      continue;
    }
    if (checkFreshness(kind, path) == 0) {  // new or changed
      outcome = kind;
      chosen = path;
    } else {
      auto sidecar = sidecarPathOf(path);
      if (sidecar && fileExists(sidecar->c_str())) {
        outcome = kUnchangedWithSidecar;
      } else {
        outcome = kUnchangedWithoutSidecar;
        chosen = path;
      }
    }
  }
  if (chosen == nullptr) return outcome;
  if (!meetsSizeThreshold(outcome, chosenSize)) return kNothingToImport;
  core.currentPath = chosen;
  return outcome;
}

ResultCode importCommand(CommandArguments *arguments) {
  Runtime &rt = runtime();
  FrameworkCore &core = *rt.core;
  AnalysisControl &control = *rt.control;
  // No result of the writer may land inside the extractor's savepoint.
  std::lock_guard record(control.writer.recordLock);
  ResultCode result;
  if (arguments == nullptr) {
    result = VELQUIN_MISSING_ARGUMENT;  // the import's transaction still ends below
  } else {
    int32_t outcome = selectImportPath(core, arguments);
    if (outcome == kUnchangedWithSidecar) {
      result = VELQUIN_UNCHANGED;
    } else if (core.currentPath) {
      result = importUnlessQuarantined(outcome, *core.currentPath,
                                       [&] { return runImport(outcome, arguments, core); });
    } else {
      result = VELQUIN_NOT_SUPPORTED;
    }
  }
  core.currentPath.reset();
  if (!control.hostTransactionOpen) {
    // Commit first, then let the writer in: a writer pass that started in
    // between would look the file up on the lookup connection, which cannot
    // see uncommitted rows, and drop its analysis result.
    std::lock_guard transaction(control.writer.transactionLock);
    executeStatement("COMMIT;", database());
    control.writerPaused = false;
  }
  return result;
}

}  // namespace velquin
