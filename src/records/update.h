// VelquinUpdate: the editable columns of one table from a host's record.
#ifndef VELQUIN_RECORDS_UPDATE_H
#define VELQUIN_RECORDS_UPDATE_H

#include "store/metadata_db.h"
#include "store/writer_gate.h"
#include "velquin.h"

namespace velquin {

// The kind selection of VelquinUpdate (after its entry checks): classifies
// the path, forces the album kind for selectors 51 and 61, then updateMetadata.
[[nodiscard]] ResultCode updateByPath(MetadataDb &db, WriterGate &writer, UpdateSelector selector, const char *path,
                                      const void *record);

[[nodiscard]] ResultCode updateMetadata(MetadataDb &db, WriterGate &writer, MediaKind kind, UpdateSelector selector,
                                        const char *path, const void *record);

}  // namespace velquin

#endif  // VELQUIN_RECORDS_UPDATE_H
