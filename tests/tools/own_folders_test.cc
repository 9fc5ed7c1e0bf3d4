// The library's own folders are never imported or watched: a tree that
// holds the thumbnail folder, by its own path or through a link, would
// gain thumbnails of thumbnails, one more each run (without end under
// watch).
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

std::string storedPhotos(const ToolHome &home, const std::string &config) {
  ToolRun run = home.run({"--config", config, "sql", "SELECT count(*) FROM ImageExtraInfo", "--json"});
  return run.out;
}

TEST(OwnFolders, AThumbnailFolderInTheTreeIsNeverImported) {
  struct Case {
    const char *what;
    std::vector<std::string> command;
    bool throughLink;
  };
  const Case cases[] = {
      {"import, the folder by its own path", {"import", "--no-wait"}, false},
      {"import, the folder's path through a link", {"import", "--no-wait"}, true},
      {"watch --once, the folder's path through a link", {"watch", "--once"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ToolHome home;
    std::string tree = home.copySampleLibrary();
    std::string reached = tree;
    if (c.throughLink) {
      fs::create_directory_symlink(tree, home.path("via"));
      reached = home.path("via");
    }
    std::string config = home.path("own.conf");
    writeText(config, "DB_PATH=" + home.path("own.db") + "\nTHUMBNAIL_PATH=" + reached + "/.thumbs\n");
    ASSERT_EQ(home.run({"--config", config, "init"}).exitCode, 0);
    for (int run = 1; run <= 3; ++run) {
      std::vector<std::string> arguments{"--config", config};
      arguments.insert(arguments.end(), c.command.begin(), c.command.end());
      arguments.push_back(tree);
      ToolRun ran = home.run(arguments);
      EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
      if (run > 1 && c.command[0] == "import") {
        EXPECT_NE(ran.err.find("not importing " + tree + "/.thumbs: it is the library's own folder"), std::string::npos)
            << ran.err;
      }
    }
    EXPECT_FALSE(fs::is_empty(tree + "/.thumbs"));
    EXPECT_NE(storedPhotos(home, config).find("\"count(*)\": \"1\""), std::string::npos) << storedPhotos(home, config);
  }
}

}  // namespace
}  // namespace velquin::testing
