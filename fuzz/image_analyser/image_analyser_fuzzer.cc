// Feeds each input to the image analyser as a file of its own, named like a
// JPEG so that both decoders get their turn: libjpeg for what starts like
// one, FFmpeg for the rest and for what libjpeg refuses.
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#include "extractors/sibling_entry_points.h"
#include "image_analyser/image_values.h"
#include "support/import_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  av_log_set_level(AV_LOG_QUIET);
  velquin::fuzz::ImportCase input(data, size, ".jpg");
  if (!input.written()) return 0;
  int32_t values[4] = {-1, -1, -1, -1};
  int32_t result = QelImageExtractor(input.path().c_str(), &values[0], &values[1], &values[2], &values[3]);
  // Analysed or not decodable; the file is regular, so never unreadable,
  // and nothing may run out of memory.
  if (result != kImageAnalysed && result != kImageNotDecodable) std::abort();
  if (result == kImageAnalysed) {
    bool inRange = values[0] >= 0 && values[0] <= 100 && values[1] >= 0 && values[1] <= 100 &&
                   values[2] >= kColourBlack && values[2] <= kColourBrown && values[3] >= kCompositionCentred &&
                   values[3] <= kCompositionUniform;
    if (!inRange) std::abort();
  }
  return 0;
}
