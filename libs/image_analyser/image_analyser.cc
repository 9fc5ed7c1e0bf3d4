// Placeholder until colour and composition land: analyses nothing.
#include "extractors/sibling_entry_points.h"

extern "C" VELQUIN_SIBLING_API int32_t QelImageExtractor(const char *, int32_t *, int32_t *, int32_t *, int32_t *) {
  return 1;
}
