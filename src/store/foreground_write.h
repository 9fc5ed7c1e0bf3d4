// A write that the host asks for on its own thread (an update, a deletion,
// clearing the library), made one transaction against the result writer,
// which shares the main connection, and against a crash half-way through.
#ifndef VELQUIN_STORE_FOREGROUND_WRITE_H
#define VELQUIN_STORE_FOREGROUND_WRITE_H

#include <functional>

#include "store/metadata_db.h"
#include "store/writer_gate.h"
#include "velquin.h"

namespace velquin {

// `write` gets whether the transaction is its own (and so whether it may roll
// it back). A transaction already open on the main connection (an import's,
// a writer batch) is joined and committed with the write; otherwise one is
// begun with the write lock taken at once. The writer is held back
// meanwhile. Answers what `write` answered, or VELQUIN_DB_FAILURE when the
// transaction could not begin, SQLite rolled it back under the write, or its
// COMMIT failed: nothing of the write is stored then.
[[nodiscard]] ResultCode runForegroundWrite(MetadataDb &db, WriterGate &writer,
                                            const std::function<ResultCode(bool ownTransaction)> &write);

// As runForegroundWrite, except inside the host's transaction
// (VELQUIN_CMD_IMPORT_IN_TRANSACTION): there the write is part of it, and
// the host commits it with the rest of its batch; once that transaction is
// lost the write does not run and answers VELQUIN_DB_FAILURE.
[[nodiscard]] ResultCode runForegroundWriteOutsideHostBatch(MetadataDb &db, WriterGate &writer,
                                                            const std::function<ResultCode()> &write);

}  // namespace velquin

#endif  // VELQUIN_STORE_FOREGROUND_WRITE_H
