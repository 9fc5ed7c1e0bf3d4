// Small text helpers that follow the framework's conventions for null texts.
#ifndef VELQUIN_COMMON_TEXT_H
#define VELQUIN_COMMON_TEXT_H

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Every occurrence of `pattern` removed, scanning left to right and going on
// after each removed occurrence (removing "ab" from "aab" leaves "a").
// Nothing for a null text; an empty pattern removes nothing.
std::optional<std::string> removeAll(const char *text, std::string_view pattern);

// A copy, or nothing for a null or empty text.
std::optional<std::string> duplicateText(const char *text);

// The number of a text written as std::to_string writes an unsigned one
// (digits, no sign, no leading zero but in "0" itself) that unsigned long
// holds; nothing for any other text. For the numbers in file names.
std::optional<unsigned long> plainDecimal(std::string_view text);

// True when `text` (not null) contains `part` as a plain, case-sensitive run.
inline bool containsText(const char *text, std::string_view part) {
  return text != nullptr && std::string_view(text).find(part) != std::string_view::npos;
}

}  // namespace velquin

#endif  // VELQUIN_COMMON_TEXT_H
