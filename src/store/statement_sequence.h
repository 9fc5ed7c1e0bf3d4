// The one runner behind every deletion and the clear: statement texts run in
// order on the main connection, each joining a transaction that is already
// open there and committing by itself otherwise.
#ifndef VELQUIN_STORE_STATEMENT_SEQUENCE_H
#define VELQUIN_STORE_STATEMENT_SEQUENCE_H

#include <span>

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// Each text is built with sqlite3_mprintf and `key` (its one "%q" becomes a
// quoted literal). A failure prints the execute-error line and the sequence
// goes on; only the last statement decides the result: 0 done, 11 its text
// could not be built (memory), 15 it failed. A sequence begun inside a
// transaction never goes on in autocommit mode: once SQLite has rolled that
// transaction back under a failed statement, the rest is not run and the
// answer is 15.
[[nodiscard]] ResultCode runKeyedSequence(MetadataDb &db, std::span<const char *const> statements, const char *key);

// The same for fixed texts, which are run as they stand.
[[nodiscard]] ResultCode runFixedSequence(MetadataDb &db, std::span<const char *const> statements);

}  // namespace velquin

#endif  // VELQUIN_STORE_STATEMENT_SEQUENCE_H
