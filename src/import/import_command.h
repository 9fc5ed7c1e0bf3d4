// VELQUIN_CMD_IMPORT and VELQUIN_CMD_IMPORT_IN_TRANSACTION: import one file of the host's argument vector.
#ifndef VELQUIN_IMPORT_IMPORT_COMMAND_H
#define VELQUIN_IMPORT_IMPORT_COMMAND_H

#include <optional>
#include <string>
#include <string_view>

#include "analysis/control.h"
#include "analysis/queues.h"
#include "store/metadata_db.h"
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

// What an import works with, handed down by the framework.
struct ImportContext {
  MetadataDb &db;
  AnalysisControl &control;
  AnalysisQueues &queues;
  // The path the import in progress has chosen; empty between imports.
  // Used on the host's thread only.
  std::optional<std::string> &currentPath;
};

// VELQUIN_CMD_IMPORT and VELQUIN_CMD_IMPORT_IN_TRANSACTION. `transactionReady`
// is what the command's transaction step made of it: VELQUIN_OK begun or
// joined, VELQUIN_DB_FAILURE not (the import then answers VELQUIN_DB_FAILURE
// without calling an extractor). Answers the extractor's result,
// VELQUIN_MISSING_ARGUMENT, VELQUIN_NOT_SUPPORTED or VELQUIN_UNCHANGED, or
// VELQUIN_DB_FAILURE when the file's transaction failed: it could not
// begin, SQLite rolled it back, or the COMMIT of VELQUIN_CMD_IMPORT failed.
[[nodiscard]] ResultCode importCommand(ImportContext &context, CommandArguments *arguments,
                                       ResultCode transactionReady);
// Sets `chosenPath` to the vector's path to import, or empties it.
[[nodiscard]] int32_t selectImportPath(MetadataDb &db, std::optional<std::string> &chosenPath,
                                       CommandArguments *arguments);

// The selection alone: its outcome and the chosen path (none for 0 and 8).
// Without `removeStale` nothing is written: a stale stored entry is only
// taken for a changed file, which the later selection with it removes.
struct ImportSelection {
  int32_t outcome = kNothingToImport;
  std::optional<std::string> chosen;
  // A path of the vector had a stored entry (or its lookup failed): the
  // selection depends on rows, not on the files alone.
  bool dependsOnRows = false;
  // Under the extended contract, the id of the chosen file's stale entry,
  // kept for its re-read in place (store/reread_in_place.h).
  std::optional<std::string> keptId;
};
[[nodiscard]] ImportSelection selectImport(MetadataDb &db, CommandArguments *arguments, bool removeStale);

// The sibling's import function for the outcome (VELQUIN_UNCHANGED for an
// unchanged file without sidecar, VELQUIN_NOT_SUPPORTED for any outcome
// without an extractor), handed the host's vector unchanged; an extractor
// with the <Kind>ImportAt entry point gets the slot of the `chosen` path too.
[[nodiscard]] ResultCode runImportFunction(int32_t outcome, CommandArguments *arguments, const std::string &chosen,
                                           sqlite3 *main, const char *thumbnailDir);

// Queues the chosen path for the analysis of its kind after the extractor's
// answer, as every import does.
void queueImportedForAnalysis(AnalysisQueues &queues, AnalysisControl &control, int32_t outcome, ResultCode result,
                              CommandArguments *arguments, const std::string &path);
// After the extractor's answer for a selection: the re-read in place of a
// kept entry, or the noting of the imported file's facts; and the writer's
// results for the file's old content dropped.
void finishImportedFile(MetadataDb &db, AnalysisQueues &queues, AnalysisControl &control,
                        const ImportSelection &selection, ResultCode result);

// The sibling parses the file for these selection outcomes (and only
// these are recorded in the crash journal or refused as quarantined).
[[nodiscard]] bool parsesFile(int32_t outcome);
[[nodiscard]] bool anyArgumentContains(CommandArguments *arguments, std::string_view text);

}  // namespace velquin

#endif  // VELQUIN_IMPORT_IMPORT_COMMAND_H
