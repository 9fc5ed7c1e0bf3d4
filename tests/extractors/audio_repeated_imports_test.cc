// What the audio extractor keeps from one import to the next (its compiled
// statements per connection, the last directory seen without a cover)
// must never show: a later track inherits nothing from an earlier one, a
// change of the schema or of a directory is seen at once, a failed row
// leaves the next import sound, and a restarted framework writes to its
// new database with nothing left holding the old one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class AudioRepeatedImports : public ExtractorTest {
 protected:
  std::string audioColumn(const std::string &path, const std::string &column) {
    return queryText("SELECT a." + column + " FROM Audios a JOIN AudioExtraInfo e ON e.audio_id = a.id "
                     "WHERE e.filePath = " + sqlLiteral(path) + ";");
  }
  std::string artworkOfTrack(const std::string &path) {
    return queryText("SELECT al.artwork FROM Albums al JOIN Audio_Album aa ON aa.album_id = al.id "
                     "JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id WHERE e.filePath = " + sqlLiteral(path) +
                     ";");
  }
  // Runs SQL on a connection of the test's own; SQLite's result code. It
  // waits a little for a lock: the result writer's batch may be open.
  int runOnOwnConnection(const std::string &sql) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(library.dbPath().c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
  }
};

TEST_F(AudioRepeatedImports, ALaterTrackInheritsNothingFromAnEarlierOne) {
  std::string rich = library.file("rich.mp3"), bare = library.file("bare.mp3");
  ASSERT_TRUE(makeTrack(rich, {{"title", "Rich"}, {"artist", "Someone"}, {"album", "Full"}, {"genre", "Rock"},
                               {"composer", "Writer"}, {"track", "4"}}));
  ASSERT_TRUE(makeTrack(bare, {}));
  for (int32_t command : {0, 9}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(import(command, {rich}), 0);
    EXPECT_EQ(import(command, {bare}), 0);
    EXPECT_EQ(audioColumn(rich, "title"), "Rich");
    for (const char *column : {"title", "performer", "composer"}) EXPECT_EQ(audioColumn(bare, column), "<null>");
    EXPECT_EQ(rowCount("Audio_Genres"), 1);
    EXPECT_EQ(rowCount("Audio_Album"), 1);
    if (command == 9) VelquinAPI(10, nullptr);
    // Next round: both files again, as new files of a fresh library.
    VelquinTerminate();
    fs::remove(library.dbPath());
    ASSERT_EQ(library.init(), 0);
  }
}

TEST_F(AudioRepeatedImports, AFailedRowLeavesNothingAndTheNextImportSound) {
  std::string first = library.file("first.mp3"), refused = library.file("refused.mp3"),
              after = library.file("after.mp3");
  ASSERT_TRUE(makeTrack(first, {{"title", "First"}, {"genre", "Jazz"}, {"album", "A"}}));
  ASSERT_TRUE(makeTrack(refused, {{"title", "Refused"}, {"genre", "Refused"}, {"album", "A"}}));
  ASSERT_TRUE(makeTrack(after, {{"title", "After"}, {"genre", "Rock"}, {"album", "A"}}));
  ASSERT_EQ(import(0, {first}), 0);  // the statements are compiled and kept
  // A trigger added now, on another connection, must bind the kept
  // statements too: SQLite compiles them again for the new schema.
  ASSERT_EQ(runOnOwnConnection("CREATE TRIGGER refuse BEFORE INSERT ON Audio_Genres WHEN NEW.genres = 'Refused' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
            SQLITE_OK);
  EXPECT_EQ(import(0, {refused}), VELQUIN_DB_FAILURE);
  EXPECT_EQ(audioColumn(refused, "title"), "<none>");
  EXPECT_EQ(import(0, {after}), 0);
  EXPECT_EQ(audioColumn(after, "title"), "After");
  EXPECT_EQ(rowCount("Audios"), 2);
  EXPECT_EQ(rowCount("Audio_Genres"), 2);
  EXPECT_EQ(rowCount("Albums"), 1);
}

TEST_F(AudioRepeatedImports, ACoverAddedToAnUnchangedDirectoryIsFound) {
  std::string dir = library.root() + "/album/";
  fs::create_directories(dir);
  std::string one = dir + "01.mp3", two = dir + "02.mp3";
  ASSERT_TRUE(makeTrack(one, {{"album", "Plain"}, {"title", "One"}}));
  ASSERT_TRUE(makeTrack(two, {{"album", "Plain"}, {"title", "Two"}}));
  // A directory untouched for an hour is the one whose lack of a cover may
  // be remembered.
  fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(import(0, {one}), 0);
  EXPECT_EQ(artworkOfTrack(one), "<null>");
  ASSERT_TRUE(makeCoverJpeg(dir + "cover.jpg"));
  EXPECT_EQ(import(0, {two}), 0);
  std::string artwork = artworkOfTrack(two);
  ASSERT_NE(artwork, "<null>");
  EXPECT_EQ(readText(artwork), readText(dir + "cover.jpg"));
}

TEST_F(AudioRepeatedImports, TerminatingWithAnOpenBatchReleasesTheDatabase) {
  std::string track = library.file("track.mp3");
  ASSERT_TRUE(makeTrack(track, {{"title", "Pending"}, {"album", "B"}}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(import(9, {track}), 0);  // left in the host's open transaction
    VelquinTerminate();
    // Nothing may still hold the file's write lock.
    EXPECT_EQ(runOnOwnConnection("BEGIN IMMEDIATE; COMMIT;"), SQLITE_OK);
    fs::remove(library.dbPath());
    ASSERT_EQ(library.init(), 0);
    EXPECT_EQ(import(0, {track}), 0);
    EXPECT_EQ(audioColumn(track, "title"), "Pending");
    EXPECT_EQ(rowCount("Audios"), 1);
    VelquinTerminate();
    fs::remove(library.dbPath());
    ASSERT_EQ(library.init(), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
