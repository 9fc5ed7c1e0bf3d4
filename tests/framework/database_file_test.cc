// Where the database file is, when it is created, and what an existing file
// that is not a usable database gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST_F(DatabaseFile, FileThatIsNoDatabaseFailsLaterAndStaysUntouched) {
  std::string content;
  for (int i = 0; i < 200; ++i) content += "these are the host's notes, not a database\n";
  writeText(dir.file("notes.db"), content);
  ASSERT_EQ(start(dir.file("notes.db")), 0);
  std::string log = captureStdout([] { EXPECT_EQ(VelquinExeQuery("SELECT count(*) FROM Audios;"), 15); });
  EXPECT_EQ(log, "@# SQLite3 Execute Error : file is not a database\n");
  ArgVector args{dir.file("song.mp3")};
  writeFile(dir.file("song.mp3"), 4096);
  EXPECT_NE(VelquinAPI(0, args.get()), 0);
  ASSERT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(readText(dir.file("notes.db")), content);
}

}  // namespace
}  // namespace velquin::testing
