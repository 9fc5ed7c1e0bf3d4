// VelquinUpdate's results for requests it cannot serve, and its transaction
// on the main connection.
#include <gtest/gtest.h>

#include "absent_records.h"
#include "records_fixture.h"

namespace velquin::testing {
namespace {

constexpr const char kStrayCommit[] = "cannot commit - no transaction is active";

class UpdateResults : public RecordsTest {
 protected:
  // True when nothing is open on the main connection: a BEGIN of its own
  // succeeds there.
  bool noTransactionOpen() {
    bool closed = false;
    captureStdout([&] { closed = VelquinExeQuery("BEGIN;") == 0; });
    if (closed) exec("ROLLBACK;");
    return closed;
  }
};

TEST_F(UpdateResults, RequestsWithoutATargetChangeNothing) {
  Records r = absentRecords();
  r.video.title = r.audio.title = r.image.title = r.album.title = "changed";
  r.genre = GenreRatingUpdate{"id3", "changed", "a1"};
  r.face.left = 1;
  struct Case {
    UpdateSelector selector;
    const char *path;
    const void *record;
    ResultCode code;
  };
  const Case cases[] = {
      {2, "/lib/nowhere.mkv", &r.video, 13},
      {2, "/lib/nowhere.mp3", &r.audio, 13},
      {21, "/lib/nowhere.jpg", &r.face, 13},
      {51, "no such album", &r.album, 13},
      {71, "ids/none.mp3", &r.genre, 13},
      {2, "/LIB/song.mp3", &r.audio, 13},  // paths match as exact text
      {2, "/lib/x' OR '1'='1.mp3", &r.audio, 13},
      {51, "x' OR '1'='1", &r.album, 13},
      {31, kClip, &r.genre, 1},  // selectors the kind lacks
      {21, kClip, &r.genre, 1},
      {41, kPicture, &r.genre, 1},
      {22, kSong, &r.audio, 1},
      {1, kSong, &r.audio, 1},  // a read selector
      {2, kDocument, &r.video, 12},
      {2, "/lib/readme.xml", &r.video, 12},
      {71, "a1", &r.genre, 12},  // an audio id without an audio extension
      {2, kSong, nullptr, 11},
      {51, kAlbum, nullptr, 11},
      {2, nullptr, &r.audio, 11},
  };
  const TableImage before = imageOfAll();
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "selector " << c.selector << " path " << (c.path ? c.path : "(null)"));
    ResultCode code = -1;
    std::string output = captureStdout([&] { code = VelquinUpdate(c.selector, c.path, c.record); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(noTransactionOpen());
  }
  EXPECT_EQ(imageOfAll(), before);
}

TEST_F(UpdateResults, QuotesAndSqlInPathsAndValuesStayLiteral) {
  Records records = absentRecords();
  records.audioExtra.tag = "'); DELETE FROM AudioExtraInfo; --";
  ASSERT_EQ(VelquinUpdate(12, kQuotedSong, &records.audioExtra), 0);
  EXPECT_EQ(read(11, kQuotedSong).at(0, "tag"), "'); DELETE FROM AudioExtraInfo; --");
  EXPECT_EQ(read(11, kSong).at(0, "tag"), "tagA");
}

TEST_F(UpdateResults, AnUpdateInsideTheHostsTransactionCommitsIt) {
  std::string song = library.media("host.mp3", 2000);
  ASSERT_EQ(import(9, {song}), 0);
  const std::string count = "SELECT count(*) FROM AudioExtraInfo WHERE filePath='" + song + "'";
  EXPECT_EQ(library.queryCount(count), 0);  // not committed yet
  Records records = absentRecords();
  records.video.title = "during";
  EXPECT_EQ(VelquinUpdate(2, kClip, &records.video), 0);
  EXPECT_EQ(library.queryCount(count), 1);  // the update's COMMIT took the import along
  EXPECT_TRUE(noTransactionOpen());
  // Command 10 then finds nothing to commit.
  std::string output = captureStdout([] { VelquinAPI(10, nullptr); });
  EXPECT_NE(output.find(kStrayCommit), std::string::npos) << output;
}

// A ratings table without the column the rating statement sets: the fetch
// finds the row, the statement cannot be prepared.
constexpr const char kRatingsWithoutValue[] =
    "DROP TABLE Audio_Ratings;"
    "CREATE TABLE Audio_Ratings (id integer PRIMARY KEY, ratingSystem text, rating text, audio_id text);"
    "INSERT INTO Audio_Ratings VALUES (1, 'stars', '4', 'a1');";

TEST_F(UpdateResults, AStatementThatCannotBePreparedAnswers15AndKeepsOthersWork) {
  exec(kRatingsWithoutValue);
  GenreRatingUpdate rating{"stars", "5", "a1"};
  const TableImage before = imageOfAll();
  EXPECT_EQ(VelquinUpdate(31, kSong, &rating), 15);
  EXPECT_EQ(imageOfAll(), before);
  EXPECT_TRUE(noTransactionOpen());

  // Inside a transaction the update did not open, the work done before it is
  // not rolled back; the update's COMMIT commits it.
  exec("BEGIN; INSERT INTO Texts (id, filePath) VALUES ('t2', '/lib/two.pdf');");
  EXPECT_EQ(VelquinUpdate(31, kSong, &rating), 15);
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Texts WHERE id='t2'"), 1);
}

TEST_F(UpdateResults, ATableShorterThanTheRecordKnowsAnswers15AndWritesNothing) {
  // Every column the statement sets exists, but the stored values of absent
  // fields would lie past the fetched row.
  exec("DROP TABLE Albums;"
       "CREATE TABLE Albums (id text PRIMARY KEY, title text, artwork blob, rating text, artistName text);"
       "INSERT INTO Albums VALUES ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg', 'Album', '/t/art.jpg', '5', 'Artist');");
  Records records = absentRecords();
  records.album.title = "changed";
  const TableImage before = image("Albums");
  EXPECT_EQ(VelquinUpdate(51, kAlbum, &records.album), 15);
  EXPECT_EQ(image("Albums"), before);
  EXPECT_TRUE(noTransactionOpen());
}

TEST_F(UpdateResults, AFailingFetchPrintsTheUpdatesReadError) {
  struct Case {
    const char *drop;
    UpdateSelector selector;
    const char *path;
    const char *output;
  };
  Records r = absentRecords();
  const Case cases[] = {
      {"Videos", 2, kClip, "@# SQLite Read Error(Video) : no such table: Videos\n"},
      {"AudioExtraInfo", 12, kSong, "@# SQLite Read Error(Audio) : no such table: AudioExtraInfo\n"},
      {"Faces", 21, kPicture, "@# SQLite Read Error(Image) : no such table: Faces\n"},
  };
  const void *records[] = {&r.video, &r.audioExtra, &r.face};
  for (int i = 0; i < 3; ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.drop);
    exec(std::string("DROP TABLE ") + c.drop + ";");
    ResultCode code = -1;
    std::string output = captureStdout([&] { code = VelquinUpdate(c.selector, c.path, records[i]); });
    EXPECT_EQ(code, 15);
    EXPECT_EQ(output, c.output);
    EXPECT_TRUE(noTransactionOpen());
  }
}

}  // namespace
}  // namespace velquin::testing
