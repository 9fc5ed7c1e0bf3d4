// The MIME type of a file's content, from libmagic.
#ifndef VELQUIN_TEXT_EXTRACTOR_MEDIA_TYPE_H
#define VELQUIN_TEXT_EXTRACTOR_MEDIA_TYPE_H

#include <optional>
#include <string>

#include "sibling_support/regular_file.h"

namespace velquin::text {

// Such as "application/pdf" or "text/plain"; nothing when libmagic cannot
// load its database or type the file. libmagic reads the open descriptor
// (never the path again, which could be swapped meanwhile), and no more
// than its own bound of bytes at the start. Safe from several threads at
// once: each call has a loaded cookie to itself (loaded once, then kept).
std::optional<std::string> contentMediaTypeOf(const sibling::RegularFile &file);

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_MEDIA_TYPE_H
