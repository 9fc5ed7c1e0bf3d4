// Ids a person can type: the tool shows the shortest unique prefix of each
// id's random part and takes any unique prefix back; a prefix that several
// ids share is refused with the candidates.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "short_ids.h"
#include "tool_harness.h"

namespace velquin::testing {
namespace {

using tool::randomPartOf;
using tool::ShortIds;

// Ids as one import makes them: one millisecond, counted up, random tails.
const std::vector<std::string> kOneImport = {
    "01a2e03a-7c10-7000-8f3c-1a2b3c4d5e6f",
    "01a2e03a-7c10-7001-8f3c-1a2b3c4d0000",  // share 12 of 16
    "01a2e03a-7c10-7002-a900-000000000001",
    "01a2e03a-7c11-7000-b123-456789abcdef",
    "01A2E03A-7C11-7001-9DEF-0123456789AB",  // upper case, as a host may write one
    "aud-1",                                 // not UUID-shaped: its whole text counts
    "8f3c1a-not-a-uuid",                     // begins like two random parts
};

TEST(ToolShortIds, EachIdShowsTheShortestPrefixOfItsRandomPartThatNoOtherIdBegins) {
  EXPECT_EQ(randomPartOf(kOneImport[0]), "8f3c1a2b3c4d5e6f");
  EXPECT_EQ(randomPartOf(kOneImport[4]), "9def0123456789ab");
  EXPECT_EQ(randomPartOf("aud-1"), "aud-1");

  ShortIds ids(kOneImport);
  const std::pair<std::string, std::string> expected[] = {
      {kOneImport[0], "8f3c1a2b3c4d5"},                           // one beyond the twelve it shares
      {kOneImport[1], "8f3c1a2b3c4d0"}, {kOneImport[2], "a900"},  // four at least
      {kOneImport[3], "b123"},          {kOneImport[4], "9def"}, {"aud-1", "aud-"},
      {"8f3c1a-not-a-uuid", "8f3c1a-"},  // its own random parts' neighbours share "8f3c1a"
  };
  for (const auto &[id, shown] : expected) EXPECT_EQ(ids.of(id), shown) << id;
  // Whatever is shown begins exactly one id's random part or whole text.
  for (const std::string &id : kOneImport) {
    std::string shown = ids.of(id);
    int starts = 0;
    for (const std::string &other : kOneImport) {
      std::string lower = other;
      for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      starts += randomPartOf(other).starts_with(shown) || lower.starts_with(shown);
    }
    EXPECT_EQ(starts, 1) << id;
  }
  // Two ids with one random part can only be told apart whole.
  ShortIds twins({kOneImport[0], "01a2e03b-0000-7000-8f3c-1a2b3c4d5e6f"});
  EXPECT_EQ(twins.of(kOneImport[0]), "8f3c1a2b3c4d5e6f");
}

// The sample library of the documentation, imported once: every id it
// shows (`albums`, `ls -a`) opens with `show`, `update` and `delete`, and the
// first characters its ids share are refused with the candidates.
TEST(ToolShortIds, TheShownIdsOfTheSampleLibraryAreKeysAndASharedPrefixIsRefused) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);

  ToolRun heading = home.run({"ls", "-a"});
  ASSERT_EQ(heading.exitCode, 0) << heading.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(heading.out, match, std::regex(R"(\[([0-9a-f]+)\])"))) << heading.out;
  std::string album = match[1];
  EXPECT_GE(album.size(), 4u);
  ToolRun table = home.run({"albums"});
  EXPECT_NE(table.out.find(album), std::string::npos) << table.out;

  nlohmann::ordered_json track = home.showJson(library + "/" + kSampleTrack1);
  std::string albumId = track["tables"]["Audio_Album"][0]["album_id"];
  std::string trackId = track["tables"]["Audios"][0]["id"];
  EXPECT_EQ(randomPartOf(albumId).substr(0, album.size()), album);

  ToolRun shown = home.run({"show", album});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("Harbour Lights"), std::string::npos);
  // The random part in upper case, with its dash, or the whole id.
  std::string typed = trackId.substr(19, 4) + "-" + trackId.substr(24, 2);
  for (char &c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string &key : {typed, trackId}) {
    ToolRun byTrack = home.run({"show", "--json", key});
    EXPECT_EQ(byTrack.exitCode, 0) << key << ": " << byTrack.err;
    EXPECT_NE(byTrack.out.find(kSampleTrack1), std::string::npos) << key;
  }
  EXPECT_EQ(home.run({"update", album, "rating=4"}).exitCode, 0);

  // The ids of one import share their first characters (their time).
  std::string shared = albumId.substr(0, 8);
  EXPECT_EQ(trackId.substr(0, 8), shared);
  ToolRun ambiguous = home.run({"show", shared});
  EXPECT_EQ(ambiguous.exitCode, 2);
  EXPECT_NE(ambiguous.err.find("starts several ids"), std::string::npos) << ambiguous.err;
  EXPECT_TRUE(std::regex_search(ambiguous.err, std::regex("\\n  " + album + " *  album"))) << ambiguous.err;
  EXPECT_NE(ambiguous.err.find(kSampleTrack1), std::string::npos) << ambiguous.err;
  EXPECT_EQ(home.run({"delete", shared}).exitCode, 2);

  ToolRun deleted = home.run({"delete", album});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(home.run({"show", album}).exitCode, 1);
}

}  // namespace
}  // namespace velquin::testing
