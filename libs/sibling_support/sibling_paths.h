// The form of a path the siblings open files with (RegularFile, MediaFile,
// sidecars): the narrow form on Linux, where it is UTF-8 bytes; UTF-8 on
// Windows, which the platform layer turns into UTF-16 for every call. The
// chapter analyser is handed UTF-16 and the mood analyser the ANSI code
// page; these give the form that opens the same file.
#ifndef VELQUIN_SIBLING_SUPPORT_SIBLING_PATHS_H
#define VELQUIN_SIBLING_SUPPORT_SIBLING_PATHS_H

#include <optional>
#include <string>

namespace velquin::sibling {

// From a UTF-16 path; nothing for a null path or a failed conversion.
std::optional<std::string> openablePathOfWide(const char16_t *wide);

// From a path in the platform's narrow encoding (the ANSI code page on
// Windows); nothing for a null path or a failed conversion.
std::optional<std::string> openablePathOfNarrow(const char *narrow);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_SIBLING_PATHS_H
