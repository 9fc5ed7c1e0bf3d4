// Placeholder until the TagLib reader lands: imports nothing.
#include "extractors/sibling_entry_points.h"

namespace {
constexpr int32_t kNotAvailable = 7;
}

extern "C" {
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t TerminateAudioExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *, sqlite3 *, const char *) { return kNotAvailable; }
}
