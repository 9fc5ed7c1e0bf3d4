/*
 * Turns bytes in a declared character set into valid UTF-8 and tidies white space in text. utf8Of
 * lowercases the set's name and picks a path by it: a UTF-8 check, a Windows-1252 table, or iconv
 * where the platform has it. What iconv gives goes through the UTF-8 check again, and a set it
 * cannot open falls back to that check alone. No state is kept between calls.
 */
#include "text_extractor/text_charset.h"

#include <array>
#include <cstdint>
#include <optional>

#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#endif

namespace velquin::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Puts six bits in each byte after the first: 0xE9 takes the two-byte branch and gives C3 A9,
// U+FFFD the three-byte one and gives EF BF BD. The code is not checked here, so callers must pass
// no surrogate and nothing above U+10FFFF.
void appendUtf8(std::string &out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0.
std::size_t validSequenceAt(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes, and C0 or C1 could only spell code points below 0x80, so
  // these leads get 0. F5 and above get 4 here and are turned away by the next test, which must
  // come before the loop so that no byte past the end is read.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;
  // ED A0 80 would decode to 0xD800, the first surrogate.
  if (lead == 0xED && second >= 0xA0) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second >= 0x90) return 0;
  return length;
}

std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = validSequenceAt(bytes, at);
    if (length == 0) {
      appendUtf8(out, kReplacement);
      // Only one byte is skipped, so a good character right after a broken sequence survives: 41
      // E2 82 42 gives A, two replacements and B.
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

// Windows-1252's characters at 0x80 to 0x9F (0 where it has none).
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string singleByte(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    char32_t code = byte;
    // Outside this range the byte's value is already its code point. 0x81 looks up slot 1, which
    // holds 0, and becomes U+FFFD.
    if (byte >= 0x80 && byte < 0xA0)
      code = kWindows1252High[byte - 0x80] != 0 ? kWindows1252High[byte - 0x80] : kReplacement;
    appendUtf8(out, code);
  }
  return out;
}

#ifndef _WIN32
// Through iconv; nothing when iconv does not know the set.
std::optional<std::string> converted(std::string_view bytes, const std::string &charset) {
  iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::array<char, 4096> block{};
  char *in = const_cast<char *>(bytes.data());
  std::size_t inLeft = bytes.size();
  // Each iconv call moves in and inLeft past what it converted. The block is emptied into out
  // before the result is examined, so characters converted ahead of an error are kept.
  while (inLeft > 0) {
    char *outAt = block.data();
    std::size_t outLeft = block.size();
    std::size_t done = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    out.append(block.data(), block.size() - outLeft);
    if (done != static_cast<std::size_t>(-1)) continue;
    // The block was full and the input is not at fault, so the next turn goes on from in with an
    // empty block.
    if (errno == E2BIG) continue;
    // A byte that is no character of the set, or a sequence cut at the end.
    appendUtf8(out, kReplacement);
    // iconv stops at the offending sequence without passing it; stepping over one byte lets the
    // loop go on and end.
    ++in;
    --inLeft;
  }
  iconv_close(converter);
  return validUtf8(out);  // iconv's own output, checked once more
}
#endif

}  // namespace

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string utf8Of(std::string_view bytes, std::string_view charset) {
  std::string name = lowerAscii(charset);
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
    return validUtf8(bytes);
  // As browsers read them: a page labelled Latin-1 is read as Windows-1252,
  // whose printable characters at 0x80 to 0x9F Latin-1 leaves as controls.
  if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "iso8859-1" || name == "windows-1252" ||
      name == "cp1252")
    return singleByte(bytes);
#ifndef _WIN32
  if (std::optional<std::string> text = converted(bytes, name)) return *text;
#endif
  return validUtf8(bytes);
}

std::string collapsedSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A run is only noted here and written once another character follows, so a trailing run is
      // dropped. While out is empty nothing is noted, which drops a leading run.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace velquin::text
