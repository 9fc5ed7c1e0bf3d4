#include <exception>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "image_analyser/decoders.h"
#include "sibling_support/decode_limits.h"
#include "sibling_support/jpeg_decoder.h"
#include "sibling_support/time_budget.h"

namespace velquin::image_analysis {
namespace {

// Exif.Image.Orientation of the picture's Exif data; 1 when absent, out of
// range or unreadable. Only the Exif block is parsed: XMP would bring in
// Exiv2's XMP toolkit, which initialises itself on first use without a lock,
// and the analyser runs on several threads at once.
int orientationOf(const std::vector<uint8_t> &exif) {
  if (exif.empty()) return 1;
  // Damage is answered, not printed about: the host's output is the
  // framework's log.
  static std::once_flag muted;
  std::call_once(muted, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, exif.data(), static_cast<uint32_t>(exif.size()));
    auto datum = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (datum == data.end() || datum->count() == 0) return 1;
    long value = datum->toLong(0);
    if (!datum->value().ok() || value < 1 || value > 8) return 1;
    return static_cast<int>(value);
  } catch (const std::exception &) {
    return 1;
  }
}

}  // namespace

std::optional<StoredPicture> decodeJpeg(const sibling::RegularFile &file, int minLongSide) {
  // The measures want the whole picture from libjpeg or none: a file it
  // fails on goes to FFmpeg instead.
  sibling::JpegReading reading;
  reading.minLongSide = minLongSide;
  reading.scales = sibling::JpegScales::Halves;
  reading.fastIdct = true;
  reading.convertCmyk = false;
  reading.keepRecoveredRows = false;
  reading.keepExif = true;
  reading.maxPixels = sibling::kMaxScaledJpegPixels;
  std::optional<sibling::DecodedJpeg> decoded =
      sibling::decodeJpeg(file, reading, sibling::Deadline(sibling::kImageAnalysisBudget));
  if (!decoded || decoded->pixels.empty()) return std::nullopt;
  return StoredPicture{std::move(decoded->pixels), orientationOf(decoded->exif), decoded->fullSize};
}

}  // namespace velquin::image_analysis
