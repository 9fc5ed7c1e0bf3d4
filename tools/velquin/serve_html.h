// The web view's HTML: every stored text goes through escaped() (tags are
// outside input: a title holding "<script>" is shown as text), and the
// style sheet and the one small script are part of the tool, so a page
// fetches nothing from anywhere else.
#ifndef VELQUIN_TOOL_SERVE_HTML_H
#define VELQUIN_TOOL_SERVE_HTML_H

#include <cstdint>
#include <string>

namespace velquin::tool {

// & < > " ' as character references; valid in text and in quoted attributes.
std::string escaped(const std::string &text);
// A query-string value: everything but unreserved characters percent-encoded.
std::string urlEncoded(const std::string &text);

// A whole page: the navigation, the search box (holding `query`), then
// `body`, which must already be HTML. `version` is the library's change
// counter the live script compares with /api/changes.
std::string pageHtml(const std::string &title, const std::string &body, const std::string &query, int64_t version);

// The classes that colour a mood class (1 to 5) and an image's colour
// class (1 to 12).
std::string moodClass(int64_t mood);
std::string colourClass(int64_t colour);

const std::string &styleSheet();
extern const char *const kLiveScript;

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_HTML_H
