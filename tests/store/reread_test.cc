// Under the extended contract a changed file is read again into its entry:
// the id, the album link, the ratings, play count, preference and every
// library-only edit of a field that the file did not change stay; what the
// file's tags changed takes the new value; the list rows are the new ones.
// Under the original contract the entry is deleted and made anew.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <sstream>
#include <string>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

// The "tags" of a test file: lines "key=value" (title, performer, genre,
// album), padded past the audio size threshold.
void writeTags(const std::string &path, const std::map<std::string, std::string> &tags) {
  std::string text;
  for (const auto &[key, value] : tags) {
    text += key;
    text += "=" + value + "\n";
  }
  text.resize(3000, '.');
  writeText(path, text);
}

std::map<std::string, std::string> readTags(const std::string &path) {
  std::map<std::string, std::string> tags;
  std::istringstream lines(readText(path));
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    if (equals != std::string::npos) tags[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return tags;
}

bool run(sqlite3 *db, const std::string &sql, std::initializer_list<std::string> values) {
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
  int i = 0;
  for (const std::string &value : values) sqlite3_bind_text(statement, ++i, value.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// An audio extractor that writes what the file's tags say, as the real one
// does: the default rows, then title, performer, a genre row and the album
// of that title (found, or made).
int32_t importTags(MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
  int32_t result = fakes::writeDefaultRows(kind, arguments, db);
  if (result != 0 || kind != VELQUIN_KIND_AUDIO) return result;
  std::string path = static_cast<const char *>(arguments[1]);
  auto tags = readTags(path);
  const std::string id = "(SELECT audio_id FROM AudioExtraInfo WHERE filePath = ?1 ORDER BY rowid DESC LIMIT 1)";
  bool ok = run(db, "UPDATE Audios SET title = ?2, performer = ?3 WHERE id = " + id,
                {path, tags["title"], tags["performer"]}) &&
            run(db, "UPDATE Audio_Genres SET genres = ?2 WHERE audio_id = " + id, {path, tags["genre"]});
  if (ok && !tags["album"].empty()) {
    ok = run(db,
             "INSERT INTO Albums (id, title) SELECT lower(hex(randomblob(18))), ?1 WHERE NOT EXISTS "
             "(SELECT 1 FROM Albums WHERE title = ?1);",
             {tags["album"]}) &&
         run(db,
             "INSERT INTO Audio_Album (album_id, audio_id, trackNo) SELECT (SELECT id FROM Albums WHERE title = ?2), " +
                 id + ", 1;",
             {path, tags["album"]});
  }
  return ok ? 0 : 7;
}

class Reread : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fakes::scriptImport(importTags);
    song = library.file("album/song.mp3");
  }
  std::string value(const std::string &sql) { return library.queryValue(sql); }
  std::string idOfSong() { return value("SELECT audio_id FROM AudioExtraInfo WHERE filePath=" + literal(song)); }
  std::string ofSong(const std::string &table, const std::string &column, const std::string &key = "id") {
    return value("SELECT " + column + " FROM " + table + " WHERE " + key + "=" + literal(idOfSong()));
  }
  // The library's own values: an edited title, a preference, a play count, a
  // rating, and an album's rating.
  void editInTheLibrary() {
    std::string id = literal(idOfSong());
    sql("UPDATE Audios SET title = 'Edited', preference = 4, mood = 2 WHERE id = " + id + ";");
    sql("UPDATE AudioExtraInfo SET playbackCount = 3 WHERE audio_id = " + id + ";");
    sql("INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES ('user', '80', " + id + ");");
    sql("UPDATE Albums SET rating = '5';");
  }
  std::string song;
};

TEST_F(Reread, ARetagKeepsTheIdTheLibrarysValuesAndTheAlbum) {
  ASSERT_EQ(askForExtendedContract(), 0);
  writeTags(song, {{"title", "A"}, {"performer", "P"}, {"genre", "Rock"}, {"album", "Al"}});
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  const std::string id = idOfSong();
  const std::string album = value("SELECT id FROM Albums");
  editInTheLibrary();
  std::size_t moods = fakes::fakeCallCount("QelMoodExtractor");

  // Another tool changes the performer and the genre; the title stays "A".
  writeTags(song, {{"title", "A"}, {"performer", "Q"}, {"genre", "Jazz"}, {"album", "Al"}});
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  EXPECT_EQ(idOfSong(), id);
  EXPECT_EQ(rows("Audios"), 1);
  EXPECT_EQ(rows("AudioExtraInfo"), 1);
  EXPECT_EQ(ofSong("Audios", "title"), "Edited");  // the file's title did not change
  EXPECT_EQ(ofSong("Audios", "performer"), "Q");   // the file's performer did
  EXPECT_EQ(ofSong("Audios", "preference"), "4");
  EXPECT_EQ(ofSong("AudioExtraInfo", "playbackCount", "audio_id"), "3");
  EXPECT_EQ(ofSong("Audio_Ratings", "ratingValue", "audio_id"), "80");
  EXPECT_EQ(ofSong("Audio_Genres", "group_concat(genres)", "audio_id"), "Jazz");  // the list is the new one
  EXPECT_EQ(ofSong("Audio_Album", "album_id", "audio_id"), album);
  EXPECT_EQ(value("SELECT rating FROM Albums"), "5");
  EXPECT_EQ(rows("Albums"), 1);
  EXPECT_TRUE(waitUntil([&] { return fakes::fakeCallCount("QelMoodExtractor") > moods; }));  // analysed again

  // Now the file's title changes: it takes the file's value.
  writeTags(song, {{"title", "B"}, {"performer", "Q"}, {"genre", "Jazz"}, {"album", "Al"}});
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  EXPECT_EQ(idOfSong(), id);
  EXPECT_EQ(ofSong("Audios", "title"), "B");
  EXPECT_EQ(ofSong("Audios", "preference"), "4");

  // And a retag into another album moves the track there; the old album,
  // left without tracks, goes.
  writeTags(song, {{"title", "B"}, {"performer", "Q"}, {"genre", "Jazz"}, {"album", "Other"}});
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  EXPECT_EQ(idOfSong(), id);
  EXPECT_EQ(value("SELECT title FROM Albums"), "Other");
  EXPECT_EQ(rows("Albums"), 1);
}

TEST_F(Reread, AFailedReReadKeepsTheEntryAsItWas) {
  ASSERT_EQ(askForExtendedContract(), 0);
  writeTags(song, {{"title", "A"}, {"performer", "P"}, {"genre", "Rock"}, {"album", "Al"}});
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  const std::string id = idOfSong();
  editInTheLibrary();
  writeTags(song, {{"title", "X"}, {"performer", "P"}, {"genre", "Pop"}, {"album", "New"}});
  // The extractor writes its rows, then fails.
  fakes::scriptImport([](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *thumbs) {
    (void)importTags(kind, arguments, db, thumbs);
    return 7;
  });
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 7);
  EXPECT_EQ(idOfSong(), id);
  EXPECT_EQ(rows("Audios"), 1);
  EXPECT_EQ(ofSong("Audios", "title"), "Edited");
  EXPECT_EQ(ofSong("Audio_Genres", "group_concat(genres)", "audio_id"), "Rock");
  EXPECT_EQ(value("SELECT group_concat(title) FROM Albums"), "Al");  // the failed read's album went too
}

TEST_F(Reread, TheOriginalContractImportsAChangedFileAnew) {
  writeTags(song, {{"title", "A"}, {"performer", "P"}, {"genre", "Rock"}, {"album", "Al"}});
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  const std::string id = idOfSong();
  editInTheLibrary();
  writeTags(song, {{"title", "A"}, {"performer", "Q"}, {"genre", "Jazz"}, {"album", "Al"}});
  setModificationTime(song, 1600000000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  EXPECT_NE(idOfSong(), id);
  EXPECT_EQ(ofSong("Audios", "title"), "A");
  EXPECT_EQ(ofSong("Audios", "preference"), "<null>");
  EXPECT_EQ(rows("Audio_Ratings"), 0);
}

}  // namespace
}  // namespace velquin::testing
