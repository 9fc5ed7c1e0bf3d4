// VelquinRead: the kind selection, the query of every selector for every
// kind, the messages, and the table handed to the host.
#include <gtest/gtest.h>

#include "records_fixture.h"

namespace velquin::testing {
namespace {

constexpr const char kSuccess[] = "@# DB Read Success ~~!!\n";
constexpr const char kNoTable[] = "@# No such table \n";

class Read : public RecordsTest {};

TEST_F(Read, EverySelectorAgainstEveryKind) {
  struct Case {
    ReadSelector selector;
    const char *path;
    ResultCode code;
    const char *output;
    int32_t rows = 0;
    const char *column = nullptr;  // a column of the first row and its value
    const char *value = nullptr;
  };
  const Case cases[] = {
      // Audio file.
      {1, kSong, 0, kSuccess, 1, "title", "Song"},
      {11, kSong, 0, kSuccess, 1, "tag", "tagA"},
      {20, kSong, 0, kSuccess, 2, "genres", "Rock"},
      {30, kSong, 0, kSuccess, 2, "ratingValue", "4"},
      {40, kSong, 0, kSuccess, 2, "trackNo", "1"},
      {70, kSong, 10, ""},  // selector 70 takes an audio id, not a path
      {2, kSong, 15, kNoTable},
      {-1, kSong, 11, ""},
      // Albums by id, whatever the id classifies as; genres by audio id.
      {50, kAlbum, 0, kSuccess, 1, "title", "Album"},
      {50, kOtherAlbum, 0, kSuccess, 1, "title", "Album Two"},
      {60, kAlbum, 0, kSuccess, 1, "tag", "atag"},
      {60, "no such album", 10, ""},
      {70, kOtherSongId, 0, kSuccess, 2, "genres", "Jazz"},
      {70, "a1", 12, ""},  // an audio id without an audio extension
      // Video file.
      {1, kClip, 0, "", 1, "title", "Clip"},
      {11, kClip, 0, "", 1, "director", "Dir"},
      {20, kClip, 0, "", 2, "name", "Chapter one"},
      {30, kClip, 0, "", 1, "name", "Summary one"},
      {40, kClip, 0, "", 1, "filePath", "/t/v1.jpg"},
      {20, kBareClip, 10, ""},
      {40, kBareClip, 10, ""},
      {70, kClip, 15, kNoTable},
      // Image file.
      {1, kPicture, 0, "", 1, "title", "Pic"},
      {11, kPicture, 0, "", 1, "userAnnotations", "notes"},
      {20, kPicture, 0, "", 2, "left", "10"},
      {30, kPicture, 0, "", 1, "filePath", "/t/i1.jpg"},
      {30, kOtherPicture, 10, ""},
      {40, kPicture, 15, kNoTable},
      // Text document: selector 1 only, and silent.
      {1, kDocument, 0, "", 1, "fileName", "doc.pdf"},
      {11, kDocument, 15, ""},
      {20, kDocument, 15, ""},
      // Paths that classify as nothing.
      {1, "/lib/readme.xml", 12, ""},
      {1, "song.mp3", 12, ""},  // no directory: no file name, so no kind
      {1, "/lib/song.Mp3", 12, ""},
      // Exact text: letter case and slash kind count.
      {11, "/LIB/song.mp3", 10, ""},
      {11, "/lib/song.MP3", 10, ""},
      {11, "\\lib\\song.mp3", 10, ""},
      {11, "/lib\\song.mp3", 10, ""},
      // Quotes are part of the one literal.
      {11, kQuotedSong, 0, kSuccess, 1, "fileName", "it's.mp3"},
      {11, "/lib/x' OR '1'='1.mp3", 10, ""},
      {1, "/lib/x'); DROP TABLE Audios; --.mp3", 10, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "selector " << c.selector << " path " << c.path);
    ReadResult result = read(c.selector, c.path);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.output, c.output);
    switch (c.code) {
      case 0:
        EXPECT_EQ(result.rows, c.rows);
        EXPECT_EQ(static_cast<int32_t>(result.header.size()), result.columns);
        EXPECT_EQ(result.at(0, c.column), c.value);
        break;
      case 10:
        EXPECT_TRUE(result.tableNull);
        EXPECT_EQ(result.rows, 0);
        EXPECT_EQ(result.columns, 0);
        break;
      case 15:  // no table for the selector: the counts are cleared, the table left alone
        EXPECT_TRUE(result.tableUntouched);
        EXPECT_EQ(result.rows, 0);
        EXPECT_EQ(result.columns, 0);
        break;
      default:  // 11 and 12 write nothing
        EXPECT_TRUE(result.tableUntouched);
        EXPECT_EQ(result.rows, -1);
        EXPECT_EQ(result.columns, -1);
    }
  }
  EXPECT_EQ(read(1, kSong).code, 0);  // the DROP in a path was only ever text
}

TEST_F(Read, TheHeaderNamesEveryColumnAndNullCellsAreNullPointers) {
  ReadResult quoted = read(1, kQuotedSong);  // a row of id and title only
  ASSERT_EQ(quoted.code, 0);
  ASSERT_EQ(quoted.columns, 19);
  EXPECT_EQ(quoted.header.front(), "id");
  EXPECT_EQ(quoted.header.back(), "bitrate");
  EXPECT_EQ(quoted.at(0, "title"), "Quoted");
  for (int c = 2; c < quoted.columns; ++c) EXPECT_EQ(quoted.cells[0][c], std::nullopt) << quoted.header[c];

  ReadResult genres = read(20, kSong);
  ASSERT_EQ(genres.code, 0);
  EXPECT_EQ(genres.header, (std::vector<std::string>{"id", "genreSystem", "genres", "audio_id"}));
  EXPECT_EQ(genres.at(1, "genreSystem"), "mb");

  ReadResult picture = read(1, kPicture);
  ASSERT_EQ(picture.code, 0);
  EXPECT_EQ(picture.at(0, "gpsLongitude"), std::nullopt);
  EXPECT_EQ(picture.at(0, "gpsLatitude"), "37.1234567890123");  // SQLite's own text form
}

TEST_F(Read, AFailingQueryAnswers15WithTheReadsMessage) {
  struct Case {
    const char *table;
    ReadSelector selector;
    const char *path;
    const char *output;
  };
  const Case cases[] = {
      {"Audio_Ratings", 30, kSong, "@# SQLite Read Error(Audio) : no such table: Audio_Ratings\n"},
      {"Summaries", 30, kClip, "@# SQLite Read Error(Video) : no such table: Summaries\n"},
      {"Faces", 20, kPicture, "@# SQLite Read Error(Image) : no such table: Faces\n"},
      {"Texts", 1, kDocument, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table);
    exec(std::string("DROP TABLE ") + c.table + ";");
    ReadResult result = read(c.selector, c.path);
    EXPECT_EQ(result.code, 15);
    EXPECT_EQ(result.output, c.output);
    EXPECT_TRUE(result.tableNull);
    EXPECT_EQ(result.rows, 0);
    EXPECT_EQ(result.columns, 0);
  }
}

TEST_F(Read, MissingOutPointersAnswer11AfterTheKindSelection) {
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  EXPECT_EQ(VelquinRead(1, kSong, nullptr, &rows, &columns), 11);
  EXPECT_EQ(VelquinRead(1, kSong, &table, nullptr, &columns), 11);
  EXPECT_EQ(VelquinRead(50, kAlbum, &table, &rows, nullptr), 11);
  EXPECT_EQ(VelquinRead(1, nullptr, &table, &rows, &columns), 11);
  EXPECT_EQ(VelquinRead(1, "/lib/readme.xml", nullptr, &rows, &columns), 12);
}

}  // namespace
}  // namespace velquin::testing
