// A file name is bytes: a path that is not valid UTF-8 reaches every
// analyser exactly as it was stored, the chapter analyser's UTF-16 form
// included, and the host hears of the result under that same path.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

class BytePaths : public FrameworkTest {};

TEST_F(BytePaths, ANameThatIsNotUtf8ReachesEveryAnalyserUnchanged) {
  struct Case {
    const char *name;
    const char *analyser;
  };
  const Case cases[] = {
      {"v/caf\xE9.mkv", "QelAutoChapterExtractor"},           // a Latin-1 byte
      {"v/\xFF\xFE\xE2\x82 clip.mp4", "QelAutoChapterExtractor"},  // stray and cut bytes
      {"m/caf\xE9.mp3", "QelMoodExtractor"},
      {"p/caf\xE9.jpg", "QelImageExtractor"},
  };
  std::size_t expectedCalls = 0;
  for (const Case &c : cases) {
    std::string path = library.media(c.name, 20000);
    ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {path}), 0) << c.name;
    ++expectedCalls;
    ASSERT_TRUE(waitUntil([&] {
      std::size_t calls = 0;
      for (const auto &call : fakes::fakeCalls()) calls += call.entry.rfind("Qel", 0) == 0;
      return calls >= expectedCalls;
    }));
    bool found = false;
    for (const auto &call : fakes::fakeCalls()) {
      if (call.entry == c.analyser && call.paths.at(0) == path) found = true;
    }
    EXPECT_TRUE(found) << c.name;
  }
  // The chapter event names the path as stored, byte for byte.
  ASSERT_TRUE(waitUntil([] { return EventRecorder::count(VELQUIN_EVENT_CHAPTERS_READY) >= 2; }));
  std::vector<std::string> chapterEvents;
  for (const auto &event : EventRecorder::events()) {
    if (event.code == VELQUIN_EVENT_CHAPTERS_READY) chapterEvents.push_back(event.path);
  }
  EXPECT_EQ(chapterEvents, (std::vector<std::string>{library.file(cases[0].name), library.file(cases[1].name)}));
}

}  // namespace
}  // namespace velquin::testing
#endif  // !_WIN32
