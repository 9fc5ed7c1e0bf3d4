/*
 * Imports one text document in two halves, so that the reading needs no database connection.
 * readText gathers the file's data, its media type and, with the extended lists, its title and
 * author into a TextRecord. writeText stores that record as a Texts row inside a savepoint, with
 * the facts beside it under the same new id. importText runs both in turn and stops at the first
 * failure.
 */
#include "text_extractor/text_import.h"

#include "media/classification.h"
#include "sibling_support/file_record.h"
#include "sibling_support/media_id.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/savepoint.h"
#include "sibling_support/statement_binder.h"
#include "sibling_support/time_budget.h"
#include "text_extractor/media_type.h"

namespace velquin::text {
namespace {

// Into the framework's state, in the import's own transaction. A connection
// without the state attached (a read-only library folder, a host's own
// connection) has no such table: the statement is not prepared and the row
// alone is stored, as a failed write of the state leaves it.
void writeFacts(sqlite3 *db, const std::string &id, const DocumentFacts &facts) {
  sibling::StatementBinder insert(
      db, "INSERT OR REPLACE INTO velquin_state.DocumentFacts (mediaId, title, author) VALUES (?1, ?2, ?3);");
  // An unprepared statement is no failure of the import, and the result of run is dropped for the
  // same reason: the Texts row must not depend on the facts.
  if (!insert.prepared()) return;
  (void)insert.text(1, id).text(2, facts.title).text(3, facts.author).run();
}

}  // namespace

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
  // With other lists the facts stay empty and factsRefused stays false, so the media type alone
  // decides between a full and a partial import.
  if (activeFormatLists() == FormatLists::Extended) {
    sibling::Deadline deadline(sibling::kImportBudget);
    FactsReading facts = readDocumentFacts(*regular, path, read->mediaType, deadline);
    read->factsRefused = facts.outcome == FactsOutcome::kRefused;
    read->facts = std::move(facts.facts);
  }
  // The caller's record is set only here, so a failed read leaves it as it was. A missing media
  // type or refused facts still count as a successful read; writeText reports them.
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
  std::string id = sibling::newMediaId();
  bool written = insert.text(1, id)
                     .text(2, file.fileName)
                     .text(3, file.filePath)
                     .text(4, file.fileSize)
                     .text(5, record.mediaType)
                     .text(6, file.modificationDate)
                     .run();
  // Returning here skips the commit, so the savepoint is never kept.
  if (!written) return VELQUIN_DB_FAILURE;
  // This must come after the row's insert and before the commit, so that the facts belong to the
  // same savepoint as the row they name.
  if (record.facts.any()) writeFacts(db, id, record.facts);
  if (!savepoint.commit()) return VELQUIN_DB_FAILURE;
  // The row is already committed here: a partial result means stored with a shortfall, so callers
  // must not treat it as a failed write.
  return record.mediaType && !record.factsRefused ? VELQUIN_OK : VELQUIN_IMPORTED_PARTLY;
}

int32_t importText(CommandArguments *arguments, sqlite3 *db, int32_t chosenSlot) {
  // Checked before reading, so that no file is opened for a row that could not be stored.
  if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  std::unique_ptr<TextRecord> record;
  int32_t result = readText(arguments, record, chosenSlot);
  if (result != VELQUIN_OK) return result;
  return writeText(*record, db);
}

}  // namespace velquin::text
