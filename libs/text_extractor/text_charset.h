// Text of a declared character set made UTF-8, for the titles and authors
// that documents carry in their own encodings (an HTML page's charset, an
// e-mail's encoded words).
#ifndef VELQUIN_TEXT_EXTRACTOR_TEXT_CHARSET_H
#define VELQUIN_TEXT_EXTRACTOR_TEXT_CHARSET_H

#include <string>
#include <string_view>

namespace velquin::text {

// `bytes` in `charset` (a name as documents write it, any case: "utf-8",
// "ISO-8859-1", "windows-1252", "Shift_JIS"...) as UTF-8. UTF-8, US-ASCII,
// Latin-1 and Windows-1252 are converted here; other sets through iconv
// where the system has it. A byte that is no character of the set (or a set
// nobody knows, taken as UTF-8) becomes U+FFFD, so the result is always
// valid UTF-8. An empty charset means UTF-8.
std::string utf8Of(std::string_view bytes, std::string_view charset);

// `text` with runs of white space made one space, and none at either end.
std::string collapsedSpace(std::string_view text);

// ASCII lower case, for names of tags, headers and character sets.
std::string lowerAscii(std::string_view text);

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_TEXT_CHARSET_H
