// A process killed while it built a new database leaves its staging file
// (and a journal beside it) next to the database path. Every start removes
// those of processes that have ended, and nothing else: not another live
// process's, not a young one, not a link, not a name of another form.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

TEST(CreationLeftovers, AStartRemovesTheStagingFilesOfEndedProcessesOnly) {
  const std::string dead = endedProcessId(), live = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"lib.db.new-" + dead + "-0", true},
      {"lib.db.new-" + dead + "-0-journal", true},
      {"lib.db.new-" + dead + "-12", true},
      {"lib.db.new-" + live + "-0", false},  // another process, maybe building now
      {"lib.db.new-" + live + "-0-journal", false},
      {"lib.db.new-" + dead, false},  // other forms and other names
      {"lib.db.new-" + dead + "-0.bak", false},
      {"lib.db.new-" + dead + "-0-journal-1", false},
      {"lib.db.new-0" + dead + "-0", false},
      {"lib.db.new-0-0", false},
      {"lib.db.new--0", false},
      {"other.db.new-" + dead + "-0", false},
      {"xlib.db.new-" + dead + "-0", false},
  };
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a start on an existing library" : "a start that creates the library");
    fakes::resetFakes();
    TestLibrary library;
    if (existing) {
      ASSERT_EQ(library.init(), 0);
      ASSERT_EQ(VelquinTerminate(), 0);
    }
    const std::time_t old = std::time(nullptr) - 120;
    for (const Case &c : cases) {
      writeFile(library.file(c.name), 64);
      setModificationTime(library.file(c.name), old);
    }
    // The id may belong to another process by now: a day settles it.
    std::string longAgo = library.file("lib.db.new-" + live + "-7");
    writeFile(longAgo, 64);
    setModificationTime(longAgo, std::time(nullptr) - std::time_t{2} * 24 * 60 * 60);
    // A creation of another machine or container may have this id alive.
    std::string young = library.file("lib.db.new-" + dead + "-8");
    writeFile(young, 64);
    // Neither a link nor what it points to goes, nor a directory.
    std::string target = library.file("elsewhere/keep.db");
    writeFile(target, 64);
    setModificationTime(target, old);
    std::string link = library.file("lib.db.new-" + dead + "-9");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string directory = library.file("lib.db.new-" + dead + "-10");
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);

    ASSERT_EQ(library.init(), 0);
    for (const Case &c : cases) EXPECT_EQ(pathExists(library.file(c.name)), !c.removed) << c.name;
    EXPECT_FALSE(pathExists(longAgo));
    EXPECT_TRUE(pathExists(young));
    struct stat status {};
    EXPECT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(pathExists(target));
    EXPECT_TRUE(pathExists(directory));
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM sqlite_master WHERE name = 'Videos';"), 1);
    EXPECT_EQ(VelquinTerminate(), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
#endif  // !_WIN32
