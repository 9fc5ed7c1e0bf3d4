// The faces of an image at its import: the face tags of its XMP first, then
// what the detector finds that no tag covers. The one place the image
// import asks for faces.
#ifndef VELQUIN_IMAGE_EXTRACTOR_FACE_IMPORT_H
#define VELQUIN_IMAGE_EXTRACTOR_FACE_IMPORT_H

#include <cstdint>
#include <optional>
#include <vector>

#include "face_detection/face_box.h"
#include "image_extractor/image_metadata.h"
#include "image_extractor/jpeg_decoder.h"

namespace velquin::image {

// What the framework chose (ImageSetFaceDetection); values as
// VELQUIN_FACES_OFF, VELQUIN_FACES_AT_IMPORT and VELQUIN_FACES_DEFERRED of
// include/velquin.h. Until told, the extractor detects at import.
void setFaceDetection(int32_t mode);
bool detectsAtImport();

// The long side to decode at so that detection has its pixels (0 when the
// import detects nothing); the thumbnail is reduced from the same decode.
int faceDecodeLongSide();

// The rows' faces, boxes in the pixels of the image as shown. `decoded`
// holds the stored pixels (before the orientation), at any reduction.
std::vector<faces::FaceBox> facesAtImport(const std::optional<DecodedImage> &decoded,
                                          const std::optional<ImageMetadata> &metadata, sibling::PixelSize storedSize);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_FACE_IMPORT_H
