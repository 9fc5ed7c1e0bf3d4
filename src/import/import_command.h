// Commands 0 and 9: import one file of the host's argument vector.
#ifndef VELQUIN_IMPORT_IMPORT_COMMAND_H
#define VELQUIN_IMPORT_IMPORT_COMMAND_H

#include <optional>
#include <string>
#include <string_view>

#include "framework/runtime.h"
#include "velquin.h"

namespace velquin {

// Selection outcomes (internal; never reach the host).
enum SelectionOutcome : int32_t {
  kNothingToImport = 0,
  kImportAudio = 1,
  kImportVideo = 2,
  kUnchangedWithoutSidecar = 3,
  kImportImage = 4,
  kImportText = 6,
  kUnchangedWithSidecar = 8,
};

// Commands 0 and 9. `transactionReady` is what applyControlCommand made of
// the command's transaction: 0 begun or joined, 15 not (the import then
// answers 15 without calling an extractor). Answers the extractor's result,
// 11, 12 or 19, or 15 when the file's transaction failed: it could not
// begin, SQLite rolled it back, or the COMMIT of command 0 failed.
[[nodiscard]] ResultCode importCommand(CommandArguments *arguments, ResultCode transactionReady);
[[nodiscard]] int32_t selectImportPath(FrameworkCore &core, CommandArguments *arguments);

// The selection alone: its outcome and the chosen path (none for 0 and 8).
// Without `removeStale` nothing is written: a stale stored entry is only
// taken for a changed file, which the later selection with it removes.
struct ImportSelection {
  int32_t outcome = kNothingToImport;
  std::optional<std::string> chosen;
};
[[nodiscard]] ImportSelection selectImport(CommandArguments *arguments, bool removeStale);

// The sibling's import function for the outcome (19 for an unchanged file
// without sidecar, 12 for any outcome without an extractor).
[[nodiscard]] ResultCode runImportFunction(int32_t outcome, CommandArguments *arguments, sqlite3 *main,
                                           const char *thumbnailDir);

// Queues the chosen path for the analysis of its kind after the extractor's
// answer, as every import does.
void queueImportedForAnalysis(AnalysisQueues &queues, AnalysisControl &control, int32_t outcome,
                              ResultCode result, CommandArguments *arguments, const std::string &path);
[[nodiscard]] bool anyArgumentContains(CommandArguments *arguments, std::string_view text);

}  // namespace velquin

#endif  // VELQUIN_IMPORT_IMPORT_COMMAND_H
