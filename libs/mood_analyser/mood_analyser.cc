// Placeholder until the mood features land: every track is unanalysable.
#include "extractors/sibling_entry_points.h"

extern "C" VELQUIN_SIBLING_API int32_t QelMoodExtractor(const char *, int32_t *mood) {
  if (mood) *mood = 0;
  return 1;
}
