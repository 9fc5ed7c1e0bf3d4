/*
 * Turns command-line words into an OR of ANDs of typed terms, and reads the durations and dates
 * such terms hold. parseQuery cuts the words at lone commas and hands the others to parseTerm,
 * which strips a leading '^', splits off the field name, looks it up for the scope and picks the
 * kind of match. Numbers and dates are checked here but stay text in the Term, so query_sql.cc
 * parses them again. Bad input ends in fail with the usage exit code.
 */
#include "query_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <stdexcept>

#include "errors.h"
#include "person_names.h"

namespace velquin::tool {

namespace {

bool allDigits(const std::string &text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// At most 18 digits are taken after an optional '-': every such number fits a long long, so
// std::stoll cannot overflow and there is room to add or subtract one. On false, value keeps what
// it held.
bool parseInteger(const std::string &text, long long &value) {
  std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  if (!allDigits(digits) || digits.size() > 18) return false;
  value = std::stoll(text);
  return true;
}

// The field name of "name:value": lower-case letters and underscores.
bool splitField(const std::string &word, std::string &name, std::string &value) {
  std::size_t colon = word.find(':');
  // A word that is no field is not an error, as parseTerm then takes it as free text. So "3:05"
  // and "Artist:x" are searched for as they stand.
  if (colon == std::string::npos || colon == 0) return false;
  name = word.substr(0, colon);
  for (char c : name)
    if (!std::islower(static_cast<unsigned char>(c)) && c != '_') return false;
  value = word.substr(colon + 1);
  return true;
}

void checkValue(const QueryField &field, const std::string &text, const std::string &word) {
  if (text.empty()) return;  // an open end of a range
  bool valid = true;
  long long integer = 0;
  double seconds = 0;
  DateBound date;
  switch (field.type) {
    case FieldType::Text: break;
    case FieldType::Integer: valid = parseInteger(text, integer); break;
    case FieldType::Real: valid = parseFieldNumber(field, text, seconds); break;
    case FieldType::Date: valid = parseDate(text, date); break;
  }
  if (!valid) {
    const char *wanted = field.type == FieldType::Integer ? "a whole number"
                         : field.type == FieldType::Real  ? numberFormWanted(field.form)
                                                          : "a date such as 2023, 2023-05 or 2023-05-01";
    fail(kExitUsage, "'{}': {} needs {}, not '{}'", word, field.name, wanted, text);
  }
}

// ">=2", "<=5" and, for whole numbers, ">1", "<6" as the ranges "2..",
// "..5", "2.." and "..5".
std::string comparisonAsRange(const QueryField &field, const std::string &value, const std::string &original) {
  auto bound = [&](std::size_t skip) { return value.substr(skip); };
  if (value.rfind(">=", 0) == 0) return bound(2) + "..";
  if (value.rfind("<=", 0) == 0) return ".." + bound(2);
  if (value[0] != '>' && value[0] != '<') return value;
  if (field.type != FieldType::Integer)
    fail(kExitUsage, "'{}': only whole numbers take > and <; use >= or <=", original);
  // The check comes before parseInteger because that call's answer is ignored here. Whole numbers
  // have a next neighbour, so moving the bound by one makes it inclusive: ">-3" becomes "-2..".
  checkValue(field, bound(1), original);
  long long number = 0;
  parseInteger(bound(1), number);
  return value[0] == '>' ? std::to_string(number + 1) + ".." : ".." + std::to_string(number - 1);
}

Term parseTerm(const std::string &original, Scope scope) {
  Term term;
  std::string word = original;
  // A lone '^' has nothing to negate and stays free text.
  if (word.size() > 1 && word[0] == '^') {
    term.negated = true;
    word.erase(0, 1);
  }
  std::string name, value;
  if (!splitField(word, name, value)) {
    term.value = word;
    return term;
  }
  if (name == "near" && scope == Scope::Items) {
    if (!parseNear(value, term.near))
      fail(kExitUsage, "'{}': near needs LATITUDE,LONGITUDE,KILOMETRES, such as near:51.5,-0.12,10", original);
    term.match = Match::Near;
    return term;
  }
  // Handled ahead of findField and of the empty-value test, so this term keeps the default match;
  // query_sql.cc recognises it by the address of personField().
  if (name == personField().name && scope == Scope::Items) {
    term.field = &personField();
    term.value = value;
    return term;
  }
  term.field = findField(scope, name);
  if (term.field == nullptr)
    fail(kExitUsage, "'{}': there is no field '{}'{}; fields: {}", original, name,
         scope == Scope::Albums ? " for albums" : "", fieldList(scope));
  if (value.empty()) {
    term.match = Match::Missing;
    return term;
  }
  if (std::string(term.field->name) == "kind") {
    std::string kind = value[0] == '=' ? value.substr(1) : value;
    // Match::Exact compares the value as it stands, so "kind:IMAGE" and "kind:=image" must both
    // become image first.
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
    if (kind != "audio" && kind != "video" && kind != "image" && kind != "text")
      fail(kExitUsage, "'{}': there is no kind '{}'; kinds: audio, video, image, text", original, kind);
    term.match = Match::Exact;
    term.value = kind;
    return term;
  }
  if (term.field->type == FieldType::Text) {
    term.match = value[0] == '=' ? Match::Exact : Match::Contains;
    term.value = value[0] == '=' ? value.substr(1) : value;
    return term;
  }
  // Comparisons are rewritten first so that the range code below serves them too: ">=2" arrives as
  // "2.." and splits into low "2" and an empty high.
  value = comparisonAsRange(*term.field, value, original);
  std::size_t dots = value.find("..");
  if (dots == std::string::npos) {
    term.match = Match::Equals;
    term.value = value;
    checkValue(*term.field, value, original);
    return term;
  }
  term.match = Match::Range;
  term.low = value.substr(0, dots);
  term.high = value.substr(dots + 2);
  if (term.low.empty() && term.high.empty()) fail(kExitUsage, "'{}': a range needs at least one end", original);
  checkValue(*term.field, term.low, original);
  checkValue(*term.field, term.high, original);
  return term;
}

}  // namespace

// "1:03:05" gives 3600 + 180 + 5 = 3785. Only the seconds are held below 60, so "90:00" is 5400.
// Both patterns must match the whole text, so a sign, a blank or a unit gives false.
bool parseSeconds(const std::string &text, double &seconds) {
  static const std::regex clock(R"((?:(\d+):)?(\d+):([0-5]\d)(\.\d+)?)");
  static const std::regex plain(R"(\d+(\.\d+)?)");
  std::smatch m;
  try {
    if (std::regex_match(text, m, clock)) {
      double hours = m[1].matched ? std::stod(m[1]) : 0;
      seconds = hours * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]) + (m[4].matched ? std::stod(m[4]) : 0);
      return true;
    }
    if (std::regex_match(text, plain)) {
      seconds = std::stod(text);
      return true;
    }
  } catch (const std::out_of_range &) {
    // Digits past what a double holds: no duration, said as any other.
  }
  return false;
}

// Parts left out take their lowest value, and the finest part given sets the span: "2023-05"
// becomes "2023-05-01" with "+1 months", "2023-05-01T10:30" becomes "2023-05-01 10:30:00" with "+1
// minutes". On false, bound is untouched.
bool parseDate(const std::string &text, DateBound &bound) {
  static const std::regex form(R"((\d{4})(?:[-:](\d{2})(?:[-:](\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?)?)?)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  // A group that did not match passes, since its default is valid.
  auto in = [&](int index, int low, int high) {
    return !m[index].matched || (std::stoi(m[index]) >= low && std::stoi(m[index]) <= high);
  };
  if (!in(2, 1, 12) || !in(3, 1, 31) || !in(4, 0, 23) || !in(5, 0, 59) || !in(6, 0, 59)) return false;
  std::string month = m[2].matched ? m[2].str() : "01", day = m[3].matched ? m[3].str() : "01";
  bound.start = m[1].str() + "-" + month + "-" + day;
  if (m[4].matched) bound.start += " " + m[4].str() + ":" + m[5].str() + ":" + (m[6].matched ? m[6].str() : "00");
  bound.span = m[6].matched   ? "+1 seconds"
               : m[4].matched ? "+1 minutes"
               : m[3].matched ? "+1 days"
               : m[2].matched ? "+1 months"
                              : "+1 years";
  return true;
}

// The words a , b c give two alternatives: a alone, and b together with c. No words, or only empty
// ones, give none.
Query parseQuery(const std::vector<std::string> &words, Scope scope) {
  Query query;
  std::vector<Term> current;
  bool separated = false;
  for (const std::string &word : words) {
    if (word == ",") {
      if (current.empty()) fail(kExitUsage, "a ',' needs a term on each side");
      query.alternatives.push_back(std::move(current));
      current.clear();
      separated = true;
      continue;
    }
    if (word.empty()) continue;
    // "a OR b" would look for the word OR; "a , b" given as one argument
    // for the three words "a", ",", "b".
    if (word == "OR" || word == "or" || word == "|" || word == "||")
      fail(kExitUsage, "'{}' is no operator here: a lone ',' separates alternatives (a , b)", word);
    if (word.find(" , ") != std::string::npos)
      fail(kExitUsage, "'{}': give ',' as a word of its own, with a term on each side (a , b)", word);
    current.push_back(parseTerm(word, scope));
  }
  // Catches a trailing comma; a leading or doubled one was stopped in the loop.
  if (current.empty() && separated) fail(kExitUsage, "a ',' needs a term on each side");
  if (!current.empty()) query.alternatives.push_back(std::move(current));
  return query;
}

}  // namespace velquin::tool
