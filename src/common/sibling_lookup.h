// Optional entry points of the sibling libraries, found by name beside an
// entry point the framework links, so that a host's own build of a sibling
// without them keeps working.
#ifndef VELQUIN_COMMON_SIBLING_LOOKUP_H
#define VELQUIN_COMMON_SIBLING_LOOKUP_H

namespace velquin {

using AnyFunction = void (*)();

// The function named `name` in the library that holds `anchor`, or null.
// Never loads anything: the library is already loaded, since `anchor` lies
// in it.
AnyFunction functionBeside(const void *anchor, const char *name);

}  // namespace velquin

#endif  // VELQUIN_COMMON_SIBLING_LOOKUP_H
