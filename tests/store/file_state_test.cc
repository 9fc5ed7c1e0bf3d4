// The framework's own state of each imported file: noted by every import
// (commands 0, 9 and 20) in the import's transaction, in a file of its own
// beside the database, and never a reason for the framework to fail.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "store_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace velquin::testing {
namespace {

std::string statePathOf(const TestLibrary &library) { return library.dbPath() + ".velquin-state"; }

// One value of the state row of `path` (committed data only), "<none>" when
// there is no such row or no state file.
std::string noted(const TestLibrary &library, const std::string &column, const std::string &path) {
  sqlite3 *state = nullptr;
  std::string value = "<none>";
  if (sqlite3_open_v2(statePathOf(library).c_str(), &state, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(state, 5000);  // the result writer may hold the lock a moment
    std::string sql = "SELECT " + column + " FROM FileState WHERE filePath = ?1;";
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(state, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char *>(text) : "<null>";
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(state);
  return value;
}

class FileState : public StoreTest {};

TEST_F(FileState, EveryImportCommandNotesTheFileUnderItsStoredId) {
  std::string one = library.media("a/one.mp3", 5000);
  std::string two = library.media("a/two.jpg", 5000);
  std::string three = library.media("b/three.mp4", 20000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {one}), 0);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT_IN_TRANSACTION, {two}), 0);
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), 2);
  ArgVector file({three});
  CommandArguments *files[] = {file.get()};
  ResultCode results[1] = {-1};
  VelquinImportBatch batch{1, files, results, 1};
  CommandArguments request[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(1)), &batch};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, request), 0);
  ASSERT_EQ(results[0], 0);

  struct Case {
    std::string path;
    const char *idQuery;
  } cases[] = {{one, "SELECT audio_id FROM AudioExtraInfo WHERE filePath = "},
               {two, "SELECT image_id FROM ImageExtraInfo WHERE filePath = "},
               {three, "SELECT video_id FROM VideoExtraInfo WHERE filePath = "}};
  for (const Case &c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
    EXPECT_EQ(noted(library, "mediaId", c.path), library.queryValue(c.idQuery + literal(c.path))) << c.path;
    EXPECT_EQ(noted(library, "size", c.path), std::to_string(st.st_size)) << c.path;
#if defined(_WIN32)  // its stat has neither the file index nor the time below the second: the handle's facts
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE handle =
        CreateFileW(std::filesystem::path(std::u8string(c.path.begin(), c.path.end())).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << c.path;
    BOOL read = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    ASSERT_TRUE(read) << c.path;
    uint64_t index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    uint64_t ticks = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(noted(library, "inode", c.path), std::to_string(index)) << c.path;
    EXPECT_EQ(noted(library, "device", c.path), std::to_string(info.dwVolumeSerialNumber)) << c.path;
    EXPECT_EQ(noted(library, "modificationNs", c.path),
              std::to_string((static_cast<int64_t>(ticks) - 116444736000000000LL) * 100))
        << c.path;
#else
    EXPECT_EQ(noted(library, "inode", c.path), std::to_string(st.st_ino)) << c.path;
    EXPECT_EQ(noted(library, "modificationNs", c.path),
              std::to_string(int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec))
        << c.path;
#endif
    EXPECT_EQ(noted(library, "length(fingerprint)", c.path), "32") << c.path;
    EXPECT_NE(noted(library, "mountPoint", c.path), "<null>") << c.path;
  }
}

TEST_F(FileState, ARolledBackImportLeavesNothingNotedAndADeletionForgets) {
  std::string rolledBack = library.media("gone.mp3", 5000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT_IN_TRANSACTION, {rolledBack}), 0);
  ASSERT_EQ(VelquinExeQuery("ROLLBACK;"), 0);
  (void)VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);  // the host's batch is over
  EXPECT_EQ(noted(library, "mediaId", rolledBack), "<none>");

  std::string deleted = library.media("deleted.mp3", 5000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {deleted}), 0);
  ASSERT_NE(noted(library, "mediaId", deleted), "<none>");
  ASSERT_EQ(import(VELQUIN_CMD_DELETE, {deleted}), 0);
  EXPECT_EQ(noted(library, "mediaId", deleted), "<none>");
}

// A state file that is damaged, or that the host detached, costs the state
// only: the start and the imports go on.
TEST_F(FileState, ADamagedStateFileIsMovedAsideAndMadeAnew) {
  VelquinTerminate();
  writeText(statePathOf(library), std::string(4096, 'x'));
  ASSERT_EQ(library.init(), 0);
  EXPECT_TRUE(pathExists(statePathOf(library) + ".damaged"));
  std::string file = library.media("after.mp3", 5000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {file}), 0);
  EXPECT_NE(noted(library, "mediaId", file), "<none>");

  ASSERT_EQ(VelquinExeQuery("DETACH DATABASE velquin_state;"), 0);
  std::string later = library.media("later.mp3", 5000);
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {later}), 0);
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {later}), VELQUIN_UNCHANGED);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 2);
}

}  // namespace
}  // namespace velquin::testing
