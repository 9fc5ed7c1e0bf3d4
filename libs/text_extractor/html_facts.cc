// An HTML page's title and author (<meta name="author">, else Dublin
// Core's creator), from the start of the page: a small
// scanner of tags rather than a parser, since only <meta> and <title>
// before the body matter. The bytes are decoded by the charset the page
// declares (a byte-order mark, <meta charset>, <meta http-equiv> or the XML
// declaration), UTF-8 when it declares none.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text_extractor/document_facts.h"
#include "text_extractor/text_charset.h"

namespace velquin::text {
namespace {

struct Tag {
  std::string name;                                             // lower case; "/title" for a closing tag
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values raw
  std::size_t end = 0;                                          // just past '>'
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The tag that starts at `at` (a '<'), or nothing when the page ends inside it.
std::optional<Tag> tagAt(std::string_view page, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  std::size_t nameStart = i;
  if (i < page.size() && page[i] == '/') ++i;
  while (i < page.size() && !isSpace(page[i]) && page[i] != '>' && page[i] != '/') ++i;
  tag.name = lowerAscii(page.substr(nameStart, i - nameStart));
  while (i < page.size()) {
    while (i < page.size() && (isSpace(page[i]) || page[i] == '/')) ++i;
    if (i >= page.size()) return std::nullopt;
    if (page[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    std::size_t start = i;
    while (i < page.size() && !isSpace(page[i]) && page[i] != '=' && page[i] != '>') ++i;
    std::string name = lowerAscii(page.substr(start, i - start));
    while (i < page.size() && isSpace(page[i])) ++i;
    std::string value;
    if (i < page.size() && page[i] == '=') {
      ++i;
      while (i < page.size() && isSpace(page[i])) ++i;
      if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
        char quote = page[i++];
        std::size_t close = page.find(quote, i);
        if (close == std::string_view::npos) return std::nullopt;
        value = page.substr(i, close - i);
        i = close + 1;
      } else {
        std::size_t valueStart = i;
        while (i < page.size() && !isSpace(page[i]) && page[i] != '>') ++i;
        value = page.substr(valueStart, i - valueStart);
      }
    }
    tag.attributes.emplace_back(std::move(name), std::move(value));
  }
  return std::nullopt;
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `needle` (lower case) starts at or after `from`, in any case; no copy
// of the page, which is searched once for each <script> it holds.
std::size_t findNoCase(std::string_view page, std::size_t from, std::string_view needle) {
  if (needle.empty() || page.size() < needle.size()) return std::string_view::npos;
  for (std::size_t at = from; at + needle.size() <= page.size(); ++at) {
    std::size_t i = 0;
    while (i < needle.size() && lowered(page[at + i]) == needle[i]) ++i;
    if (i == needle.size()) return at;
  }
  return std::string_view::npos;
}

const std::string *attribute(const Tag &tag, std::string_view name) {
  for (const auto &[key, value] : tag.attributes)
    if (key == name) return &value;
  return nullptr;
}

// "text/html; charset=ISO-8859-1" -> "ISO-8859-1".
std::string charsetOfContentType(std::string_view content) {
  std::string lower = lowerAscii(content);
  std::size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::size_t start = at + 8;
  std::size_t end = start;
  while (end < content.size() && content[end] != ';' && !isSpace(content[end]) && content[end] != '"') ++end;
  return std::string(content.substr(start, end - start));
}

void appendCode(std::string &out, unsigned long code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  std::string bytes;
  if (code < 0x80) {
    bytes.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    bytes = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  } else if (code < 0x10000) {
    bytes = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
             static_cast<char>(0x80 | (code & 0x3F))};
  } else {
    bytes = {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
  }
  out += bytes;
}

// The named references that titles and names use; any other stays as written.
constexpr std::array<std::pair<std::string_view, char32_t>, 40> kNamed = {{
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},    {"nbsp", 0xA0},
    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026}, {"ndash", 0x2013}, {"mdash", 0x2014},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},  {"laquo", 0xAB},   {"raquo", 0xBB},
    {"middot", 0xB7},  {"bull", 0x2022},  {"eacute", 0xE9},  {"egrave", 0xE8},   {"ecirc", 0xEA},   {"agrave", 0xE0},
    {"aacute", 0xE1},  {"acirc", 0xE2},   {"auml", 0xE4},    {"ouml", 0xF6},     {"uuml", 0xFC},    {"szlig", 0xDF},
    {"ccedil", 0xE7},  {"iacute", 0xED},  {"oacute", 0xF3},  {"uacute", 0xFA},   {"ntilde", 0xF1},  {"Eacute", 0xC9},
    {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"euro", 0x20AC},
}};

// Character references decoded, in text already UTF-8.
std::string decodedReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    std::size_t semicolon = text.find(';', i);
    if (semicolon == std::string_view::npos || semicolon - i > 12) {
      out.push_back('&');
      continue;
    }
    std::string_view name = text.substr(i + 1, semicolon - i - 1);
    bool decoded = false;
    if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      unsigned long code = 0;
      bool valid = !digits.empty();
      for (char c : digits) {
        int digit = c >= '0' && c <= '9'          ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digit < 0) valid = false;
        if (!valid) break;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        if (code > 0x10FFFF) code = 0x110000;  // stays out of range, never overflows
      }
      if (valid) {
        appendCode(out, code);
        decoded = true;
      }
    } else {
      for (const auto &[entity, code] : kNamed)
        if (entity == name) {
          appendCode(out, code);
          decoded = true;
          break;
        }
    }
    if (decoded) {
      i = semicolon;
    } else {
      out.push_back('&');
    }
  }
  return out;
}

std::optional<std::string> cleaned(std::string_view raw, const std::string &charset) {
  std::string text = collapsedSpace(decodedReferences(utf8Of(raw, charset)));
  if (text.empty()) return std::nullopt;
  return text;
}

// The end of a comment, a <script> or <style> that starts at `at`, whose
// insides are no tags.
std::size_t pastOpaque(std::string_view page, std::size_t at, std::string_view closing) {
  std::size_t end = findNoCase(page, at, closing);
  return end == std::string_view::npos ? page.size() : end + closing.size();
}

}  // namespace

DocumentFacts htmlFactsOf(std::string_view page) {
  std::string charset;
  if (page.starts_with("\xEF\xBB\xBF")) {
    page.remove_prefix(3);
    charset = "utf-8";
  } else if (page.starts_with("\xFF\xFE")) {
    charset = "utf-16le";  // the tags themselves are then no ASCII: nothing is found
  }
  std::optional<std::string_view> rawTitle;
  std::optional<std::string> rawAuthor;
  std::optional<std::string> rawCreator;
  for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
    if (page.substr(at, 4) == "<!--") {
      at = pastOpaque(page, at, "-->") - 1;
      continue;
    }
    if (page.substr(at, 5) == "<?xml") {
      std::size_t end = page.find("?>", at);
      if (end == std::string_view::npos) break;
      std::string declaration(page.substr(at, end - at));
      std::size_t encoding = declaration.find("encoding=");
      if (charset.empty() && encoding != std::string::npos && encoding + 10 < declaration.size()) {
        char quote = declaration[encoding + 9];
        std::size_t close = declaration.find(quote, encoding + 10);
        if (close != std::string::npos) charset = declaration.substr(encoding + 10, close - encoding - 10);
      }
      at = end;
      continue;
    }
    std::optional<Tag> tag = tagAt(page, at);
    if (!tag) break;
    if (tag->name == "body" || tag->name == "/head") break;
    if (tag->name == "script" || tag->name == "style") {
      at = pastOpaque(page, tag->end, "</" + tag->name) - 1;
      continue;
    }
    if (tag->name == "meta") {
      const std::string *name = attribute(*tag, "name");
      const std::string *content = attribute(*tag, "content");
      const std::string *equiv = attribute(*tag, "http-equiv");
      if (const std::string *declared = attribute(*tag, "charset"); declared != nullptr && charset.empty())
        charset = *declared;
      if (equiv != nullptr && content != nullptr && lowerAscii(*equiv) == "content-type" && charset.empty())
        charset = charsetOfContentType(*content);
      if (name != nullptr && content != nullptr) {
        std::string key = lowerAscii(*name);
        if (key == "author" && !rawAuthor) rawAuthor = *content;
        // Dublin Core's creator (written "dc.creator" or "dc:creator") when
        // the page names no author.
        if ((key == "dc.creator" || key == "dc:creator") && !rawCreator) rawCreator = *content;
      }
    } else if (tag->name == "title" && !rawTitle) {
      std::size_t close = findNoCase(page, tag->end, "</title");
      if (close == std::string_view::npos) break;  // cut by the bound: no title rather than half of one
      rawTitle = page.substr(tag->end, close - tag->end);
      at = close;
      continue;
    }
    at = tag->end - 1;
  }
  DocumentFacts facts;
  if (rawTitle) facts.title = cleaned(*rawTitle, charset);
  if (rawAuthor) facts.author = cleaned(*rawAuthor, charset);
  if (!facts.author && rawCreator) facts.author = cleaned(*rawCreator, charset);
  return facts;
}

}  // namespace velquin::text
