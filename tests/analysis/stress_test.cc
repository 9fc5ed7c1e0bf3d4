// Many imports while both analysers run with random delays and the host's
// own connection takes write locks now and then: every result is stored and
// told exactly once, or discarded at termination, and the file stays sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

void randomPause(int maxMicroseconds) {
  thread_local std::mt19937 random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::microseconds(random() % maxMicroseconds));
}

TEST(AnalysisStress, EveryResultIsStoredAndToldOnceOrDiscarded) {
  fakes::resetFakes();
  TestLibrary library;
  ASSERT_EQ(library.init(), 0);
  fakes::scriptMood([](const std::string &, int32_t *mood) {
    randomPause(2000);
    *mood = 4;
    return 0;
  });
  fakes::scriptImage([](const std::string &, int32_t *values) {
    randomPause(2000);
    values[2] = 7;
    values[3] = 1;
    return 0;
  });

  std::atomic<bool> done{false};
  std::thread locker([&] {
    sqlite3 *host = VelquinGetDBInst();
    while (!done) {
      if (sqlite3_exec(host, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        sqlite3_exec(host, "COMMIT;", nullptr, nullptr, nullptr);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });

  constexpr int kFiles = 300;
  std::vector<std::string> paths;
  std::vector<std::string> failedImports;  // gathered here: failures inside a capture would be lost
  std::string log = captureStdout([&] {
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "f" + std::to_string(i) + (i % 2 ? ".mp3" : ".jpg");
      paths.push_back(library.media(name, 1500));
      ArgVector args{paths.back()};
      int32_t command = i % 3 == 0 ? 9 : 0;
      ResultCode result = VelquinAPI(command, args.get());
      if (result != 0) failedImports.push_back(name + " answered " + std::to_string(result));
      if (command == 9) VelquinAPI(10, nullptr);
      if (i % 25 == 0) VelquinAPI(6, nullptr);
    }
    // Let most results land, then stop with whatever is still queued. The
    // writer is woken every 50 ms meanwhile: it gives way to every lock the
    // host holds, and a pass that met one leaves its results for the next.
    auto nextWake = std::chrono::steady_clock::now();
    auto wakingWriter = [&](const std::function<bool()> &condition) {
      return [&, condition] {
        if (std::chrono::steady_clock::now() >= nextWake) {
          VelquinAPI(6, nullptr);
          nextWake = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        }
        return condition();
      };
    };
    waitUntil(wakingWriter([&] { return EventRecorder::events().size() >= kFiles * 9 / 10; }),
              std::chrono::seconds(10));
    // A slow machine (Wine on two busy cores) may still be at its first
    // results.
    waitUntil(wakingWriter([&] { return !EventRecorder::events().empty(); }), std::chrono::seconds(60));
    done = true;
    locker.join();
    VelquinAPI(6, nullptr);
    EXPECT_EQ(VelquinTerminate(), 0);
  });

#if !defined(_WIN32)
  // The main connection waits out the host's short locks here. Under Wine's
  // file locking a fake extractor's insert now and then meets one it cannot
  // wait for and answers a failure, which must then be all there is to it.
  EXPECT_TRUE(failedImports.empty()) << failedImports.size() << " imports failed, first " << failedImports[0];
#endif
  std::map<std::string, int> told;
  for (const auto &event : EventRecorder::events()) {
    EXPECT_TRUE(event.code == 1 || event.code == 4);
    ++told[event.path];
  }
  for (const auto &[path, count] : told) EXPECT_EQ(count, 1) << path;
  // Stored exactly when told.
  for (const std::string &path : paths) {
    bool audio = path.ends_with(".mp3");
    std::string value = audio ? library.queryValue("SELECT a.mood FROM Audios a JOIN AudioExtraInfo e ON "
                                                   "a.id=e.audio_id WHERE e.filePath='" + path + "'")
                              : library.queryValue("SELECT i.color FROM Images i JOIN ImageExtraInfo e ON "
                                                   "i.id=e.image_id WHERE e.filePath='" + path + "'");
    bool failed = std::any_of(failedImports.begin(), failedImports.end(), [&](const std::string &entry) {
      return path.ends_with("/" + entry.substr(0, entry.find(' ')));
    });
    if (failed && value == "<none>") continue;
    EXPECT_EQ(value, told.count(path) ? (audio ? "4" : "7") : "<null>")
        << path << " imported with command " << (std::stoi(path.substr(path.rfind('f') + 1)) % 3 == 0 ? 9 : 0);
  }
  EXPECT_FALSE(told.empty());  // results flowed (how many depends on the machine's speed)
  EXPECT_EQ(library.queryValue("PRAGMA integrity_check;"), "ok");
  int64_t stored = library.queryCount("SELECT count(*) FROM AudioExtraInfo") +
                   library.queryCount("SELECT count(*) FROM ImageExtraInfo");
  // Every import that answered 0 is stored; one that failed may have left
  // the rows written before its failure, as an import's failure does.
  EXPECT_LE(stored, kFiles);
  EXPECT_GE(stored, kFiles - static_cast<int64_t>(failedImports.size()));
  if (::testing::Test::HasFailure()) {
    // The framework's own lines tell which statement met which state.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Read Error(UUID)") == std::string::npos) std::cerr << line << "\n";
    }
  }
}

}  // namespace
}  // namespace velquin::testing
