// VelquinRead: one table's rows of a file, an album or an audio id.
#ifndef VELQUIN_RECORDS_READ_H
#define VELQUIN_RECORDS_READ_H

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The kind selection of VelquinRead (after its entry checks): classifies
// the path, forces the album kind for selectors 50 and 60, then readMetadata.
[[nodiscard]] ResultCode readByPath(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table,
                                    int32_t *rows, int32_t *columns);

[[nodiscard]] ResultCode readMetadata(MetadataDb &db, MediaKind kind, ReadSelector selector, const char *path,
                                      ResultTable *table, int32_t *rows, int32_t *columns);

}  // namespace velquin

#endif  // VELQUIN_RECORDS_READ_H
