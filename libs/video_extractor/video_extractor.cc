// Placeholder until the FFmpeg reader lands: imports nothing.
#include "extractors/sibling_entry_points.h"

namespace {
constexpr int32_t kNotAvailable = 7;
}

extern "C" {
VELQUIN_SIBLING_API int32_t InitVideoExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t TerminateVideoExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t VideoImport(CommandArguments *, sqlite3 *, const char *) { return kNotAvailable; }
}
