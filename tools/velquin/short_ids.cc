/*
 * Shortens ids to the fewest leading characters that tell them apart within a given list. A UUID
 * is first cut to its last 16 characters, dash left out. The constructor sorts these parts and the
 * whole ids, all in lower case, because of() finds rivals by looking at neighbours.
 */
#include "short_ids.h"

#include <algorithm>
#include <cctype>

namespace velquin::tool {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool uuidShaped(std::string_view id) {
  return id.size() == 36 && id[8] == '-' && id[13] == '-' && id[18] == '-' && id[23] == '-';
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// The longest prefix that `text` shares with an entry of the sorted list
// other than one equal to `self` (once): its neighbours in the list tell.
std::size_t longestSharedPrefix(const std::vector<std::string> &sorted, const std::string &text,
                                const std::string &self) {
  auto at = std::lower_bound(sorted.begin(), sorted.end(), text);
  std::size_t longest = 0;
  bool selfSkipped = false;
  auto consider = [&](const std::string &other) {
    // One copy of `self` is passed over, whichever side it lies on; a second equal entry counts as
    // a rival.
    if (!selfSkipped && other == self) {
      selfSkipped = true;
      return false;
    }
    longest = std::max(longest, commonPrefix(text, other));
    return true;
  };
  // In sorted order the shared prefix never grows with distance, so one entry on each side is
  // enough.
  for (auto it = at; it != sorted.end(); ++it)
    if (consider(*it)) break;
  for (auto it = at; it != sorted.begin();)
    if (consider(*--it)) break;
  return longest;
}

}  // namespace

std::string randomPartOf(std::string_view id) {
  if (!uuidShaped(id)) return lowerCase(id);
  // Offsets 19 to 22 and 24 to 35 give 4 + 12 = 16 characters.
  std::string part(id.substr(19, 4));
  part += id.substr(24);
  return lowerCase(part);
}

ShortIds::ShortIds(const std::vector<std::string> &ids) {
  for (const std::string &id : ids) {
    randomParts_.push_back(randomPartOf(id));
    wholeIds_.push_back(lowerCase(id));
  }
  std::sort(randomParts_.begin(), randomParts_.end());
  std::sort(wholeIds_.begin(), wholeIds_.end());
}

std::string ShortIds::of(std::string_view id) const {
  std::string random = randomPartOf(id);
  std::size_t length = kShortestIdPrefix;
  length = std::max(length, longestSharedPrefix(randomParts_, random, random) + 1);
  // Whole ids are rivals too: sharing 9 characters with one asks for at least 10.
  length = std::max(length, longestSharedPrefix(wholeIds_, random, lowerCase(id)) + 1);
  // A duplicate shares all 16 characters and asks for 17, so the length is capped.
  return random.substr(0, std::min(length, random.size()));
}

std::string randomPartSql(const std::string &column) {
  // SQL's substr counts from 1, so 20 is offset 19 in randomPartOf; letters keep their stored
  // case.
  return "(CASE WHEN length(" + column + ") = 36 AND substr(" + column + ", 9, 1) = '-' AND substr(" + column +
         ", 24, 1) = '-' THEN replace(substr(" + column + ", 20), '-', '') ELSE " + column + " END)";
}

}  // namespace velquin::tool
