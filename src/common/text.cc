/*
 * Copies, filters and parses short texts, with an empty optional as the answer for input that does
 * not qualify.
 */
#include "common/text.h"

#include <charconv>
#include <system_error>

namespace velquin {

std::optional<std::string> removeAll(const char *text, std::string_view pattern) {
  if (text == nullptr) return std::nullopt;
  std::string_view rest(text);
  if (pattern.empty()) return std::string(rest);
  std::string result;
  result.reserve(rest.size());
  for (std::size_t found; (found = rest.find(pattern)) != std::string_view::npos;) {
    result.append(rest.substr(0, found));
    // The search resumes behind the match, so text joined by a removal is not searched again: "ab"
    // out of "aabb" leaves "ab".
    rest.remove_prefix(found + pattern.size());
  }
  result.append(rest);
  return result;
}

std::optional<std::string> duplicateText(const char *text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

std::optional<unsigned long> plainDecimal(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit without an error, so "12a" is refused only by the end
  // check.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace velquin
