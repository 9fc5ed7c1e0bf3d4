/*
 * Translates field names between the commands' vocabulary and the stored columns, and tests values
 * against per-field rules. The name lookups take the first table row that matches both kind and
 * name, case included, and return an unknown name unchanged. The value check is given no kind, so
 * its rules list both spellings of a field, and a name without a rule passes.
 */
#include "field_vocabulary.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "errors.h"

namespace velquin::tool {

namespace {

struct Mapping {
  MediaKind kind;
  const char *name;    // the vocabulary's name
  const char *column;  // the update record's field
};

// Only the names that differ; every other field has the column's name.
constexpr Mapping kRecordFields[] = {
    {VELQUIN_KIND_AUDIO, "artist", "performer"},
    {VELQUIN_KIND_AUDIO, "comment", "description"},
    {VELQUIN_KIND_AUDIO, "year", "originalYear"},
    {VELQUIN_KIND_AUDIO, "playcount", "playbackCount"},
    {VELQUIN_KIND_VIDEO, "artist", "creator"},
    {VELQUIN_KIND_VIDEO, "comment", "description"},
    {VELQUIN_KIND_VIDEO, "playcount", "playbackCount"},
    {VELQUIN_KIND_IMAGE, "comment", "description"},
    {VELQUIN_KIND_IMAGE, "latitude", "gpsLatitude"},
    {VELQUIN_KIND_IMAGE, "longitude", "gpsLongitude"},
    {VELQUIN_KIND_IMAGE, "colour", "color"},
    {VELQUIN_KIND_IMAGE, "playcount", "playbackCount"},
    {VELQUIN_KIND_ALBUM, "album", "title"},
    {VELQUIN_KIND_ALBUM, "artist", "artistName"},
    {VELQUIN_KIND_ALBUM, "albumartist", "artistName"},
};

// The two members swap roles here: `name` is the column's name as given and `column` the
// vocabulary's name to write, so a track's "performer" becomes "artist".
constexpr Mapping kWriteAliases[] = {
    {VELQUIN_KIND_AUDIO, "performer", "artist"},    {VELQUIN_KIND_AUDIO, "description", "comment"},
    {VELQUIN_KIND_AUDIO, "originalYear", "year"},   {VELQUIN_KIND_AUDIO, "albumartistname", "albumartist"},
    {VELQUIN_KIND_IMAGE, "description", "comment"},
};

// A whole number within [low, high].
bool wholeIn(const std::string &value, long low, long high) {
  // Ten digits are enough for the largest limit used below, 2147483646. Where long has 32 bits,
  // strtol stops at 2147483647, which is still above that limit and so refused.
  if (value.empty() || value.size() > 10) return false;
  // strtol alone would let a sign or leading spaces pass.
  for (char c : value)
    if (c < '0' || c > '9') return false;
  long number = std::strtol(value.c_str(), nullptr, 10);
  return number >= low && number <= high;
}

bool realIn(const std::string &value, double low, double high) {
  char *end = nullptr;
  errno = 0;
  double number = std::strtod(value.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12.5N" ends early and is refused. It
  // also reads "inf" and "nan", which isfinite keeps out.
  return !value.empty() && end == value.c_str() + value.size() && errno == 0 && std::isfinite(number) &&
         number >= low && number <= high;
}

// One rule covers each spelling in `names`, with null in unused places; `wanted` completes the
// message "NAME needs ...".
struct Rule {
  const char *names[3];
  bool (*fits)(const std::string &);
  const char *wanted;
};

const Rule kRules[] = {
    {{"track", "trackNo", nullptr},
     [](const std::string &v) {
       // "3" or "3/12", as tags write a track of a numbered whole.
       static const std::regex form("([0-9]{1,4})(/[0-9]{1,4})?");
       std::smatch parts;
       // The match must come first: without it parts[1] is empty and stol would throw. "3/12"
       // gives 3 and passes, "0/12" gives 0 and is refused.
       return std::regex_match(v, parts, form) && std::stol(parts[1].str()) >= 1;
     },
     "a track number from 1 to 9999 (or N/TOTAL)"},
    {{"year", "originalYear", nullptr},
     [](const std::string &v) { return wholeIn(v, 1, 9999); },
     "a year from 1 to 9999"},
    {{"date", nullptr, nullptr},
     [](const std::string &v) {
       // A day can follow only a month, both with two digits: "2021-05" fits, "2021-5" and
       // "2021-13" do not.
       static const std::regex form("[0-9]{4}(-(0[1-9]|1[0-2])(-(0[1-9]|[12][0-9]|3[01]))?)?");
       return std::regex_match(v, form);
     },
     "a date as YYYY, YYYY-MM or YYYY-MM-DD"},
    {{"bpm", nullptr, nullptr},
     [](const std::string &v) { return wholeIn(v, 1, 999); },
     "beats per minute, a whole number from 1 to 999"},
    {{"mood", nullptr, nullptr},
     [](const std::string &v) { return wholeIn(v, 1, 5); },
     "a mood class from 1 to 5 (1 calm, 2 sad, 3 neutral, 4 happy, 5 energetic)"},
    {{"color", "colour", nullptr},
     [](const std::string &v) { return wholeIn(v, 1, 12); },
     "a colour class from 1 to 12"},
    {{"composition", nullptr, nullptr},
     [](const std::string &v) { return wholeIn(v, 1, 6); },
     "a composition class from 1 to 6"},
    {{"playcount", "playbackCount", nullptr},
     [](const std::string &v) { return wholeIn(v, 0, 2147483646); },
     "a count, a whole number of 0 or more"},
    {{"preference", nullptr, nullptr},
     [](const std::string &v) { return wholeIn(v, 0, 2147483646); },
     "a whole number of 0 or more"},
    {{"latitude", "gpsLatitude", nullptr},
     [](const std::string &v) { return realIn(v, -90.0, 90.0); },
     "a latitude in degrees from -90 to 90"},
    {{"longitude", "gpsLongitude", nullptr},
     [](const std::string &v) { return realIn(v, -180.0, 180.0); },
     "a longitude in degrees from -180 to 180"},
};

}  // namespace

std::string recordFieldOf(MediaKind kind, const std::string &name) {
  for (const Mapping &mapping : kRecordFields)
    if (mapping.kind == kind && name == mapping.name) return mapping.column;
  return name;
}

// Row order decides here: an album's artistName matches both "artist" and "albumartist", and the
// earlier row gives "artist".
std::string vocabularyNameOf(MediaKind kind, const std::string &column) {
  for (const Mapping &mapping : kRecordFields)
    if (mapping.kind == kind && column == mapping.column) return mapping.name;
  return column;
}

std::string writeFieldOf(MediaKind kind, const std::string &name) {
  for (const Mapping &mapping : kWriteAliases)
    if (mapping.kind == kind && name == mapping.name) return mapping.column;
  return name;
}

// Has to run for all values before the first write, since the message promises that nothing was
// written. An empty value fails every rule here, so one meant to remove a tag must not be passed
// in.
void checkFieldValue(const std::string &name, const std::string &value) {
  for (const Rule &rule : kRules)
    for (const char *ruleName : rule.names)
      if (ruleName != nullptr && name == ruleName && !rule.fits(value))
        fail(kExitUsage, "{} needs {}, not '{}'; nothing was written", name, rule.wanted, value);
}

}  // namespace velquin::tool
