// Placeholder until scene detection lands: analyses nothing.
#include "extractors/sibling_entry_points.h"

extern "C" {
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractor(const char16_t *) { return 1; }
VELQUIN_SIBLING_API int32_t QelAutoChapterTerminate(void) { return 0; }
}
