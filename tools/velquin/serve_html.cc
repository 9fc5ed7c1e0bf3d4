/*
 * Builds the HTML frame around a page's content, the text helpers that markup and URLs need, and
 * the style sheet. The frame carries the library version it was made from; the live script sends
 * that version back to the server, and on a change it fetches the page again and swaps in the
 * element with the id "content". Moods and colours reach a page as class names, whose numbers must
 * match the rules that styleSheet() generates from the colour tables.
 */
#include "serve_html.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>

#include "serve_faces.h"

namespace velquin::tool {

// Fits element text as well as attribute values in either kind of quotes. Each character is read
// once, so the ampersands written here are not escaped again, but a second call on the result
// would do so: "<" gives "&lt;", and then "&amp;lt;". Bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string escaped(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// For one value inside a URL, not for a whole URL, since "/", "?" and "&" are encoded too: "a b/c"
// gives "a%20b%2Fc". The bytes are taken as unsigned because isalnum is undefined for negative
// values; a UTF-8 "é" becomes "%C3%A9".
std::string urlEncoded(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// `title` and `query` are plain text and are escaped here, while `body` goes in as markup, so its
// builder must have escaped the values in it. The id "content" and the data-version attribute are
// what the live script looks up; renaming either breaks the refresh.
std::string pageHtml(const std::string &title, const std::string &body, const std::string &query, int64_t version) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>{0} - velquin</title><link rel=\"stylesheet\" href=\"/static/style.css\">"
      "<script src=\"/static/live.js\" defer></script></head>\n"
      "<body data-version=\"{1}\"><header><nav><a href=\"/albums\">Albums</a> <a href=\"/photos\">Photos</a> "
      "<a href=\"/videos\">Videos</a> <a href=\"/documents\">Documents</a></nav>"
      "<form action=\"/search\" method=\"get\" role=\"search\"><input type=\"search\" name=\"q\" value=\"{2}\" "
      "placeholder=\"artist:tide year:2019..\" aria-label=\"Search\"> <button>Search</button></form></header>\n"
      "<main id=\"content\"><h1>{0}</h1>\n{3}</main></body></html>\n",
      escaped(title), version, escaped(query), body);
}

namespace {

// The colours of the mood classes (calm, sad, neutral, happy, energetic)
// and of an image's colour classes (black to brown).
constexpr const char *kMoodColours[] = {"#5b8fd6", "#7a6aa8", "#9a9a9a", "#e9c046", "#e2543a"};
// Entry i is the colour of class i + 1. A change in the number of entries also needs the loop in
// styleSheet() and the range in colourClass() changed.
constexpr const char *kClassColours[] = {"#111", "#888", "#f4f4f4", "#d33", "#f08c28", "#f2d530",
                                         "#3a3", "#3cc", "#36c",    "#83c", "#f6a",    "#864"};

// Appended to the sheet as it stands, not used as a format string, so its braces are single. The
// minmax(0, 1fr) columns may shrink below their content, which lets long values be cut with an
// ellipsis instead of widening the card.
const char *const kBaseStyle = R"css(
body { font-family: system-ui, sans-serif; margin: 0; background: #fafafa; color: #222; }
header { display: flex; gap: 2em; align-items: center; padding: .6em 1em; background: #223; color: #fff; }
header a { color: #fff; margin-right: 1em; text-decoration: none; }
main { padding: 1em; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 1em; }
.card { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: .6em; overflow: hidden; }
.card img.cover { width: 100%; aspect-ratio: 1; object-fit: cover; background: #ccd; display: block; }
.card img.thumb { width: 100%; object-fit: contain; background: #ccd; display: block; }
.nocover { width: 100%; aspect-ratio: 1; background: #ccd; display: flex; align-items: center; justify-content: center; color: #667; }
.card h2 { font-size: 1em; margin: .4em 0 .2em; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.grid.photos { grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: .6em; }
.card.photo { padding: .4em; }
.card.photo img.thumb { aspect-ratio: 4 / 3; object-fit: cover; }
.card.photo h2 { font-size: .85em; margin: .3em 0 .1em; }
.card.photo dl.facts { font-size: .75em; grid-template-columns: max-content minmax(0, 1fr); }
.photo-day { margin: 0 0 .3em; font-size: .8em; font-weight: 600; color: #446; }
.meta { color: #666; font-size: .85em; }
table.tracks { width: 100%; border-collapse: collapse; font-size: .85em; }
table.tracks td { padding: .1em .2em; vertical-align: top; }
.mood { display: inline-block; padding: 0 .4em; border-radius: 3px; color: #000; font-size: .8em; }
.swatch { display: inline-block; width: .9em; height: .9em; border: 1px solid #999; vertical-align: middle; }
.chapters { display: flex; gap: .4em; overflow-x: auto; margin-top: .4em; }
.chapter { flex: 0 0 120px; font-size: .8em; margin: 0; }
.chapter img { width: 120px; display: block; background: #ccd; }
.chapter .auto { color: #a50; }
.video img.thumb { max-width: 320px; }
.detail img.thumb { max-width: 480px; }
.day { margin: 1.2em 0 .4em; font-size: 1.1em; }
.pager { margin: 1.2em 0; }
dl.facts { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: .1em .8em; font-size: .85em; margin: .3em 0; }
dl.facts dt { color: #666; }
dl.facts dd { margin: 0; min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
dl.item-facts { font-size: .95em; grid-template-columns: max-content minmax(0, 1fr); max-width: 48em; }
dl.item-facts dd { white-space: normal; overflow-wrap: anywhere; }
details.stored { margin-top: 1em; }
.error { color: #a00; }
)css";

}  // namespace

// A value outside 1 to 5 keeps the label's shape but gets no background; 3 gives "mood mood-3",
// the third entry of kMoodColours.
std::string moodClass(int64_t mood) { return mood >= 1 && mood <= 5 ? "mood mood-" + std::to_string(mood) : "mood"; }

// 12 gives "swatch colour-12", the last entry of kClassColours; 0 or 13 gives a bare "swatch", an
// empty square with only its border.
std::string colourClass(int64_t colour) {
  return colour >= 1 && colour <= 12 ? "swatch colour-" + std::to_string(colour) : "swatch";
}

// Colours as classes, not style attributes: the pages' policy allows the
// style sheet alone.
const std::string &styleSheet() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The language makes this initialisation happen once even when several threads ask at the
  // same time.
  static const std::string sheet = [] {
    std::string css = kBaseStyle;
    // Doubled braces come out as single ones: i = 0 writes ".mood-1 { background: #5b8fd6; }".
    for (int i = 0; i < 5; ++i) css += fmt::format(".mood-{} {{ background: {}; }}\n", i + 1, kMoodColours[i]);
    for (int i = 0; i < 12; ++i) css += fmt::format(".colour-{} {{ background: {}; }}\n", i + 1, kClassColours[i]);
    css += faceBoxStyle();
    return css;
  }();
  return sheet;
}

// Asks the server every two seconds whether the library changed; when it
// did, the page's content is fetched again and put in place, so results
// the analysers store appear without a reload.
const char *const kLiveScript = R"js(
(function () {
  var body = document.body;
  function poll() {
    fetch('/api/changes?since=' + encodeURIComponent(body.dataset.version), {cache: 'no-store'})
      .then(function (r) { return r.json(); })
      .then(function (answer) {
        if (!answer.changed) return;
        return fetch(location.href, {cache: 'no-store'}).then(function (r) { return r.text(); }).then(function (html) {
          var fresh = new DOMParser().parseFromString(html, 'text/html');
          var content = fresh.getElementById('content');
          if (content) document.getElementById('content').replaceWith(content);
          body.dataset.version = fresh.body.dataset.version || answer.version;
        });
      })
      .catch(function () {})
      .then(function () { setTimeout(poll, 2000); });
  }
  setTimeout(poll, 2000);
})();
)js";

}  // namespace velquin::tool
