// The mood analyser's entry point: decode an excerpt, measure, classify;
// every way of failing leaves the mood at 0.
#include "extractors/sibling_entry_points.h"
#include "mood_analyser/audio_excerpt.h"
#include "mood_analyser/mood_classes.h"
#include "mood_analyser/mood_features.h"
#include "sibling_support/sibling_paths.h"

namespace {

int32_t analyse(const char *narrowPath, int32_t &mood) {
  // Handed in the ANSI code page on Windows; opened in the siblings' form.
  std::optional<std::string> path = velquin::sibling::openablePathOfNarrow(narrowPath);
  if (!path) return kMoodUnreadable;
  velquin::mood::AudioExcerpt excerpt;
  int32_t decoded = velquin::mood::decodeExcerpt(*path, excerpt);
  if (decoded != kMoodAnalysed) return decoded;
  velquin::mood::MoodFeatures features = velquin::mood::measureFeatures(excerpt);
  if (features.rmsDb < velquin::mood::kSilenceDb) return kMoodSilent;
  mood = velquin::mood::classifyMood(features);
  return kMoodAnalysed;
}

}  // namespace

extern "C" VELQUIN_SIBLING_API int32_t QelMoodExtractor(const char *narrowPath, int32_t *mood) {
  if (mood == nullptr) return kMoodNoArgument;
  // The framework presets 5, a valid class: it must not survive a failure.
  *mood = kMoodNone;
  if (narrowPath == nullptr || *narrowPath == '\0') return kMoodNoArgument;
  int32_t result = kMoodInternalError;
  int32_t found = kMoodNone;
  try {
    result = analyse(narrowPath, found);
  } catch (...) {  // std::bad_alloc from the sample buffer; nothing may cross
    result = kMoodInternalError;
  }
  if (result == kMoodAnalysed) *mood = found;
  return result;
}

// Calls share nothing: several threads may analyse at once.
extern "C" VELQUIN_SIBLING_API int32_t QelMoodExtractorThreadSafe(void) { return 1; }
