// Ctrl-C ends a long import or wait cleanly: the open batch is committed
// and the framework terminated, instead of the process dying mid-transaction.
#ifndef VELQUIN_TOOL_INTERRUPT_H
#define VELQUIN_TOOL_INTERRUPT_H

namespace velquin::tool {

void installInterruptHandler();
bool interrupted();

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_INTERRUPT_H
