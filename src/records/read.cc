// Placeholder: replaced by the media reads.
#include "records/read.h"

namespace velquin {
ResultCode readByPath(ReadSelector, const char *, ResultTable *, int32_t *, int32_t *) { return 12; }
ResultCode readMetadata(MediaKind, ReadSelector, const char *, ResultTable *, int32_t *, int32_t *) { return 12; }
}  // namespace velquin
