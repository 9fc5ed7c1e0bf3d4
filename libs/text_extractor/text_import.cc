#include "text_extractor/text_import.h"

#include "sibling_support/file_record.h"
#include "sibling_support/media_id.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/savepoint.h"
#include "sibling_support/statement_binder.h"
#include "text_extractor/media_type.h"

namespace velquin::text {

int32_t readText(CommandArguments *arguments, std::unique_ptr<TextRecord> &record, int32_t chosenSlot) {
  const char *path = sibling::pathToImport(arguments, chosenSlot, VELQUIN_KIND_TEXT);
  if (path == nullptr) return VELQUIN_MISSING_ARGUMENT;
  std::optional<sibling::FileRecord> file = sibling::fileRecordOf(path);
  if (!file) return kTextNotReadable;
  std::optional<sibling::RegularFile> regular = sibling::RegularFile::open(path);
  if (!regular) return kTextNotReadable;
  auto read = std::make_unique<TextRecord>();
  read->file = std::move(*file);
  read->mediaType = contentMediaTypeOf(*regular);
  record = std::move(read);
  return VELQUIN_OK;
}

int32_t writeText(const TextRecord &record, sqlite3 *db) {
  if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  sibling::Savepoint savepoint(db, "velquin_text_import");
  if (!savepoint.opened()) return VELQUIN_DB_FAILURE;
  sibling::StatementBinder insert(db,
                                  "INSERT INTO Texts (id, fileName, filePath, fileSize, fileMediaType, "
                                  "modificationDate) VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
  const sibling::FileRecord &file = record.file;
  bool written = insert.text(1, sibling::newMediaId())
                     .text(2, file.fileName)
                     .text(3, file.filePath)
                     .text(4, file.fileSize)
                     .text(5, record.mediaType)
                     .text(6, file.modificationDate)
                     .run();
  if (!written || !savepoint.commit()) return VELQUIN_DB_FAILURE;
  return record.mediaType ? VELQUIN_OK : VELQUIN_IMPORTED_PARTLY;
}

int32_t importText(CommandArguments *arguments, sqlite3 *db, int32_t chosenSlot) {
  if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  std::unique_ptr<TextRecord> record;
  int32_t result = readText(arguments, record, chosenSlot);
  if (result != VELQUIN_OK) return result;
  return writeText(*record, db);
}

}  // namespace velquin::text
