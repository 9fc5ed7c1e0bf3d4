// The library's ids for short_ids.h, read once per run: a listing shows the
// prefixes of some of them, which must be unique among all.
#include "query_fields.h"
#include "short_ids.h"
#include "typed_rows.h"

namespace velquin::tool {

const ShortIds &libraryShortIds() {
  static const ShortIds ids = [] {
    TypedRows rows = runTyped("SELECT id FROM Albums UNION ALL SELECT id FROM (" + sourceOf(Scope::Items) + ");");
    std::vector<std::string> all;
    all.reserve(rows.rows.size());
    for (const auto &row : rows.rows) all.push_back(valueText(row[0]));
    return ShortIds(all);
  }();
  return ids;
}

}  // namespace velquin::tool
