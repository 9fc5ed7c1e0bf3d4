// The import of one text document (office document, PDF, plain text): its
// Texts row, with the media type that libmagic finds in the content.
//
// Results:
//   0   imported.
//   20  imported with a shortfall: libmagic could not be set up or could
//       not type the file; fileMediaType is NULL. At level 2 also: an EPUB
//       or OpenDocument file whose zip is damaged or past the readers'
//       bounds (document_facts.h); its Texts row is stored, without facts.
//   11  no text document path in the argument vector, no connection, or
//       memory is short. Nothing was written.
//   15  the row could not be written; nothing was kept.
//   21  the file cannot be read, or is no regular file (a FIFO, socket or
//       device is never opened so that it could block). Nothing was
//       written.
//
// At level 2 (the extended format lists) the title and author of an HTML,
// EPUB, OpenDocument or e-mail document go with the row, into the
// framework's state: velquin_state.DocumentFacts (mediaId, title, author),
// when the connection has that table attached; without it the row alone is
// stored. At level 1 nothing of the document is read but its type.
//
// Time budget: libmagic reads a bounded start of the file (about a
// megabyte) and types it without further input, so one import stays far
// below kImportBudget (sibling_support/time_budget.h, 10 s) without a clock;
// the facts' readers are bounded in bytes and held to that budget.
#ifndef VELQUIN_TEXT_EXTRACTOR_TEXT_IMPORT_H
#define VELQUIN_TEXT_EXTRACTOR_TEXT_IMPORT_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sibling_support/file_record.h"
#include "sibling_support/import_record.h"
#include "text_extractor/document_facts.h"
#include "velquin.h"

namespace velquin::text {

inline constexpr int32_t kTextNotReadable = 21;

// What the read half learns of one document; the write half stores it.
struct TextRecord : VelquinImportRecord {
  TextRecord() : VelquinImportRecord(VELQUIN_KIND_TEXT) {}
  sibling::FileRecord file;
  std::optional<std::string> mediaType;
  DocumentFacts facts;        // level 2 only
  bool factsRefused = false;  // a document whose facts a bound refused
};

// The import: readText, then writeText.
int32_t importText(CommandArguments *arguments, sqlite3 *db, int32_t chosenSlot = 0);
// Touches no connection; safe on any thread. 0 and the record, or the
// import's failure (11, 21).
int32_t readText(CommandArguments *arguments, std::unique_ptr<TextRecord> &record, int32_t chosenSlot = 0);
// The row through `db` (0, 20 or 15, as the import answers).
int32_t writeText(const TextRecord &record, sqlite3 *db);

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_TEXT_IMPORT_H
