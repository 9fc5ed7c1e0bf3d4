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

}  // extern "C"
