#include "framework/dispatch.h"

#include "analysis/control.h"
#include "extractors/argument_vector.h"
#include "analysis/pending_analysis.h"
#include "framework/lifecycle.h"
#include "framework/runtime.h"
#include "import/batch_import.h"
#include "import/import_command.h"
#include "import/split_siblings.h"
#include "store/busy_wait.h"
#include "import/quarantine.h"
#include "store/deletion.h"
#include "store/sqlite_failures.h"
#include "store/sweep.h"

namespace velquin {
namespace {

// Command 19: slot 0 of the vector holds the wait in milliseconds.
ResultCode setWriteLockWait(CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  int32_t milliseconds = argumentCount(arguments);
  if (milliseconds < 0) return VELQUIN_NO_TARGET;
  writeLockWaitMs() = milliseconds;
  return VELQUIN_OK;
}

// Command 20, with everything the batch works with.
ResultCode importBatch(CommandArguments *arguments) {
  Runtime &rt = runtime();
  BatchEnvironment environment{database(), *rt.control, *rt.queues, *rt.core,
                               rt.quarantine.load(std::memory_order_acquire), loadedSplitSiblings(),
                               rt.callback.load(), rt.core->importThreads};
  return batchImportCommand(arguments, environment);
}

}  // namespace

ResultCode dispatchCommand(int32_t code, CommandArguments *arguments) {
  if (!frameworkInitialised()) return 2;
  // From any thread while command 20 runs: it touches nothing but the
  // batch's flag.
  if (code == VELQUIN_CMD_CANCEL_BATCH) return cancelBatchImport();
  ResultCode transaction = applyControlCommand(code);
  switch (code) {
    case VELQUIN_CMD_IMPORT:
    case VELQUIN_CMD_IMPORT_IN_TRANSACTION:
      return importCommand(arguments, transaction);
    case VELQUIN_CMD_DELETE:
      return deleteCommand(arguments);
    case VELQUIN_CMD_SWEEP:
      return sweepLibrary();
    case VELQUIN_CMD_SWEEP_DROP_OFFLINE:
      return sweepLibrary(SweepMode::DropOffline);
    case VELQUIN_CMD_SWEEP_DRY_RUN:
      return sweepLibrary(SweepMode::DryRun);
    case VELQUIN_CMD_CLEAR:
      return clearLibrary(database());
    case VELQUIN_CMD_LIFT_QUARANTINE:
      return liftQuarantineCommand(arguments);
    case VELQUIN_CMD_QUEUE_MISSING_ANALYSIS:
      return queueMissingAnalysis();
    case VELQUIN_CMD_PENDING_ANALYSIS:
      return reportPendingAnalysis(arguments);
    case 2:
    case 3:
      return 12;
    case VELQUIN_CMD_COMMIT:
    case VELQUIN_CMD_COMMIT_TRANSACTION:
      // 2 as ever when the commit went through (or nothing was open); a
      // lost or failed commit must not look like that.
      return transaction == 0 ? 2 : VELQUIN_DB_FAILURE;
    case VELQUIN_CMD_TERMINATE: {
      Runtime &rt = runtime();
      destroyFramework(rt.core);  // termination was requested by the control effect
      rt.core = nullptr;
      return 0;
    }
    case VELQUIN_CMD_LAST_SQLITE_ERROR:
      return lastMainConnectionFailure();
    case VELQUIN_CMD_SET_LOCK_WAIT:
      return setWriteLockWait(arguments);
    case VELQUIN_CMD_IMPORT_BATCH:
      return importBatch(arguments);
    default:  // 6, 8 and every code outside 0 to 11 not listed above
      return 2;
  }
}

}  // namespace velquin
