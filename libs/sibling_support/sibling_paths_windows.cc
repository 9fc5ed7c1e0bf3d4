// UTF-16 and ANSI paths to UTF-8 with the system's converters; a path that
// is not valid in its encoding fails rather than naming another file.
#include <windows.h>

#include "sibling_support/sibling_paths.h"

namespace velquin::sibling {

std::optional<std::string> openablePathOfWide(const char16_t *wide) {
  if (wide == nullptr) return std::nullopt;
  const wchar_t *text = reinterpret_cast<const wchar_t *>(wide);
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), bytes, nullptr, nullptr) != bytes)
    return std::nullopt;
  utf8.resize(static_cast<std::size_t>(bytes) - 1);  // the terminator
  return utf8;
}

std::optional<std::string> openablePathOfNarrow(const char *narrow) {
  if (narrow == nullptr) return std::nullopt;
  int characters = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, nullptr, 0);
  if (characters <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(characters), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, wide.data(), characters) != characters)
    return std::nullopt;
  return openablePathOfWide(reinterpret_cast<const char16_t *>(wide.c_str()));
}

}  // namespace velquin::sibling
