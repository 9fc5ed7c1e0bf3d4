// One thumbnail directory, one library: the sweep removes the files that no
// row of its own database names, so a second library in the directory
// would lose every file to the first one's sweep (and the first to its).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOthersThumbnail[] = "0f8fad5b-d9cb-469f-a165-70867728950e.jpg";

// A library of its own whose configuration names `thumbnails` (its own
// "thumbs", not made yet, when empty).
struct SecondLibrary {
  explicit SecondLibrary(const std::string &thumbnails = "") {
    writeText(dir.file("velquin.conf"), "DB_PATH=" + dir.file("b.db") + "\nTHUMBNAIL_PATH=" +
                                            (thumbnails.empty() ? dir.file("thumbs") : thumbnails) + "\n");
  }
  ResultCode init(std::string *log = nullptr) {
    ResultCode result = -1;
    std::string printed = captureStdout([&] { result = VelquinInit(dir.file("velquin.conf").c_str(), nullptr); });
    if (log != nullptr) *log = printed;
    return result;
  }
  TempDir dir;
};

ResultCode sweep() {
  CommandArguments none[1] = {nullptr};
  return VelquinAPI(VELQUIN_CMD_SWEEP, none);
}

class SharedThumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::resetFakes();
    ASSERT_EQ(first.init(), 0);
    ASSERT_EQ(VelquinTerminate(), 0);
  }
  void TearDown() override { VelquinTerminate(); }
  TestLibrary first;
};

TEST_F(SharedThumbnails, ASecondLibraryIsRefusedAtStart) {
  std::string marker = readText(first.thumbnailDir() + "/.velquin-library");
  EXPECT_NE(marker.find(fs::canonical(first.dbPath()).generic_string()), std::string::npos) << marker;
  SecondLibrary second(first.thumbnailDir());
  std::string log;
  EXPECT_EQ(second.init(&log), 18);
  EXPECT_NE(log.find("@# THUMBNAIL_PATH= " + first.thumbnailDir() + " belongs to the library " +
                     fs::canonical(first.dbPath()).generic_string() + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr), VELQUIN_NOT_INITIALISED);
  // The first library starts as before.
  EXPECT_EQ(first.init(), 0);
}

TEST_F(SharedThumbnails, ALibraryWhoseDatabaseIsGoneGivesTheDirectoryUp) {
  fs::remove(first.dbPath());
  SecondLibrary second(first.thumbnailDir());
  EXPECT_EQ(second.init(), 0);
  // A start writes no file that is there already: the sweep takes it.
  (void)sweep();
  EXPECT_NE(readText(first.thumbnailDir() + "/.velquin-library").find("b.db"), std::string::npos);
}

// A directory that did not exist at the start is checked again by the
// sweep: when another library took it meanwhile, no file there goes.
TEST_F(SharedThumbnails, TheSweepLeavesAnotherLibrarysFilesAlone) {
  SecondLibrary second;
  ASSERT_EQ(second.init(), 0);
  fs::copy(first.thumbnailDir(), second.dir.file("thumbs"));
  std::string others = second.dir.file("thumbs") + "/" + kOthersThumbnail;
  writeFile(others, 64);
  setModificationTime(others, std::time(nullptr) - 120);
  (void)sweep();  // 10: the library holds no album
  EXPECT_TRUE(pathExists(others));
  // Once the directory is its own, its orphans go as before.
  fs::remove(first.dbPath());
  (void)sweep();  // 10: the library holds no album
  EXPECT_FALSE(pathExists(others));
}

}  // namespace
}  // namespace velquin::testing
