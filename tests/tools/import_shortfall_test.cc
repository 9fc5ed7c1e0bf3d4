// Thumbnails that could not be written: the import says why, and the next
// import makes them, as it would for a changed file.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Checks that an import replaces missing thumbnails, whether a file was deleted or the directory
// had no room. The second case needs a full file system, so a forked child mounts a small tmpfs,
// runs two imports and leaves their output in files that the parent reads after waiting. This exit
// status tells the parent that the mount was refused, which skips the test instead of failing it.
constexpr int kCannotMount = 77;

// Has to be the directory the tool writes to, because the child mounts its tmpfs exactly there.
std::string thumbnailsOf(const ToolHome &home) { return home.path("cache") + "/velquin/thumbnails"; }

// Counts by extension, so the filler is left out. A directory that cannot be opened gives 0
// instead of an exception.
std::size_t filesIn(const std::string &directory) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(directory, error))
    if (entry.path().extension() == ".jpg") ++count;
  return count;
}

TEST(ImportShortfall, AThumbnailFileGoneIsMadeAgainByTheNextImport) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);
  std::string thumbnail = home.showJson(library + "/" + kSamplePhoto)["tables"]["Thumbnails"][0]["filePath"];
  // remove returns false when there was nothing to delete, so this also proves that the first
  // import had written the file.
  ASSERT_TRUE(fs::remove(thumbnail));
  ToolRun again = home.run({"import", "--no-wait", library});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.count("imported"), 1) << again.out;
  EXPECT_EQ(again.count("unchanged"), kSampleFiles - 1) << again.out;
  // The path is read again from the library, as the new thumbnail need not have the old name.
  std::string remade = home.showJson(library + "/" + kSamplePhoto)["tables"]["Thumbnails"][0]["filePath"];
  EXPECT_TRUE(fs::exists(remade)) << remade;
  EXPECT_EQ(home.run({"import", "--no-wait", library}).count("unchanged"), kSampleFiles);
}

// The child's part, in a mount namespace of its own: the thumbnail
// directory a full tmpfs for one import, then with room for the next.
[[noreturn]] void importOnAFullDirectory(const ToolHome &home, const std::string &library, const std::string &out) {
  std::string thumbnails = thumbnailsOf(home);
  fs::create_directories(thumbnails);
  // The order matters: first a namespace of its own, then private propagation for the whole tree,
  // and only then the tmpfs. Without the private step the new mount could spread to the parent's
  // namespace.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", thumbnails.c_str(), "tmpfs", 0, "size=64k") != 0)
    _exit(kCannotMount);
  {
    std::ofstream filler(thumbnails + "/filler", std::ios::binary);
    filler << std::string(1 << 20, 'f');  // more than there is room for
  }
  for (int run = 1; run <= 2; ++run) {
    ToolRun imported = home.run({"import", "--no-wait", library});
    // Writes run1 and run2: the exit code, standard output, a line of dashes, then standard error.
    std::ofstream(out + std::to_string(run)) << imported.exitCode << "\n" << imported.out << "\n--\n" << imported.err;
    std::ofstream(out + std::to_string(run) + ".files") << filesIn(thumbnails);
    // Makes room after the first import. In the second round the file is already gone, and remove
    // just returns false.
    fs::remove(thumbnails + "/filler");
  }
  // Leaves without running destructors or exit handlers, so the child's copies of the parent's
  // objects clean nothing up while the parent still needs the files.
  _exit(0);
}

TEST(ImportShortfall, AFullThumbnailDirectoryIsSaidAndTheNextImportMakesThem) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  TempDir results;
  pid_t child = fork();
  // The child never returns from this call, so everything below runs in the parent alone.
  if (child == 0) importOnAFullDirectory(home, library, results.file("run"));
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string full = readText(results.file("run1"));
  for (const char *file : {kSamplePhoto, kSampleVideo}) {
    SCOPED_TRACE(file);
    EXPECT_NE(full.find("velquin: warning: " + library + "/" + file + " imported without its thumbnail"),
              std::string::npos)
        << full;
  }
  EXPECT_NE(full.find("(No space left on device)"), std::string::npos) << full;
  EXPECT_EQ(readText(results.file("run1.files")), "0");
  std::string roomy = readText(results.file("run2"));
  EXPECT_EQ(roomy.find("warning"), std::string::npos) << roomy;
  EXPECT_NE(roomy.find("imported: 2"), std::string::npos) << roomy;
  // The photo's thumbnail, the video's and its three chapters' key frames.
  EXPECT_EQ(readText(results.file("run2.files")), "5");
}

}  // namespace
}  // namespace velquin::testing
