// Commands 0 and 9: import one file of the host's argument vector.
#ifndef VELQUIN_IMPORT_IMPORT_COMMAND_H
#define VELQUIN_IMPORT_IMPORT_COMMAND_H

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

ResultCode importCommand(CommandArguments *arguments);
int32_t selectImportPath(FrameworkCore &core, CommandArguments *arguments);
bool anyArgumentContains(CommandArguments *arguments, std::string_view text);

}  // namespace velquin

#endif  // VELQUIN_IMPORT_IMPORT_COMMAND_H
