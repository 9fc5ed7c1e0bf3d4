// The EXIF, IPTC and XMP facts stored in an Images row, read with Exiv2.
#ifndef VELQUIN_IMAGE_EXTRACTOR_IMAGE_METADATA_H
#define VELQUIN_IMAGE_EXTRACTOR_IMAGE_METADATA_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_extractor/content_type.h"
#include "image_extractor/face_regions.h"
#include "sibling_support/rgb_image.h"

namespace velquin::image {

// Each field is absent when no source of it holds a usable value. Texts are
// UTF-8, trimmed; IPTC texts that are not UTF-8 are taken as Latin-1.
struct ImageMetadata {
  std::optional<std::string> title;        // XMP dc:title, IPTC ObjectName
  std::optional<std::string> date;         // "YYYY-MM-DD HH:MM:SS" when EXIF-formed, else as found
  std::optional<std::string> description;  // EXIF ImageDescription, XMP dc:description, IPTC Caption
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> software;
  std::optional<std::string> artist;     // EXIF Artist, XMP dc:creator, IPTC By-line
  std::optional<std::string> copyright;  // EXIF Copyright, XMP dc:rights, IPTC Copyright
  std::optional<int64_t> orientation;    // 1 to 8
  std::optional<double> gpsLatitude;     // signed decimal degrees: north and east positive
  std::optional<double> gpsLongitude;
  std::optional<std::string> gpsGeodeticSystem;  // EXIF GPSMapDatum
  std::optional<int64_t> isoSpeedRatings;
  std::optional<double> exposureTime;  // seconds
  std::optional<double> fNumber;
  std::optional<int64_t> sceneResult;  // EXIF SceneCaptureType: 0 standard, 1 landscape, 2 portrait, 3 night
  sibling::PixelSize pixelSize;        // Exiv2's reading of the dimensions; 0x0 when unknown
  std::vector<FaceRegion> faceRegions;  // XMP face tags (face_regions.h)
};

// Nothing when Exiv2 cannot read the file's metadata (it is damaged, or not
// of the type given). Never throws; safe on several threads at once.
std::optional<ImageMetadata> readImageMetadata(const std::string &path, ContentType type);

// The same of the extended formats (TIFF, camera RAW, WebP, HEIF and AVIF,
// PSD, JPEG 2000, JPEG XL), whose type Exiv2 tells from the content. With
// `largestJpegPreview`, also the bytes of the largest JPEG preview Exiv2
// finds (of at most kMaxPreviewBytes), left empty when there is none.
inline constexpr uint32_t kMaxPreviewBytes = 64U * 1024 * 1024;
std::optional<ImageMetadata> readExtendedImageMetadata(const std::string &path,
                                                       std::vector<uint8_t> *largestJpegPreview);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_IMAGE_METADATA_H
