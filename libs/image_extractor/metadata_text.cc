/*
 * Turns raw metadata values into text, dates and integers fit to store, giving nothing when no
 * usable value is left. The functions share no state, and cleanText decides the charset by testing
 * for UTF-8 first, since every byte string would pass as Latin-1.
 */
#include "image_extractor/metadata_text.h"

#include <cctype>
#include <charconv>

namespace velquin::image {
namespace {

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 0xC3 starts two bytes, 0xE2 three; a
    // stray continuation byte such as 0xA9 gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // Leads 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids. The length
    // check keeps the loop below inside the text.
    if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // The top two bits go into the lead and the low six into the continuation: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

bool isBlank(char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); }

}  // namespace

std::optional<std::string> cleanText(std::string_view text) {
  // A NUL is where a C-string field ended; what follows is padding.
  if (auto end = text.find('\0'); end != std::string_view::npos) text = text.substr(0, end);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  return isValidUtf8(text) ? std::string(text) : latin1ToUtf8(text);
}

std::optional<std::string> normaliseExifDate(const std::string &text) {
  static constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
  // Checking the length first keeps text[i] within bounds in the loop.
  bool exifShaped = text.size() >= kShape.size();
  for (std::size_t i = 0; exifShaped && i < kShape.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    exifShaped = kShape[i] == 'd' ? digit : text[i] == kShape[i];
  }
  if (!exifShaped) return text;
  if (text.compare(0, 10, "0000:00:00") == 0) return std::nullopt;
  // Anything after the 19 matched characters, such as fractions of a second, is dropped.
  std::string out = text.substr(0, kShape.size());
  out[4] = '-';
  out[7] = '-';
  return out;
}

std::optional<int64_t> parseInteger(const std::string &text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to reach the end refuses "12abc"; empty text, a leading blank or plus
  // sign, and values beyond 64 bits fail too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace velquin::image
