// Feeds each input to the video import as a file of its own, with a fresh
// in-memory database holding the real schema. Pictures written for an input
// are removed before the next.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavutil/log.h>
}

#include "support/import_case.h"
#include "video_extractor/video_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  av_log_set_level(AV_LOG_QUIET);
  velquin::fuzz::ImportCase input(data, size, ".mp4");
  if (!input.written()) return 0;
  int32_t result = velquin::video::importVideo(input.slots(), input.db(), input.thumbnails());
  if (result != 0 && result != 20 && result != 21) std::abort();  // a readable file or a refusal, nothing else
  std::error_code ignored;
  std::filesystem::remove(input.path() + ".mta", ignored);
  return 0;
}
