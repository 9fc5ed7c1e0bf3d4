// Files below a path too long to open (more than PATH_MAX, 4096 bytes) are
// reported as unreadable with the reason, never passed over in silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

TEST(LongPaths, AFolderTooDeepToOpenIsReportedUnreadable) {
  ToolHome home;
  std::string top = home.path("deep");
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  // Made one level at a time, relative to the last: no call sees the whole path.
  int dir = ::open(top.c_str(), O_DIRECTORY | O_RDONLY);
  ASSERT_GE(dir, 0);
  const std::string level(200, 'd');
  std::size_t length = top.size();
  while (length <= 4200) {
    ASSERT_EQ(::mkdirat(dir, level.c_str(), 0755), 0);
    int next = ::openat(dir, level.c_str(), O_DIRECTORY | O_RDONLY);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
    length += level.size() + 1;
  }
  int file = ::openat(dir, "song.mp3", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, std::string(4096, 's').data(), 4096), 4096);
  ::close(file);
  ::close(dir);

  ToolRun run = home.run({"import", "--no-wait", top});
  EXPECT_NE(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.count("unreadable"), 1) << run.out;
  EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err;
  // rm walks by descriptor; the temporary directory's own removal walks by path.
  EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
}

}  // namespace
}  // namespace velquin::testing
