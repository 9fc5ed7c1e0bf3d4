// Placeholder: replaced by the media updates.
#include "records/update.h"

namespace velquin {
ResultCode updateByPath(UpdateSelector, const char *, const void *) { return 12; }
ResultCode updateMetadata(MediaKind, UpdateSelector, const char *, const void *) { return 12; }
}  // namespace velquin
