// Where faces are detected (VELQUIN_FACES_* of include/velquin.h): the
// configuration's choice ("FACE_DETECTION=") combined with the contract
// level. Like the level it is one fact of the process, read by the import
// (which tells the image extractor) and by the image worker.
#ifndef VELQUIN_COMMON_FACE_DETECTION_SETTING_H
#define VELQUIN_COMMON_FACE_DETECTION_SETTING_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace velquin {

// The configuration's value: "import", "deferred" or "off" (letter case and
// blanks around it ignored); nothing for anything else.
std::optional<int32_t> parseFaceDetectionSetting(std::string_view text);

// Set at every start of the framework; nothing when the key is absent.
void setConfiguredFaceDetection(std::optional<int32_t> setting);

// Level 1: at import unless configured off (deferral needs the extended
// result writer). Level 2: as configured, deferred by default.
int32_t faceDetectionInEffect();

}  // namespace velquin

#endif  // VELQUIN_COMMON_FACE_DETECTION_SETTING_H
