#include "import/image_face_setting.h"

#include <atomic>
#include <cstdint>

#include "common/face_detection_setting.h"
#include "common/platform.h"
#include "extractors/sibling_entry_points.h"

namespace velquin {
namespace {

VelquinFaceSettingFunction faceSettingOfExtractor() {
  static const auto found = reinterpret_cast<VelquinFaceSettingFunction>(
      functionBeside(reinterpret_cast<const void *>(&ImageImport), "ImageSetFaceDetection"));
  return found;
}

// The extractor keeps what it was told for the life of the process, as
// this does.
std::atomic<int32_t> lastTold{-1};

}  // namespace

void tellImageExtractorFaceDetection() {
  VelquinFaceSettingFunction tell = faceSettingOfExtractor();
  if (tell == nullptr) return;
  int32_t setting = faceDetectionInEffect();
  if (lastTold.exchange(setting) != setting) tell(setting);
}

}  // namespace velquin
