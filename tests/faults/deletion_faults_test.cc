// Count-up fault injection over deletions (command 4) of stored files: the
// Nth write, sync or lock fails with SQLITE_FULL or SQLITE_IOERR. Each
// deletion is all or nothing: after every run each file is wholly stored or
// wholly gone, an answer of 0 means gone, and the database is sound. The
// thumbnail, key-frame and artwork files go with the rows: a deletion that
// answered 15 leaves its rows naming files that are still on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "fault_library.h"
#include "fault_vfs.h"

namespace velquin::testing {
namespace {

class DeletionFaults : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    paths = linkCorpusMedia(media.path());
    if (paths.empty()) GTEST_SKIP() << "no corpus at " << VELQUIN_CORPUS_DIR;
    // Two tracks of one album (link rows, genres, ratings), a photo and a
    // document: every deletion sequence but the video's.
    paths = {paths[0], paths[1], paths[4], paths[6]};
    ASSERT_EQ(stored.init(), 0);
    for (const std::string &path : paths) {
      ArgVector args{path};
      ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), 0) << path;
    }
    ASSERT_EQ(VelquinTerminate(), 0);
    reference = storedSignatures(stored.dbPath(), paths);
    for (const std::string &path : paths) ASSERT_FALSE(reference[path].empty()) << path;
  }
  void TearDown() override { VelquinTerminate(); }

  TempDir media;
  TestLibrary stored;
  std::vector<std::string> paths;
  std::map<std::string, std::string> reference;
};

TEST_P(DeletionFaults, EachDeletionIsAllOrNothingAndItsAnswerSaysWhich) {
  const int code = GetParam();
  FaultVfs vfs;
  int n = 1;
  for (; n < 500 && !HasFailure(); ++n) {
    SCOPED_TRACE(::testing::Message() << "fault at operation " << n);
    TestLibrary library;
    std::filesystem::copy_file(stored.dbPath(), library.dbPath());
    ASSERT_EQ(library.init(), 0);
    vfs.arm(n, code);
    std::vector<ResultCode> answers;
    for (const std::string &path : paths) {
      ArgVector args{path};
      answers.push_back(VelquinAPI(VELQUIN_CMD_DELETE, args.get()));
    }
    bool fired = vfs.fired();
    vfs.disarm();
    ASSERT_EQ(VelquinTerminate(), 0);
    FaultVfs::Exempt exempt;
    EXPECT_EQ(integrityOf(library.dbPath()), "ok");
    auto after = storedSignatures(library.dbPath(), paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string &signature = after[paths[i]];
      if (answers[i] == VELQUIN_OK) {
        EXPECT_EQ(signature, "") << paths[i] << " answered 0";
      } else {
        EXPECT_EQ(answers[i], VELQUIN_DB_FAILURE) << paths[i];
        EXPECT_EQ(signature, reference[paths[i]]) << paths[i] << " answered " << answers[i];
      }
    }
    if (!fired) break;
  }
  EXPECT_GT(n, 1);
  EXPECT_LT(n, 500) << "the deletions never ran without meeting the fault";
}

// Rows made through the host's SQL that name files in the thumbnail
// directory; `rows` counts them, and is `wholeRows` while the entry is stored.
struct NamingEntry {
  std::string name;
  std::vector<std::string> setup;  // "%T" stands for the thumbnail directory
  std::vector<std::string> files;  // inside the thumbnail directory
  std::string rows;
  int64_t wholeRows;
};

const std::vector<NamingEntry> &namingEntries() {
  static const std::vector<NamingEntry> entries = {
      {"video",
       {"INSERT INTO Videos (id, title) VALUES ('V1', 'v');",
        "INSERT INTO VideoExtraInfo (video_id, filePath) VALUES ('V1', '%T/../v/clip.mp4');",
        "INSERT INTO Thumbnails (content_id, width, height, filePath) VALUES ('V1', 1, 1, '%T/v1.jpg');",
        "INSERT INTO Chapters (video_id, name, keyFrameUri) VALUES ('V1', 'c', '%T/v1-chapter1.jpg');"},
       {"v1.jpg", "v1-chapter1.jpg"},
       "SELECT (SELECT count(*) FROM Videos WHERE id = 'V1') + (SELECT count(*) FROM VideoExtraInfo) + "
       "(SELECT count(*) FROM Thumbnails WHERE content_id = 'V1') + (SELECT count(*) FROM Chapters);",
       4},
      {"photo",
       {"INSERT INTO Images (id, title) VALUES ('I1', 'i');",
        "INSERT INTO ImageExtraInfo (image_id, filePath) VALUES ('I1', '%T/../p/photo.jpg');",
        "INSERT INTO Thumbnails (content_id, width, height, filePath) VALUES ('I1', 1, 1, '%T/i1.jpg');"},
       {"i1.jpg"},
       "SELECT (SELECT count(*) FROM Images) + (SELECT count(*) FROM ImageExtraInfo) + "
       "(SELECT count(*) FROM Thumbnails WHERE content_id = 'I1');",
       3},
      {"album",
       {"INSERT INTO Albums (id, title, artwork) VALUES ('123e4567-e89b-12d3-a456-426614174000', 'a', "
        "'%T/al-artwork.png');",
        "INSERT INTO AlbumExtraInfo (album_id, tag) VALUES ('123e4567-e89b-12d3-a456-426614174000', 't');"},
       {"al-artwork.png"},
       "SELECT (SELECT count(*) FROM Albums) + (SELECT count(*) FROM AlbumExtraInfo);",
       2},
  };
  return entries;
}

std::string withThumbnailDir(std::string text, const std::string &thumbnailDir) {
  for (std::size_t at; (at = text.find("%T")) != std::string::npos;) text.replace(at, 2, thumbnailDir);
  return text;
}

class DeletionFileFaults : public ::testing::TestWithParam<int> {
 protected:
  // One library, its database put back before each round: the rows name
  // files by their place in this library's thumbnail directory.
  void SetUp() override {
    ASSERT_EQ(library.init(), 0);
    for (const NamingEntry &entry : namingEntries()) {
      for (const std::string &sql : entry.setup)
        ASSERT_EQ(VelquinExeQuery(withThumbnailDir(sql, library.thumbnailDir()).c_str()), 0) << sql;
    }
    ASSERT_EQ(VelquinTerminate(), 0);
    std::filesystem::rename(library.dbPath(), stored);
  }
  void TearDown() override { VelquinTerminate(); }

  // Runs `commands` once per fault position until they meet no fault.
  // `commands` answers the entries it reported gone, or nothing when its
  // answers do not say; either way every entry must end wholly stored with
  // its files on disk, or wholly gone with its files.
  void countUp(const std::function<std::optional<std::set<std::string>>()> &commands) {
    FaultVfs vfs;
    int n = 1;
    for (; n < 500 && !HasFailure(); ++n) {
      SCOPED_TRACE(::testing::Message() << "fault at operation " << n);
      std::filesystem::remove(library.dbPath() + "-journal");  // never rolled into the next round's copy
      std::filesystem::copy_file(stored, library.dbPath(), std::filesystem::copy_options::overwrite_existing);
      for (const NamingEntry &entry : namingEntries()) {
        for (const std::string &file : entry.files) writeFile(library.thumbnailDir() + "/" + file, 64);
      }
      ASSERT_EQ(library.init(), 0);
      vfs.arm(n, GetParam());
      std::optional<std::set<std::string>> reportedGone = commands();
      bool fired = vfs.fired();
      vfs.disarm();
      ASSERT_EQ(VelquinTerminate(), 0);
      FaultVfs::Exempt exempt;
      EXPECT_EQ(integrityOf(library.dbPath()), "ok");
      for (const NamingEntry &entry : namingEntries()) {
        int64_t rows = library.queryCount(entry.rows);
        bool gone = reportedGone ? reportedGone->count(entry.name) != 0 : rows == 0;
        EXPECT_EQ(rows, gone ? 0 : entry.wholeRows) << entry.name;
        for (const std::string &file : entry.files)
          EXPECT_EQ(pathExists(library.thumbnailDir() + "/" + file), !gone) << entry.name << ": " << file;
      }
      if (!fired) break;
    }
    EXPECT_GT(n, 1);
    EXPECT_LT(n, 500) << "the commands never ran without meeting the fault";
  }

  TestLibrary library;
  const std::string stored = library.file("stored.db");
};

// Two deletions by command 4, then a clear (command 7) of what is left: an
// entry ends wholly gone, files and all, when one of the commands that
// covered it answered 0, and wholly there, files and all, otherwise.
TEST_P(DeletionFileFaults, AFailedDeletionKeepsTheFilesItsRowsStillName) {
  struct Command {
    int32_t code;
    std::string key;  // relative to the thumbnail directory
    std::set<std::string> covers;
  };
  const Command commands[] = {
      {VELQUIN_CMD_DELETE, "/../v/clip.mp4", {"video"}},
      {VELQUIN_CMD_DELETE, "/../p/photo.jpg", {"photo"}},
      {VELQUIN_CMD_CLEAR, "", {"video", "photo", "album"}},
  };
  countUp([&]() -> std::optional<std::set<std::string>> {
    std::set<std::string> gone;
    for (const Command &command : commands) {
      ArgVector args{library.thumbnailDir() + command.key};
      ResultCode answer = VelquinAPI(command.code, args.get());
      EXPECT_TRUE(answer == VELQUIN_OK || answer == VELQUIN_DB_FAILURE) << command.key << " answered " << answer;
      if (answer == VELQUIN_OK) gone.insert(command.covers.begin(), command.covers.end());
    }
    VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
    return gone;
  });
}

// The sweep finds the video and the photo vanished (their directories hold
// other files) and the album without tracks: whatever chunk fails, no entry
// is left naming a file that is gone, nor a removed entry's file behind.
TEST_P(DeletionFileFaults, ASweepsFailedChunkKeepsItsFiles) {
  writeFile(library.file("v/other.bin"), 1);
  writeFile(library.file("p/other.bin"), 1);
  countUp([&]() -> std::optional<std::set<std::string>> {
    captureStdout([] { VelquinAPI(VELQUIN_CMD_SWEEP, nullptr); });
    return std::nullopt;
  });
}

INSTANTIATE_TEST_SUITE_P(Codes, DeletionFileFaults, ::testing::Values(SQLITE_FULL, SQLITE_IOERR),
                         [](const ::testing::TestParamInfo<int> &instance) {
                           return std::string(faultCodeName(instance.param));
                         });

INSTANTIATE_TEST_SUITE_P(Codes, DeletionFaults, ::testing::Values(SQLITE_FULL, SQLITE_IOERR),
                         [](const ::testing::TestParamInfo<int> &instance) {
                           return std::string(faultCodeName(instance.param));
                         });

}  // namespace
}  // namespace velquin::testing
