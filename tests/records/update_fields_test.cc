// VelquinUpdate on the one-row tables: each field feeds its own column, and
// every absent field writes back exactly what is stored.
#include <gtest/gtest.h>

#include <functional>

#include "absent_records.h"
#include "records_fixture.h"

namespace velquin::testing {
namespace {

// Expected from the updates of Images and from no other table in the cases below. The 101 is
// SQLITE_DONE, and the whole line is compared exactly, including the space before the newline.
constexpr const char kImageStepLine[] = "@#@# (VIDEO EXTRA) SQLite3_step result : 101 \n";
// Pasted unescaped into a statement, the quote would end the literal and the rest would drop the
// table. It has to arrive in the title as plain text, and the Videos cases after it need the table
// to be there still.
constexpr const char kSqlText[] = "x'); DROP TABLE Videos; --";

using RecordMaker = std::function<const void *(Records &)>;

// The record with one field set, or none (KEEP).
#define SET(member, field, value) [](Records &r) -> const void * { r.member.field = value; return &r.member; }
// Both macros return the address of a member inside the Records they are given, so the pointer is
// good only while that object lives. The type is lost in the const void pointer, so the member
// must match the selector and the kind of the path: selector 2 takes audio with kSong but video
// with kClip.
#define KEEP(member) [](Records &r) -> const void * { return &r.member; }

// One update and the single cell it should change. The stored text is the rendering after SQLite
// has converted the value, not the input: the image preference goes in as the text "7" and is
// expected as Stored::integer(7).
struct FieldCase {
  UpdateSelector selector;
  const char *path;
  const char *table;
  const char *column;  // null: nothing may change
  std::string stored;  // what the column then holds
  RecordMaker record;
};

// The library is seeded again for each test, not for each case, so cases within one test build on
// what earlier ones wrote.
class UpdateFields : public RecordsTest {};

// Each case predicts the whole table: it takes the current image, replaces at most one cell, runs
// the update and compares everything. The expectation comes from the current image because nothing
// is reset between cases. The second title case, for example, starts from "new" and ends with
// kSqlText. A KEEP case expects the image unchanged, so a stored NULL has to stay NULL as well.
TEST_F(UpdateFields, OneFieldChangesOnlyItsColumnOfTheKeyedRow) {
  // No seeded value is "new", so a write that lands in the wrong column shows up as a difference.
  const std::string fresh = Stored::text("new");
  const FieldCase cases[] = {
      {2, kClip, "Videos", nullptr, "", KEEP(video)},
      {2, kClip, "Videos", "title", fresh, SET(video, title, "new")},
      {2, kClip, "Videos", "title", Stored::text(kSqlText), SET(video, title, kSqlText)},
      {2, kClip, "Videos", "description", fresh, SET(video, description, "new")},
      {2, kClip, "Videos", "bookmark", fresh, SET(video, bookmark, "new")},
      {2, kClip, "Videos", "preference", Stored::integer(42), SET(video, preference, 42)},
      {2, kClip, "Videos", "preference", Stored::integer(0), SET(video, preference, 0)},
      {2, kClip, "Videos", "genre", fresh, SET(video, genre, "new")},  // was NULL
      {2, kClip, "Videos", "creator", fresh, SET(video, creator, "new")},

      {12, kClip, "VideoExtraInfo", nullptr, "", KEEP(videoExtra)},
      {12, kClip, "VideoExtraInfo", "director", fresh, SET(videoExtra, director, "new")},
      {12, kClip, "VideoExtraInfo", "casting", fresh, SET(videoExtra, casting, "new")},
      {12, kClip, "VideoExtraInfo", "tag", fresh, SET(videoExtra, tag, "new")},
      {12, kClip, "VideoExtraInfo", "captions", fresh, SET(videoExtra, captions, "new")},
      {12, kClip, "VideoExtraInfo", "playbackCount", Stored::integer(42), SET(videoExtra, playbackCount, 42)},
      {12, kClip, "VideoExtraInfo", "writeStatus", fresh, SET(videoExtra, writeStatus, "new")},
      {12, kClip, "VideoExtraInfo", "lastPlaybackTime", fresh, SET(videoExtra, lastPlaybackTime, "new")},
      {12, kClip, "VideoExtraInfo", "lastPlaybackTimeDaylightSaving", fresh,
       SET(videoExtra, lastPlaybackTimeDaylightSaving, "new")},
      {12, kClip, "VideoExtraInfo", "gpsCountry", fresh, SET(videoExtra, gpsCountry, "new")},
      {12, kClip, "VideoExtraInfo", "gpsState", fresh, SET(videoExtra, gpsState, "new")},
      {12, kClip, "VideoExtraInfo", "gpsCity", fresh, SET(videoExtra, gpsCity, "new")},
      {12, kClip, "VideoExtraInfo", "modificationDate", fresh, SET(videoExtra, modificationDate, "new")},

      {2, kSong, "Audios", nullptr, "", KEEP(audio)},
      {2, kSong, "Audios", "title", fresh, SET(audio, title, "new")},
      {2, kSong, "Audios", "description", fresh, SET(audio, description, "new")},
      {2, kSong, "Audios", "performer", fresh, SET(audio, performer, "new")},
      {2, kSong, "Audios", "composer", fresh, SET(audio, composer, "new")},
      {2, kSong, "Audios", "writer", fresh, SET(audio, writer, "new")},
      {2, kSong, "Audios", "mood", Stored::integer(5), SET(audio, mood, 5)},
      {2, kSong, "Audios", "preference", Stored::integer(-2), SET(audio, preference, -2)},
      {2, kSong, "Audios", "fileOwner", fresh, SET(audio, fileOwner, "new")},
      {2, kSong, "Audios", "originalYear", fresh, SET(audio, originalYear, "new")},
      {2, kSong, "Audios", "language", fresh, SET(audio, language, "new")},
      {2, kSong, "Audios", "bookmark", fresh, SET(audio, bookmark, "new")},  // was NULL
      {2, kSong, "Audios", "lyrics", fresh, SET(audio, lyrics, "new")},

      {12, kSong, "AudioExtraInfo", nullptr, "", KEEP(audioExtra)},
      {12, kSong, "AudioExtraInfo", "tag", fresh, SET(audioExtra, tag, "new")},
      {12, kSong, "AudioExtraInfo", "writeStatus", fresh, SET(audioExtra, writeStatus, "new")},
      {12, kSong, "AudioExtraInfo", "lastPlaybackTime", fresh, SET(audioExtra, lastPlaybackTime, "new")},
      {12, kSong, "AudioExtraInfo", "lastPlaybackTimeDaylightSaving", fresh,
       SET(audioExtra, lastPlaybackTimeDaylightSaving, "new")},
      {12, kSong, "AudioExtraInfo", "playbackCount", Stored::integer(42), SET(audioExtra, playbackCount, 42)},
      {12, kSong, "AudioExtraInfo", "modificationDate", fresh, SET(audioExtra, modificationDate, "new")},

      {51, kAlbum, "Albums", nullptr, "", KEEP(album)},
      {51, kAlbum, "Albums", "title", fresh, SET(album, title, "new")},
      {51, kAlbum, "Albums", "artwork", fresh, SET(album, artwork, "new")},
      {51, kAlbum, "Albums", "rating", fresh, SET(album, rating, "new")},
      {51, kAlbum, "Albums", "artistName", fresh, SET(album, artistName, "new")},
      {61, kAlbum, "AlbumExtraInfo", nullptr, "", KEEP(albumExtra)},
      {61, kAlbum, "AlbumExtraInfo", "tag", fresh, SET(albumExtra, tag, "new")},

      {2, kPicture, "Images", nullptr, "", KEEP(image)},
      {2, kPicture, "Images", "title", fresh, SET(image, title, "new")},
      {2, kPicture, "Images", "description", fresh, SET(image, description, "new")},
      {2, kPicture, "Images", "artist", fresh, SET(image, artist, "new")},
      {2, kPicture, "Images", "gpsCountry", fresh, SET(image, gpsCountry, "new")},
      {2, kPicture, "Images", "gpsState", fresh, SET(image, gpsState, "new")},
      {2, kPicture, "Images", "gpsCity", fresh, SET(image, gpsCity, "new")},
      {2, kPicture, "Images", "gpsGeodeticSystem", fresh, SET(image, gpsGeodeticSystem, "new")},
      {2, kPicture, "Images", "preference", Stored::integer(7), SET(image, preference, "7")},
      {2, kPicture, "Images", "gpsLatitude", Stored::real(1.5), SET(image, gpsLatitude, 1.5)},
      {2, kPicture, "Images", "gpsLatitude", Stored::real(0.0), SET(image, gpsLatitude, 0.0)},
      {2, kPicture, "Images", "gpsLongitude", Stored::real(kLatitude), SET(image, gpsLongitude, kLatitude)},
      {2, kPicture, "Images", "color", Stored::integer(42), SET(image, color, 42)},
      {2, kPicture, "Images", "composition", Stored::integer(0), SET(image, composition, 0)},

      {12, kPicture, "ImageExtraInfo", nullptr, "", KEEP(imageExtra)},
      {12, kPicture, "ImageExtraInfo", "tag", fresh, SET(imageExtra, tag, "new")},
      {12, kPicture, "ImageExtraInfo", "writeStatus", fresh, SET(imageExtra, writeStatus, "new")},
      {12, kPicture, "ImageExtraInfo", "lastPlaybackTime", fresh, SET(imageExtra, lastPlaybackTime, "new")},
      {12, kPicture, "ImageExtraInfo", "lastPlaybackTimeDaylightSaving", fresh,
       SET(imageExtra, lastPlaybackTimeDaylightSaving, "new")},
      {12, kPicture, "ImageExtraInfo", "playbackCount", Stored::integer(42), SET(imageExtra, playbackCount, 42)},
      {12, kPicture, "ImageExtraInfo", "modificationDate", fresh, SET(imageExtra, modificationDate, "new")},
      {12, kPicture, "ImageExtraInfo", "userAnnotations", fresh, SET(imageExtra, userAnnotations, "new")},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.table << "." << (c.column ? c.column : "(none)") << " = " << c.stored);
    // Taken before the update, because the comparison below needs the state the update started
    // from.
    TableImage expected = image(c.table);
    // Row 0 is the right row for every case, since the first file of each kind and the first album
    // were inserted first. The bounds-checked access throws if columnOf found no such column.
    if (c.column != nullptr) expected.at(0).at(columnOf(c.table, c.column)) = c.stored;
    // Built anew for each case so that no field set by an earlier one remains. The record pointer
    // refers into this object, which therefore has to stay in scope until the update has run.
    Records records = absentRecords();
    const void *record = c.record(records);
    ResultCode code = -1;
    std::string output = captureStdout([&] { code = VelquinUpdate(c.selector, c.path, record); });
    // These are non-fatal expectations, so one failing case does not hide the results of those
    // after it.
    EXPECT_EQ(code, 0);
    // The conversion to std::string makes this a comparison of text; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(output, std::string(c.table) == "Images" ? kImageStepLine : "");
    EXPECT_EQ(image(c.table), expected);  // every other column and row as stored, reals bit for bit
  }
}

// SQLite's text form of the latitude is 37.1234567890123, so an update that wrote fetched text
// back would alter the stored double. The test therefore reads the column as a double instead of
// going through read, which yields text. The longitude covers the other risk: it is stored as
// NULL, and its absent marker -1.0 must not end up in the row.
TEST_F(UpdateFields, ATitleOnlyImageUpdateKeepsTheCoordinatesBitForBit) {
  Records records = absentRecords();
  records.image.title = "renamed";
  ASSERT_EQ(VelquinUpdate(2, kPicture, &records.image), 0);
  sqlite3_stmt *statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(VelquinGetDBInst(), "SELECT gpsLatitude, gpsLongitude FROM Images WHERE id='i1';",
                               -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // Exact equality is intended here; a tolerance would accept the very rounding this test looks
  // for.
  EXPECT_EQ(sqlite3_column_double(statement, 0), kLatitude);
  // The type is checked because sqlite3_column_double returns 0.0 for NULL, which would look like
  // a stored zero.
  EXPECT_EQ(sqlite3_column_type(statement, 1), SQLITE_NULL);
  sqlite3_finalize(statement);
  EXPECT_EQ(read(1, kPicture).at(0, "title"), "renamed");
}

// Only a null pointer means absent for a text field; an empty string is written. The reads can
// tell the two apart, because a NULL cell comes back as nullopt, which does not equal "".
TEST_F(UpdateFields, AnEmptyTextIsAValue) {
  Records records = absentRecords();
  records.video.title = "";
  ASSERT_EQ(VelquinUpdate(2, kClip, &records.video), 0);
  // The same Records serves both updates, since the video title set above lies in another member
  // and leaves the audio record as it was.
  records.audio.bookmark = "";  // a stored NULL becomes the empty text
  ASSERT_EQ(VelquinUpdate(2, kSong, &records.audio), 0);
  EXPECT_EQ(read(1, kClip).at(0, "title"), "");
  EXPECT_EQ(read(1, kSong).at(0, "bookmark"), "");
  // The audio title was left null in the record, so the seeded text has to survive the bookmark
  // update.
  EXPECT_EQ(read(1, kSong).at(0, "title"), "Song");
}

// The seed rows of VideoExtraInfo hold the casting before the director, the reverse of the field
// order in the record. Matching fields to columns by position would thus swap the two. Setting
// both in one update, with different texts, makes such a swap visible.
TEST_F(UpdateFields, TheSecondVideoExtraFieldIsTheDirectorAndTheThirdTheCasting) {
  Records records = absentRecords();
  records.videoExtra.director = "Varda";
  records.videoExtra.casting = "Ensemble";
  ASSERT_EQ(VelquinUpdate(12, kClip, &records.videoExtra), 0);
  ReadResult extra = read(11, kClip);
  EXPECT_EQ(extra.at(0, "director"), "Varda");
  EXPECT_EQ(extra.at(0, "casting"), "Ensemble");
}

}  // namespace
}  // namespace velquin::testing
