// The text document extractor's entry point (see text_import.h).
#include "extractors/sibling_entry_points.h"
#include "text_extractor/text_import.h"

extern "C" VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *arguments, sqlite3 *db) {
  // Nothing may cross the C boundary; the only exception the import can
  // meet is a failed allocation.
  try {
    return velquin::text::importText(arguments, db);
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}
