// The import of one text document (office document, PDF, plain text): its
// Texts row, with the media type that libmagic finds in the content.
//
// Results:
//   0   imported.
//   20  imported with a shortfall: libmagic could not be set up or could
//       not type the file; fileMediaType is NULL.
//   11  no text document path in the argument vector, no connection, or
//       memory is short. Nothing was written.
//   15  the row could not be written; nothing was kept.
//   21  the file cannot be read, or is no regular file (a FIFO, socket or
//       device is never opened so that it could block). Nothing was
//       written.
//
// Time budget: libmagic reads a bounded start of the file (about a
// megabyte) and types it without further input, so one import stays far
// below kImportBudget (sibling_support/time_budget.h, 10 s) without a clock.
#ifndef VELQUIN_TEXT_EXTRACTOR_TEXT_IMPORT_H
#define VELQUIN_TEXT_EXTRACTOR_TEXT_IMPORT_H

#include <sqlite3.h>

#include <cstdint>

#include "velquin.h"

namespace velquin::text {

inline constexpr int32_t kTextNotReadable = 21;

int32_t importText(CommandArguments *arguments, sqlite3 *db);

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_TEXT_IMPORT_H
