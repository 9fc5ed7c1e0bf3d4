/*
 * Wide paths go through the platform layer's conversion; narrow ones are copied byte for byte,
 * with no encoding check.
 */
#include "sibling_support/sibling_paths.h"

#include "common/platform.h"

namespace velquin::sibling {

std::optional<std::string> openablePathOfWide(const char16_t *wide) { return narrowPathOfWide(wide); }

std::optional<std::string> openablePathOfNarrow(const char *narrow) {
  if (narrow == nullptr) return std::nullopt;
  return std::string(narrow);
}

}  // namespace velquin::sibling
