// A started framework over a fresh library, with helpers that store rows
// through the host's SQL (VelquinExeQuery) and files in and beside the
// thumbnail directory, for the deletion, freshness and sweep tests.
#ifndef VELQUIN_TESTS_STORE_STORE_FIXTURE_H
#define VELQUIN_TESTS_STORE_STORE_FIXTURE_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "framework_fixture.h"

namespace velquin::testing {

// `text` as one SQL literal ('...' with quotes doubled), or NULL.
inline std::string literal(const char *text) {
  char *quoted = sqlite3_mprintf("%Q", text);
  std::string result(quoted);
  sqlite3_free(quoted);
  return result;
}
inline std::string literal(const std::string &text) { return literal(text.c_str()); }

class StoreTest : public FrameworkTest {
 protected:
  // The host's SQL on the main connection; every setup statement must work.
  void sql(const std::string &text) { ASSERT_EQ(VelquinExeQuery(text.c_str()), 0) << text; }

  void storeVideo(const std::string &id, const std::string &path, const char *date = "2020-01-01 00:00:00") {
    sql("INSERT INTO Videos (id, title) VALUES (" + literal(id) + ", 'v');");
    sql("INSERT INTO VideoExtraInfo (video_id, filePath, modificationDate) VALUES (" + literal(id) + ", " +
        literal(path) + ", " + literal(date) + ");");
  }
  void storeAudio(const std::string &id, const std::string &path, const char *date = "2020-01-01 00:00:00") {
    sql("INSERT INTO Audios (id, title) VALUES (" + literal(id) + ", 'a');");
    sql("INSERT INTO AudioExtraInfo (audio_id, filePath, modificationDate) VALUES (" + literal(id) + ", " +
        literal(path) + ", " + literal(date) + ");");
  }
  void storeImage(const std::string &id, const std::string &path, const char *date = "2020-01-01 00:00:00") {
    sql("INSERT INTO Images (id, title) VALUES (" + literal(id) + ", 'i');");
    sql("INSERT INTO ImageExtraInfo (image_id, filePath, modificationDate) VALUES (" + literal(id) + ", " +
        literal(path) + ", " + literal(date) + ");");
  }
  void storeText(const std::string &id, const std::string &path, const char *date = "2020-01-01 00:00:00") {
    sql("INSERT INTO Texts (id, filePath, modificationDate) VALUES (" + literal(id) + ", " + literal(path) +
        ", " + literal(date) + ");");
  }
  // The rows of one stored file of `kind` (1, 2, 4 or 6).
  void storeFile(MediaKind kind, const std::string &id, const std::string &path,
                 const char *date = "2020-01-01 00:00:00") {
    switch (kind) {
      case VELQUIN_KIND_AUDIO: storeAudio(id, path, date); break;
      case VELQUIN_KIND_VIDEO: storeVideo(id, path, date); break;
      case VELQUIN_KIND_IMAGE: storeImage(id, path, date); break;
      default: storeText(id, path, date); break;
    }
  }
  void storeAlbum(const std::string &id, const char *artwork) {
    sql("INSERT INTO Albums (id, title, artwork) VALUES (" + literal(id) + ", 'al', " + literal(artwork) + ");");
    sql("INSERT INTO AlbumExtraInfo (album_id, tag) VALUES (" + literal(id) + ", 't');");
  }
  void linkTrack(const std::string &albumId, const std::string &audioId) {
    sql("INSERT INTO Audio_Album (album_id, audio_id, trackNo) VALUES (" + literal(albumId) + ", " +
        literal(audioId) + ", 1);");
  }
  // A Thumbnails row for `contentId` naming `file` (NULL for a null file).
  void storeThumbnail(const std::string &contentId, const char *file) {
    sql("INSERT INTO Thumbnails (content_id, width, height, filePath) VALUES (" + literal(contentId) +
        ", 160, 90, " + literal(file) + ");");
  }
  void storeChapter(const std::string &videoId, const char *keyFrame) {
    sql("INSERT INTO Chapters (video_id, name, keyFrameUri) VALUES (" + literal(videoId) + ", 'c', " +
        literal(keyFrame) + ");");
  }

  // A small file inside the thumbnail directory.
  std::string thumbFile(const std::string &name) {
    std::string path = library.thumbnailDir() + "/" + name;
    writeFile(path, 64);
    return path;
  }

  int64_t rows(const std::string &table, const std::string &where = "1") {
    return library.queryCount("SELECT count(*) FROM " + table + " WHERE " + where + ";");
  }

  ResultCode deleteKey(const std::string &key) {
    ArgVector args{key};
    return VelquinAPI(VELQUIN_CMD_DELETE, args.get());
  }
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_STORE_STORE_FIXTURE_H
