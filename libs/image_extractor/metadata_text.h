// Small text conversions for metadata values: trimming, Latin-1 repair,
// EXIF date forms and integers.
#ifndef VELQUIN_IMAGE_EXTRACTOR_METADATA_TEXT_H
#define VELQUIN_IMAGE_EXTRACTOR_METADATA_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin::image {

// The text without surrounding blanks and trailing NULs (EXIF pads with
// both); a text that is not valid UTF-8 is converted from Latin-1, the
// usual charset of old IPTC records. Nothing when empty.
std::optional<std::string> cleanText(std::string_view text);

// EXIF's "YYYY:MM:DD HH:MM:SS" as "YYYY-MM-DD HH:MM:SS"; other forms as
// they are. Nothing for the all-zero placeholder that cameras without a
// clock write.
std::optional<std::string> normaliseExifDate(const std::string &text);

// A whole decimal number making up the entire text, or nothing.
std::optional<int64_t> parseInteger(const std::string &text);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_METADATA_TEXT_H
