// Media and album ids: 36-character UUID texts, the length by which the
// delete command tells an album id from a path.
#ifndef VELQUIN_SIBLING_SUPPORT_MEDIA_ID_H
#define VELQUIN_SIBLING_SUPPORT_MEDIA_ID_H

#include <string>

namespace velquin::sibling {

inline constexpr std::size_t kMediaIdLength = 36;

// A new random (version 4) UUID in lower case.
std::string newMediaId();

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_MEDIA_ID_H
