// The text document extractor's entry points (see text_import.h).
#include "extractors/sibling_entry_points.h"
#include "text_extractor/text_import.h"

// Nothing may cross the C boundary; the only exception the import can meet
// is a failed allocation.
extern "C" {

VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *arguments, sqlite3 *db) {
  try {
    return velquin::text::importText(arguments, db);
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

VELQUIN_SIBLING_API int32_t TextImportRead(CommandArguments *arguments, const char *, VelquinImportRecord **record) {
  if (record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  *record = nullptr;
  try {
    std::unique_ptr<velquin::text::TextRecord> read;
    int32_t result = velquin::text::readText(arguments, read);
    if (result == VELQUIN_OK) *record = read.release();
    return result;
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

VELQUIN_SIBLING_API int32_t TextImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  std::unique_ptr<velquin::text::TextRecord> owned =
      velquin::sibling::takeRecord<velquin::text::TextRecord>(record, VELQUIN_KIND_TEXT);
  if (db == nullptr) return VELQUIN_OK;
  if (!owned) return VELQUIN_MISSING_ARGUMENT;
  try {
    return velquin::text::writeText(*owned, db);
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

}  // extern "C"
