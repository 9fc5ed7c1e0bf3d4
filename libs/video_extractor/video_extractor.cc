// The video extractor's entry points. FFmpeg throws nothing, but a memory
// shortage in the import's own containers would: it ends here as a failure,
// the savepoint and any picture files already undone by their owners.
#include "extractors/sibling_entry_points.h"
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
  if (record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  *record = nullptr;
  try {
    std::unique_ptr<velquin::video::VideoRecord> read;
    int32_t result = velquin::video::readVideo(arguments, thumbnailDir, read);
    if (result == VELQUIN_OK) *record = read.release();
    return result;
  } catch (...) {
    return velquin::video::kVideoNotReadable;
  }
}

VELQUIN_SIBLING_API int32_t VideoImportWrite(VelquinImportRecord *record, sqlite3 *db) {
  std::unique_ptr<velquin::video::VideoRecord> owned =
      velquin::sibling::takeRecord<velquin::video::VideoRecord>(record, VELQUIN_KIND_VIDEO);
  if (db == nullptr) return VELQUIN_OK;
  if (!owned) return VELQUIN_MISSING_ARGUMENT;
  try {
    return velquin::video::writeVideo(*owned, db);
  } catch (...) {
    return velquin::video::kVideoNotReadable;
  }
}

}  // extern "C"
