// Locks between the framework's connections and the host's: the main
// connection waits a bounded time for readers, the result writer does not
// wait at all.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <thread>

#include "connection_hooks.h"
#include "framework_fixture.h"

namespace velquin::testing {
namespace {

ResultCode execOn(sqlite3 *db, const char *sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

class HostLocking : public FrameworkTest {};

TEST_F(HostLocking, ImportCommitsWhileTheHostConnectionReads) {
  sqlite3 *host = VelquinGetDBInst();
  ASSERT_NE(host, nullptr);
  // A read transaction: its shared lock lasts until the host's COMMIT.
  ASSERT_EQ(execOn(host, "BEGIN; SELECT count(*) FROM Audios;"), SQLITE_OK);
  std::thread release([host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    execOn(host, "COMMIT;");
  });
  ArgVector args{library.media("song.mp3", 4096)};
  ResultCode result = -1;
  std::string log = captureStdout([&] { result = VelquinAPI(0, args.get()); });
  release.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.find("database is locked"), std::string::npos) << log;
  EXPECT_NE(mainConnection(), host);  // the host's connection is its own
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);
}

// Hooks registered before the framework opens its connections.
class LookupLocking : public ::testing::Test {
 protected:
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
    hooks = std::make_unique<ConnectionHooks>();
    ASSERT_EQ(library.init(), 0);
  }
  void TearDown() override {
    gate.open();
    VelquinTerminate();
    hooks.reset();
  }

  using Started = ConnectionHooks::Started;

  // The starts of the writer's "BEGIN IMMEDIATE;" on the main connection
  // from statement number `from` on.
  std::vector<Started> batchBeginsFrom(std::size_t from, sqlite3 *main) const {
    auto statements = hooks->started();
    std::vector<Started> begins;
    for (std::size_t i = from; i < statements.size(); ++i) {
      if (statements[i].connection == main && statements[i].sql == "BEGIN IMMEDIATE;") begins.push_back(statements[i]);
    }
    return begins;
  }

  std::unique_ptr<ConnectionHooks> hooks;
  Gate gate;
  TestLibrary library;
};

TEST_F(LookupLocking, WriterBatchFailsAtOnceAgainstAnotherWriteLockAndIsStoredLater) {
  std::string first = library.media("first.mp3", 4096);
  std::string second = library.media("second.mp3", 4096);
  // The audio worker holds on at the second file, so the first one's result
  // is certainly queued by then.
  fakes::scriptMood([this, second](const std::string &path, int32_t *mood) {
    if (path == second) gate.pass();
    *mood = 4;
    return 0;
  });
  for (const std::string &path : {first, second}) {
    ArgVector args{path};
    ASSERT_EQ(VelquinAPI(0, args.get()), 0);
  }
  ASSERT_TRUE(gate.waitForArrivals(1));
  sqlite3 *main = nullptr;
  for (const auto &call : fakes::fakeCalls())
    if (call.db) main = call.db;

  sqlite3 *host = VelquinGetDBInst();
  sqlite3_busy_timeout(host, 5000);
  ASSERT_EQ(execOn(host, "BEGIN EXCLUSIVE;"), SQLITE_OK);
  std::size_t from = hooks->started().size();
  // Two passes asked for in a row: each tries to take the write lock and
  // gives up at once, where the main connection would otherwise wait.
  std::vector<Started> begins;
  captureStdout([&] {
    VelquinAPI(6, nullptr);
    ASSERT_TRUE(waitUntil([&] { return (begins = batchBeginsFrom(from, main)).size() >= 1; }));
    VelquinAPI(6, nullptr);
    ASSERT_TRUE(waitUntil([&] { return (begins = batchBeginsFrom(from, main)).size() >= 2; }));
  });
  EXPECT_LT(begins[1].at - begins[0].at, std::chrono::seconds(1));
  EXPECT_EQ(EventRecorder::count(1), 0u);
  ASSERT_EQ(execOn(host, "COMMIT;"), SQLITE_OK);

  // The result stayed queued and is stored at the next pass.
  VelquinAPI(6, nullptr);
  ASSERT_TRUE(waitUntil([] { return EventRecorder::count(1) == 1; }));
  EXPECT_EQ(EventRecorder::events().front().path, first);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood = 4"), 1);
}

}  // namespace
}  // namespace velquin::testing
