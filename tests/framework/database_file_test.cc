// Where the database file is, when it is created, and what an existing file
// that is not a usable database gives: a refusal at start-up, the file untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_control.h"
#include "process_probe.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class DatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
  }
  void TearDown() override { VelquinTerminate(); }

  ResultCode start(const std::string &dbPath) {
    writeText(config(), "DB_PATH=" + dbPath + "\nTHUMBNAIL_PATH=" + dir.file("thumbs") + "\n");
    return VelquinInit(config().c_str(), nullptr);
  }
  std::string config() const { return dir.file("velquin.conf"); }

  static int64_t tableCount() {
    ResultTable table = nullptr;
    int32_t rows = 0, columns = 0;
    if (VelquinExeQueryRet("SELECT count(*) FROM sqlite_master WHERE type = 'table';", &table, &rows, &columns) != 0)
      return -1;
    int64_t count = std::stoll(table[1]);
    sqlite3_free_table(table);
    return count;
  }

  TempDir dir;
};

TEST_F(DatabaseFile, DefaultNameInTheCurrentDirectoryIsCreatedOnceAndReused) {
  WorkingDirectory cwd(dir.path());
  writeText(dir.file("velquin.conf"), "THUMBNAIL_PATH=thumbs\n");
  ASSERT_EQ(VelquinInit("velquin.conf", nullptr), 0);
  EXPECT_EQ(std::string(sqlite3_db_filename(VelquinGetDBInst(), "main")), realPathOf(dir.path()) + "/mirel.db");
  EXPECT_EQ(tableCount(), 17);  // sixteen tables and SQLite's sequence table
  ASSERT_EQ(VelquinExeQuery("INSERT INTO Texts (id, filePath) VALUES ('t1', '/m/a.txt');"), 0);
  ASSERT_EQ(VelquinTerminate(), 0);

  ASSERT_EQ(VelquinInit("velquin.conf", nullptr), 0);
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  ASSERT_EQ(VelquinExeQueryRet("SELECT filePath FROM Texts;", &table, &rows, &columns), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_STREQ(table[1], "/m/a.txt");
  sqlite3_free_table(table);
}

TEST_F(DatabaseFile, OneMissingDirectoryLevelIsCreated) {
  ASSERT_EQ(start(dir.file("new/lib.db")), 0);
  EXPECT_TRUE(fs::is_directory(dir.file("new")));
  EXPECT_EQ(tableCount(), 17);
}

TEST_F(DatabaseFile, DirectoryPartEndsAtTheLastSeparatorOfEitherKind) {
  // On Linux a backslash is part of a name: the directory is "back\slash".
  ASSERT_EQ(start(dir.file("back\\slash/lib.db")), 0);
  EXPECT_TRUE(fs::is_directory(dir.file("back\\slash")));
  EXPECT_TRUE(fs::is_regular_file(dir.file("back\\slash/lib.db")));
  EXPECT_EQ(directoryListing(dir.path()), (std::vector<std::string>{"back\\slash", "velquin.conf"}));
}

TEST_F(DatabaseFile, ExistingEmptyFileIsUsedAsItIs) {
  writeText(dir.file("lib.db"), "");
  ASSERT_EQ(start(dir.file("lib.db")), 0);
  std::string log = captureStdout([] { EXPECT_EQ(VelquinExeQuery("SELECT count(*) FROM Audios;"), 15); });
  EXPECT_EQ(log, "@# SQLite3 Execute Error : no such table: Audios\n");
  ASSERT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(fs::file_size(dir.file("lib.db")), 0u);
}

// A new database is built under "<path>.new-<process id>-<n>" and named only
// when complete. A file left under such a name (by a process with this one's
// id that was killed while creating) is stepped over and kept as it was.
TEST_F(DatabaseFile, ANewDatabaseStepsOverAnOlderStagingFileAndKeepsIt) {
  std::string leftover = dir.file("lib.db.new-" + std::to_string(::getpid()) + "-0");
  writeText(leftover, "half a database");
  ASSERT_EQ(start(dir.file("lib.db")), 0);
  EXPECT_EQ(tableCount(), 17);
  ASSERT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(readText(leftover), "half a database");
  EXPECT_EQ(libraryListing(dir.path()),
            (std::vector<std::string>{"lib.db", fs::path(leftover).filename().string(), "velquin.conf"}));
}

// What a test leaves at the database path, and how to tell it is unchanged.
struct BadPathCase {
  const char *name;
  std::function<std::string(const std::string &dir)> make;  // answers the database path
  const char *reason;                                        // the refusal's words
};

// The kind of file at a path and, for a regular file, its bytes.
std::string snapshotOf(const std::string &path) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error))) return "link:" + fs::read_symlink(path, error).string();
  auto status = fs::status(path, error);
  if (error) return "<no status>";
  if (fs::is_regular_file(status)) return "file:" + readText(path);
  return "kind:" + std::to_string(static_cast<int>(status.type()));
}

TEST_F(DatabaseFile, UnusableFilesAreRefusedAtStartUpAndLeftAsTheyWere) {
  std::string notes;
  for (int i = 0; i < 200; ++i) notes += "these are the host's notes, not a database\n";
  const std::vector<BadPathCase> cases = {
      {"a text file",
       [&](const std::string &d) {
         writeText(d + "/notes.db", notes);
         return d + "/notes.db";
       },
       "it is not a SQLite database"},
      {"a file shorter than a database header",
       [](const std::string &d) {
         writeText(d + "/short.db", "SQLite");
         return d + "/short.db";
       },
       "it is not a SQLite database"},
      {"a database header over a damaged file",
       [](const std::string &d) {
         writeText(d + "/damaged.db", std::string("SQLite format 3\0", 16) + std::string(2048, '\xff'));
         return d + "/damaged.db";
       },
       "file is not a database"},
      {"a directory",
       [](const std::string &d) {
         fs::create_directory(d + "/library.db");
         return d + "/library.db";
       },
       "it is a directory"},
#ifndef _WIN32
      // Opening a FIFO for reading would wait for a writer forever.
      {"a FIFO",
       [](const std::string &d) {
         ::mkfifo((d + "/fifo.db").c_str(), 0600);
         return d + "/fifo.db";
       },
       "it is not a regular file"},
      {"a device", [](const std::string &) { return std::string("/dev/zero"); }, "it is not a regular file"},
      // Its status fails for another reason than a missing name: not a path
      // to create a database at.
      {"a link that leads to itself",
       [](const std::string &d) {
         ::symlink((d + "/loop.db").c_str(), (d + "/loop.db").c_str());
         return d + "/loop.db";
       },
       "its status cannot be read"},
#endif
  };
  for (const BadPathCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    std::string dbPath = c.make(place.path());
    std::string before = snapshotOf(dbPath);
    std::vector<std::string> listing = directoryListing(place.path());
    ResultCode result = -1;
    std::string log = captureStdout([&] { result = start(dbPath); });
    EXPECT_EQ(result, 15);
    EXPECT_NE(log.find("@# Database file " + dbPath + " is not usable: " + c.reason + "\n"), std::string::npos)
        << log;
    EXPECT_EQ(VelquinAPI(6, nullptr), 2);  // not initialised
    EXPECT_EQ(snapshotOf(dbPath), before);
    EXPECT_EQ(directoryListing(place.path()), listing);  // no journal, no new database beside it
  }
}

}  // namespace
}  // namespace velquin::testing
