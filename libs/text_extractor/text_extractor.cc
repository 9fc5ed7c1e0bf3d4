// The text document extractor's entry points (see text_import.h).
#include "extractors/sibling_entry_points.h"
#include "media/classification.h"
#include "text_extractor/text_import.h"

// Nothing may cross the C boundary; the only exception the import can meet
// is a failed allocation.
extern "C" {

// The text extractor makes no files: the thumbnail directory is not read.
VELQUIN_SIBLING_API int32_t TextImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db, const char *) {
  try {
    return velquin::text::importText(arguments, db, chosenSlot);
  } catch (...) {
    return VELQUIN_MISSING_ARGUMENT;
  }
}

VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *arguments, sqlite3 *db) {
  return TextImportAt(arguments, 0, db, nullptr);
}

VELQUIN_SIBLING_API int32_t TextImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *,
                                             VelquinImportRecord **record) {
  return velquin::sibling::handOutRecord<velquin::text::TextRecord>(
      record, VELQUIN_MISSING_ARGUMENT, [&](std::unique_ptr<velquin::text::TextRecord> &read) {
        return velquin::text::readText(arguments, read, chosenSlot);
      });
}

VELQUIN_SIBLING_API int32_t TextImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                           VelquinImportRecord **record) {
  return TextImportReadAt(arguments, 0, thumbnailDir, record);
}

VELQUIN_SIBLING_API int32_t TextImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  return velquin::sibling::writeHandedRecord<velquin::text::TextRecord>(
      record, db, VELQUIN_KIND_TEXT, VELQUIN_MISSING_ARGUMENT,
      [&](velquin::text::TextRecord &owned) { return velquin::text::writeText(owned, db); });
}

// The lists the framework's selection uses, so that this extractor picks
// the same path from the vector (and reads the extended formats at level 2).
VELQUIN_SIBLING_API void TextImportFormatLists(int32_t level) {
  velquin::setSiblingFormatLists(velquin::formatListsOfLevel(level));
}

}  // extern "C"
