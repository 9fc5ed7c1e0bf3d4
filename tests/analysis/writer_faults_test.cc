// Count-up fault injection over a result writer pass: the Nth write, sync
// or lock of the database files fails, for N = 1, 2, ... until a pass runs
// without the fault firing. Whatever fails, the host is told of a result
// only once it is committed, every result is stored in the end and told
// exactly once, and the database stays sound.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "fault_vfs.h"
#include "framework_fixture.h"

namespace velquin::testing {
namespace {

constexpr int kSongs = 3;
constexpr int kPictures = 3;

// What the callback saw, checked against the committed database at once.
struct Observations {
  std::mutex mutex;
  const TestLibrary *library = nullptr;
  std::map<std::string, int> told;  // path -> events received
  std::vector<std::string> toldButNotStored;
};
Observations observed;

std::string storedValue(const TestLibrary &library, int32_t event, const std::string &path) {
  if (event == VELQUIN_EVENT_MOOD_STORED)
    return library.queryValue("SELECT a.mood FROM Audios a JOIN AudioExtraInfo e ON a.id = e.audio_id WHERE e.filePath = '" +
                              path + "'");
  return library.queryValue("SELECT i.color || '/' || i.composition FROM Images i JOIN ImageExtraInfo e ON i.id = "
                            "e.image_id WHERE e.filePath = '" + path + "'");
}

// Runs on the writer's thread: the result must already be committed, so a
// fresh read connection sees it.
void checkingCallback(int32_t event, const char *path) {
  if (event != VELQUIN_EVENT_MOOD_STORED && event != VELQUIN_EVENT_IMAGE_STORED) return;
  FaultVfs::Exempt exempt;
  std::lock_guard lock(observed.mutex);
  ++observed.told[path];
  std::string value = storedValue(*observed.library, event, path);
  std::string expected = event == VELQUIN_EVENT_MOOD_STORED ? "3" : "3/2";
  if (value != expected) observed.toldButNotStored.push_back(std::string(path) + " = " + value);
}

std::size_t toldCount() {
  std::lock_guard lock(observed.mutex);
  std::size_t total = 0;
  for (const auto &[path, count] : observed.told) total += count;
  return total;
}

class WriterFaults : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { VelquinTerminate(); }
};

// One run: results queued without faults, then a pass with the Nth file
// operation failing, then passes without faults until every result is in.
// Answers whether the fault fired.
bool runWithFaultAt(FaultVfs &vfs, int n, int code) {
  TestLibrary library;
  fakes::resetFakes();
  {
    std::lock_guard lock(observed.mutex);
    observed.library = &library;
    observed.told.clear();
    observed.toldButNotStored.clear();
  }
  EXPECT_EQ(library.init(&checkingCallback), 0);
  std::vector<std::string> paths;
  for (int i = 0; i < kSongs; ++i) paths.push_back(library.media("song" + std::to_string(i) + ".mp3", 2000));
  for (int i = 0; i < kPictures; ++i) paths.push_back(library.media("picture" + std::to_string(i) + ".jpg", 2000));
  for (const std::string &path : paths) {
    ArgVector args{path};
    EXPECT_EQ(VelquinAPI(0, args.get()), 0);
  }
  // Both analysers are done: every result is queued, none stored (the writer
  // passes only when woken or every ten seconds).
  EXPECT_TRUE(waitUntil([] {
    return fakes::fakeCallCount("QelMoodExtractor") == kSongs && fakes::fakeCallCount("QelImageExtractor") == kPictures;
  }));

  vfs.arm(n, code);
  VelquinAPI(6, nullptr);
  const std::size_t all = kSongs + kPictures;
  // The pass either stores everything or meets the fault; results it could
  // not store stay queued.
  waitUntil([&] { return vfs.fired() || toldCount() == all; }, std::chrono::seconds(10));
  bool fired = vfs.fired();
  vfs.disarm();
  EXPECT_TRUE(waitUntil([&] {
    VelquinAPI(6, nullptr);
    return toldCount() == all;
  })) << "N=" << n;
  EXPECT_EQ(VelquinTerminate(), 0);

  std::lock_guard lock(observed.mutex);
  EXPECT_TRUE(observed.toldButNotStored.empty()) << "N=" << n << ": " << observed.toldButNotStored.front();
  for (const std::string &path : paths) {
    EXPECT_EQ(observed.told[path], 1) << "N=" << n << " " << path;
    EXPECT_EQ(storedValue(library, path.ends_with(".mp3") ? 1 : 4, path), path.ends_with(".mp3") ? "3" : "3/2");
  }
  EXPECT_EQ(library.queryValue("PRAGMA integrity_check"), "ok") << "N=" << n;
  observed.library = nullptr;
  return fired;
}

TEST_P(WriterFaults, EveryResultIsToldOnlyOnceCommittedWhateverFileOperationFails) {
  const int code = GetParam();
  FaultVfs vfs;
  int n = 1;
  for (; n < 400; ++n) {
    if (!runWithFaultAt(vfs, n, code)) break;
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("faultRuns", n);
  EXPECT_LT(n, 400) << "the pass never ran without meeting the fault";
  EXPECT_GT(n, 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, WriterFaults, ::testing::Values(SQLITE_FULL, SQLITE_IOERR, SQLITE_BUSY),
                         [](const ::testing::TestParamInfo<int> &instance) {
                           return std::string(faultCodeName(instance.param));
                         });

}  // namespace
}  // namespace velquin::testing
