#include "framework/dispatch.h"

#include <mutex>

#include "analysis/analysis_pools.h"
#include "analysis/analysis_progress.h"
#include "analysis/control.h"
#include "analysis/drain.h"
#include "analysis/pending_analysis.h"
#include "common/contract_level.h"
#include "common/host_events.h"
#include "extractors/argument_vector.h"
#include "framework/lifecycle.h"
#include "framework/runtime.h"
#include "import/batch_import.h"
#include "import/image_face_setting.h"
#include "import/import_command.h"
#include "import/sibling_formats.h"
#include "import/split_siblings.h"
#include "import/unchanged_check.h"
#include "quarantine/quarantine.h"
#include "records/path_move.h"
#include "store/busy_wait.h"
#include "store/database.h"
#include "store/deletion.h"
#include "store/sqlite_failures.h"
#include "store/sweep.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

// The answer of commands that have no result of their own: the value that
// also means "not initialised".
constexpr ResultCode kNoResultOfItsOwn = VELQUIN_NOT_INITIALISED;

// Codes 2 and 3 name no command and are refused as unsupported, unlike
// the other unknown codes.
constexpr int32_t kRetiredCommandCodes[] = {2, 3};

bool isRetired(int32_t code) {
  for (int32_t retired : kRetiredCommandCodes) {
    if (code == retired) return true;
  }
  return false;
}

// What every command works with while the framework is initialised.
struct Framework {
  Runtime &rt;
  MetadataDb &db;
  AnalysisControl &control;
  AnalysisQueues &queues;
};

// VELQUIN_CMD_SET_LOCK_WAIT: slot 0 of the vector holds the wait in
// milliseconds.
ResultCode setWriteLockWait(CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  int32_t milliseconds = argumentCount(arguments);
  if (milliseconds < 0) return VELQUIN_NO_TARGET;
  writeLockWaitMs() = milliseconds;
  return VELQUIN_OK;
}

// VELQUIN_CMD_SET_CONTRACT_LEVEL: slot 0 of the vector holds the level. It
// only rises: a host that asked for the extensions keeps them until
// VelquinTerminate, so that what it set up under them stays consistent.
ResultCode setHostContractLevel(Framework &fw, CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  int32_t asked = argumentCount(arguments);
  if (asked != VELQUIN_CONTRACT_ORIGINAL && asked != VELQUIN_CONTRACT_EXTENDED) return VELQUIN_NO_TARGET;
  auto level = static_cast<ContractLevel>(asked);
  if (level < contractLevel()) return VELQUIN_NO_TARGET;
  setContractLevel(level);
  tellSiblingsContractLevel(asked);  // the audio extractor groups albums by folder at level 2
  // The analysis pools belong to the extended contract.
  if (level == ContractLevel::Extended)
    startAnalysisPools(fw.control, fw.queues, fw.rt.core->analysisThreads, fw.rt.core->poolThreads);
  tellSiblingsFormatLists(level == ContractLevel::Extended ? FormatLists::Extended : FormatLists::Original);
  return VELQUIN_OK;
}

ResultCode importFile(Framework &fw, CommandArguments *arguments, ResultCode transactionReady) {
  ImportContext context{fw.db, fw.control, fw.queues, fw.rt.core->currentPath};
  return importCommand(context, arguments, transactionReady);
}

// VELQUIN_CMD_IMPORT: the writer is held back until the import's own
// transaction ends (importCommand lets it go).
ResultCode importOneFile(Framework &fw, CommandArguments *arguments) {
  ResultCode ready;
  {
    MutexLock transaction(fw.control.writer.transactionLock);
    fw.control.writerPaused = true;
    fw.control.terminateRequested = false;
    ready = beginImportTransaction(fw.control, fw.db);
  }
  return importFile(fw, arguments, ready);
}

// VELQUIN_CMD_IMPORT_IN_TRANSACTION: the first import of a batch begins
// the host's transaction, the others join it.
ResultCode importIntoHostTransaction(Framework &fw, CommandArguments *arguments) {
  ResultCode ready = VELQUIN_OK;
  {
    MutexLock transaction(fw.control.writer.transactionLock);
    fw.control.terminateRequested = false;
    if (!fw.control.hostTransactionOpen) ready = beginHostTransaction(fw.control, fw.db);
  }
  return importFile(fw, arguments, ready);
}

// VELQUIN_CMD_COMMIT: lets the writer go and commits what is open.
ResultCode commitMainConnection(Framework &fw) {
  ResultCode committed = VELQUIN_OK;
  {
    MutexLock transaction(fw.control.writer.transactionLock);
    fw.control.writerPaused = false;
    if (transactionOpen(fw.db)) {
      committed = commitOrAbandon(fw.db);
    } else {
      // Nothing to commit; the executor prints the stray COMMIT as ever,
      // and nothing is lost by it.
      (void)executeOn(fw.db, "COMMIT;");
    }
  }
  // As ever when the commit went through (or nothing was open); a failed
  // commit must not look like that.
  return committed == VELQUIN_OK ? kNoResultOfItsOwn : VELQUIN_DB_FAILURE;
}

// VELQUIN_CMD_COMMIT_TRANSACTION: ends the host's batch and wakes every
// thread, whose work waited for it.
ResultCode commitHostBatch(Framework &fw) {
  ResultCode committed = VELQUIN_OK;
  {
    MutexLock transaction(fw.control.writer.transactionLock);
    fw.control.writerPaused = false;
    if (fw.control.hostTransactionOpen) committed = commitHostTransaction(fw.control, fw.db);
  }
  wakeAllThreads(fw.control);
  return committed == VELQUIN_OK ? kNoResultOfItsOwn : VELQUIN_DB_FAILURE;
}

ResultCode sweep(Framework &fw, SweepMode mode, SweepEvents events = SweepEvents::Sent) {
  WriterGate writer = writerGateOf(fw.control);
  return sweepLibrary(fw.db, writer, mode, events, fw.rt.core->importThreads);
}

// VELQUIN_CMD_CLEAR: the writer stays suspended until VELQUIN_CMD_CLEAR_DONE;
// queued work is discarded first, so that nothing refills the library.
ResultCode clear(Framework &fw) {
  {
    MutexLock transaction(fw.control.writer.transactionLock);
    fw.control.writerSuspended = true;
    fw.control.writerPaused = true;
  }
  (void)drainAllQueues(fw.queues, fw.control, fw.db.thumbnailDir ? fw.db.thumbnailDir->c_str() : nullptr);
  WriterGate writer = writerGateOf(fw.control);
  return clearCommand(fw.db, writer);
}

// Sets or clears the writer's flags as one step against its own decisions.
void setWriterHeld(Framework &fw, bool paused) {
  MutexLock transaction(fw.control.writer.transactionLock);
  fw.control.writerPaused = paused;
}

// VELQUIN_CMD_IMPORT_BATCH, with everything the batch works with.
ResultCode importBatch(Framework &fw, CommandArguments *arguments) {
  BatchEnvironment environment{
      fw.db, fw.control, fw.queues, activeQuarantine(), loadedSplitSiblings(), fw.rt.core->importThreads};
  return batchImportCommand(arguments, environment);
}

}  // namespace

ResultCode dispatchCommand(int32_t code, CommandArguments *arguments) {
  Runtime &rt = runtime();
  if (rt.core == nullptr) return VELQUIN_NOT_INITIALISED;
  // From any thread while VELQUIN_CMD_IMPORT_BATCH runs: it touches nothing
  // but the batch's flag.
  if (code == VELQUIN_CMD_CANCEL_BATCH) return cancelBatchImport();
  Framework fw{rt, database(), *rt.control, *rt.queues};
  // Before any import reaches the image extractor; the level may have
  // risen since the last command.
  tellImageExtractorFaceDetection();
  // One command a case, its answer below it: the codes are found at a glance.
  // clang-format off
  switch (code) {
    case VELQUIN_CMD_IMPORT:
      return importOneFile(fw, arguments);
    case VELQUIN_CMD_IMPORT_IN_TRANSACTION:
      return importIntoHostTransaction(fw, arguments);
    case VELQUIN_CMD_COMMIT:
      return commitMainConnection(fw);
    case VELQUIN_CMD_COMMIT_TRANSACTION:
      return commitHostBatch(fw);
    case VELQUIN_CMD_DELETE: {
      WriterGate writer = writerGateOf(fw.control);
      return deleteCommand(fw.db, writer, arguments);
    }
    case VELQUIN_CMD_SWEEP:
      setWriterHeld(fw, true);
      return sweep(fw, SweepMode::Standard, extendedContract() ? SweepEvents::Sent : SweepEvents::Withheld);
    case VELQUIN_CMD_SWEEP_DROP_OFFLINE:
      return sweep(fw, SweepMode::DropOffline);
    case VELQUIN_CMD_SWEEP_DRY_RUN:
      return sweep(fw, SweepMode::DryRun);
    case VELQUIN_CMD_WAKE_WRITER:
      setWriterHeld(fw, false);
      wakeWriter(fw.control);
      return kNoResultOfItsOwn;
    case VELQUIN_CMD_CLEAR:
      return clear(fw);
    case VELQUIN_CMD_CLEAR_DONE: {
      MutexLock transaction(fw.control.writer.transactionLock);
      fw.control.writerPaused = false;
      fw.control.writerSuspended = false;
      return kNoResultOfItsOwn;
    }
    case VELQUIN_CMD_TERMINATE:
      if (insideHostCallback()) return VELQUIN_MISSING_ARGUMENT;  // as VelquinTerminate there
      requestTermination(fw.control);
      destroyFramework(rt.core);
      rt.core = nullptr;
      return VELQUIN_OK;
    case VELQUIN_CMD_LIFT_QUARANTINE:
      return liftQuarantineCommand(arguments);
    case VELQUIN_CMD_QUEUE_MISSING_ANALYSIS:
      return queueMissingAnalysis(fw.db, fw.control, fw.queues);
    case VELQUIN_CMD_PENDING_ANALYSIS:
      return reportPendingAnalysis(fw.control, fw.queues, arguments);
    case VELQUIN_CMD_LAST_SQLITE_ERROR:
      return lastMainConnectionFailure(fw.db);
    case VELQUIN_CMD_SET_LOCK_WAIT:
      return setWriteLockWait(arguments);
    case VELQUIN_CMD_MOVE_PATH:
      return movePathCommand(arguments, fw.db, fw.control);
    case VELQUIN_CMD_IMPORT_BATCH:
      return importBatch(fw, arguments);
    case VELQUIN_CMD_CHECK_UNCHANGED:
      return unchangedCheckCommand(arguments, fw.db, fw.control, fw.rt.core->importThreads);
    case VELQUIN_CMD_SET_CONTRACT_LEVEL:
      return setHostContractLevel(fw, arguments);
    case VELQUIN_CMD_ANALYSIS_PROGRESS:
      return reportAnalysisProgress(fw.control, fw.queues, arguments);
    default:
      return isRetired(code) ? VELQUIN_NOT_SUPPORTED : kNoResultOfItsOwn;
  }
  // clang-format on
}

}  // namespace velquin
