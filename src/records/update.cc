#include "records/update.h"

#include "media/classification.h"
#include "records/media_updates.h"

namespace velquin {
namespace {

// Selectors 51 and 61 name an album by its id, which has no media extension.
bool addressesAlbum(UpdateSelector selector) { return selector == 51 || selector == 61; }

using MediaUpdate = ResultCode (*)(MetadataDb &, WriterGate &, UpdateSelector, const char *, const void *);

MediaUpdate mediaUpdateOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO:
    case VELQUIN_KIND_ALBUM: return &updateAudioMetadata;
    case VELQUIN_KIND_VIDEO: return &updateVideoMetadata;
    case VELQUIN_KIND_IMAGE: return &updateImageMetadata;
    default: return nullptr;  // text documents have no editable columns
  }
}

}  // namespace

ResultCode updateByPath(MetadataDb &db, WriterGate &writer, UpdateSelector selector, const char *path,
                        const void *record) {
  MediaKind kind = classifyPath(path);
  if ((kind < 1 || kind > 7) && !addressesAlbum(selector)) return VELQUIN_NOT_SUPPORTED;
  // Selector 71 gets no override: its audio id must classify as audio.
  if (addressesAlbum(selector)) kind = VELQUIN_KIND_ALBUM;
  return updateMetadata(db, writer, kind, selector, path, record);
}

ResultCode updateMetadata(MetadataDb &db, WriterGate &writer, MediaKind kind, UpdateSelector selector, const char *path,
                          const void *record) {
  if (kind < 1 || kind > 7 || path == nullptr || record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  MediaUpdate update = mediaUpdateOf(kind);
  if (update == nullptr) return VELQUIN_NOT_SUPPORTED;
  return update(db, writer, selector, path, record);
}

}  // namespace velquin
