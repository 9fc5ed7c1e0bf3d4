// VelquinAPI's command dispatch: the control effects of the code first, then
// the work of the command.
#ifndef VELQUIN_FRAMEWORK_DISPATCH_H
#define VELQUIN_FRAMEWORK_DISPATCH_H

#include "velquin.h"

namespace velquin {

[[nodiscard]] ResultCode dispatchCommand(int32_t code, CommandArguments *arguments);

}  // namespace velquin

#endif  // VELQUIN_FRAMEWORK_DISPATCH_H
