#include "framework/dispatch.h"

#include "analysis/control.h"
#include "analysis/pending_analysis.h"
#include "framework/lifecycle.h"
#include "framework/runtime.h"
#include "import/import_command.h"
#include "store/deletion.h"
#include "store/sweep.h"

namespace velquin {

ResultCode dispatchCommand(int32_t code, CommandArguments *arguments) {
  if (!frameworkInitialised()) return 2;
  applyControlCommand(code);
  switch (code) {
    case VELQUIN_CMD_IMPORT:
    case VELQUIN_CMD_IMPORT_IN_TRANSACTION:
      return importCommand(arguments);
    case VELQUIN_CMD_DELETE:
      return deleteCommand(arguments);
    case VELQUIN_CMD_SWEEP:
      return sweepLibrary();
    case VELQUIN_CMD_CLEAR:
      return clearLibrary(database());
    case VELQUIN_CMD_QUEUE_MISSING_ANALYSIS:
      return queueMissingAnalysis();
    case VELQUIN_CMD_PENDING_ANALYSIS:
      return reportPendingAnalysis(arguments);
    case 2:
    case 3:
      return 12;
    case VELQUIN_CMD_TERMINATE: {
      Runtime &rt = runtime();
      destroyFramework(rt.core);  // termination was requested by the control effect
      rt.core = nullptr;
      return 0;
    }
    default:  // 1, 6, 8, 10 and every code outside 0 to 11
      return 2;
  }
}

}  // namespace velquin
