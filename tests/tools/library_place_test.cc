// Where the library lives: a library that cannot be written fails at once,
// and a configuration that names a place without a library (a disk that is
// not mounted) is refused instead of becoming a new, empty library.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

TEST(ToolLibraryPlace, ALibraryThatCannotBeWrittenFailsTheImportAtOnce) {
  ToolHome home;
  std::string disk = home.path("disk");
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m") != 0) GTEST_SKIP() << "cannot mount a file system here";
  std::string config = home.path("disk.conf");
  writeText(config, "DB_PATH=" + disk + "/lib.db\nTHUMBNAIL_PATH=" + disk + "/thumbs\n");
  ASSERT_EQ(home.run({"--config", config, "init"}).exitCode, 0);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  std::string library = home.copySampleLibrary();

  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"import", library}, {"analyse"}, {"watch", "--once", library}}) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> arguments{"--config", config};
    arguments.insert(arguments.end(), command.begin(), command.end());
    auto started = std::chrono::steady_clock::now();
    ToolRun run = home.run(arguments);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_NE(run.err.find("is read-only"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << "the reason: " << run.err;
    // It used to read every file and then wait for ever for analysis.
    EXPECT_LT(seconds, 10.0);
  }
  // Reading a read-only library still works.
  EXPECT_EQ(home.run({"--config", config, "stats"}).exitCode, 0);
  ::umount2(disk.c_str(), MNT_DETACH);
}

TEST(ToolLibraryPlace, OnlyInitOrTheDefaultConfigurationMakesANewLibrary) {
  ToolHome home;
  writeText(home.path("nodisk.conf"),
            "DB_PATH=" + home.path("mnt/nodisk/lib.db") + "\nTHUMBNAIL_PATH=" + home.path("mnt/nodisk/thumbs") + "\n");
  fs::create_directories(home.path("empty"));
  writeText(home.path("empty.conf"),
            "DB_PATH=" + home.path("empty/lib.db") + "\nTHUMBNAIL_PATH=" + home.path("empty/thumbs") + "\n");

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{"--config", home.path("nodisk.conf"), "ls"}, 3, "does not exist (is its disk mounted?)"},
      {{"--config", home.path("nodisk.conf"), "import", home.root()}, 3, "does not exist"},
      {{"--config", home.path("nodisk.conf"), "init"}, 3, "does not exist"},
      {{"--config", home.path("empty.conf"), "ls"}, 3, "there is no library at " + home.path("empty/lib.db")},
      {{"--config", home.path("empty.conf"), "import", home.root()}, 3, "'velquin --config"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
    ToolRun run = home.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Nothing was made on the way: no directory for the missing disk, no
  // database, no thumbnail directory.
  EXPECT_FALSE(fs::exists(home.path("mnt")));
  EXPECT_TRUE(fs::is_empty(home.path("empty")));

  ToolRun made = home.run({"--config", home.path("empty.conf"), "init"});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find("created the library " + home.path("empty/lib.db")), std::string::npos) << made.out;
  ToolRun again = home.run({"--config", home.path("empty.conf"), "init"});
  EXPECT_NE(again.out.find("exists already"), std::string::npos) << again.out;
  EXPECT_EQ(home.run({"--config", home.path("empty.conf"), "ls"}).exitCode, 0);
}

}  // namespace
}  // namespace velquin::testing
