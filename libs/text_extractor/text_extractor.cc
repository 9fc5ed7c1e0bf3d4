// Placeholder until the libmagic reader lands: imports nothing.
#include "extractors/sibling_entry_points.h"

extern "C" VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *, sqlite3 *) { return 7; }
