// The web view's bound on every text it shows. A title of hundreds of
// megabytes (an old library's, or one a host's own SQL wrote) would be read
// whole by SQLite, copied into the page's JSON and escaped into its HTML,
// several times over, for every request. Even substr() in SQL has SQLite
// read the whole value first; so the page's statements read such columns
// through velquin_head(), which reads no more than the bound of the value
// (SQLite's incremental I/O) and shows it cut, with an ellipsis.
#ifndef VELQUIN_TOOL_SHOWN_TEXTS_H
#define VELQUIN_TOOL_SHOWN_TEXTS_H

#include <cstddef>
#include <string>

struct sqlite3;

namespace velquin::tool {

// 4 KiB of UTF-8: more than a card or a row shows; a longer text is cut at
// the last whole character within it and ends in "…".
inline constexpr std::size_t kShownTextBytes = 4096;

// velquin_head(table, column, rowid): the column's value in that row, a
// text or blob longer than kShownTextBytes cut as above; NULL for a null
// rowid (an outer join without a row).
int registerShownTexts(sqlite3 *db);

// `sql` with each of the album page's text columns (al. of Albums, a. of
// Audios, x. of AudioExtraInfo, and Audio_Genres' genres) read through
// velquin_head.
std::string withShownTexts(const std::string &sql);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SHOWN_TEXTS_H
