// An e-mail's Subject and From (RFC 5322), from its header: the lines up to
// the first empty one, continuation lines unfolded, encoded words (RFC
// 2047: "=?charset?B?...?=" and "=?charset?Q?...?=") decoded. Text outside
// encoded words is UTF-8 (RFC 6532), or Windows-1252 when it is not valid
// UTF-8, as mail programs read an unlabelled 8-bit header.
#include <string>
#include <string_view>

#include "text_extractor/document_facts.h"
#include "text_extractor/text_charset.h"

namespace velquin::text {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> base64Decoded(std::string_view text) {
  std::string out;
  unsigned int bits = 0;
  int count = 0;
  for (char c : text) {
    int value = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (c == '=') break;
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

std::string quotedDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out.push_back(' ');
    } else if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The decoded text of the encoded word at `at` and its length, or nothing
// when no well-formed encoded word starts there.
// RFC 2047 allows 75 characters; mail programs write longer ones, and a
// window keeps a header of many "=?" from being searched to its end each time.
constexpr std::size_t kEncodedWordWindow = 2048;

std::optional<std::pair<std::string, std::size_t>> encodedWordAt(std::string_view whole, std::size_t at) {
  if (whole.substr(at, 2) != "=?") return std::nullopt;
  std::string_view text = whole.substr(0, at + kEncodedWordWindow);
  std::size_t charsetEnd = text.find('?', at + 2);
  if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?')
    return std::nullopt;
  std::size_t end = text.find("?=", charsetEnd + 3);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view charset = text.substr(at + 2, charsetEnd - at - 2);
  charset = charset.substr(0, charset.find('*'));  // RFC 2231's language suffix
  char encoding = text[charsetEnd + 1];
  std::string_view payload = text.substr(charsetEnd + 3, end - charsetEnd - 3);
  if (payload.find(' ') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> bytes;
  if (encoding == 'B' || encoding == 'b') {
    bytes = base64Decoded(payload);
  } else if (encoding == 'Q' || encoding == 'q') {
    bytes = quotedDecoded(payload);
  }
  if (!bytes) return std::nullopt;
  return std::make_pair(utf8Of(*bytes, charset), end + 2 - at);
}

bool validUtf8Text(std::string_view text) { return utf8Of(text, "utf-8") == text; }

std::string plainText(std::string_view raw) { return utf8Of(raw, validUtf8Text(raw) ? "utf-8" : "windows-1252"); }

// A header's value with its encoded words decoded; white space between two
// encoded words is dropped, as RFC 2047 says.
std::string decodedHeader(std::string_view value) {
  std::string out;
  std::string pendingSpace;
  bool lastWasEncoded = false;
  std::size_t plainStart = 0;
  for (std::size_t at = 0; at < value.size(); ++at) {
    auto word = encodedWordAt(value, at);
    if (!word) continue;
    std::string_view between = value.substr(plainStart, at - plainStart);
    bool onlySpace = between.find_first_not_of(" \t") == std::string_view::npos;
    if (!(lastWasEncoded && onlySpace)) out += plainText(between);
    out += word->first;
    at += word->second - 1;
    plainStart = at + 1;
    lastWasEncoded = true;
  }
  out += plainText(value.substr(plainStart));
  return out;
}

std::optional<std::string> cleanedValue(std::string_view raw) {
  std::string text = collapsedSpace(decodedHeader(raw));
  if (text.empty()) return std::nullopt;
  return text;
}

// A display name written as a quoted string ("\"Ann Lee\" <ann@...>")
// without its quotes and escapes, as mail programs show it.
std::string unquotedName(const std::string &from) {
  if (from.empty() || from[0] != '"') return from;
  std::string name;
  std::size_t i = 1;
  for (; i < from.size() && from[i] != '"'; ++i) {
    if (from[i] == '\\' && i + 1 < from.size()) ++i;
    name.push_back(from[i]);
  }
  if (i >= from.size()) return from;  // no closing quote: as written
  return name + from.substr(i + 1);
}

}  // namespace

DocumentFacts mailFactsOf(std::string_view header) {
  DocumentFacts facts;
  std::string current;  // one header field, unfolded
  auto finish = [&] {
    std::size_t colon = current.find(':');
    if (colon != std::string::npos) {
      std::string name = lowerAscii(current.substr(0, colon));
      std::string_view value = std::string_view(current).substr(colon + 1);
      if (name == "subject" && !facts.title) facts.title = cleanedValue(value);
      if (name == "from" && !facts.author)
        if (std::optional<std::string> from = cleanedValue(value)) facts.author = unquotedName(*from);
    }
    current.clear();
  };
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find('\n', at);
    if (end == std::string_view::npos) break;  // a line cut by the bound is not taken
    std::string_view line = header.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the end of the header
    if (line[0] == ' ' || line[0] == '\t') {
      current += ' ';
      current += line;
      continue;
    }
    finish();
    current = line;
  }
  finish();
  return facts;
}

}  // namespace velquin::text
