// Reading the host's CommandArguments vector: slot 0 holds the path count as
// a pointer-sized integer, slots 1..count the UTF-8 paths. Shared by the
// framework and the sibling libraries so both read it the same way.
#ifndef VELQUIN_EXTRACTORS_ARGUMENT_VECTOR_H
#define VELQUIN_EXTRACTORS_ARGUMENT_VECTOR_H

#include <cstdint>
#include <cstring>

#include "velquin.h"

namespace velquin {

// The count as the signed 32-bit number the host stored; 0 for a null vector.
inline int32_t argumentCount(CommandArguments *arguments) {
  if (arguments == nullptr) return 0;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(arguments[0]));
}

// Path number `index` (1-based), or null. The caller keeps index within the
// count: slots past it may not exist.
inline const char *argumentPath(CommandArguments *arguments, int32_t index) {
  if (arguments == nullptr || index < 1) return nullptr;
  return static_cast<const char *>(arguments[index]);
}

// The first slot (1-based) that holds exactly `path`, or 0 when none does.
inline int32_t slotOfPath(CommandArguments *arguments, const char *path) {
  int32_t count = argumentCount(arguments);
  for (int32_t i = 1; i <= count; ++i) {
    const char *held = argumentPath(arguments, i);
    if (held != nullptr && std::strcmp(held, path) == 0) return i;
  }
  return 0;
}

}  // namespace velquin

#endif  // VELQUIN_EXTRACTORS_ARGUMENT_VECTOR_H
