// VelquinTerminate waits for the analysis call a worker has in hand. A
// file that holds a worker past its budget would hold the host's
// termination as long: a FLAC file with 400,000 distinct Vorbis comments
// kept FFmpeg's dictionary busy for many minutes inside the mood worker's
// open, where no deadline is looked at. Run in a child, so that a
// termination that waits fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hostile_support.h"
#include "support/hostile_media.h"
#include "support/test_library.h"
#include "velquin.h"

namespace velquin::testing {
namespace {

bool eventFor(int32_t code, const std::string &path) {
  for (const EventRecorder::Event &event : EventRecorder::events())
    if (event.code == code && event.path == path) return true;
  return false;
}

TEST(TerminateBudget, EndsWithinTheMoodBudgetWhileTheWorkerHoldsACommentFlood) {
  TestLibrary library;
  std::string plain = library.file("plain.flac"), flood = library.file("flood.flac");
  ASSERT_TRUE(makeMedia("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=3 '" + plain + "'"));
  writeBytes(flood, hostile::flacWithComments(fileContent(plain), 400000));
  ChildCall call = callInChild(
      [&] {
        if (library.init() != 0) return -2;
        ArgVector first({plain});
        ArgVector second({flood});
        if (VelquinAPI(VELQUIN_CMD_IMPORT, first.get()) != VELQUIN_OK) return -3;
        int32_t imported = VelquinAPI(VELQUIN_CMD_IMPORT, second.get());
        if (imported != VELQUIN_OK && imported != VELQUIN_IMPORTED_PARTLY) return -4;
        // The mood worker goes on to the flood once the plain track's mood
        // is stored: then the termination waits for that call.
        bool stored = waitUntil([&] {
          VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
          return eventFor(VELQUIN_EVENT_MOOD_STORED, plain);
        });
        VelquinTerminate();
        return stored ? 0 : -5;
      },
      45);  // the mood budget is 30 s
  EXPECT_EQ(call.result, 0);
}

}  // namespace
}  // namespace velquin::testing
