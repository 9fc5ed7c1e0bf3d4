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

VELQUIN_SIBLING_API int32_t VideoImportAt(CommandArguments *arguments, int32_t chosenSlot, sqlite3 *db,
                                          const char *thumbnailDir) {
  try {
    return velquin::video::importVideo(arguments, db, thumbnailDir, chosenSlot);
  } catch (...) {
    return velquin::video::kVideoNotReadable;
  }
}

VELQUIN_SIBLING_API int32_t VideoImport(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  return VideoImportAt(arguments, 0, db, thumbnailDir);
}

// Reads run on the framework's threads, after InitVideoExtractor: FFmpeg's
// log level is set once there, and each read has contexts of its own.
VELQUIN_SIBLING_API int32_t VideoImportReadAt(CommandArguments *arguments, int32_t chosenSlot, const char *thumbnailDir,
                                              VelquinImportRecord **record) {
  return velquin::sibling::handOutRecord<velquin::video::VideoRecord>(
      record, velquin::video::kVideoNotReadable, [&](std::unique_ptr<velquin::video::VideoRecord> &read) {
        return velquin::video::readVideo(arguments, thumbnailDir, read, chosenSlot);
      });
}

VELQUIN_SIBLING_API int32_t VideoImportRead(CommandArguments *arguments, const char *thumbnailDir,
                                            VelquinImportRecord **record) {
  return VideoImportReadAt(arguments, 0, thumbnailDir, record);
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
