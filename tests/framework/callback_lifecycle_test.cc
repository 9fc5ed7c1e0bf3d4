// The host's callback runs on the framework's own threads (and on the
// host's, inside a call): starting or ending the framework from there would
// join the thread that runs it, or pull the framework away from under the
// call. Both are refused with 11, and nothing changes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

std::string configOfTheLibrary;
std::atomic<int> refusals{0}, moods{0}, lastAnswer{-1};

// Tries, from inside the callback, what the test's parameter names.
enum class Attempt { kInit, kTerminate, kTerminateCommand };
std::atomic<Attempt> attempt{Attempt::kInit};

void tryingCallback(int32_t event, const char *) {
  if (event != VELQUIN_EVENT_MOOD_STORED) return;
  ResultCode answer = -1;
  switch (attempt.load()) {
    case Attempt::kInit: answer = VelquinInit(configOfTheLibrary.c_str(), nullptr); break;
    case Attempt::kTerminate: answer = VelquinTerminate(); break;
    case Attempt::kTerminateCommand: answer = VelquinAPI(VELQUIN_CMD_TERMINATE, nullptr); break;
  }
  lastAnswer = answer;
  if (answer == VELQUIN_MISSING_ARGUMENT) ++refusals;
  ++moods;
}

std::string attemptName(const ::testing::TestParamInfo<Attempt> &tried) {
  static const char *const names[] = {"Init", "Terminate", "Command11"};
  return names[static_cast<int>(tried.param)];
}

class CallbackLifecycle : public ::testing::TestWithParam<Attempt> {};

TEST_P(CallbackLifecycle, IsRefusedAndLeavesTheFrameworkAsItWas) {
  VelquinTerminate();
  fakes::resetFakes();
  TestLibrary library;
  configOfTheLibrary = library.configPath();
  attempt = GetParam();
  refusals = 0;
  moods = 0;
  ASSERT_EQ(VelquinInit(library.configPath().c_str(), &tryingCallback), 0);
  // Files queued after a refusal are analysed as before: one at a time, so
  // that each one's event comes after the last one's refusal.
  constexpr int kFiles = 3;
  for (int i = 0; i < kFiles; ++i) {
    ArgVector args{library.media("track" + std::to_string(i) + ".mp3", 4096)};
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), 0);
    // Woken at each poll: the mood may be queued after a first pass.
    ASSERT_TRUE(waitUntil(
        [i] {
          VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
          return moods == i + 1;
        },
        std::chrono::seconds(30)))
        << moods << " moods, last answer " << lastAnswer;
  }
  EXPECT_EQ(refusals, kFiles) << "last answer " << lastAnswer;
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood IS NOT NULL"), kFiles);
  // The host's own end, from its own thread, works and does not hang.
  EXPECT_EQ(VelquinTerminate(), 0);
  EXPECT_EQ(VelquinTerminate(), 2);
}

INSTANTIATE_TEST_SUITE_P(FromTheWritersThread, CallbackLifecycle,
                         ::testing::Values(Attempt::kInit, Attempt::kTerminate, Attempt::kTerminateCommand),
                         attemptName);

}  // namespace
}  // namespace velquin::testing
