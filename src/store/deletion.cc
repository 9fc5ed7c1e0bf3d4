// Placeholder: replaced by the deletion implementation.
#include "store/deletion.h"

namespace velquin {
ResultCode deleteCommand(CommandArguments *) { return 12; }
ResultCode deleteFileMetadata(const char *, MediaKind, MetadataDb &) { return 12; }
void dropOrphanAlbum(const char *, MetadataDb &) {}
ResultCode clearLibrary(MetadataDb &) { return 0; }
}  // namespace velquin
