// A started framework over a fresh test library, with the fake sibling
// libraries reset, for the tests that drive the framework through its exports.
#ifndef VELQUIN_TESTS_SUPPORT_FRAMEWORK_FIXTURE_H
#define VELQUIN_TESTS_SUPPORT_FRAMEWORK_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "fake_control.h"
#include "test_library.h"

namespace velquin::testing {

// A gate that analyser fakes or callbacks wait at until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    condition_.notify_all();
  }
  // Marks that somebody arrived, then waits for open().
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    condition_.notify_all();
    condition_.wait(lock, [this] { return open_; });
  }
  bool waitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool open_ = false;
  int arrived_ = 0;
};

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::resetFakes();
    ASSERT_EQ(library.init(), 0);
  }
  void TearDown() override { VelquinTerminate(); }

  ResultCode import(int32_t command, std::initializer_list<std::string> paths) {
    ArgVector args(paths);
    return VelquinAPI(command, args.get());
  }

  // The framework's main connection, as the last import extractor saw it.
  sqlite3 *mainConnection() const {
    for (const auto &call : fakes::fakeCalls()) {
      if (call.db != nullptr) return call.db;
    }
    return nullptr;
  }

  // Wakes the writer and waits until `count` events of `code` arrived.
  static bool storedEvents(int32_t code, std::size_t count) {
    VelquinAPI(6, nullptr);
    return waitUntil([&] { return EventRecorder::count(code) >= count; });
  }

  TestLibrary library;
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_SUPPORT_FRAMEWORK_FIXTURE_H
