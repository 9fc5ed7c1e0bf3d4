// What a query can ask about: the fields of the library's items (tracks,
// videos, images, documents) and of its albums, each with its type. The
// items and the albums are read through one SELECT each over the framework's
// tables, whose columns are these fields; their order is the order of the
// keys in JSON and of the columns in CSV.
#ifndef VELQUIN_TOOL_QUERY_FIELDS_H
#define VELQUIN_TOOL_QUERY_FIELDS_H

#include <string>
#include <vector>

namespace velquin::tool {

// How a field compares and sorts: texts without regard to letter case,
// numbers as numbers, dates as dates.
enum class FieldType { Text, Integer, Real, Date };

enum class Scope { Items, Albums };

// How a query writes the numbers of a real field: durations as seconds or
// m:ss, the facts of a photograph as photographers write them (1/60 s,
// f/2.8, 35 mm, 51.5° N).
enum class NumberForm { Seconds, Exposure, Aperture, Focal, Latitude, Longitude };

// One field and where each kind of item keeps it: an SQL expression over
// the kind's table aliases (a for Audios, v Videos, i Images, t Texts; x
// the extra-information table; al a track's album), empty where the kind
// has no such field. A new field is one more row of the table.
struct QueryField {
  const char *name;
  FieldType type;
  const char *meaning;  // for the help text, the manual and the docs
  std::string audio = {}, video = {}, image = {}, text = {};
  NumberForm form = NumberForm::Seconds;
};

// A real field's value as a query writes it (its NumberForm); false when
// the text is none.
bool parseFieldNumber(const QueryField &field, const std::string &text, double &value);
// How far a stored value may lie from the value a query writes and still
// be that value: 3:05 is 185.0 to 185.999 s, f/2.8 is 2.75 to 2.85.
struct NumberSpan {
  double below = 0, above = 0;
};
NumberSpan spanOf(const QueryField &field, double value);
// What a value of the form looks like, for a refusal.
const char *numberFormWanted(NumberForm form);

const std::vector<QueryField> &fieldsOf(Scope scope);

// The field named `name` (or one of its other names, such as performer for
// artist), or null.
const QueryField *findField(Scope scope, const std::string &name);

// The fields a word without "field:" is looked for in.
const std::vector<std::string> &freeTextFields(Scope scope);

// A SELECT whose columns are exactly fieldsOf(scope), one row per item or
// album; queries wrap it as a subquery.
const std::string &sourceOf(Scope scope);

// sourceOf(Items) for one kind ("audio", "video", "image", "text") and
// only the rows `condition` selects, written over the kind's table aliases
// (a, v, i, t for the main tables; x for the extra-information table): a
// page of a large library looks its rows up by key instead of scanning.
std::string itemsOfKindWhere(const std::string &kind, const std::string &condition);
// sourceOf(Albums) for the albums whose ids are in `idList`, a
// parenthesised SQL list ("(?1, ?2)"), their tracks looked up by album.
std::string albumsWithIds(const std::string &idList);

// The names of the fields of `scope`, joined with ", ".
std::string fieldList(Scope scope);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_QUERY_FIELDS_H
