// One vocabulary of field names: what `ls` calls a field is what `update`
// and `update --write` take (the framework's column names too), and a
// value that does not fit its field is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Gives `update` fields under their different names and reads the result back, for files through
// listed(). That helper asks `ls --json` for one exact path and returns null unless the answer is
// an array with a single item, so a field looked up in it then matches no expected value. One test
// checks the listed field after each accepted edit; the other records files and listing, sends
// values that must be refused, and compares with the record at the end.
nlohmann::json listed(const ToolHome &home, const std::string &path) {
  ToolRun run = home.run({"ls", "--json", "path:=" + path});
  // With false as the third argument a parse error gives a discarded value, not an exception, and
  // is_array() below turns that into null.
  nlohmann::json items = nlohmann::json::parse(run.out, nullptr, false);
  return items.is_array() && items.size() == 1 ? items[0] : nlohmann::json();
}

TEST(ToolVocabulary, UpdateTakesTheNamesOfLsAndItsColumnNames) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);
  std::string track = library + "/" + kSampleTrack1, video = library + "/" + kSampleVideo,
              photo = library + "/" + kSamplePhoto;

  struct Case {
    std::string path, assignment, lsKey;
    nlohmann::json expected;
  };
  // The rows run in order on the same entries, and rows for one field carry different values:
  // after artist=Ls Name, only a working performer= can make the listed artist Column Name. Years
  // and colours are expected as JSON numbers, so "1999" would not equal 1999.
  const Case cases[] = {
      {track, "artist=Ls Name", "artist", "Ls Name"},
      {track, "performer=Column Name", "artist", "Column Name"},
      {track, "year=1999", "year", 1999},
      {track, "originalYear=1987", "year", 1987},
      {track, "comment=said", "comment", "said"},
      {video, "artist=Director", "artist", "Director"},
      {video, "comment=about", "comment", "about"},
      {photo, "comment=harbour at dusk", "comment", "harbour at dusk"},
      {photo, "colour=9", "color", 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.assignment);
    ToolRun run = home.run({"update", c.path, c.assignment});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listed(home, c.path)[c.lsKey], c.expected);
  }
  // Albums by the names of `ls -a`.
  ToolRun albums = home.run({"albums", "--json"});
  nlohmann::json list = nlohmann::json::parse(albums.out, nullptr, false);
  ASSERT_TRUE(list.is_array() && !list.empty()) << albums.out;
  std::string id = list[0]["id"];
  ASSERT_EQ(home.run({"update", id, "album=Renamed", "artist=Someone"}).exitCode, 0);
  ToolRun after = home.run({"albums", "--json"});
  // Takes the first album again, so the renamed one has to keep that place in the list.
  nlohmann::json album = nlohmann::json::parse(after.out, nullptr, false)[0];
  EXPECT_EQ(album["album"], "Renamed");
  EXPECT_EQ(album["artist"], "Someone");
}

TEST(ToolVocabulary, ValuesThatDoNotFitTheirFieldAreRefusedBeforeAnythingIsWritten) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);
  std::string track = library + "/" + kSampleTrack1, photo = library + "/" + kSamplePhoto;
  std::string trackBefore = readText(track), photoBefore = readText(photo);
  nlohmann::json stored = listed(home, track);

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The bad assignment is last in each row, which the trace below relies on. In the bpm row a good
  // title comes first, and it must not be written either. Messages repeat the field name as it was
  // typed, gpsLongitude for instance.
  const Case cases[] = {
      {{"update", "--write", track, "track=x"}, "track needs a track number"},
      {{"update", "--write", track, "title=fine", "bpm=abc"}, "bpm needs beats per minute"},
      {{"update", "--write", track, "year=soon"}, "year needs a year"},
      {{"update", "--write", track, "date=2020-13-01"}, "date needs a date"},
      {{"update", "--write", track, "track=0"}, "track needs a track number"},
      {{"update", track, "year=nineteen"}, "year needs a year"},
      {{"update", track, "mood=9"}, "mood needs a mood class"},
      {{"update", photo, "color=13"}, "color needs a colour class"},
      {{"update", photo, "latitude=91"}, "latitude needs a latitude"},
      {{"update", photo, "gpsLongitude=east"}, "gpsLongitude needs a longitude"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ToolRun run = home.run(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing reported as done";
  }
  // Compared once after all the rows, so a lasting write by any of them shows here.
  EXPECT_EQ(readText(track), trackBefore) << "the file is untouched";
  EXPECT_EQ(readText(photo), photoBefore);
  EXPECT_EQ(listed(home, track), stored) << "the library is untouched";

  // A value that fits is written, with one line for an answer.
  ToolRun write = home.run({"update", "--write", track, "track=7/12", "bpm=120", "performer=Written"});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  // performer= is reported under its listed name, artist, and comparing the whole output rules out
  // a second line.
  EXPECT_EQ(write.out, "wrote track, bpm, artist into " + track + " and imported it again\n");
  nlohmann::json after = listed(home, track);
  // Of 7/12 only the number before the slash is listed under track.
  EXPECT_EQ(after["track"], 7);
  EXPECT_EQ(after["artist"], "Written");
}

}  // namespace
}  // namespace velquin::testing
