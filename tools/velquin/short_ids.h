// The ids a person types. Media and album ids are time-ordered UUIDs: the
// ids that one import makes share their first characters (the time they
// were made), so a prefix of the whole id tells them apart only after a dozen
// characters. The tool shows instead the shortest unique prefix of each id's
// random part, its last 16 hex digits (as git does for hashes), at least
// four characters, and `show`, `update` and `delete` accept any prefix of an
// id's random part, or of the whole id, that only one id begins with (see
// docs/host-tool.md, "Ids").
#ifndef VELQUIN_TOOL_SHORT_IDS_H
#define VELQUIN_TOOL_SHORT_IDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::tool {

inline constexpr std::size_t kShortestIdPrefix = 4;

// The random part of a UUID-shaped id (its last 16 hex digits, without the
// dash), in lower case; any other id whole, in lower case.
std::string randomPartOf(std::string_view id);

class ShortIds {
 public:
  explicit ShortIds(const std::vector<std::string> &ids);
  // The shortest prefix of the id's random part, at least
  // kShortestIdPrefix long, that begins no other id's random part and no
  // other whole id; the whole random part when even that is shared.
  std::string of(std::string_view id) const;

 private:
  std::vector<std::string> randomParts_;  // sorted, lower case
  std::vector<std::string> wholeIds_;     // sorted, lower case
};

// Every id the library holds, albums' and files', read once per run.
const ShortIds &libraryShortIds();

// SQL for the random part of the id column `column`, as randomPartOf
// computes it (without the lower case: LIKE ignores ASCII case).
std::string randomPartSql(const std::string &column);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SHORT_IDS_H
