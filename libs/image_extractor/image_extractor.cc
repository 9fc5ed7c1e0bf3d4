// Placeholder until the Exiv2 reader lands: imports nothing.
#include "extractors/sibling_entry_points.h"

extern "C" VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *, sqlite3 *, const char *) { return 7; }
