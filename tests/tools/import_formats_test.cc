// The tool at the extended contract: a file of a format the original lists
// lack is imported, and a file too small for its kind is reported with the
// size that kind needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Puts one ffmpeg-made Opus tone and three filler files into a folder, imports it with a JSON
// report, and looks each file up in that report by its path. The tone must then also be found in
// the library by its title. A last plain-text import of one small file checks the sentence that
// explains the count.
TEST(ToolImportFormats, NewFormatsAreImportedAndTooSmallFilesSayWhatTheyNeed) {
  ToolHome home;
  fs::create_directories(home.path("lib"));
  std::string opus = home.path("lib/tone.opus");
  // The single quotes keep the path one word for the shell. A non-zero status ends the test here,
  // since the checks on the tone need the file.
  ASSERT_EQ(
      std::system(("ffmpeg -v error -f lavfi -i sine=d=1 -c:a libopus -metadata title=Tone '" + opus + "'").c_str()),
      0);
  struct Small {
    const char *name;
    std::size_t size;
    const char *reason;
  };
  // Each size is one byte short of the minimum named beside it: 1000 against 1001, 10000 against
  // 10001.
  const Small smalls[] = {{"lib/short.mp3", 1000, "an audio file needs at least 1001 bytes"},
                          {"lib/short.heic", 500, "an image needs at least 1001 bytes"},
                          {"lib/short.webm", 10000, "a video needs at least 10001 bytes"}};
  for (const Small &small : smalls) std::ofstream(home.path(small.name)) << std::string(small.size, 'x');

  ToolRun run = home.run({"import", "--no-wait", "--json", home.path("lib")});
  // With exceptions off, bad JSON gives a discarded value, so the next check can print what the
  // tool wrote.
  nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(document.is_object()) << run.out << run.err;
  std::map<std::string, nlohmann::json> byPath;
  for (const nlohmann::json &file : document["files"]) byPath[file["path"]] = file;
  EXPECT_EQ(byPath[opus]["outcome"], "imported") << byPath[opus].dump();
  EXPECT_EQ(byPath[opus]["kind"], "audio");
  for (const Small &small : smalls) {
    const nlohmann::json &file = byPath[home.path(small.name)];
    EXPECT_EQ(file["outcome"], "tooSmall") << file.dump();
    EXPECT_EQ(file["reason"], small.reason) << file.dump();
  }
  EXPECT_EQ(document["summary"]["tooSmall"], 3);
  nlohmann::ordered_json shown = home.showJson(opus);
  ASSERT_EQ(shown["tables"]["Audios"].size(), 1u) << shown.dump();
  EXPECT_EQ(shown["tables"]["Audios"][0]["title"], "Tone");

  // The plain summary explains the count.
  ToolRun plain = home.run({"import", "--no-wait", home.path("lib/short.mp3")});
  EXPECT_NE(plain.out.find("too small means: audio files and images need at least 1001 bytes"), std::string::npos)
      << plain.out;
}

}  // namespace
}  // namespace velquin::testing
