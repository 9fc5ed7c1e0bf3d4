// The video extractor's entry points. FFmpeg throws nothing, but a memory
// shortage in the import's own containers would: it ends here as a failure,
// the savepoint and any picture files already undone by their owners.
#include "extractors/sibling_entry_points.h"
#include "media/classification.h"
#include "video_extractor/video_import.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" {

// FFmpeg's diagnostics would go to the host's standard error for every
// damaged file; the import's result says what went wrong.
VELQUIN_SIBLING_API int32_t InitVideoExtractor(void) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

VELQUIN_SIBLING_API int32_t TerminateVideoExtractor(void) { return 0; }

VELQUIN_SIBLING_API int32_t VideoImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  try {
    return velquin::video::importVideo(arguments, db, thumbnailDir);
  } catch (...) {
    return velquin::video::kVideoNotReadable;
  }
}

// Reads run on the framework's threads, after InitVideoExtractor: FFmpeg's
// log level is set once there, and each read has contexts of its own.
VELQUIN_SIBLING_API int32_t VideoImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  return velquin::sibling::handOutRecord<velquin::video::VideoRecord>(
      record, velquin::video::kVideoNotReadable, [&](std::unique_ptr<velquin::video::VideoRecord> &read) {
        return velquin::video::readVideo(arguments, thumbnailDir, read);
      });
}

VELQUIN_SIBLING_API int32_t VideoImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  return velquin::sibling::writeHandedRecord<velquin::video::VideoRecord>(
      record, db, VELQUIN_KIND_VIDEO, velquin::video::kVideoNotReadable,
      [&](velquin::video::VideoRecord &owned) { return velquin::video::writeVideo(owned, db); });
}

// The lists the framework's selection uses, so that this extractor picks
// the same path from the vector (and reads the extended formats at level 2).
VELQUIN_SIBLING_API void VideoImportFormatLists(int32_t level) {
  velquin::setSiblingFormatLists(velquin::formatListsOfLevel(level));
}

}  // extern "C"
