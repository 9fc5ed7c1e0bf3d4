// The JSON of every listing checked against its documented shape, types
// included (docs/host-tool.md lists the same keys), and the CSV read back
// by a real CSV reader.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "query_library.h"

namespace velquin::testing {
namespace {

// 's' text, 'i' whole number, 'f' number (a real), 'a' array.
using Shape = std::map<std::string, char>;

// The keys that ls may print for an item of whatever kind, each with its type letter. expectShape
// rejects a key that is not listed here, so a new column in the output needs an entry in this
// table, and under --nulls every entry must appear in every item.
const Shape kItem{{"id", 's'},     {"kind", 's'},    {"path", 's'},        {"name", 's'},        {"title", 's'},
                  {"artist", 's'}, {"album", 's'},   {"albumartist", 's'}, {"album_id", 's'},    {"track", 'i'},
                  {"year", 'i'},   {"date", 's'},    {"genre", 's'},       {"length", 'f'},      {"size", 'i'},
                  {"format", 's'}, {"mood", 'i'},    {"color", 'i'},       {"composition", 'i'}, {"width", 'i'},
                  {"height", 'i'}, {"bitrate", 'i'}, {"comment", 's'},     {"composer", 's'},    {"modified", 's'},
                  {"camera", 's'}, {"lens", 's'},    {"iso", 'i'},         {"aperture", 'f'},    {"exposure", 'f'},
                  {"focal", 'f'},  {"taken", 's'},   {"latitude", 'f'},    {"longitude", 'f'},   {"faces", 'i'}};
// Describes an album as the albums command prints it. The listing of ls -a adds a tracks array,
// which the test puts into a copy of this table.
const Shape kAlbum{{"id", 's'},   {"album", 's'},      {"artist", 's'}, {"year", 'i'}, {"date", 's'},
                   {"genre", 's'}, {"trackcount", 'i'}, {"length", 'f'}, {"size", 'i'}};
const Shape kStats{{"config", 's'},        {"audioFiles", 'i'},     {"albums", 'i'},        {"videos", 'i'},
                   {"chapters", 'i'},      {"images", 'i'},         {"faces", 'i'},         {"textDocuments", 'i'},
                   {"thumbnails", 'i'},    {"tracksWithMood", 'i'}, {"imagesAnalysed", 'i'}, {"totalDuration", 'f'},
                   {"totalSize", 'i'}};

// Tells whole numbers and reals apart by how they were written: 3 passes as 'i' but not as 'f',
// and 3.0 the other way round. An unknown letter matches nothing.
bool hasType(const nlohmann::json &value, char type) {
  switch (type) {
    case 's': return value.is_string();
    case 'i': return value.is_number_integer();
    case 'f': return value.is_number_float();
    case 'a': return value.is_array();
  }
  return false;
}

// Every key documented, an identifier and of its type; with `nulls` every
// documented key is there, null or typed.
void expectShape(const nlohmann::json &object, const Shape &shape, bool nulls, const std::set<std::string> &required) {
  static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
  ASSERT_TRUE(object.is_object()) << object;
  for (const auto &[key, value] : object.items()) {
    EXPECT_TRUE(std::regex_match(key, identifier)) << key;
    auto documented = shape.find(key);
    // An undocumented key is reported and skipped, because there is no type to compare it with;
    // the remaining keys are still checked.
    if (documented == shape.end()) {
      ADD_FAILURE() << "undocumented key " << key << " in " << object;
      continue;
    }
    // Null is accepted only when nulls were asked for. Otherwise it falls through to the type
    // check, which it fails.
    if (nulls && value.is_null()) continue;
    EXPECT_TRUE(hasType(value, documented->second)) << key << " = " << value;
  }
  for (const std::string &key : required) EXPECT_TRUE(object.contains(key)) << key << " missing in " << object;
  if (nulls) {
    for (const auto &[key, type] : shape) EXPECT_TRUE(object.contains(key)) << key << " missing in " << object;
  }
}

// Uses EXPECT because gtest's fatal checks cannot be used in a function that returns a value. Bad
// JSON is reported with the raw output and handed on as a discarded value.
nlohmann::json jsonOf(const ToolRun &run) {
  EXPECT_EQ(run.exitCode, 0) << run.err;
  nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << run.out;
  return parsed;
}

TEST(ToolOutput, ListingsMatchTheirDocumentedShapes) {
  QueryLibrary library;
  for (bool nulls : {false, true}) {
    SCOPED_TRACE(nulls ? "--nulls" : "without nulls");
    std::vector<std::string> extra = nulls ? std::vector<std::string>{"--nulls"} : std::vector<std::string>{};
    // Takes the arguments by value, so adding --nulls changes only this call's own list.
    auto run = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      return jsonOf(library.run(arguments));
    };
    nlohmann::json items = run({"ls", "--json"});
    ASSERT_EQ(items.size(), 8u);
    for (const auto &item : items) expectShape(item, kItem, nulls, {"id", "kind", "path"});
    // This size is stored as text in the library; comparing with the number 197 fails if it is
    // printed as a string.
    EXPECT_EQ(items[0]["size"], 197) << "a size kept as text is a number";

    nlohmann::json albums = run({"ls", "-a", "--json"});
    ASSERT_EQ(albums.size(), 2u);
    Shape withTracks = kAlbum;
    withTracks["tracks"] = 'a';
    for (const auto &album : albums) {
      // Here the album is held to the form without nulls in both rounds, so a null in an album
      // field fails even with --nulls. Only its tracks, on the next line, follow the option.
      expectShape(album, withTracks, false, {"id", "tracks", "trackcount"});
      for (const auto &track : album["tracks"]) expectShape(track, kItem, nulls, {"id", "kind", "path"});
    }
    for (const auto &album : run({"albums", "--json"})) expectShape(album, kAlbum, nulls, {"id", "trackcount"});
    expectShape(run({"stats", "--json"}), kStats, nulls, {"audioFiles", "totalDuration", "totalSize"});
  }
  nlohmann::json stats = jsonOf(library.run({"stats", "--json"}));
  EXPECT_EQ(stats["audioFiles"], 4);
  // The five stored lengths add up to 285539, and dividing by 1000 gives the expected 285.539.
  EXPECT_DOUBLE_EQ(stats["totalDuration"].get<double>(), (97 + 96502 + 940 + 185000 + 3000) / 1000.0);
  // One size for each of the eight items, 4118555 in total. The last, 197, is the one kept as
  // text, so it has to be added as a number too.
  EXPECT_EQ(stats["totalSize"], 1000 + 20000 + 300 + 4000000 + 64497 + 5000 + 27561 + 197);
}

TEST(ToolOutput, JsonLinesHoldTheSameObjectsOnePerLine) {
  QueryLibrary library;
  nlohmann::json array = jsonOf(library.run({"ls", "--json"}));
  ToolRun lines = library.run({"ls", "--jsonl"});
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  std::istringstream in(lines.out);
  std::size_t index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    // Stops before an index past the end of the array if there are more lines than objects.
    ASSERT_LT(index, array.size());
    EXPECT_EQ(nlohmann::json::parse(line), array[index]);
  }
  // The loop alone would accept too few lines; this catches output that ends early.
  EXPECT_EQ(index, array.size());
  EXPECT_EQ(nlohmann::json::parse(library.run({"stats", "--jsonl"}).out), jsonOf(library.run({"stats", "--json"})));
}

// Checks the type of single columns through show, which is given an item's id here instead of a
// path. Both integer and real columns are covered, along with text.
TEST(ToolOutput, ShowTypesEveryStoredValueByItsColumn) {
  QueryLibrary library;
  struct Expected {
    std::string key, table, column;
    char type;
  };
  const Expected cases[] = {
      {"aud-lan", "Audios", "mood", 'i'},          {"aud-lan", "Audios", "playLength", 'i'},
      {"aud-lan", "Audios", "title", 's'},         {"aud-lan", "AudioExtraInfo", "fileSize", 'i'},
      {"aud-lan", "Audio_Album", "trackNo", 'i'},  {"aud-lan", "Albums", "date", 's'},
      {"img-h", "Images", "width", 'i'},           {"img-h", "Images", "color", 'i'},
      {"img-h", "Images", "gpsLatitude", 'f'},
      {"vid", "Videos", "playLength", 'i'},        {"txt", "Texts", "fileSize", 'i'},
  };
  for (const Expected &c : cases) {
    SCOPED_TRACE(c.key + " " + c.table + "." + c.column);
    nlohmann::json shown = jsonOf(library.run({"show", "--json", c.key}));
    EXPECT_TRUE(shown["path"].is_string());
    EXPECT_TRUE(shown["kind"].is_string());
    // A table that is not there reads as null, whose size is 0, so it fails here before row 0 is
    // used.
    ASSERT_EQ(shown["tables"][c.table].size(), 1u) << shown;
    EXPECT_TRUE(hasType(shown["tables"][c.table][0][c.column], c.type)) << shown["tables"][c.table][0];
  }
  nlohmann::json morning = jsonOf(library.run({"show", "--json", "aud-m"}));
  // The same empty mood is checked twice: without --nulls the key is absent, with --nulls it is
  // there and null.
  EXPECT_FALSE(morning["tables"]["Audios"][0].contains("mood")) << "NULL is left out";
  nlohmann::json withNulls = jsonOf(library.run({"show", "--json", "--nulls", "aud-m"}));
  EXPECT_TRUE(withNulls["tables"]["Audios"][0]["mood"].is_null());
}

// Reads CSV with python3's csv module; nullopt without python3.
std::optional<std::vector<std::vector<std::string>>> readCsv(const std::string &csv) {
  if (!pathExists("/usr/bin/python3")) return std::nullopt;
  TempDir dir;
  writeText(dir.file("in.csv"), csv);
  // The script turns the CSV into a JSON array of rows. Strict mode makes the reader raise an
  // error on malformed quoting, and newline='' keeps line breaks inside a cell as they were
  // written.
  ToolRun parsed = runProgram("/usr/bin/python3",
                              {"-c",
                               "import csv, json, sys\n"
                               "with open(sys.argv[1], newline='') as f: print(json.dumps(list(csv.reader(f, strict=True))))",
                               dir.file("in.csv")},
                              {}, dir.path());
  EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
  return nlohmann::json::parse(parsed.out).get<std::vector<std::vector<std::string>>>();
}

// Gives the text a CSV cell should hold: null is an empty cell, a string stands without its JSON
// quotes, and a number such as 7 becomes "7".
std::string textOf(const nlohmann::json &value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

TEST(ToolOutput, CsvReadsBackAsTheSameValues) {
  QueryLibrary library;
  ToolRun csv = library.run({"ls", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  auto rows = readCsv(csv.out);
  if (!rows) GTEST_SKIP() << "python3 is not installed";
  // Asking for nulls gives every item the full set of keys, and the ordered type keeps them in
  // printed order, so key number c of an item belongs to column c of the CSV.
  nlohmann::ordered_json items = nlohmann::ordered_json::parse(library.run({"ls", "--json", "--nulls"}).out);
  // One row more than there are items, for the header.
  ASSERT_EQ(rows->size(), items.size() + 1);
  std::vector<std::string> header;
  for (const auto &[key, value] : items[0].items()) header.push_back(key);
  EXPECT_EQ((*rows)[0], header);
  bool awkward = false;
  for (std::size_t r = 0; r < items.size(); ++r) {
    std::size_t c = 0;
    for (const auto &[key, value] : items[r].items()) {
      std::string cell = (*rows)[r + 1][c++];
      // Reals are compared as numbers, since the same value may be written differently in the two
      // formats; everything else must match as text.
      if (value.is_number_float()) EXPECT_DOUBLE_EQ(std::stod(cell), value.get<double>()) << key;
      else EXPECT_EQ(cell, textOf(value)) << key;
    }
    // Makes sure the library really held the awkward title; without it the loop could pass without
    // testing any quoting.
    awkward = awkward || items[r]["title"] == kAwkwardTitle;
  }
  EXPECT_TRUE(awkward) << "the title with a comma, quotes and a newline went through";

  // Albums: one line each, every album field, the tracks left to ls.
  auto albums = readCsv(library.run({"albums", "--csv"}).out);
  // The header and the two albums.
  ASSERT_EQ(albums->size(), 3u);
  EXPECT_EQ((*albums)[0], (std::vector<std::string>{"id", "album", "artist", "year", "date", "genre", "trackcount",
                                                     "length", "size"}));
  EXPECT_EQ((*albums)[2][1], "Harbour Lights");
  // Column 6 is trackcount, counted from 0 in the header above.
  EXPECT_EQ((*albums)[2][6], "2");
  EXPECT_EQ(*readCsv(library.run({"ls", "-a", "--csv"}).out), *albums);

  auto stats = readCsv(library.run({"stats", "--csv"}).out);
  ASSERT_EQ(stats->size(), 2u);
  // Column 1 is the first count; column 0 holds config, which comes first in the output.
  EXPECT_EQ((*stats)[0][1], "audioFiles");
  EXPECT_EQ((*stats)[1][1], "4");

  auto shown = readCsv(library.run({"show", "--csv", "vid"}).out);
  ASSERT_GT(shown->size(), 1u);
  EXPECT_EQ((*shown)[0], (std::vector<std::string>{"table", "row", "field", "value"}));
  bool title = false;
  // Here each stored field has a row of its own, so the title is found by its table and field
  // name, not by a column.
  for (const auto &row : *shown) title = title || (row[0] == "Videos" && row[2] == "title" && row[3] == kAwkwardTitle);
  EXPECT_TRUE(title);
}

}  // namespace
}  // namespace velquin::testing
