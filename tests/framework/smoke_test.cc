/*
 * Runs one whole session on a fresh library, from start-up through one import to shutdown, and
 * reads each step's effect from the database, the recorded events and the fakes' call counts.
 */
#include <gtest/gtest.h>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

TEST(Smoke, InitImportTerminate) {
  fakes::resetFakes();
  TestLibrary library;
  ASSERT_EQ(library.init(), 0);
  std::string song = library.media("music/a.mp3", 5000);
  ArgVector args{song};
  EXPECT_EQ(VelquinAPI(0, args.get()), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);
  EXPECT_EQ(VelquinAPI(6, nullptr), 2);
  // The event can arrive after the call has returned, so the mood is read only once the event is
  // counted.
  EXPECT_TRUE(waitUntil([] { return EventRecorder::count(1) == 1; }));
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios"), "3");
  EXPECT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(fakes::fakeCallCount("QelAutoChapterTerminate"), 1u);
}

}  // namespace
}  // namespace velquin::testing
