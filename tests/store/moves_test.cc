// Under the extended contract a stored file that moved keeps its entry: the
// imports (commands 0, 9, 20) and the sweep find it again by its inode and
// device, or by its size and content fingerprint, and move the entry rather
// than delete one and make another. A copy, with both files there, is two
// entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class Moves : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(askForExtendedContract(), 0);
  }
  // A file of its own content, so that no two share a fingerprint.
  std::string stored(const std::string &name) {
    std::string path = library.file(name);
    writeText(path, name + std::string(4000, '#'));
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), 0) << path;
    sql("INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES ('user', '80', " + literal(idOf(path)) +
        ");");
    return path;
  }
  std::string idOf(const std::string &path) {
    return library.queryValue("SELECT audio_id FROM AudioExtraInfo WHERE filePath=" + literal(path));
  }
  int64_t ratingsOf(const std::string &path) { return rows("Audio_Ratings", "audio_id=" + literal(idOf(path))); }
};

TEST_F(Moves, AnImportFindsARenamedOrMovedFileAndKeepsItsEntry) {
  struct Case {
    const char *name;
    void (*move)(const std::string &from, const std::string &to);
    ResultCode answer;  // of the import of the new path
  } cases[] = {
      {"renamed", [](const std::string &from, const std::string &to) { fs::rename(from, to); }, VELQUIN_UNCHANGED},
      {"copied to another volume, the original deleted",  // a new inode, the same content and time
       [](const std::string &from, const std::string &to) {
#if defined(_WIN32)
         // The system's copy keeps the write time to its 100 ns; the C++
         // library's last_write_time has whole seconds there, which would
         // make it another time.
         ASSERT_TRUE(CopyFileW(fs::path(std::u8string(from.begin(), from.end())).c_str(),
                               fs::path(std::u8string(to.begin(), to.end())).c_str(), TRUE));
#else
         fs::copy_file(from, to, fs::copy_options::none);
         fs::last_write_time(to, fs::last_write_time(from));
#endif
         fs::remove(from);
       },
       VELQUIN_UNCHANGED},
      {"renamed and then changed",  // the same inode: read again in place
       [](const std::string &from, const std::string &to) {
         fs::rename(from, to);
         writeText(to, "changed" + std::string(4000, '!'));
       },
       0},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string from = stored("m" + std::to_string(++n) + "/old.mp3");
    std::string to = library.file("m" + std::to_string(n) + "/moved/new.mp3");
    fs::create_directories(library.file("m" + std::to_string(n) + "/moved"));
    const std::string id = idOf(from);
    c.move(from, to);
    EventRecorder::clear();
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {to}), c.answer);
    EXPECT_EQ(idOf(to), id);
    EXPECT_EQ(idOf(from), "<none>");
    EXPECT_EQ(ratingsOf(to), 1);
    EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_MOVED), 1u);
  }
  EXPECT_EQ(rows("Audios"), 3);
}

TEST_F(Moves, ACopyBesideTheOriginalIsAnEntryOfItsOwn) {
  std::string original = stored("a/song.mp3");
  std::string copy = library.file("b/song.mp3");
  fs::create_directories(library.file("b"));
  fs::copy_file(original, copy);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {copy}), 0);
  EXPECT_NE(idOf(copy), idOf(original));
  EXPECT_EQ(rows("Audios"), 2);
  EXPECT_EQ(ratingsOf(copy), 0);
}

TEST_F(Moves, AMovedAlbumFolderKeepsEveryIdThroughABatchOrASweep) {
  for (bool bySweep : {false, true}) {
    SCOPED_TRACE(bySweep ? "sweep" : "batch import");
    std::string root = bySweep ? "s" : "i";
    std::vector<std::string> tracks = {stored(root + "/Artist/Album/1.mp3"), stored(root + "/Artist/Album/2.mp3")};
    std::vector<std::string> ids = {idOf(tracks[0]), idOf(tracks[1])};
    fs::rename(library.file(root + "/Artist/Album"), library.file(root + "/Artist/Album (2001)"));
    std::vector<std::string> moved = {library.file(root + "/Artist/Album (2001)/1.mp3"),
                                      library.file(root + "/Artist/Album (2001)/2.mp3")};
    EventRecorder::clear();
    if (bySweep) {
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), VELQUIN_NO_ROW);
      EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 0u);
    } else {
      ArgVector first({moved[0]}), second({moved[1]});
      CommandArguments *files[] = {first.get(), second.get()};
      ResultCode results[2] = {-1, -1};
      VelquinImportBatch batch{2, files, results, 2};
      CommandArguments request[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(1)), &batch};
      ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, request), 0);
      EXPECT_EQ(results[0], VELQUIN_UNCHANGED);
      EXPECT_EQ(results[1], VELQUIN_UNCHANGED);
    }
    EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_MOVED), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(idOf(moved[i]), ids[i]);
      EXPECT_EQ(ratingsOf(moved[i]), 1);
      EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {moved[i]}), VELQUIN_UNCHANGED);
    }
  }
  EXPECT_EQ(rows("Audios"), 4);
}

}  // namespace
}  // namespace velquin::testing
