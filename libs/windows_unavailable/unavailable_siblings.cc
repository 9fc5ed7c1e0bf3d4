// The sibling libraries as built for Windows, where their media libraries are
// not available. One source, compiled once per library with its role defined,
// so each DLL exports exactly the entry points of its role.
//
// What each answers:
//   AudioImport, VideoImport, ImageImport, TextImport: 7, "this library is
//     not available here"; nothing is written, and the framework hands the 7
//     to the host as the import's result.
//   QelAutoChapterExtractor, QelImageExtractor: 7; no chapters, no event,
//     nothing stored.
//   QelMoodExtractor: 7, and the mood is set to 0: the framework ignores the
//     return value and would store the preset 5 if it were left alone.
//   Init and Terminate calls: 0, there being nothing to start or end.
#include "extractors/sibling_entry_points.h"

namespace {
constexpr int32_t kUnavailable = 7;
}

extern "C" {

#if defined(UNAVAILABLE_AUDIO_EXTRACTOR)
VELQUIN_SIBLING_API int32_t InitAudioExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t TerminateAudioExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t AudioImport(CommandArguments *, sqlite3 *, const char *) { return kUnavailable; }
#endif

#if defined(UNAVAILABLE_VIDEO_EXTRACTOR)
VELQUIN_SIBLING_API int32_t InitVideoExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t TerminateVideoExtractor(void) { return 0; }
VELQUIN_SIBLING_API int32_t VideoImport(CommandArguments *, sqlite3 *, const char *) { return kUnavailable; }
#endif

#if defined(UNAVAILABLE_IMAGE_EXTRACTOR)
VELQUIN_SIBLING_API int32_t ImageImport(CommandArguments *, sqlite3 *, const char *) { return kUnavailable; }
#endif

#if defined(UNAVAILABLE_TEXT_EXTRACTOR)
VELQUIN_SIBLING_API int32_t TextImport(CommandArguments *, sqlite3 *) { return kUnavailable; }
#endif

#if defined(UNAVAILABLE_CHAPTER_ANALYSER)
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractor(const char16_t *) { return kUnavailable; }
VELQUIN_SIBLING_API int32_t QelAutoChapterTerminate(void) { return 0; }
#endif

#if defined(UNAVAILABLE_MOOD_ANALYSER)
VELQUIN_SIBLING_API int32_t QelMoodExtractor(const char *, int32_t *mood) {
  if (mood != nullptr) *mood = 0;
  return kUnavailable;
}
#endif

#if defined(UNAVAILABLE_IMAGE_ANALYSER)
VELQUIN_SIBLING_API int32_t QelImageExtractor(const char *, int32_t *, int32_t *, int32_t *, int32_t *) {
  return kUnavailable;
}
#endif

}  // extern "C"
