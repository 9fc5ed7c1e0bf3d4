// The MIME type of a file's content, from libmagic.
#ifndef VELQUIN_TEXT_EXTRACTOR_MEDIA_TYPE_H
#define VELQUIN_TEXT_EXTRACTOR_MEDIA_TYPE_H

#include <optional>
#include <string>

namespace velquin::text {

// Such as "application/pdf" or "text/plain"; nothing when libmagic cannot
// load its database or type the file. Each call opens a magic cookie of
// its own, so calls from several threads need no lock.
std::optional<std::string> contentMediaTypeOf(const char *path);

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_MEDIA_TYPE_H
