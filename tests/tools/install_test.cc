// Other hosts build against the installed tree: a tiny C host compiled with
// the installed pkg-config file, and one built by a CMake project through
// find_package(Velquin), both starting and stopping the framework.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Each step returns its own code, so a failing host tells where it stopped: 64 for a wrong
// argument count, 1 for the start, 2 for the query, 3 for the stop. The result table begins with
// the column names, so with one column table[0] is the heading and table[1] the count.
constexpr const char *kHostSource = R"(/* A host that only includes the public header and SQLite. */
#include <sqlite3.h>
#include <stdio.h>
#include "velquin.h"

int main(int argc, char **argv) {
  ResultTable table = NULL;
  int32_t rows = 0, columns = 0;
  if (argc != 2) return 64;
  if (VelquinInit(argv[1], NULL) != 0) return 1;
  if (VelquinExeQueryRet("SELECT count(*) FROM Audios;", &table, &rows, &columns) != 0) return 2;
  printf("audios=%s\n", table[1]);
  sqlite3_free_table(table);
  if (VelquinTerminate() != 0) return 3;
  printf("terminated\n");
  return 0;
}
)";

class InstalledTree : public ::testing::Test {
 protected:
  // Runs before each test, so each one installs the build afresh into its own directory. A failed
  // assert here keeps the test body from running against an incomplete tree.
  void SetUp() override {
    prefix_ = dir_.file("prefix");
    ToolRun install = runProgram("/usr/bin/cmake", {"--install", VELQUIN_BINARY_DIR, "--prefix", prefix_}, {},
                                 dir_.path());
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    writeText(dir_.file("host/host.c"), kHostSource);
    fs::create_directories(dir_.file("thumbs"));
    // The database and the thumbnails are placed in the temporary directory too, so a host starts
    // with a new library and touches nothing outside.
    writeText(dir_.file("host.conf"), "DB_PATH=" + dir_.file("lib.db") + "\nTHUMBNAIL_PATH=" + dir_.file("thumbs") + "\n");
  }

  // Runs a host and checks that it started and stopped the framework.
  void expectHostRuns(const std::string &binary) {
    // The configuration path is the host's single argument, matching its check for argc 2. The
    // database is new, hence the count of 0 expected below.
    ToolRun host = runProgram(binary, {dir_.file("host.conf")}, {}, dir_.path());
    EXPECT_EQ(host.exitCode, 0) << host.out << host.err;
    EXPECT_NE(host.out.find("audios=0\n"), std::string::npos) << host.out;
    EXPECT_NE(host.out.find("terminated\n"), std::string::npos) << host.out;
  }

  TempDir dir_;
  std::string prefix_;
};

TEST_F(InstalledTree, InstallsEveryLibraryTheHeaderAndBothPackageFiles) {
  // EXPECT instead of ASSERT lets one run list all missing files.
  for (const char *file : {"include/velquin.h", "lib/libvelquin.so", "lib/libvelquin_audio_extractor.so",
                           "lib/libvelquin_video_extractor.so", "lib/libvelquin_image_extractor.so",
                           "lib/libvelquin_text_extractor.so", "lib/libvelquin_chapter_analyser.so",
                           "lib/libvelquin_mood_analyser.so", "lib/libvelquin_image_analyser.so",
                           "lib/pkgconfig/velquin.pc", "lib/cmake/Velquin/VelquinConfig.cmake",
                           "lib/cmake/Velquin/VelquinConfigVersion.cmake", "bin/velquin"})
    EXPECT_TRUE(pathExists(prefix_ + "/" + file)) << file;
}

TEST_F(InstalledTree, TheWatchUnitStartsTheInstalledToolOnItsInstancesFolder) {
  std::string unit = readText(prefix_ + "/lib/systemd/user/velquin-watch@.service");
  // The newlines on both sides make the text match a whole line. The prefix is the one chosen at
  // install time, so a path fixed while configuring the build would fail here. systemd replaces %f
  // with the instance name turned back into a path.
  EXPECT_NE(unit.find("\nExecStart=" + prefix_ + "/bin/velquin watch %f\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nSuccessExitStatus=143\n"), std::string::npos) << unit;
}

TEST_F(InstalledTree, CHostBuildsWithPkgConfig) {
  std::string pc = "PKG_CONFIG_PATH=" + prefix_ + "/lib/pkgconfig";
  // The search path is passed in the environment so that the velquin.pc just installed is found.
  ToolRun flags = runProgram("/usr/bin/pkg-config", {"--cflags", "--libs", "velquin"}, {pc}, dir_.path());
  ASSERT_EQ(flags.exitCode, 0) << flags.err;
  // The flags are cut at their newline, which would otherwise end the shell command before the
  // rpath option. The rpath lets the program find the library in a prefix the loader does not
  // search. With -Werror, a header that draws a warning as C99 fails the build.
  std::string command = "cc -std=c99 -Wall -Werror -o '" + dir_.file("pc-host") + "' '" + dir_.file("host/host.c") +
                        "' " + flags.out.substr(0, flags.out.find('\n')) + " -Wl,-rpath," + prefix_ + "/lib";
  ToolRun compile = runProgram("/bin/sh", {"-c", command}, {}, dir_.path());
  ASSERT_EQ(compile.exitCode, 0) << command << "\n" << compile.err;
  expectHostRuns(dir_.file("pc-host"));
}

TEST_F(InstalledTree, CHostBuildsWithFindPackage) {
  // The project file goes beside host.c, which SetUp wrote, so the relative source name resolves.
  // Asking for version 0.1 brings the installed version file into play as well.
  writeText(dir_.file("host/CMakeLists.txt"),
            "cmake_minimum_required(VERSION 3.25)\n"
            "project(host C)\n"
            "find_package(Velquin 0.1 REQUIRED)\n"
            "add_executable(host host.c)\n"
            "target_link_libraries(host PRIVATE Velquin::velquin)\n");
  std::string build = dir_.file("host-build");
  // The prefix path leads find_package to the installed tree. No rpath is given, since CMake by
  // default adds the folders of linked shared libraries to programs in a build tree.
  ToolRun configure = runProgram(
      "/usr/bin/cmake", {"-S", dir_.file("host"), "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix_}, {}, dir_.path());
  ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;
  ToolRun compile = runProgram("/usr/bin/cmake", {"--build", build}, {}, dir_.path());
  ASSERT_EQ(compile.exitCode, 0) << compile.out << compile.err;
  expectHostRuns(build + "/host");
}

}  // namespace
}  // namespace velquin::testing
