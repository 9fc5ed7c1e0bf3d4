// The words of a query, as a person types them after `velquin ls`:
//
//   lantern                 free text: in the title, artist, album or file name
//   artist:tide             the field contains the text (letter case ignored)
//   title:=Lantern          the field is exactly the text
//   year:1990..1999         a range, both ends included; 1990.. and ..1999 too
//   mood:5  kind:image      a number or a kind
//   date:2023-05            a date: a year, a month or a day (and a time)
//   length:3:00..4:30       seconds, or m:ss
//   exposure:1/250..1/60    a photo's facts as photographers write them
//   near:51.5,-0.12,10      a photo taken within 10 km of a place
//   comment:                the field is empty
//   ^kind:text              not: the term must not match
//   a , b                   either: a lone comma separates alternatives
//
// Terms are combined with AND within an alternative. Unknown fields and
// values of the wrong type are refused (exit 2) with a word on the cause.
#ifndef VELQUIN_TOOL_QUERY_PARSER_H
#define VELQUIN_TOOL_QUERY_PARSER_H

#include <string>
#include <vector>

#include "photo_values.h"
#include "query_fields.h"

namespace velquin::tool {

// Near: near:LAT,LON,KM, a photo taken within KM kilometres of the place.
enum class Match { Contains, Exact, Equals, Range, Missing, Near };

struct Term {
  const QueryField *field = nullptr;  // null for free text
  Match match = Match::Contains;
  std::string value;      // Contains, Exact, Equals
  std::string low, high;  // Range; an open end is empty
  bool negated = false;
  NearPlace near;  // Near
};

struct Query {
  // OR of ANDs; no alternative at all matches everything.
  std::vector<std::vector<Term>> alternatives;
};

Query parseQuery(const std::vector<std::string> &words, Scope scope);

// Seconds of "185", "185.5", "3:05" or "1:03:05"; false when it is none.
bool parseSeconds(const std::string &text, double &seconds);

// A date as "YYYY", "YYYY-MM", "YYYY-MM-DD" or with a time ("YYYY-MM-DD
// HH:MM[:SS]", a T instead of the space, ':' instead of '-'): the text
// SQLite's date functions read, and the step to the end of its span
// ("+1 years", "+1 months", "+1 days", "+1 minutes", "+1 seconds").
struct DateBound {
  std::string start;
  std::string span;
};
bool parseDate(const std::string &text, DateBound &bound);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_QUERY_PARSER_H
