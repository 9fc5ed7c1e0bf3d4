/*
 * Builds one SELECT from a parsed query and its sort keys. buildQuerySql walks the alternatives
 * and asks Builder::condition for the SQL of each term; values go through Builder::parameter,
 * which stores them and returns a numbered placeholder. The text and the bindings belong together:
 * bindings[0] is ?1, bindings[1] is ?2. Numbers and dates are expected in the forms parseQuery
 * accepts. Dates are compared and ordered as Julian day numbers.
 */
#include "query_sql.h"

#include "errors.h"
#include "person_names.h"

namespace velquin::tool {

namespace {

std::string column(const QueryField &field) { return std::string("\"") + field.name + "\""; }

// A date text as a day number, whatever its precision: "2019" is the
// first of January, "2023-05" the first of May, EXIF's colons are dashes.
std::string dateKey(const std::string &date) {
  // Only the first ten characters have their colons replaced, so the time keeps its own:
  // "2023:05:01 10:30:00" is read as "2023-05-01 10:30:00". A text SQLite cannot read as a date
  // gives NULL, which satisfies no comparison.
  return "julianday(CASE length(" + date + ") WHEN 4 THEN " + date + " || '-01-01' WHEN 7 THEN " + date +
         " || '-01' ELSE replace(substr(" + date + ",1,10),':','-') || substr(" + date + ",11) END)";
}

// LIKE with the value's own % and _ taken literally.
std::string likePattern(const std::string &value) {
  // "50%" becomes "%50\%%". The backslash works as an escape only because the LIKEs using this
  // pattern add ESCAPE '\'.
  std::string pattern = "%";
  for (char c : value) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

class Builder {
 public:
  // Placeholders carry their number, so one can be repeated in the text, and the order in which
  // C++ evaluates the operands of a concatenation cannot mix values up.
  std::string parameter(Binding binding) {
    bindings.push_back(std::move(binding));
    return "?" + std::to_string(bindings.size());
  }

  std::string condition(const Term &term, Scope scope) {
    // Near terms must be taken first: parseTerm leaves their field null, which the next test would
    // read as free text.
    if (term.match == Match::Near)
      return R"(velquin_distance_km("latitude", "longitude", )" + parameter(term.near.latitude) + ", " +
             parameter(term.near.longitude) + ") <= " + parameter(term.near.kilometres);
    if (term.field == nullptr) {
      // The pattern is bound once and its placeholder repeated for each field. The parentheses
      // keep the ORs together when other terms are joined with AND.
      std::string pattern = parameter(likePattern(term.value));
      std::string any;
      for (const std::string &name : freeTextFields(scope))
        any += (any.empty() ? "" : " OR ") + column(*findField(scope, name)) + " LIKE " + pattern + " ESCAPE '\\'";
      return "(" + any + ")";
    }
    if (term.field == &personField())
      return personCondition(term.value, [&](Binding value) { return parameter(std::move(value)); });
    const QueryField &field = *term.field;
    std::string c = column(field);
    switch (term.match) {
      case Match::Missing: return "(" + c + " IS NULL OR " + c + " = '')";
      case Match::Contains: return c + " LIKE " + parameter(likePattern(term.value)) + " ESCAPE '\\'";
      case Match::Exact: return c + " = " + parameter(term.value);
      // Equality is a range with the same value at both ends, so "date:2023-05" covers the whole
      // of May.
      case Match::Equals: return range(field, term.value, term.value);
      case Match::Range: return range(field, term.low, term.high);
      case Match::Near: break;
    }
    return "1";
  }

  std::vector<Binding> bindings;

 private:
  // Both ends included; an empty end is open.
  std::string range(const QueryField &field, const std::string &low, const std::string &high) {
    std::string c = column(field);
    std::vector<std::string> parts;
    switch (field.type) {
      case FieldType::Integer:
        if (!low.empty()) parts.push_back(c + " >= " + parameter(static_cast<int64_t>(std::stoll(low))));
        if (!high.empty()) parts.push_back(c + " <= " + parameter(static_cast<int64_t>(std::stoll(high))));
        break;
      case FieldType::Real: {
        // Each end as wide as the value a person writes: 3:05 is 185.0
        // to 185.999 s, 1/60 is 0.01666... s.
        double from = 0, to = 0;
        if (!low.empty() && parseFieldNumber(field, low, from))
          parts.push_back(c + " >= " + parameter(from - spanOf(field, from).below));
        // For seconds the upper limit itself is left out, so that the next full second does not
        // match; the other number forms include their limit.
        if (!high.empty() && parseFieldNumber(field, high, to))
          parts.push_back(c + (field.form == NumberForm::Seconds ? " < " : " <= ") +
                          parameter(to + spanOf(field, to).above));
        break;
      }
      case FieldType::Date: {
        DateBound from, to;
        std::string key = dateKey(c);
        if (!low.empty() && parseDate(low, from)) parts.push_back(key + " >= julianday(" + parameter(from.start) + ")");
        // The high end reaches to the end of its own span: "2023-05..2023-06" runs from 2023-05-01
        // up to, but not including, 2023-07-01.
        if (!high.empty() && parseDate(high, to))
          parts.push_back(key + " < julianday(" + parameter(to.start) + ", " + parameter(to.span) + ")");
        break;
      }
      case FieldType::Text: break;
    }
    std::string joined;
    for (const std::string &part : parts) joined += (joined.empty() ? "" : " AND ") + part;
    return "(" + (joined.empty() ? std::string("1") : joined) + ")";
  }
};

std::string orderTerm(const QueryField &field, bool descending) {
  std::string key = field.type == FieldType::Date   ? dateKey(column(field))
                    : field.type == FieldType::Text ? column(field) + " COLLATE NOCASE"
                                                    : column(field);
  // For dates the NULL test uses the converted key, so a text that is no date sorts last along
  // with the missing ones.
  std::string value = field.type == FieldType::Date ? key : column(field);
  // NULLs last both ways: "x IS NULL" is 0 for a value and 1 for NULL.
  return "(" + value + ") IS NULL, " + key + (descending ? " DESC" : "");
}

}  // namespace

std::vector<SortKey> parseSort(const std::vector<std::string> &keys, Scope scope) {
  std::vector<SortKey> sort;
  for (const std::string &key : keys) {
    std::string name = key;
    bool descending = false;
    if (!name.empty() && (name.back() == '-' || name.back() == '+')) {
      descending = name.back() == '-';
      name.pop_back();
    }
    const QueryField *field = findField(scope, name);
    if (field == nullptr)
      fail(kExitUsage, "cannot sort on '{}': there is no such field{}; fields: {}", key,
           scope == Scope::Albums ? " for albums" : "", fieldList(scope));
    sort.push_back({field, descending});
  }
  return sort;
}

QuerySql buildQuerySql(const Query &query, const std::vector<SortKey> &sort, Scope scope) {
  Builder builder;
  std::string where;
  for (const std::vector<Term> &alternative : query.alternatives) {
    std::string all;
    for (const Term &term : alternative) {
      std::string condition = builder.condition(term, scope);
      // NOT of a comparison with NULL is NULL; an item without the field
      // is one that does not match it.
      if (term.negated) condition = "NOT COALESCE(" + condition + ", 0)";
      // The parentheses around each alternative give the form (A AND B) OR (C).
      all += (all.empty() ? "" : " AND ") + condition;
    }
    where += (where.empty() ? "" : " OR ") + ("(" + all + ")");
  }
  std::string order;
  for (const SortKey &key : sort) order += (order.empty() ? "" : ", ") + orderTerm(*key.field, key.descending);
  // These keys follow the user's own; one the user already sorted on is merely repeated and
  // changes nothing.
  const char *ties[] = {"path"};
  const char *albumTies[] = {"artist", "album", "id"};
  if (scope == Scope::Items)
    for (const char *name : ties) order += (order.empty() ? "" : ", ") + orderTerm(*findField(scope, name), false);
  else
    for (const char *name : albumTies) order += (order.empty() ? "" : ", ") + orderTerm(*findField(scope, name), false);
  QuerySql out;
  out.sql =
      "SELECT * FROM (" + sourceOf(scope) + ")" + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + order + ";";
  out.bindings = std::move(builder.bindings);
  return out;
}

}  // namespace velquin::tool
