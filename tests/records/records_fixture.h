// A started framework whose database holds a small known library, inserted
// through VelquinExeQuery: two files of each media kind with rows in every
// table, two albums, and an exact, typed view of any table for comparisons.
#ifndef VELQUIN_TESTS_RECORDS_RECORDS_FIXTURE_H
#define VELQUIN_TESTS_RECORDS_RECORDS_FIXTURE_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework_fixture.h"

namespace velquin::testing {

// Paths and ids of the seeded library. The first file of each kind is the
// one the tests change; the second must stay as it is.
inline constexpr const char kSong[] = "/lib/song.mp3";        // Audios a1
inline constexpr const char kOtherSong[] = "/lib/other.mp3";  // Audios ids/a2.mp3
inline constexpr const char kOtherSongId[] = "ids/a2.mp3";    // an audio id that classifies as audio
inline constexpr const char kClip[] = "/lib/clip.mkv";        // Videos v1
inline constexpr const char kBareClip[] = "/lib/bare.avi";    // Videos v2, no chapters or others
inline constexpr const char kPicture[] = "/lib/pic.jpg";      // Images i1
inline constexpr const char kOtherPicture[] = "/lib/other.png";
inline constexpr const char kDocument[] = "/lib/doc.pdf";     // Texts t1
inline constexpr const char kQuotedSong[] = "/lib/it's.mp3";  // Audios a3
// 36 characters; the first classifies as an image, the second as nothing.
inline constexpr const char kAlbum[] = "4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg";
inline constexpr const char kOtherAlbum[] = "b2000000-0000-4000-8000-0000000a.mp3";
// A latitude that SQLite's 15-digit text form does not keep.
inline constexpr double kLatitude = 37.123456789012345;

// One VelquinRead result, copied out of the table (which is then released
// with sqlite3_free_table, as the host does).
struct ReadResult {
  ResultCode code = -1;
  int32_t rows = -1;
  int32_t columns = -1;
  bool tableNull = false;
  bool tableUntouched = false;  // the read never wrote the host's table pointer
  std::vector<std::string> header;
  std::vector<std::vector<std::optional<std::string>>> cells;
  std::string output;  // what the read printed

  // The cell of `column` (by name) in data row `row`.
  std::optional<std::string> at(int row, const std::string &column) const;
};

// A table as SQLite holds it: each value with its storage class, reals in
// exact hexadecimal form, rows in rowid order.
using TableImage = std::vector<std::vector<std::string>>;

// The rendering a TableImage gives a value of each storage class.
struct Stored {
  static std::string text(const std::string &value) { return "t:" + value; }
  static std::string integer(long long value) { return "i:" + std::to_string(value); }
  static std::string real(double value);  // exact: hexadecimal
  static std::string null() { return "NULL"; }
};

class RecordsTest : public FrameworkTest {
 protected:
  void SetUp() override;

  ReadResult read(ReadSelector selector, const char *path);
  // The stored image of `table` on the host's connection (committed data).
  TableImage image(const std::string &table);
  // Every table of the schema, one after the other.
  TableImage imageOfAll();
  // The column's place in `table`.
  int columnOf(const std::string &table, const std::string &column);

  void exec(const std::string &sql) { ASSERT_EQ(VelquinExeQuery(sql.c_str()), 0) << sql; }
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_RECORDS_RECORDS_FIXTURE_H
