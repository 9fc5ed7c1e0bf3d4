// The pieces of the tool's output that texts of any content pass through:
// cutting to a width without splitting a UTF-8 sequence, fitting a table,
// CSV quoting, and the date and duration forms a query accepts.
#include <gtest/gtest.h>

#include "output_csv.h"
#include "output_table.h"
#include "query_parser.h"

namespace velquin::tool {
namespace {

// Calls the output and query helpers directly, without running the tool, and compares their
// results with literal text. Each test stands alone: a table of cases or one small TextTable goes
// in, and strings, widths or parsed numbers come out. The cutting and table tests judge their
// results with displayWidth, whose counts for wide and combining characters are pinned here too,
// so a change in how columns are counted reaches them all. The parsers report success as a bool
// and fill an out parameter.
TEST(ToolOutputUnits, CutsKeepWholeCharactersAndMarkTheCut) {
  struct Case {
    std::string text;
    std::size_t width;
    bool atStart;
    std::string expected;
  };
  const Case cases[] = {
      {"Harbour", 7, false, "Harbour"},
      {"Harbour", 6, false, "Harbo\u2026"},
      {"Café Noir", 5, false, "Café\u2026"},
      {"Café Noir", 4, false, "Caf\u2026"},
      {"日本語の歌", 3, false, "日\u2026"},
      {"/a/b/Café.mp3", 9, true, "\u2026Café.mp3"},
      {"日本語の歌", 4, false, "日\u2026"},
      {"/写真/東京.jpg", 7, true, "\u2026京.jpg"},
      {"NIKON CORPORATION", 16, false, "NIKON CORPORATI\u2026"},
      {"x", 0, false, ""},
      {"abc", 1, false, "\u2026"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.width));
    std::string cut = cutToWidth(c.text, c.width, c.atStart);
    EXPECT_EQ(cut, c.expected);
    // Narrower than asked is allowed because a wide character cannot be halved. 日本語の歌 cut to 4
    // keeps 日 (2 columns) and the ellipsis (1), 3 in all, since 本 would make it 5.
    EXPECT_LE(displayWidth(cut), c.width);
  }
}

TEST(ToolOutputUnits, WideCharactersKeepTheColumnsAligned) {
  // Two columns each on screen for CJK, none for a combining accent.
  EXPECT_EQ(displayWidth("日本語"), 6u);
  EXPECT_EQ(displayWidth("Cafe\u0301"), 4u);
  TextTable table{{"title", "artist"}, {{"東京の夜", "Tide"}, {"Cafe\u0301", "Velvet"}, {"Harbour", "x"}}, {}};
  std::vector<std::string> lines = fitTable(table, 200);
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    // Finds the byte where the second column starts: past the first run of two spaces and whatever
    // padding follows. Bytes differ between rows, so prefixes are compared by display width: 東京の夜
    // puts the artist at byte 14, the header at byte 10, both at column 10.
    std::size_t second = line.find_first_not_of(' ', line.find("  "));
    EXPECT_EQ(displayWidth(line.substr(0, second)), displayWidth(lines[0].substr(0, lines[0].find("artist")))) << line;
  }
}

TEST(ToolOutputUnits, AFittedTableGivesWayInItsWidestColumns) {
  TextTable table{{"kind", "title", "path"},
                  {{"audio", "Lantern", "/music/" + std::string(60, 'p') + ".mp3"}, {"image", "A\nB", "/p.jpg"}},
                  {false, false, true}};
  std::vector<std::string> lines = fitTable(table, 40);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string &line : lines) EXPECT_LE(displayWidth(line), 40u) << line;
  // Short columns stay whole: 5 for kind and 7 for title, each with a gap of 2, make 16, which
  // leaves 24 of the 40 columns for the 71-character path.
  EXPECT_EQ(lines[1].substr(0, 16), "audio  Lantern  ");
  EXPECT_NE(lines[1].find("\u2026pppp"), std::string::npos) << "a path is cut at its start";
  EXPECT_EQ(lines[2], "image  A B      /p.jpg") << "one line per value";
  EXPECT_EQ(fitTable(table, 200)[1].find("\u2026"), std::string::npos);
}

TEST(ToolOutputUnits, CsvQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(csvField("plain"), "plain");
  EXPECT_EQ(csvField("a,b"), "\"a,b\"");
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csvField("cr\r"), "\"cr\r\"");
  EXPECT_EQ(csvLine({"a", "", "b,c"}), "a,,\"b,c\"\r\n");
}

TEST(ToolOutputUnits, DatesAndDurationsInTheFormsAQueryTakes) {
  struct DateCase {
    std::string text;
    bool valid;
    std::string start, span;
  };
  const DateCase dates[] = {
      {"2023", true, "2023-01-01", "+1 years"},
      {"2023-05", true, "2023-05-01", "+1 months"},
      {"2023:05:09", true, "2023-05-09", "+1 days"},
      {"2023-05-09T10:11", true, "2023-05-09 10:11:00", "+1 minutes"},
      {"2023-05-09 10:11:12", true, "2023-05-09 10:11:12", "+1 seconds"},
      {"2023-13", false, "", ""},
      {"2023-02-32", false, "", ""},
      {"23", false, "", ""},
      {"soon", false, "", ""},
  };
  for (const DateCase &c : dates) {
    SCOPED_TRACE(c.text);
    DateBound bound;
    EXPECT_EQ(parseDate(c.text, bound), c.valid);
    if (!c.valid) continue;
    // The precision of the text sets the span: 2023-05 starts on the first of the month and covers
    // one month, while a full timestamp covers one second.
    EXPECT_EQ(bound.start, c.start);
    EXPECT_EQ(bound.span, c.span);
  }
  const std::pair<std::string, double> durations[] = {{"185", 185}, {"3:05", 185}, {"1:00:05", 3605}, {"2.5", 2.5}};
  for (const auto &[text, seconds] : durations) {
    // No case expects -1, so a parse that reports success without storing a value still fails.
    double parsed = -1;
    EXPECT_TRUE(parseSeconds(text, parsed)) << text;
    EXPECT_DOUBLE_EQ(parsed, seconds) << text;
  }
  double unused = 0;
  // 400 nines exceed the largest double, about 1.8e308. With :00 appended, the same overflow is
  // met in the minutes.
  const std::string pastADouble(400, '9');
  for (const std::string &bad :
       {std::string("3:75"), std::string("-3"), std::string("3:"), std::string("a"), pastADouble, pastADouble + ":00"})
    EXPECT_FALSE(parseSeconds(bad, unused)) << bad;
}

}  // namespace
}  // namespace velquin::tool
