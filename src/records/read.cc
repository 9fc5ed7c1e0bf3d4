#include "records/read.h"

#include "media/classification.h"
#include "quarantine/quarantine.h"
#include "records/media_reads.h"

namespace velquin {
namespace {

// Selectors 50 and 60 name an album by its id, which has no media extension.
bool addressesAlbum(ReadSelector selector) { return selector == 50 || selector == 60; }

using MediaRead = ResultCode (*)(MetadataDb &, ReadSelector, const char *, ResultTable *, int32_t *, int32_t *);

MediaRead mediaReadOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO:
    case VELQUIN_KIND_ALBUM: return &readAudioMetadata;
    case VELQUIN_KIND_VIDEO: return &readVideoMetadata;
    case VELQUIN_KIND_IMAGE: return &readImageMetadata;
    case VELQUIN_KIND_TEXT: return &readTextMetadata;
    default: return nullptr;
  }
}

}  // namespace

ResultCode readByPath(MetadataDb &db, ReadSelector selector, const char *path, ResultTable *table, int32_t *rows,
                      int32_t *columns) {
  // The quarantine list is no table of the host's: "" lists every file.
  if (selector == VELQUIN_READ_QUARANTINE) return readQuarantine(path, table, rows, columns);
  MediaKind kind = classifyPath(path);
  if ((kind < 1 || kind > 7) && !addressesAlbum(selector)) return VELQUIN_NOT_SUPPORTED;
  // Selector 70 gets no override: its audio id must classify as audio.
  if (addressesAlbum(selector)) kind = VELQUIN_KIND_ALBUM;
  return readMetadata(db, kind, selector, path, table, rows, columns);
}

ResultCode readMetadata(MetadataDb &db, MediaKind kind, ReadSelector selector, const char *path, ResultTable *table,
                        int32_t *rows, int32_t *columns) {
  if (kind < 1 || kind > 7 || selector < 0 || path == nullptr || table == nullptr || rows == nullptr ||
      columns == nullptr) {
    return VELQUIN_MISSING_ARGUMENT;
  }
  MediaRead read = mediaReadOf(kind);
  if (read == nullptr) return VELQUIN_NOT_SUPPORTED;  // kinds 3 and 7 have no tables of their own
  return read(db, selector, path, table, rows, columns);
}

}  // namespace velquin
