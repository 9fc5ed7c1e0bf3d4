// Change detection. Under the extended contract a stored file is unchanged
// only when its size, its modification and change times at full resolution,
// its inode and its device agree with what was noted at its import: two
// writes within one second, of the same size, are both seen. The original
// contract compares the whole-second time text (and the size), and does not
// see them.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "store_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace velquin::testing {
namespace {

// Rewrites the file with other bytes of the same length and a modification
// time inside the same second as before (`nanoseconds` into it, a multiple
// of 100: Windows keeps the times to 100 ns).
void rewriteWithinTheSecond(const std::string &path, std::time_t second, long nanoseconds, char fill) {
  writeText(path, std::string(5000, fill));
#if defined(_WIN32)
  HANDLE file =
      CreateFileW(std::filesystem::path(std::u8string(path.begin(), path.end())).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ULARGE_INTEGER ticks;  // 100 ns since 1601
  ticks.QuadPart =
      static_cast<ULONGLONG>(second) * 10000000 + static_cast<ULONGLONG>(nanoseconds) / 100 + 116444736000000000ULL;
  FILETIME time{ticks.LowPart, ticks.HighPart};
  BOOL set = SetFileTime(file, nullptr, &time, &time);
  CloseHandle(file);
  ASSERT_TRUE(set);
#else
  timespec times[2] = {{second, nanoseconds}, {second, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

struct Case {
  const char *name;
  bool extended;
  ResultCode afterEachWrite;  // what the import answers after each rewrite
};

class ExactChange : public StoreTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ExactChange, TwoWritesWithinOneSecondOfTheSameSize) {
  if (GetParam().extended) {
    ASSERT_EQ(askForExtendedContract(), 0);
  }
  std::string path = library.file("song.mp3");
  const std::time_t second = 1700000000;
  rewriteWithinTheSecond(path, second, 100, 'a');
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {path}), 0);
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), VELQUIN_UNCHANGED);
  for (char fill : {'b', 'c'}) {
    std::size_t before = fakes::fakeCallCount("AudioImport");
    rewriteWithinTheSecond(path, second, (200L + fill) * 100, fill);
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), GetParam().afterEachWrite) << fill;
    EXPECT_EQ(fakes::fakeCallCount("AudioImport"), before + (GetParam().afterEachWrite == 0 ? 1 : 0)) << fill;
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), VELQUIN_UNCHANGED) << fill;  // and then it is unchanged
  }
  EXPECT_EQ(rows("AudioExtraInfo"), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, ExactChange,
                         ::testing::Values(Case{"Original", false, VELQUIN_UNCHANGED}, Case{"Extended", true, 0}),
                         [](const ::testing::TestParamInfo<Case> &level) { return std::string(level.param.name); });

// An entry whose facts were never noted (its state row gone) is compared by
// the whole-second text once, and noted then: from there on exactly.
TEST_F(StoreTest, AnEntryWithoutNotedFactsIsComparedByItsTimeTextAndThenNoted) {
  ASSERT_EQ(askForExtendedContract(), 0);
  std::string path = library.file("song.mp3");
  rewriteWithinTheSecond(path, 1700000000, 100, 'a');
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {path}), 0);
  sql("DELETE FROM velquin_state.FileState;");
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), VELQUIN_UNCHANGED);
  rewriteWithinTheSecond(path, 1700000000, 300, 'b');
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), 0);
}

}  // namespace
}  // namespace velquin::testing
