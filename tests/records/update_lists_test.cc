// VelquinUpdate on the list tables: genres, ratings, album tracks and faces.
// The first fetched row supplies absent values; the statement changes every
// row its key names and no other.
#include <gtest/gtest.h>

#include "absent_records.h"
#include "records_fixture.h"

namespace velquin::testing {
namespace {

// The seeded list rows again, so that every case starts from them.
constexpr const char kListRows[] =
    "DELETE FROM Audio_Genres; DELETE FROM Audio_Ratings; DELETE FROM Audio_Album;"
    "INSERT INTO Audio_Genres VALUES (1,'id3','Rock','a1'), (2,'mb','Indie','a1'), (3,'id3','Jazz','ids/a2.mp3'),"
    " (4,'mb','Soul','ids/a2.mp3');"
    "INSERT INTO Audio_Ratings VALUES (1,'stars','4','a1'), (2,'likes','9','a1'), (3,'stars','2','ids/a2.mp3');"
    "INSERT INTO Audio_Album VALUES ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg','a1',1),"
    " ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg','ids/a2.mp3',2), ('b2000000-0000-4000-8000-0000000a.mp3','a1',5);";

class UpdateLists : public RecordsTest {};

TEST_F(UpdateLists, GenresAndRatingsChangeTheRowsOfTheGivenSystemAndAudioId) {
  struct Case {
    const char *label;
    UpdateSelector selector;
    const char *path;
    GenreRatingUpdate record;
    const char *table;
    int row;  // -1: nothing changes
    std::string stored;
  };
  const Case cases[] = {
      {"genre given", 21, kSong, {"id3", "Blues", "a1"}, "Audio_Genres", 0, Stored::text("Blues")},
      {"absent genre: the file's first", 21, kSong, {"mb", nullptr, "a1"}, "Audio_Genres", 1, Stored::text("Rock")},
      {"null system", 21, kSong, {nullptr, "Blues", "a1"}, "Audio_Genres", -1, ""},
      {"null audio id", 21, kSong, {"id3", "Blues", nullptr}, "Audio_Genres", -1, ""},
      {"system in no row", 21, kSong, {"ID3", "Blues", "a1"}, "Audio_Genres", -1, ""},
      {"the record's audio id is the key", 21, kSong, {"id3", "Blues", kOtherSongId}, "Audio_Genres", 2,
       Stored::text("Blues")},
      {"by audio id", 71, kOtherSongId, {"mb", nullptr, kOtherSongId}, "Audio_Genres", 3, Stored::text("Jazz")},
      {"rating given", 31, kSong, {"likes", "10", "a1"}, "Audio_Ratings", 1, Stored::text("10")},
      {"absent rating: the file's first", 31, kSong, {"likes", nullptr, "a1"}, "Audio_Ratings", 1,
       Stored::text("4")},
      {"empty rating", 31, kSong, {"stars", "", "a1"}, "Audio_Ratings", 0, Stored::text("")},
      {"null rating system", 31, kSong, {nullptr, "1", "a1"}, "Audio_Ratings", -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    exec(kListRows);
    TableImage expected = image(c.table);
    if (c.row >= 0) expected.at(c.row).at(2) = c.stored;
    EXPECT_EQ(VelquinUpdate(c.selector, c.path, &c.record), 0);
    EXPECT_EQ(image(c.table), expected);
  }
}

TEST_F(UpdateLists, ATrackNumberUpdateAnswersTheStepResult) {
  struct Case {
    const char *label;
    AlbumTrackUpdate record;
    int row;  // -1: nothing changes
    long long trackNo;
  };
  const Case cases[] = {
      {"given", {7, kAlbum, "a1"}, 0, 7},
      {"-1 is a value", {-1, kAlbum, "a1"}, 0, -1},
      {"absent: the file's first track number", {0, kOtherAlbum, "a1"}, 2, 1},
      {"null album", {7, nullptr, "a1"}, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    exec(kListRows);
    TableImage expected = image("Audio_Album");
    if (c.row >= 0) expected.at(c.row).at(2) = Stored::integer(c.trackNo);
    EXPECT_EQ(VelquinUpdate(41, kSong, &c.record), SQLITE_DONE);
    EXPECT_EQ(image("Audio_Album"), expected);
  }
  AlbumTrackUpdate untracked{3, kAlbum, "a3"};
  EXPECT_EQ(VelquinUpdate(41, kQuotedSong, &untracked), 13);  // the file has no album row
}

TEST_F(UpdateLists, AFaceUpdateGivesEveryFaceOfTheImageTheSameValues) {
  TableImage expected = image("Faces");
  Records records = absentRecords();
  records.face.left = -3;  // a 16-bit value, sign-extended
  records.face.isMainFace = 2;
  ASSERT_EQ(VelquinUpdate(21, kPicture, &records.face), 0);
  // Both faces of i1 take the first face's stored values for the absent
  // fields (its NULL angle included); the face of i2 stays.
  const std::vector<std::string> face = {
      Stored::integer(-3), Stored::integer(20), Stored::integer(30), Stored::integer(40), Stored::null(),
      Stored::integer(50), Stored::integer(60), Stored::integer(2)};
  for (int row : {0, 1}) {
    for (int c = 0; c < 8; ++c) expected.at(row).at(c + 1) = face[c];
  }
  EXPECT_EQ(image("Faces"), expected);
}

}  // namespace
}  // namespace velquin::testing
