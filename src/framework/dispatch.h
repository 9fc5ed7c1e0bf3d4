// VelquinAPI's commands: the one place where a command code is handled, from
// the writer's flags it sets to the work it does.
#ifndef VELQUIN_FRAMEWORK_DISPATCH_H
#define VELQUIN_FRAMEWORK_DISPATCH_H

#include "velquin.h"

namespace velquin {

[[nodiscard]] ResultCode dispatchCommand(int32_t code, CommandArguments *arguments);

}  // namespace velquin

#endif  // VELQUIN_FRAMEWORK_DISPATCH_H
