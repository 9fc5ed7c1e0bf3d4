/*
 * Turns the quarantine map into text and back, and carries that text to and from a file. Parsing
 * walks a single view over the text, which each helper shortens past what it has read, so fields
 * must be read in exactly the order they are written. Loading and saving only add the file access
 * around this pair.
 */
#include "quarantine/quarantine_list.h"

#include <charconv>
#include <string_view>

#include "common/platform.h"

namespace velquin {
namespace {

constexpr std::string_view kHeader = "velquin quarantine 1\n";

// Reads a decimal number followed by `separator`; false when there is none.
bool readNumber(std::string_view &rest, char separator, uint64_t &value) {
  const char *end = rest.data() + rest.size();
  auto [next, error] = std::from_chars(rest.data(), end, value);
  // A value too large for 64 bits arrives as an error, and next == end is ruled out before next is
  // dereferenced, so text cut off after "12" fails here.
  if (error != std::errc() || next == end || *next != separator) return false;
  rest.remove_prefix(static_cast<std::size_t>(next - rest.data()) + 1);
  return true;
}

// Reads `length` bytes followed by `separator`.
bool readBytes(std::string_view &rest, uint64_t length, char separator, std::string &value) {
  // The separator must lie inside the text: for a path field "4 /a b\n", five bytes remain after
  // the number and rest[4] is the newline. The size test also keeps length + 1 from overflowing.
  if (rest.size() <= length || rest[length] != separator) return false;
  value.assign(rest.substr(0, length));
  rest.remove_prefix(length + 1);
  return true;
}

}  // namespace

// One entry: "<scopes> <size> <date length> <date> <path length> <path>\n".
std::string formatQuarantine(const QuarantineEntries &entries) {
  std::string text(kHeader);
  for (const auto &[path, entry] : entries) {
    text += std::to_string(entry.scopes) + ' ' + std::to_string(entry.fileSize) + ' ' +
            std::to_string(entry.modificationDate.size()) + ' ' + entry.modificationDate + ' ' +
            std::to_string(path.size()) + ' ' + path + '\n';
  }
  return text;
}

QuarantineEntries parseQuarantine(const std::string &text) {
  QuarantineEntries entries;
  std::string_view rest(text);
  if (rest.substr(0, kHeader.size()) != kHeader) return entries;
  rest.remove_prefix(kHeader.size());
  while (!rest.empty()) {
    uint64_t scopes = 0, size = 0, dateLength = 0, pathLength = 0;
    QuarantineEntry entry;
    std::string path;
    // The scopes range, 1 to 15, makes the narrowing cast below lossless.
    if (!readNumber(rest, ' ', scopes) || !readNumber(rest, ' ', size) || !readNumber(rest, ' ', dateLength) ||
        !readBytes(rest, dateLength, ' ', entry.modificationDate) || !readNumber(rest, ' ', pathLength) ||
        !readBytes(rest, pathLength, '\n', path) || path.empty() || scopes == 0 || scopes > kEveryScopeBit) {
      break;
    }
    entry.scopes = static_cast<uint8_t>(scopes);
    entry.fileSize = size;
    // If a path occurs twice, the later entry wins.
    entries[path] = std::move(entry);
  }
  return entries;
}

QuarantineEntries loadQuarantine(const std::string &listPath) {
  auto text = readWholeFile(listPath.c_str());
  return text ? parseQuarantine(*text) : QuarantineEntries{};
}

bool saveQuarantine(const std::string &listPath, const QuarantineEntries &entries) {
  // The file ends up with exactly these entries, so pass the full list, not just changes.
  return replaceWholeFile(listPath.c_str(), formatQuarantine(entries));
}

}  // namespace velquin
