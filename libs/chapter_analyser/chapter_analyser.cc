// The chapter analyser's entry points: convert the path, scan, plan, write.
#include "chapter_analyser/chapter_analysis.h"
#include "chapter_analyser/chapter_plan.h"
#include "chapter_analyser/scene_scan.h"
#include "common/file_helpers.h"
#include "common/platform.h"
#include "extractors/sibling_entry_points.h"
#include "sibling_support/chapter_sidecar.h"
#include "sibling_support/sibling_paths.h"

namespace {

// `sidecarAt`: where the sidecar goes; null for beside the video.
int32_t analyse(const char16_t *utf16Path, const char *sidecarAt) {
  if (utf16Path == nullptr) return kChapterNoPath;
  // The form the siblings open files with: UTF-8 (the narrow form on Linux).
  std::optional<std::string> path = velquin::sibling::openablePathOfWide(utf16Path);
  if (!path || path->empty()) return kChapterNoPath;
  // Known before the scan, which may take minutes: the result could not be
  // written over another program's file anyway.
  std::string sidecarPath = sidecarAt != nullptr && *sidecarAt != '\0'
                                ? std::string(sidecarAt)
                                : *velquin::sidecarPathOf(path->c_str());  // not empty: checked above
  if (velquin::sibling::sidecarOwnerAt(sidecarPath) == velquin::sibling::SidecarOwner::kForeign)
    return kChapterForeignSidecar;
  velquin::chapters::SceneScan scan;
  int32_t scanned = velquin::chapters::scanScenes(*path, scan);
  if (scanned != kChapterSidecarWritten) return scanned;
  velquin::sibling::ChapterSidecar sidecar = velquin::chapters::planChapters(scan);
  switch (velquin::sibling::writeOwnChapterSidecar(sidecarPath, sidecar)) {
    case velquin::sibling::SidecarWrite::kWritten: return kChapterSidecarWritten;
    case velquin::sibling::SidecarWrite::kForeign: return kChapterForeignSidecar;
    case velquin::sibling::SidecarWrite::kFailed: break;
  }
  return kChapterWriteFailed;
}

}  // namespace

extern "C" {

VELQUIN_SIBLING_API int32_t QelAutoChapterExtractor(const char16_t *utf16Path) {
  try {
    return analyse(utf16Path, nullptr);
  } catch (...) {  // std::bad_alloc from the buffers; nothing may cross
    return kChapterInternalError;
  }
}

VELQUIN_SIBLING_API int32_t QelAutoChapterExtractorTo(const char16_t *utf16Path, const char *utf8SidecarPath) {
  if (utf8SidecarPath == nullptr || *utf8SidecarPath == '\0') return kChapterNoPath;
  try {
    return analyse(utf16Path, utf8SidecarPath);
  } catch (...) {
    return kChapterInternalError;
  }
}

VELQUIN_SIBLING_API int32_t QelAutoChapterTerminate(void) { return 0; }

// Calls share nothing, and each writes the sidecar of its own video:
// several threads may analyse at once.
VELQUIN_SIBLING_API int32_t QelAutoChapterExtractorThreadSafe(void) { return 1; }

}  // extern "C"
