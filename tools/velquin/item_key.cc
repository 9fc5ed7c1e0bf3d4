/*
 * Turns one argument into a kind and a key by trying its possible readings in a fixed order: a
 * path, a prefix of a stored id, an album id without a stored match, then a query term. A path is
 * answered without asking whether the library holds it. An argument that leaves no item or several
 * ends in fail, with a message fitted to the case.
 */
#include "item_key.h"

#include <algorithm>
#include <filesystem>

#include "commands.h"
#include "errors.h"
#include "query_fields.h"
#include "query_sql.h"
#include "short_ids.h"
#include "typed_rows.h"

namespace velquin::tool {

namespace {

MediaKind kindNamed(const std::string &name) {
  for (MediaKind kind :
       {VELQUIN_KIND_AUDIO, VELQUIN_KIND_VIDEO, VELQUIN_KIND_IMAGE, VELQUIN_KIND_TEXT, VELQUIN_KIND_ALBUM})
    if (name == kindName(kind)) return kind;
  return VELQUIN_KIND_UNSUPPORTED;
}

// Escapes LIKE's own wildcards so that they match only themselves: a_b becomes a\_b%. This works
// only in a query that names the backslash with ESCAPE.
std::string prefixPattern(const std::string &prefix) {
  std::string pattern;
  for (char c : prefix) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

}  // namespace

ItemKey resolveItem(const Session &session, const std::string &argument) {
  std::error_code error;
  // A file in the working directory wins over an id that begins with the same text. Passing error
  // keeps exists from throwing; a failed check counts as no file.
  bool pathLike = argument.find('/') != std::string::npos || std::filesystem::exists(argument, error);
  if (pathLike) {
    std::string key = keyFor(session, argument);
    ItemKey item{session.mediaTypes().classify(key), key};
    if (item.kind == VELQUIN_KIND_UNSUPPORTED)
      fail(kExitUsage, "{} is neither a supported media file nor an album id", argument);
    return item;
  }
  // Ids compare without regard to letter case, as the tables declare them;
  // an argument names an id whose whole text or whose random part (the
  // part a listing shows) begins with it.
  std::string randomPrefix = argument;
  std::erase(randomPrefix, '-');
  // An argument of hyphens alone leaves the second pattern empty, and the test on ?2 then skips
  // that half; a bare % would match every id.
  const std::string matches =
      " WHERE id LIKE ?1 ESCAPE '\\' OR (?2 <> '' AND " + randomPartSql("id") + " LIKE ?2 ESCAPE '\\')";
  // Both halves share the two numbered bindings. The third column is the key either way: an
  // album's id or a file's path. Six rows are one more than the five listed below, enough to know
  // that the list is cut.
  TypedRows found =
      runTyped("SELECT 'album', id, id FROM Albums" + matches + " UNION ALL SELECT kind, id, path FROM (" +
                   sourceOf(Scope::Items) + ")" + matches + " LIMIT 6;",
               {prefixPattern(argument), randomPrefix.empty() ? std::string() : prefixPattern(randomPrefix)});
  if (found.rows.empty() && looksLikeAlbumId(session.mediaTypes(), argument)) return {VELQUIN_KIND_ALBUM, argument};
  // A query that selects one item, such as title:=Lantern.
  if (found.rows.empty() && argument.find(':') != std::string::npos) {
    QuerySql query = buildQuerySql(parseQuery({argument}, Scope::Items), {}, Scope::Items);
    TypedRows items = runTyped(query.sql, query.bindings);
    // No rows here falls through to the "not in the library" failure below.
    if (items.rows.size() == 1)
      return {kindNamed(valueText(items.rows[0][static_cast<std::size_t>(items.indexOf("kind"))])),
              valueText(items.rows[0][static_cast<std::size_t>(items.indexOf("path"))])};
    if (items.rows.size() > 1)
      fail(kExitUsage, "{} items match '{}'; `velquin ls {}` lists them", items.rows.size(), argument, argument);
  }
  if (found.rows.empty())
    fail(kExitPartialFailure, "{} is not in the library: no file, album id or id prefix of that name", argument);
  if (found.rows.size() > 1) {
    std::vector<std::string> shown;
    std::size_t width = 0;
    for (std::size_t r = 0; r < found.rows.size() && r < 5; ++r) {
      shown.push_back(libraryShortIds().of(valueText(found.rows[r][1])));
      width = std::max(width, shown.back().size());
    }
    std::string candidates;
    for (std::size_t r = 0; r < shown.size(); ++r) {
      std::string kind = valueText(found.rows[r][0]);
      candidates += fmt::format("\n  {:<{}}  {}{}", shown[r], width, kind,
                                kind == "album" ? "" : "  " + valueText(found.rows[r][2]));
    }
    fail(kExitUsage, "'{}' starts several ids; give more of it:{}{}", argument, candidates,
         found.rows.size() > 5 ? "\n  ..." : "");
  }
  return {kindNamed(valueText(found.rows[0][0])), valueText(found.rows[0][2])};
}

}  // namespace velquin::tool
