// Where the chapter analyser's sidecars go: with CHAPTER_SIDECAR_DIR= a host
// of the extended contract (the tool) finds them in the library's own
// folder and none in the media folders, every reader of them included; a
// host of the original contract keeps them beside the videos; and a media
// folder that cannot take a sidecar is named.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> sidecarsUnder(const std::string &root) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".mta") found.push_back(it->path().string());
  return found;
}

TEST(ToolChapterSidecars, TheConfigurationKeepsThemInTheLibrarysFolder) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  std::string folder = home.path("library-data/chapters"), config = home.path("own.conf");
  writeText(config, "DB_PATH=" + home.path("own.db") + "\nTHUMBNAIL_PATH=" + home.path("thumbs") +
                        "\nCHAPTER_SIDECAR_DIR=" + folder + "\n");
  ASSERT_EQ(home.run({"--config", config, "init"}).exitCode, 0);
  ToolRun imported = home.run({"--config", config, "import", library});
  ASSERT_EQ(imported.exitCode, 0) << imported.out << imported.err;
  EXPECT_EQ(imported.count("videos with chapters"), 1) << imported.out;

  std::string video = library + "/" + kSampleVideo;
  EXPECT_EQ(sidecarsUnder(library), std::vector<std::string>{}) << "nothing written into the media folders";
  EXPECT_EQ(sidecarsUnder(home.path("library-data")), std::vector<std::string>{folder + video + ".mta"});

  // The readers find it there: the import takes the video for unchanged
  // (its analysis is done), and nothing is left to analyse.
  ToolRun again = home.run({"--config", config, "import", library});
  EXPECT_EQ(again.count("unchanged"), kSampleFiles) << again.out;
  EXPECT_EQ(again.count("videos with chapters"), 0) << again.out;
  ToolRun analysed = home.run({"--config", config, "analyse"});
  EXPECT_EQ(analysed.exitCode, 0) << analysed.err;
  EXPECT_EQ(analysed.count("videos with chapters"), 0) << analysed.out;
  EXPECT_EQ(analysed.count("without analysis result"), 0) << analysed.out;
}

TEST(ToolChapterSidecars, AtTheOriginalContractTheyStayBesideTheVideos) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  std::string video = library + "/" + kSampleVideo;
  TestLibrary host;
  writeText(host.configPath(), "DB_PATH=" + host.dbPath() + "\nTHUMBNAIL_PATH=" + host.thumbnailDir() +
                                   "\nCHAPTER_SIDECAR_DIR=" + host.file("chapters") + "\n");
  ASSERT_EQ(host.init(), VELQUIN_OK);
  ArgVector paths{video};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, paths.get()), VELQUIN_OK);
  EXPECT_TRUE(waitUntil([] { return EventRecorder::count(VELQUIN_EVENT_CHAPTERS_READY) >= 1; }));
  VelquinTerminate();
  EXPECT_TRUE(fs::is_regular_file(video + ".mta"));
  EXPECT_FALSE(fs::exists(host.file("chapters")));
}

TEST(ToolChapterSidecars, AMediaFolderThatCannotTakeASidecarIsNamed) {
  ToolHome home;
  std::string disk = home.path("disk");
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m") != 0) GTEST_SKIP() << "cannot mount a file system here";
  fs::copy_file(sampleLibrary() + "/" + kSampleVideo, disk + "/walkthrough.mp4");
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);

  ToolRun run = home.run({"import", disk});
  EXPECT_EQ(run.count("without analysis result"), 1) << run.out;
  EXPECT_NE(run.err.find("no analysis result for " + disk + "/walkthrough.mp4: the folder " + disk +
                         " cannot take its chapter sidecar (Read-only file system); CHAPTER_SIDECAR_DIR="),
            std::string::npos)
      << run.err;
  ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace velquin::testing
