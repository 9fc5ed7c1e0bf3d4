// Telling the image extractor where faces are detected, through its
// optional entry point ImageSetFaceDetection (looked up by name: a host's
// own build of the extractor without it detects as it always did).
#ifndef VELQUIN_IMPORT_IMAGE_FACE_SETTING_H
#define VELQUIN_IMPORT_IMAGE_FACE_SETTING_H

namespace velquin {

// Hands the extractor faceDetectionInEffect() when that differs from what
// it was last told. On the host's thread, before an import reaches the
// extractor.
void tellImageExtractorFaceDetection();

}  // namespace velquin

#endif  // VELQUIN_IMPORT_IMAGE_FACE_SETTING_H
