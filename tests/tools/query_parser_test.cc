// The query parser's terms and the SQL built from them: what each form of a
// word becomes, and that no value of a query is ever part of the SQL text.
#include <gtest/gtest.h>

#include "errors.h"
#include "query_sql.h"

namespace velquin::tool {
namespace {

// Gives words to parseQuery and inspects the terms it returns, then passes parsed queries on to
// buildQuerySql and inspects the SQL text and the bindings. A Query is a list of alternatives,
// each a list of terms, and a lone comma starts the next alternative. No database is opened, so
// these tests pin structure and text, not which rows a query finds.
TEST(ToolQueryParser, EachFormOfAWordBecomesItsTerm) {
  struct Case {
    std::string word;
    const char *field;  // null for free text
    Match match;
    std::string value, low, high;
    bool negated;
  };
  // Both ends of a Range are inclusive, so a strict bound moves to the next whole number: faces:>1
  // gets the low end 2 and faces:<3 the high end 2. That step has no meaning for a length, which
  // can be fractional. The ends stay text as typed, so 3:30 is not yet 210 seconds.
  const Case cases[] = {
      {"tide", nullptr, Match::Contains, "tide", "", "", false},
      {"artist:tide", "artist", Match::Contains, "tide", "", "", false},
      {"performer:tide", "artist", Match::Contains, "tide", "", "", false},
      {"title:=Re: Lantern", "title", Match::Exact, "Re: Lantern", "", "", false},
      {"comment:", "comment", Match::Missing, "", "", "", false},
      {"year:1990..1999", "year", Match::Range, "", "1990", "1999", false},
      {"year:1990..", "year", Match::Range, "", "1990", "", false},
      {"^mood:5", "mood", Match::Equals, "5", "", "", true},
      {"length:..3:30", "length", Match::Range, "", "", "3:30", false},
      {"title:a..b", "title", Match::Contains, "a..b", "", "", false},
      {"^", nullptr, Match::Contains, "^", "", "", false},
      {"faces:>=2", "faces", Match::Range, "", "2", "", false},
      {"faces:>1", "faces", Match::Range, "", "2", "", false},
      {"faces:<3", "faces", Match::Range, "", "", "2", false},
      {"length:<=3:30", "length", Match::Range, "", "", "3:30", false},
      {"person:anna", "person", Match::Contains, "anna", "", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    Query query = parseQuery({c.word}, Scope::Items);
    // One word must give one alternative with one term. These are fatal checks because the code
    // below indexes both lists.
    ASSERT_EQ(query.alternatives.size(), 1u);
    ASSERT_EQ(query.alternatives[0].size(), 1u);
    const Term &term = query.alternatives[0][0];
    // Free text has a null field, which must not reach std::string, so both sides put a
    // placeholder in its place.
    EXPECT_EQ(std::string(term.field == nullptr ? "(free text)" : term.field->name),
              std::string(c.field == nullptr ? "(free text)" : c.field));
    EXPECT_EQ(term.match, c.match);
    EXPECT_EQ(term.value, c.value);
    EXPECT_EQ(term.low, c.low);
    EXPECT_EQ(term.high, c.high);
    EXPECT_EQ(term.negated, c.negated);
  }
  Query either = parseQuery({"a", "b", ",", "c"}, Scope::Items);
  ASSERT_EQ(either.alternatives.size(), 2u);
  EXPECT_EQ(either.alternatives[0].size(), 2u);
  EXPECT_TRUE(parseQuery({}, Scope::Items).alternatives.empty());
  EXPECT_THROW(parseQuery({"trackcount:3"}, Scope::Items), ToolError) << "an album field is not an item field";
  // > and < only for whole numbers; their bound must be one.
  EXPECT_THROW(parseQuery({"length:>3"}, Scope::Items), ToolError);
  EXPECT_THROW(parseQuery({"faces:>two"}, Scope::Items), ToolError);
  // The same word is accepted for items above, so the scope decides which fields exist.
  EXPECT_THROW(parseQuery({"person:anna"}, Scope::Albums), ToolError);
  EXPECT_NO_THROW(parseQuery({"trackcount:3"}, Scope::Albums));
}

TEST(ToolQueryParser, ValuesAreBoundNeverSpliced) {
  const std::string hostile = "x' OR '1'='1\"; DROP TABLE Audios; --";
  Query query = parseQuery({hostile, "title:" + hostile, "title:=" + hostile, "^artist:" + hostile, "year:1..2",
                            "date:2023-05..2023-06", "length:3:05"},
                           Scope::Items);
  QuerySql sql = buildQuerySql(query, parseSort({"year-", "date"}, Scope::Items), Scope::Items);
  EXPECT_EQ(sql.sql.find("DROP"), std::string::npos) << sql.sql;
  EXPECT_EQ(sql.sql.find("2023"), std::string::npos) << sql.sql;
  std::size_t bound = 0;
  // A binding may hold something other than text, and get_if then gives null, so it is skipped.
  // The four words that carry the hostile text add one binding each, free text included.
  for (const Binding &binding : sql.bindings)
    if (const std::string *text = std::get_if<std::string>(&binding)) bound += text->find("DROP") != std::string::npos;
  EXPECT_EQ(bound, 4u) << "free text, contains, exact and not each bind the value";
  // LIKE patterns keep the value's own wildcards literal.
  QuerySql like = buildQuerySql(parseQuery({"title:50%_off"}, Scope::Items), {}, Scope::Items);
  ASSERT_EQ(like.bindings.size(), 1u);
  // The outer percent signs make it a contains match, while the value's own % and _ each get a
  // backslash. In the C++ literal that backslash is doubled.
  EXPECT_EQ(std::get<std::string>(like.bindings[0]), "%50\\%\\_off%");
}

}  // namespace
}  // namespace velquin::tool
