// The three media updates: each one short transaction on the main
// connection that fetches the current row, binds the record over it and
// steps one UPDATE statement.
#ifndef VELQUIN_RECORDS_MEDIA_UPDATES_H
#define VELQUIN_RECORDS_MEDIA_UPDATES_H

#include "store/metadata_db.h"
#include "store/writer_gate.h"
#include "velquin.h"

namespace velquin {

// Each answers 0 once the statement was stepped (selector 41: the step's
// SQLite result), 1 for a selector of another kind, 13 when the fetch found
// no row, 15 when the fetch or the statement failed. Path and record are
// present; the record is of the type the selector names.
//
// "BEGIN;" and "COMMIT;" bracket every call, whatever was open on the
// connection before: a transaction already open there (an import, a writer
// batch, the host's own) is joined and then committed with the update.
[[nodiscard]] ResultCode updateVideoMetadata(MetadataDb &db, WriterGate &writer, UpdateSelector selector,
                                             const char *path, const void *record);
[[nodiscard]] ResultCode updateAudioMetadata(MetadataDb &db, WriterGate &writer, UpdateSelector selector,
                                             const char *path, const void *record);
[[nodiscard]] ResultCode updateImageMetadata(MetadataDb &db, WriterGate &writer, UpdateSelector selector,
                                             const char *path, const void *record);

}  // namespace velquin

#endif  // VELQUIN_RECORDS_MEDIA_UPDATES_H
